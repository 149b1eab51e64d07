/*
 * Each callback appends its arguments to a public vector. Where the manager waits for an answer,
 * the callback calls the completion synchronously with the answer preset in the fields above. A
 * test can therefore set the fields, run an export, and read the complete log as soon as the
 * manager is idle.
 */
#pragma once
// A presenter for tests: records what the export manager shows, and answers
// the mail composer, the "open with" menu and the save-as chooser as told.
#include "common/QBExport/QBExportPresenter.h"

#include <optional>
#include <string>
#include <vector>

struct QBRecordingExportPresenter : QBExportPresenter {
    struct Alert {
        std::string title, message, button;
    };
    struct OpenIn {
        std::filesystem::path file;
        std::string typeIdentifier;
        nlohmann::json annotation;
        QBRect rect;
    };

    // What the next composer, menu and chooser answer.
    bool mailAvailable = true;
    bool photoSharingAppInstalled = false;
    QBMailResult mailResult = QBMailResult::Sent;
    QBOpenInResult openInResult = QBOpenInResult::SentToApplication;
    std::optional<std::filesystem::path> saveDestination;

    std::vector<std::string> activities;  // "start <message>" / "stop"
    std::vector<Alert> alerts;
    std::vector<std::string> notices;
    std::vector<QBMailMessage> mails;
    std::vector<OpenIn> openIns;
    std::vector<std::string> suggestedNames;

    // The completion runs inside the call, so the manager continues before startActivity returns.
    void startActivity(const std::string& message, std::function<void()> started) override
    {
        activities.push_back("start " + message);
        started();
    }
    void stopActivity(std::function<void()> stopped) override
    {
        activities.push_back("stop");
        stopped();
    }
    void presentAlert(const std::string& title, const std::string& message, const std::string& button) override
    {
        alerts.push_back({title, message, button});
    }
    void showNotice(const std::string& text) override { notices.push_back(text); }
    bool canSendMail() override { return mailAvailable; }
    void composeMail(const QBMailMessage& message, std::function<void()> presented,
        std::function<void(QBMailResult)> finished) override
    {
        mails.push_back(message);
        presented();
        finished(mailResult);
    }
    // True only when photoSharingAppInstalled is set and the URL begins with "instagram:". rfind
    // from position 0 acts as a prefix test.
    bool canOpenURL(const std::string& url) override
    {
        return photoSharingAppInstalled && url.rfind("instagram:", 0) == 0;
    }
    void presentOpenInMenu(const std::filesystem::path& file, const std::string& typeIdentifier,
        const nlohmann::json& annotation, QBRect rect, std::function<void()> presented,
        std::function<void(QBOpenInResult)> finished) override
    {
        openIns.push_back({file, typeIdentifier, annotation, rect});
        // With NoApplications the menu counts as never shown: presented is skipped and only
        // finished runs.
        if (openInResult != QBOpenInResult::NoApplications)
            presented();
        finished(openInResult);
    }
    void chooseSaveDestination(const std::string& suggestedName,
        std::function<void(std::optional<std::filesystem::path>)> chosen) override
    {
        suggestedNames.push_back(suggestedName);
        // An empty saveDestination answers as a cancelled chooser.
        chosen(saveDestination);
    }
};

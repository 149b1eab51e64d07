#pragma once
// The export kit's settings: the application's name and share texts, the
// mail it composes, picture quality, and the identifiers of the sharing
// services. They come from the resource "QBExportSettings.plist", which the
// build makes from the plain source in the application's resources by
// scrambling it with the build's key (QBDataScrambling). The application
// loads it once at start-up with that key; the rest of the kit reads
// currentSettings().
//
// Values are addressed by dotted key paths into the dictionary
// ("Mail.Subject" is the "Subject" entry of the "Mail" dictionary). A value
// that is absent or of the wrong type reads as empty (or as the stated
// default). The accessors marked "localised" look the stored text up in the
// application's own string table (gettext's default domain), so a
// translation of the application translates them too.
#include "common/QBExport/QBExportBeforeAfterComposer.h"
#include "common/QBExport/QBExportTheme.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QBExportSettings {
public:
    using ThemeFactory = std::function<std::shared_ptr<QBExportTheme>()>;
    using BeforeAfterComposerFactory = std::function<std::shared_ptr<QBExportBeforeAfterComposer>()>;

    // The application's settings.
    static std::shared_ptr<QBExportSettings> currentSettings();

    // Empty settings; tests make their own instead of using currentSettings().
    QBExportSettings();
    QBExportSettings(const QBExportSettings&) = delete;
    QBExportSettings& operator=(const QBExportSettings&) = delete;

    // Classes the settings can name ("Theme.ClassName",
    // "BeforeAfterComposer.ClassName"). Register before loading: the named
    // class is created when the settings load.
    static void registerThemeClass(const std::string& name, ThemeFactory factory);
    static void registerBeforeAfterComposerClass(const std::string& name, BeforeAfterComposerFactory factory);

    // Reads the scrambled resource and unscrambles it with `key`. On failure
    // logs an error ("Error loading QBShare settings file: <why>" when the
    // bytes are no property list, "QBShare settings file cannot be loaded"
    // when there is no resource or no dictionary in it), leaves the settings
    // empty and returns false.
    bool loadSettingsWithEncryptionKey(const std::string& key);
    // The same resource read as a plain property list, without unscrambling.
    bool loadSettings();

    // The whole dictionary (an empty object before a successful load).
    nlohmann::json settings() const;

    std::string appName() const;           // "Common.AppName", localised
    std::string shareText() const;         // "Common.ShareText", localised
    std::string defaultTags() const;       // "Common.DefaultTags"
    std::string mailSubject() const;       // "Mail.Subject", localised
    std::string mailBody() const;          // "Mail.Body" (HTML), localised
    // "Images.CompressionQuality" clamped to [0, 1]; 1 when absent.
    double imageCompressionQuality() const;
    // "BeforeAfter.ImageMaximalDimensionSize"; 2048 when absent or not positive.
    double beforeAfterImageMaximalDimensionSize() const;
    std::string facebookAppID() const;           // "Facebook.AppID"
    std::string facebookAppDisplayName() const;  // "Facebook.AppDisplayName", localised
    std::string facebookShareText() const;       // "Facebook.ShareText", localised
    std::string flickrApplicationKey() const;    // "Flickr.ApplicationKey"
    std::string flickrApplicationSecret() const; // "Flickr.ApplicationSecret"
    std::string flickrURLScheme() const;         // "Flickr.URLScheme"
    std::string tumblrConsumerKey() const;       // "Tumblr.ConsumerKey"
    std::string tumblrConsumerSecret() const;    // "Tumblr.ConsumerSecret"
    // "Twitter.ShareText", localised; shareText() when empty.
    std::string twitterShareText() const;
    // "Instagram.ShareText", localised; shareText() when empty.
    std::string instagramShareText() const;

    // Created at load from the registered class the settings name; null when
    // they name none or an unregistered one.
    std::shared_ptr<QBExportTheme> theme() const;
    std::shared_ptr<QBExportBeforeAfterComposer> beforeAfterComposer() const;

private:
    bool loadSettingsFromResource(const std::string* key);
    std::string stringForKeyPath(const std::string& keyPath) const;
    std::string localizedStringForKeyPath(const std::string& keyPath) const;
    std::optional<double> numberForKeyPath(const std::string& keyPath) const;

    mutable std::mutex mutex_;
    nlohmann::json settings_ = nlohmann::json::object();
    std::shared_ptr<QBExportTheme> theme_;
    std::shared_ptr<QBExportBeforeAfterComposer> beforeAfterComposer_;
};

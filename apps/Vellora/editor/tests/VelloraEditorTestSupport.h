#pragma once
// A headless stage for the main editor: the process's GL context, a fresh
// session, an off-screen canvas host, a recording chrome, recording usage and
// crash reports, and two small test tools (one that tints the picture, one
// that crops or mirrors it).
#include "common/QBExport/testing/QBRecordingExportPresenter.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "apps/Vellora/editor/VelloraViewController.h"
#include "apps/Vellora/usage/VelloraUsage.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VelloraState;

struct RecordingEditorChrome : VelloraEditorChrome {
    QBOffscreenViewHost* host = nullptr;
    std::map<std::string, bool> hidden;
    std::map<std::string, double> alpha;
    std::map<std::string, bool> enabled;
    std::vector<VelloraAlert> alerts;
    std::vector<VelloraActionSheet> sheets;
    std::vector<std::string> activities;
    std::vector<std::string> balloons;
    std::vector<VelloraDemoPhoto> demoPhotos;
    QBToolChrome toolChrome;  // the presented tool's (do-nothing) chrome
    int toolButtonsOut = 0;
    int toolButtonsIn = 0;
    QBRecordingExportPresenter exports;
    bool phoneLayout = false;
    int drawerClosings = 0;
    std::vector<unsigned> demoPhotoHelpShown;  // the demo photo of each tips overlay shown
    int demoPhotoHelpHidden = 0;

    void setControlHidden(const std::string& name, bool value) override { hidden[name] = value; }
    QBExportPresenter* exportPresenter() override { return &exports; }
    bool usesPhoneLayout() const override { return phoneLayout; }
    void showDemoPhotoHelp(unsigned index, double) override { demoPhotoHelpShown.push_back(index); }
    void hideDemoPhotoHelp(double, std::function<void()> done) override
    {
        ++demoPhotoHelpHidden;
        done();
    }
    void closeSideDrawerThen(bool, std::function<void()> done) override
    {
        ++drawerClosings;
        done();
    }
    void fadeControl(const std::string& name, double value, double) override { alpha[name] = value; }
    void setControlEnabled(const std::string& name, bool value) override { enabled[name] = value; }
    void setCanvasView(QBView* view) override { host->setView(view); }
    void fillDemoPhotos(const std::vector<VelloraDemoPhoto>& photos) override { demoPhotos = photos; }
    void presentAlert(const VelloraAlert& alert) override { alerts.push_back(alert); }
    void presentActionSheet(const VelloraActionSheet& sheet) override { sheets.push_back(sheet); }
    void startActivity(const std::string& message, std::function<void()> started) override
    {
        activities.push_back(message);
        started();
    }
    void showBalloon(const std::string& text, QBSize, const std::string& anchor) override
    {
        balloons.push_back(anchor + ": " + text);
    }
    void presentToolChrome(QBFeatureViewController& tool, double, std::function<void()> done) override;
    void animateToolButtonsOut(double, std::function<void()> done) override
    {
        ++toolButtonsOut;
        done();
    }
    void animateToolButtonsIn(double, std::function<void()> done) override
    {
        ++toolButtonsIn;
        if (done)
            done();
    }

    bool visible(const std::string& name) const;
    // Answers the last alert / action sheet with the button of that text.
    void answerAlert(const std::string& button);
    void answerSheet(const std::string& button);
};

// Fills the whole preview with one colour; accept keeps it.
class TintTool : public QBFeatureViewController {
public:
    using QBFeatureViewController::QBFeatureViewController;
    std::string name() const override { return "Tint"; }
    void tint(const cv::Scalar& colour);
    // Shows the picture (RGBA, the preview's size) instead.
    void show(const cv::Mat& picture);
};

// Crops the picture to its left half, or mirrors it left to right (same
// size), replacing original and working picture as the crop tool does.
class TestCropTool : public QBFeatureViewController, public VelloraCropClient {
public:
    using QBFeatureViewController::QBFeatureViewController;
    std::string name() const override { return "Canvas"; }
    bool mirrorOnly = false;
    void forwardTouchUpInside() override;
};

struct RecordedReports {
    std::vector<nlohmann::json> usage;
    std::vector<std::string> breadcrumbs;
    std::map<std::string, std::string> values;
    std::vector<std::string> screens;  // the analytics tracker's screen names, in order
};

class VelloraEditorTest : public QBGLTest {
protected:
    static constexpr int kCanvasWidth = 160;
    static constexpr int kCanvasHeight = 120;
    // Left half red, right half blue: tells a mirror or a crop apart.
    static cv::Mat twoColourPicture(int width, int height);
    static inline const cv::Scalar kRed {220, 30, 30, 255};
    static inline const cv::Scalar kBlue {30, 40, 210, 255};
    static inline const cv::Scalar kGreen {30, 200, 60, 255};
    static inline const cv::Scalar kYellow {230, 220, 40, 255};

    void SetUp() override;
    void TearDown() override;

    // A new editor on screen (loaded, appeared), with the tint tool as
    // Smooth and the crop tool as Crop.
    std::unique_ptr<VelloraViewController> makeEditor();
    // Loads pixels (RGBA) as a decoded photograph and waits until editable.
    void loadPicture(const cv::Mat& rgba);
    // Writes a JPEG of the RGB picture in the scratch directory.
    std::filesystem::path writeJPEG(const std::string& name, const cv::Mat& rgb);
    // Runs the main loop until the condition holds (false after 30 s).
    static bool waitFor(const std::function<bool()>& condition);
    void waitForImports();
    // Waits until the working history's current entry has landed.
    void waitForHistory();

    // Enters a tool, lets `edit` change it, and accepts or cancels.
    void editWith(VelloraFeature feature, const std::function<void(QBFeatureViewController&)>& edit, bool accept = true);
    void tint(const cv::Scalar& colour) { editWith(VelloraFeatureSmooth, [&](auto& t) { static_cast<TintTool&>(t).tint(colour); }); }
    void crop(bool mirrorOnly);

    static cv::Vec4b pixel(const std::shared_ptr<QBTexture>& texture, double fx, double fy);
    static cv::Vec4b bytes(const cv::Scalar& colour);
    static bool near(cv::Vec4b a, cv::Vec4b b, int tolerance = 12);

    std::shared_ptr<VelloraState> session;
    std::unique_ptr<QBScopedDevice> device;
    std::unique_ptr<QBOffscreenViewHost> host;
    RecordingEditorChrome chrome;
    RecordedReports reports;
    std::unique_ptr<VelloraUsage> usage;
    std::unique_ptr<VelloraViewController> editor;
    VelloraPixelBudget budget {1e7, 2e7, 4e7};
};

#pragma once
// A screen on the session's pictures (the main editor and every tool): the
// canvas shows the session's shared content texture and starts where the
// previous screen left it; it manages the help module, the canvas background
// texture and the allowed orientations.
#include "common/QBKit/tools/QBViewController.h"

#include <opencv2/core.hpp>

class QBPlatformImage;

class QBBaseViewController : public QBViewController {
public:
    explicit QBBaseViewController(QBViewHost& host);
    ~QBBaseViewController() override;

    // The help page ("SmoothHelp"); empty when the screen has none.
    virtual std::string helpFilename() const { return {}; }
    // The one-shot session event marking that the help was shown once.
    virtual std::string helpShownKey() const { return className() + ".helpShown"; }
    const std::shared_ptr<QBViewControllerModule>& helpModule() const { return helpModule_; }
    // What the help page shows behind itself: the canvas as it is, at half
    // size, blurred, top row first (RGBA). Empty before the canvas exists.
    // Needs the GL context current.
    cv::Mat helpBackgroundImage();

    // The session's shared content texture and saved navigation state.
    std::shared_ptr<QBTexture> contentTextureForQBView() override;
    std::optional<QBViewState> stateForQBView() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation) override;

    // Loads the canvas background into the session's background texture
    // (reused in place when the size matches) and gives it to the canvas.
    void prepareBackgroundTexture();

protected:
    void qbViewPreSetup() override;
    void qbViewPostSetup() override;

    // Application hooks.
    virtual void qbBaseViewControllerAddModules() {}
    virtual void qbBaseViewControllerQBViewPreSetup(QBView& view) {}
    virtual void qbBaseViewControllerQBViewPostSetup(QBView& view) {}
    // The GL background picture (RGBA bytes); empty: a 1 x 1 transparent one.
    virtual cv::Mat qbBaseViewControllerGLBackgroundImage() { return {}; }
    // The platform picture behind the canvas; null: none.
    virtual std::shared_ptr<QBPlatformImage> qbBaseViewControllerUIBackgroundImage() { return nullptr; }
    // Replaces the help module; null keeps none (the chrome shows help pages itself).
    virtual std::shared_ptr<QBViewControllerModule> qbBaseViewControllerCustomHelpModule() { return nullptr; }

private:
    std::shared_ptr<QBViewControllerModule> helpModule_;
};

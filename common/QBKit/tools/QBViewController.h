#pragma once
// The root of every screen that shows the photograph: owns the canvas
// (QBView) on the view host it is given, sets the shared GL drawing state,
// sets the canvas up when the screen appears, hands drawing and gesture
// questions to its modules, and carries the canvas through the application
// leaving and returning to the foreground (it registers with the application
// delegate as a QBAppScreen).
//
// There is no toolkit controller underneath: whoever presents the screen (the
// main editor, the GTK window) calls the life-cycle entry points in order:
// loadViewIfNeeded(), viewWillAppear(), viewDidAppear(), ...,
// viewWillDisappear(), viewDidDisappear(). Main thread only, with the
// application's GL context current.
#include "common/QBKit/app/QBAppScreen.h"
#include "common/QBKit/tools/QBInterfaceOrientation.h"
#include "common/QBKit/tools/QBToolChrome.h"
#include "common/QBKit/view/QBView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBViewControllerModule;
class QBViewHost;

class QBViewController : public QBViewDrawDelegate, public QBAppScreen {
public:
    // `host` shows the canvas and must outlive the controller.
    explicit QBViewController(QBViewHost& host);
    ~QBViewController() override;
    QBViewController(const QBViewController&) = delete;
    QBViewController& operator=(const QBViewController&) = delete;

    QBView* qbView() const { return qbView_.get(); }
    QBViewHost& viewHost() const { return host_; }

    // The chrome around the canvas; not owned, must outlive the controller or
    // be replaced first. Without one, chrome calls go nowhere.
    // A chrome given after the view loaded is brought up to the screen's
    // state (chromeAttached).
    void setChrome(QBToolChrome* chrome)
    {
        chrome_ = chrome;
        if (chrome_ && viewLoaded_)
            chromeAttached();
    }
    QBToolChrome& chrome() const;

    // Life cycle, called by the presenter.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);

    // Rotation, called by the presenter.
    virtual unsigned supportedInterfaceOrientations() const;
    virtual void willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation);

    // Modules: owned by the controller, told about its life cycle in the order added.
    void addModule(std::shared_ptr<QBViewControllerModule> module);
    void removeModule(const std::shared_ptr<QBViewControllerModule>& module);
    const std::vector<std::shared_ptr<QBViewControllerModule>>& modules() const { return modules_; }

    // The canvas has been set up and is visible.
    bool qbViewReady() const { return qbViewReady_; }
    // Tools leave the application delegate's list when they disappear; the
    // main editor stays on it.
    virtual bool shouldUnregisterOnDisappear() const { return false; }

    // What the canvas shows and where it starts (none here: nothing is shown).
    virtual std::shared_ptr<QBTexture> contentTextureForQBView() { return nullptr; }
    virtual std::optional<QBViewState> stateForQBView() { return std::nullopt; }

    // The class's own name ("SmoothViewController"), used in logs and keys.
    virtual std::string className() const;

    // QBAppScreen: the background mechanism calls these.
    void didEnterBackground() override;
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override { return {}; }
    void willEnterForeground(bool error) override;
    void didEnterForeground(bool error) override {}

    // QBViewDrawDelegate: overlays are drawn by the modules.
    void qbViewDrawBackgroundOverlayInRect(QBView& view, const QBRect& bounds) override;
    void qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds) override;
    void qbViewDrawOverlayLayer(QBView& view, QBOverlayLayer& layer, cairo_t* context,
        const QBAffineTransform& transform) override;
    bool drawsOverlays() const override;

protected:
    // A chrome arrived after the view loaded: everything the screen told the
    // chrome-less view goes to it now.
    virtual void chromeAttached() {}

    // Called around the canvas set-up.
    virtual void qbViewPreSetup() {}
    virtual void qbViewPostSetup() {}

    // Sets the canvas up with contentTextureForQBView() and stateForQBView();
    // nothing while the application is in the background.
    void setupQBView();
    // The screen is between viewWillAppear and viewDidDisappear.
    bool isOnScreen() const { return onScreen_; }
    // Logs an appearance call that arrives while the application is away.
    void logIfInBackground(const char* call) const;

    // Runs GL work now when allowed, else once the application is back in the
    // foreground. Work still waiting when the controller goes is cancelled.
    void runSafely(std::function<void()> work);

    template <typename Call>
    void forEachModule(Call call)
    {
        // A module may remove itself while being told.
        const auto snapshot = modules_;
        for (const auto& module : snapshot)
            call(*module);
    }

private:
    QBViewHost& host_;
    std::unique_ptr<QBView> qbView_;
    QBToolChrome* chrome_ = nullptr;
    std::vector<std::shared_ptr<QBViewControllerModule>> modules_;
    bool viewLoaded_ = false;
    bool qbViewReady_ = false;
    bool canvasHidden_ = false;
    bool onScreen_ = false;
    bool registered_ = false;
    std::vector<std::shared_ptr<class QBSafeOperation>> liveOperations_;
};

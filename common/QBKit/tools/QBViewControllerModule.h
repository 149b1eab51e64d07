#pragma once
// A pluggable piece of a screen (the help module, overlays of a tool): it
// hears the screen's life cycle and draws through the canvas's draw-delegate
// calls, which the controller passes on to every module.
#include "common/QBKit/tools/QBInterfaceOrientation.h"
#include "common/QBKit/view/QBView.h"

class QBViewController;
class QBGestureRecognizer;
struct QBTouch;

class QBViewControllerModule : public QBViewDrawDelegate {
public:
    ~QBViewControllerModule() override = default;

    // The controller that holds the module; set by addModule, cleared by
    // removeModule and when the controller goes. Not owned: the controller
    // owns its modules.
    QBViewController* moduleOwner() const { return moduleOwner_; }
    void setModuleOwner(QBViewController* owner) { moduleOwner_ = owner; }

    virtual void teardownModule() {}
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void qbViewWillSetup() {}
    virtual void qbViewDidSetup() {}
    virtual void qbViewWillTeardown() {}
    virtual void qbViewDidTeardown() {}
    virtual void willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration) {}
    virtual void willAnimateRotationToInterfaceOrientation(QBInterfaceOrientation orientation, double duration) {}
    virtual void didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation) {}
    // Whether a gesture of the screen may see a touch that did not start on the canvas.
    virtual bool gestureRecognizer(QBGestureRecognizer& recognizer, const QBTouch& touch) { return false; }

private:
    QBViewController* moduleOwner_ = nullptr;
};

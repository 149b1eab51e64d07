// The editor's tools: entering a tool, presenting it on the shared canvas
// host, and leaving it (an accepted result becomes a history entry).
#include "apps/Vellora/editor/VelloraViewController.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/texture/QBTexture.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/VelloraUsage.h"

void VelloraViewController::transitionToFeature(unsigned feature)
{
    tearDownDemoPhotoHelpViews();
    if (feature >= kVelloraFeatureCount)
        QBRaiseInternalInconsistency("Trying to transition to inexistent feature");
    if (tool_ || toolTransitionInProgress_ || !state()->loaded)
        return;
    auto tool = factory_.makeTool(feature, viewHost());
    if (!tool)
        return;
    tool->delegate = this;
    tool->featureSettings = featureSettings_.get();
    usage().reportFeatureStarted(tool->name());
    // Crop and Filters talk to the histories directly.
    if (auto* crop = dynamic_cast<VelloraCropClient*>(tool.get()))
        crop->cropDelegate = histories_.get();
    if (auto* filters = dynamic_cast<VelloraFiltersClient*>(tool.get()))
        filters->filtersDelegate = histories_.get();
    // Defocus prepares its copies behind the activity view.
    if (auto* activity = dynamic_cast<VelloraActivityClient*>(tool.get()))
        activity->activityDelegate = &editorChrome();
    currentFeature_ = static_cast<VelloraFeature>(feature);
    toolTransitionInProgress_ = true;
    auto holder = std::make_shared<std::unique_ptr<QBFeatureViewController>>(std::move(tool));
    editorChrome().animateToolButtonsOut(VelloraEditorChrome::kToolbarIconsTransitionTime, [this, holder] {
        runSafely([this, holder] {
            auto session = state();
            if (session->smoothTextureNeedsUpdate) {
                session->updateSmoothTexturesFromTexture(session->workingTexture);
                session->smoothTextureNeedsUpdate = false;
            }
            presentTool(std::move(*holder));
        });
    });
}

// The tool's canvas shows on the editor's own view host; the editor's canvas
// steps aside (it disappears, storing its zoom and position for the tool)
// until the tool is gone.
void VelloraViewController::presentTool(std::unique_ptr<QBFeatureViewController> tool)
{
    tool_ = std::move(tool);
    QBFeatureViewController* presented = tool_.get();
    viewWillDisappear(false);
    editorChrome().setCanvasView(presented->qbView());
    // On screen once the chrome has faded in and the tool has been told it
    // will appear, whichever comes last.
    auto steps = std::make_shared<int>(0);
    const auto onScreen = [this, presented, steps] {
        if (++*steps < 2 || tool_.get() != presented)
            return;
        presented->viewDidAppear(false);
        viewDidDisappear(false);
        toolTransitionInProgress_ = false;
    };
    editorChrome().presentToolChrome(*presented, VelloraEditorChrome::kFadeTransitionTime, onScreen);
    presented->loadViewIfNeeded();
    breadcrumb(QBFormat("Enter feature: %s", presented->className().c_str()));
    trackScreen(presented->className());
    presented->viewWillAppear(false);
    onScreen();
}

void VelloraViewController::retireTool()
{
    // The tool may still be on the call stack (its accept or cancel called
    // us): it goes on the next turn of the main loop.
    retiredTools_.push_back(std::move(tool_));
    later([this] { retiredTools_.clear(); });
}

void VelloraViewController::dismissQBFeatureViewController(QBFeatureViewController& controller, bool acceptedChanges)
{
    dismissQBFeatureViewController(controller, acceptedChanges, nullptr);
}

void VelloraViewController::dismissQBFeatureViewController(QBFeatureViewController& controller, bool acceptedChanges,
    std::function<void()> completion)
{
    if (&controller != tool_.get()) {
        if (completion)
            completion();
        return;
    }
    breadcrumb(QBFormat("Left feature: %s, acceptedChanges: %d", controller.className().c_str(), acceptedChanges ? 1 : 0));
    usage().reportFeatureEnded(controller.name(), acceptedChanges);
    auto session = state();
    const bool isCrop = dynamic_cast<VelloraCropClient*>(&controller) != nullptr;
    if (acceptedChanges) {
        session->changed = true;
        if (controller.requiresToUpdateSmoothTextureOnChange())
            session->smoothTextureNeedsUpdate = true;
    } else if (session->workingTexture && session->commonContentTexture
               && session->workingTexture->size() == session->commonContentTexture->size()) {
        // A tool dismissed without cancelling (out of memory, a file from
        // another application) may leave its preview behind.
        session->workingTexture->cloneToTexture(session->commonContentTexture);
    }
    QBFeatureViewController* leaving = &controller;
    leaving->viewWillDisappear(false);
    editorChrome().dismissToolChrome(*leaving, VelloraEditorChrome::kFadeTransitionTime,
        [this, leaving, acceptedChanges, isCrop, completion = std::move(completion)] {
            if (tool_.get() != leaving)
                return;
            leaving->viewDidDisappear(false);
            leaving->setChrome(nullptr);
            retireTool();
            toolTransitionInProgress_ = false;
            editorChrome().setCanvasView(qbView());
            viewWillAppear(false);
            viewDidAppear(false);
            runSafely([this, acceptedChanges, isCrop, completion] {
                editorChrome().animateToolButtonsIn(VelloraEditorChrome::kToolbarIconsTransitionTime, nullptr);
                if (acceptedChanges && !undoQueueDisabledDueToErrors()) {
                    if (isCrop) {
                        // The crop has pushed both histories itself.
                        undoQueuePushCompletion()(true);
                    } else {
                        histories_->whenBaseEntryReady([this] {
                            if (auto working = state()->workingTexture)
                                histories_->pushEdit(*working);
                        });
                    }
                }
                updateUndoButtons();
                if (completion)
                    completion();
            });
        });
}

/*
 * The base of a canvas tool: it holds the tool's mode, changed and compare flags, selected tool
 * buttons and brush values, and mirrors them onto the chrome's controls, replaying them all in
 * chromeAttached when a new chrome arrives. Gesture recognizers the tool adds go to the canvas
 * navigator's arbiter, are enabled only in operate mode, and are removed again in the destructor.
 * Forward and backward copy between the session's working and common content textures, store
 * slider values through featureSettings, then go through dismissWithAcceptedChanges, whose
 * dismissing_ flag makes further presses do nothing until the delegate has been called. Stored
 * slider values come back in viewDidAppear.
 */
#include "common/QBKit/tools/QBFeatureViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/input/QBGestureRecognizer.h"
#include "common/QBKit/texture/QBTexture.h"

#include <algorithm>

QBFeatureViewController::QBFeatureViewController(QBViewHost& host) : QBBaseViewController(host) {}

QBFeatureViewController::~QBFeatureViewController()
{
    // Removes each recognizer that addFeatureGestureRecognizer registered, so none stays with the
    // arbiter once the tool is gone.
    for (const auto& recognizer : featureGestureRecognizers_)
        qbView()->navigator().arbiter().removeRecognizer(*recognizer);
}

void QBFeatureViewController::viewDidLoad()
{
    QBBaseViewController::viewDidLoad();
    qbFeatureViewControllerBeforeViewDidLoad();
    // Every tool opens in operate mode, which turns canvas navigation off and enables any
    // recognizers added so far.
    setMode(QBFeatureModeOperate);
    // Compare stays hidden until setChanged(true) shows it; the brush panel and preview start
    // hidden, and the brush control button shows only for tools that expose it.
    chrome().setControlHidden(QBToolControl::kCompare, true);
    chrome().setControlHidden(QBToolControl::kBrushControlButton, !exposeBrushControl());
    chrome().setControlHidden(QBToolControl::kBrushControl, true);
    chrome().setControlHidden(QBToolControl::kBrushPreview, true);
    qbFeatureViewControllerAfterViewDidLoad();
}

void QBFeatureViewController::viewWillAppear(bool animated)
{
    // Unlike the other hooks, this one runs before the base class's own appearing work.
    qbFeatureViewControllerBeforeViewWillAppear(animated);
    QBBaseViewController::viewWillAppear(animated);
}

void QBFeatureViewController::viewDidAppear(bool animated)
{
    QBBaseViewController::viewDidAppear(animated);
    // Slider values are put back on every appearance, after the base class has appeared and before
    // the tool icons animate in.
    restoreSliderSettings();
    chrome().animateToolIconsIn();
    qbFeatureViewControllerAfterViewDidAppear(animated);
}

void QBFeatureViewController::chromeAttached()
{
    QBBaseViewController::chromeAttached();
    // Re-applies navigation, recognizer enabling and the mode buttons to the new chrome; the lines
    // below replay compare, brush panel and selected buttons from the tool's flags instead of the
    // defaults set in viewDidLoad.
    setMode(mode_);
    chrome().setControlHidden(QBToolControl::kCompare, !changed_);
    chrome().setControlHidden(QBToolControl::kBrushControlButton, !exposeBrushControl());
    chrome().setControlHidden(QBToolControl::kBrushControl, !brushControlShown_);
    chrome().setControlHidden(QBToolControl::kBrushPreview, true);
    for (const auto& name : selectedToolButtons_)
        chrome().setControlSelected(name, true);
}

QBNavigationMode QBFeatureViewController::navigationModeForMode(QBFeatureMode mode) const
{
    // Operate mode turns canvas navigation off so touches reach the tool; move mode allows full
    // navigation.
    return mode == QBFeatureModeOperate ? QBNavigationMode::None : QBNavigationMode::Full;
}

void QBFeatureViewController::setMode(QBFeatureMode mode)
{
    mode_ = mode;
    qbView()->setNavigationMode(navigationModeForMode(mode));
    for (const auto& recognizer : featureGestureRecognizers_)
        recognizer->setEnabled(mode == QBFeatureModeOperate);
    // The mode button looks selected in move mode and the default-tool button in operate mode.
    chrome().setControlSelected(QBToolControl::kMode, mode == QBFeatureModeMove);
    chrome().setControlSelected(QBToolControl::kDefaultTool, mode == QBFeatureModeOperate);
}

void QBFeatureViewController::modeTouchUpInside()
{
    // Toggles between the two modes; the move hook fires only when the toggle lands in move mode.
    setMode(mode_ == QBFeatureModeOperate ? QBFeatureModeMove : QBFeatureModeOperate);
    if (mode_ == QBFeatureModeMove)
        qbFeatureViewControllerMovePressed();
}

void QBFeatureViewController::addFeatureGestureRecognizer(std::shared_ptr<QBGestureRecognizer> recognizer)
{
    // A null recognizer is ignored.
    if (!recognizer)
        return;
    // Enabled to match the current mode before it is registered, so one added in move mode stays
    // off until operate mode.
    recognizer->setEnabled(mode_ == QBFeatureModeOperate);
    qbView()->navigator().arbiter().addRecognizer(recognizer);
    // Kept so setMode can enable or disable it and the destructor can unregister it.
    featureGestureRecognizers_.push_back(std::move(recognizer));
}

void QBFeatureViewController::setChanged(bool changed)
{
    // Setting the same value does nothing, so the fade and the hook run only on a real change.
    if (changed == changed_)
        return;
    changed_ = changed;
    // Unhidden first so the fade to 1 is visible; on false it only fades to 0, and chromeAttached
    // hides it next time.
    if (changed)
        chrome().setControlHidden(QBToolControl::kCompare, false);
    chrome().fadeControl(QBToolControl::kCompare, changed ? 1 : 0, overlayButtonsFadeDuration());
    qbFeatureViewControllerContentChanged(changed);
}

void QBFeatureViewController::setShowOriginal(bool show)
{
    if (show == showOriginal_)
        return;
    showOriginal_ = show;
    // The redraw makes the canvas ask contentTextureForOverride again; skipped while the view is
    // not ready.
    if (qbViewReady())
        qbView()->setNeedsDisplay();
}

std::shared_ptr<QBTexture> QBFeatureViewController::contentTextureForOverride()
{
    // Null whenever the compare button is not held.
    return showOriginal_ ? QBGlobalState::currentState()->workingTexture : nullptr;
}

void QBFeatureViewController::compareIn()
{
    setShowOriginal(true);
    // The tool's hook runs before the delegate hears of the press; compareOut calls neither.
    qbFeatureViewControllerComparePressed();
    if (delegate)
        delegate->qbFeatureViewControllerComparePressed(*this);
}

void QBFeatureViewController::compareOut()
{
    setShowOriginal(false);
}

void QBFeatureViewController::setDuringOngoingOperation(bool ongoing)
{
    if (ongoing == duringOngoingOperation_)
        return;
    duringOngoingOperation_ = ongoing;
    // The chrome is told only when an operation ends, not when one starts.
    if (!ongoing)
        chrome().ongoingOperationEnded();
    qbFeatureViewControllerDuringOngoingOperation(ongoing);
}

void QBFeatureViewController::featureOperatedInPoint(QBPoint point)
{
    // A point is reported to the chrome as a rectangle of zero width and height.
    chrome().ongoingOperationAt({point.x, point.y, 0, 0});
    qbFeatureViewControllerFeatureOperatedInPoint(point);
}

void QBFeatureViewController::featureOperatedInRect(const QBRect& rect)
{
    chrome().ongoingOperationAt(rect);
    qbFeatureViewControllerFeatureOperatedInRect(rect);
}

void QBFeatureViewController::featureOperatedInRects(const std::vector<QBRect>& rects)
{
    // Each rectangle is reported to the chrome on its own; the hook then gets the whole list.
    for (const QBRect& rect : rects)
        chrome().ongoingOperationAt(rect);
    qbFeatureViewControllerFeatureOperatedInRects(rects);
}

void QBFeatureViewController::setBrushSize(double size)
{
    // E.g. 1.3 becomes 1.0 and -0.2 becomes 0.0.
    brushSize_ = std::clamp(size, 0.0, 1.0);
}

void QBFeatureViewController::setBrushOpacity(double opacity)
{
    brushOpacity_ = std::clamp(opacity, 0.0, 1.0);
}

void QBFeatureViewController::selectToolButton(const std::string& name)
{
    // Selecting a mutex button deselects the other mutex buttons: with mutex {"brush", "erase"},
    // selecting "erase" deselects "brush". Other names are added without touching anything.
    if (std::find(mutexToolButtons.begin(), mutexToolButtons.end(), name) != mutexToolButtons.end()) {
        for (const auto& other : mutexToolButtons)
            if (other != name)
                deselectToolButton(other);
    }
    // A set, so selecting a button twice leaves one entry.
    selectedToolButtons_.insert(name);
    chrome().setControlSelected(name, true);
}

void QBFeatureViewController::deselectToolButton(const std::string& name)
{
    selectedToolButtons_.erase(name);
    chrome().setControlSelected(name, false);
}

void QBFeatureViewController::helpWillAppear(double)
{
    if (isHelpShowing_)
        return;
    // The flag makes a second call before helpDidDisappear a no-op.
    isHelpShowing_ = true;
    // The help covers the tool: no tool button may look active under it.
    selectedToolsBeforeEnteringHelp_ = selectedToolButtons_;
    // Iterates over the copy, since deselectToolButton erases from selectedToolButtons_.
    for (const auto& name : selectedToolsBeforeEnteringHelp_)
        deselectToolButton(name);
}

void QBFeatureViewController::helpDidDisappear(double)
{
    if (!isHelpShowing_)
        return;
    isHelpShowing_ = false;
    // Reselected through selectToolButton, so the mutex rule applies again against anything
    // selected while help was showing.
    for (const auto& name : selectedToolsBeforeEnteringHelp_)
        selectToolButton(name);
    selectedToolsBeforeEnteringHelp_.clear();
}

void QBFeatureViewController::brushControlPressed()
{
    // Same pattern as compare: unhidden before fading in, only faded when it goes out.
    brushControlShown_ = !brushControlShown_;
    if (brushControlShown_)
        chrome().setControlHidden(QBToolControl::kBrushControl, false);
    chrome().fadeControl(QBToolControl::kBrushControl, brushControlShown_ ? 1 : 0, overlayButtonsFadeDuration());
}

void QBFeatureViewController::storeSliderSettings()
{
    // Needs both a settings store and a name; the default name() is empty, so a tool that does not
    // override it stores nothing.
    if (!featureSettings || name().empty())
        return;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& slider : chrome().sliderNames())
        if (const auto value = chrome().sliderValue(slider); value && !slidersAtStartPosition_.count(slider))
            values[slider] = *value;
    // An empty object is not written, so values stored earlier stay when the user chose nothing
    // this time.
    if (!values.empty())
        featureSettings->setSettings(values, name(), QBFeatureSettings::kSlidersSettingsKey);
}

void QBFeatureViewController::setSliderToStartPosition(const std::string& name, double value)
{
    chrome().setSliderValue(name, value);
    // Stays marked until sliderChosen removes the name.
    slidersAtStartPosition_.insert(name);
}

void QBFeatureViewController::restoreSliderSettings()
{
    if (!featureSettings || name().empty())
        return;
    // Nothing stored arrives as null and fails the object check below.
    const nlohmann::json values = featureSettings->settingsForFeature(name(), QBFeatureSettings::kSlidersSettingsKey);
    if (!values.is_object())
        return;
    for (const auto& [slider, value] : values.items())
        if (value.is_number())
            chrome().setSliderValue(slider, value.get<double>());
}

void QBFeatureViewController::forwardTouchUpInside()
{
    // Presses during the dismiss animation are ignored.
    if (dismissing_)
        return;
    auto state = QBGlobalState::currentState();
    if (changed_) {
        // Prefers the view's content texture and falls back to contentTextureForQBView.
        auto content = qbView()->contentTexture() ? qbView()->contentTexture() : contentTextureForQBView();
        // Accepting copies the preview into the working texture, only when the tool changed
        // something and both textures exist.
        if (content && state->workingTexture)
            content->cloneToTexture(state->workingTexture);
    }
    // The hook runs after the copy and before the sliders are stored and the tool is dismissed.
    qbFeatureViewControllerAfterForward();
    storeSliderSettings();
    // Accepting without any change reports false to the delegate.
    dismissWithAcceptedChanges(changed_);
}

void QBFeatureViewController::backwardTouchUpInside()
{
    if (dismissing_)
        return;
    auto state = QBGlobalState::currentState();
    // Cancelling copies the working texture back over the preview and redraws the canvas.
    if (changed_ && state->workingTexture && state->commonContentTexture) {
        state->workingTexture->cloneToTexture(state->commonContentTexture);
        if (qbViewReady())
            qbView()->setNeedsDisplay();
    }
    qbFeatureViewControllerAfterBackward();
    storeSliderSettings();
    dismissWithAcceptedChanges(false);
}

void QBFeatureViewController::dismissWithAcceptedChanges(bool accepted)
{
    // Set before the animation so forward and backward are ignored until the delegate has been
    // called.
    dismissing_ = true;
    chrome().setIgnoresUserInput(true);
    chrome().animateToolIconsOut([this, accepted] {
        // The editor pushes the working texture into its history next: that
        // is GL work, so it waits while the application is away.
        runSafely([this, accepted] {
            // Input and the flag are restored before the delegate call, since the delegate may
            // destroy the tool in it.
            chrome().setIgnoresUserInput(false);
            dismissing_ = false;
            if (delegate)
                delegate->dismissQBFeatureViewController(*this, accepted);
        });
    });
}

void QBFeatureViewController::didEnterForeground(bool error)
{
    // Compare is dropped whenever the application returns.
    setShowOriginal(false);
    if (!error)
        return;
    // The pictures could not be restored: the tool has nothing to work on.
    QBGlobalState::currentState()->reset();
    // Dismissed at once, without the icon animation or the dismissing_ flag.
    if (delegate)
        delegate->dismissQBFeatureViewController(*this, false);
}

void QBFeatureViewController::willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration)
{
    QBBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
    // The hook runs after the base class has handled the rotation.
    qbFeatureViewControllerWillRotateToInterfaceOrientation(orientation, duration);
}

void QBFeatureViewController::didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation)
{
    QBBaseViewController::didRotateFromInterfaceOrientation(orientation);
    qbFeatureViewControllerDidRotateFromInterfaceOrientation(orientation);
}

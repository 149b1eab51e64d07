#pragma once
// A tool over the canvas. It previews its effect in the session's shared
// content texture while the working texture keeps the picture as it was when
// the tool opened. Accept copies the preview into the working texture; cancel
// copies the working texture back into the preview. Either way the tool then
// hands itself back to the editor through its delegate.
//
// Modes: operate (the tool's own gestures work, the canvas does not
// navigate) and move (the canvas pans and zooms, the tool's gestures are off).
// Compare: while the compare button is held the canvas shows the working
// texture instead of the preview.
#include "common/QBKit/tools/QBBaseViewController.h"
#include "common/QBKit/tools/QBFeatureSettings.h"

#include <set>

class QBFeatureViewController;
class QBGestureRecognizer;

// The main editor.
class QBFeatureViewControllerDelegate {
public:
    virtual ~QBFeatureViewControllerDelegate() = default;
    // The tool is done; `acceptedChanges` says whether the working texture
    // now holds its result. The delegate may destroy the tool in this call:
    // the tool does nothing after it.
    virtual void dismissQBFeatureViewController(QBFeatureViewController& controller, bool acceptedChanges) = 0;
    // The user pressed the tool's compare button (for usage reporting).
    virtual void qbFeatureViewControllerComparePressed(QBFeatureViewController& controller) {}
};

enum QBFeatureMode : int {
    QBFeatureModeMove = 0,
    QBFeatureModeOperate = 1,
};

class QBFeatureViewController : public QBBaseViewController {
public:
    explicit QBFeatureViewController(QBViewHost& host);
    ~QBFeatureViewController() override;

    QBFeatureViewControllerDelegate* delegate = nullptr;  // the main editor; not owned
    QBFeatureSettings* featureSettings = nullptr;         // the session; not owned, may be null

    // The tool's name: key of its stored settings and of usage reports.
    virtual std::string name() const { return {}; }
    virtual bool requiresToUpdateSmoothTextureOnChange() const { return true; }
    virtual bool exposeBrushControl() const { return false; }
    // Whether the brush control offers a STRENGTH slider beside SIZE.
    virtual bool brushControlHasStrength() const { return true; }
    virtual double overlayButtonsFadeDuration() const { return 0.2; }
    bool shouldUnregisterOnDisappear() const override { return true; }

    // Mode.
    QBFeatureMode mode() const { return mode_; }
    void setMode(QBFeatureMode mode);
    // Gestures of the tool itself, attached to the canvas; on only in operate mode.
    void addFeatureGestureRecognizer(std::shared_ptr<QBGestureRecognizer> recognizer);
    const std::vector<std::shared_ptr<QBGestureRecognizer>>& featureGestureRecognizers() const
    {
        return featureGestureRecognizers_;
    }

    // The tool has changed the picture (shows the compare button).
    bool changed() const { return changed_; }
    void setChanged(bool changed);
    // The compare button is held: the canvas shows the working texture.
    bool showOriginal() const { return showOriginal_; }
    void setShowOriginal(bool show);
    // A finger is operating the tool.
    bool duringOngoingOperation() const { return duringOngoingOperation_; }
    void setDuringOngoingOperation(bool ongoing);
    // Where the tool works, in canvas view points.
    void featureOperatedInPoint(QBPoint point);
    void featureOperatedInRect(const QBRect& rect);
    void featureOperatedInRects(const std::vector<QBRect>& rects);

    double brushSize() const { return brushSize_; }
    void setBrushSize(double size);  // clamped to [0, 1]
    double brushOpacity() const { return brushOpacity_; }
    void setBrushOpacity(double opacity);  // clamped to [0, 1]

    // Tool buttons by control name; of the mutex ones exactly one is selected.
    std::vector<std::string> toolButtons;
    std::vector<std::string> mutexToolButtons;
    const std::set<std::string>& selectedToolButtons() const { return selectedToolButtons_; }
    void selectToolButton(const std::string& name);
    void deselectToolButton(const std::string& name);
    bool isHelpShowing() const { return isHelpShowing_; }

    // Chrome actions (see QBToolChrome.h for the wiring).
    virtual void forwardTouchUpInside();
    virtual void backwardTouchUpInside();
    virtual void modeTouchUpInside();
    void compareIn();
    void compareOut();
    virtual void toolButtonPressed(const std::string& name) { selectToolButton(name); }
    // Button `tag` of the image-button strip `strip` was pressed.
    virtual void imageButtonPressed(const std::string& strip, int tag) {}
    // The user moved the colour picker `picker` to `color`.
    virtual void colorPickerChanged(const std::string& picker, QBColor color) {}
    // Shows or hides the brush control (tools that change buttons with it extend it).
    virtual void brushControlPressed();
    bool brushControlShown() const { return brushControlShown_; }
    // Painting tools map these sliders to their painter values too.
    virtual void brushSizeChanged(double value) { setBrushSize(value); }
    virtual void brushOpacityChanged(double value) { setBrushOpacity(value); }
    virtual void helpWillAppear(double duration);
    virtual void helpDidDisappear(double duration);

    // Slider values of the chrome, stored under the tool's name and restored
    // when it appears again. Only what the user chose is stored: a slider the
    // tool put at its starting position stays out, so the tool's own starting
    // values (not the slider's mapping of them) come back next time.
    void storeSliderSettings();
    void restoreSliderSettings();

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didEnterForeground(bool error) override;
    void willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation) override;

    // While comparing, the canvas shows the working texture.
    std::shared_ptr<QBTexture> contentTextureForOverride() override;

protected:
    // Puts slider `name` at the position of the tool's starting value without
    // making it a choice of the user's (see storeSliderSettings()).
    void setSliderToStartPosition(const std::string& name, double value);
    // Slider `name` now holds the user's choice (moved, or restored from one).
    void sliderChosen(const std::string& name) { slidersAtStartPosition_.erase(name); }

    // How the canvas navigates in a mode (painting tools choose otherwise).
    virtual QBNavigationMode navigationModeForMode(QBFeatureMode mode) const;
    // Ignores input, lets the chrome take the icons out, then (when GL work is
    // allowed) gives input back and calls the delegate.
    void dismissWithAcceptedChanges(bool accepted);

    // The controls' state as the tool holds it, told again to a new chrome.
    void chromeAttached() override;

    // Application hooks.
    virtual void qbFeatureViewControllerBeforeViewDidLoad() {}
    virtual void qbFeatureViewControllerAfterViewDidLoad() {}
    virtual void qbFeatureViewControllerBeforeViewWillAppear(bool animated) {}
    virtual void qbFeatureViewControllerAfterViewDidAppear(bool animated) {}
    virtual void qbFeatureViewControllerAfterForward() {}
    virtual void qbFeatureViewControllerAfterBackward() {}
    virtual void qbFeatureViewControllerDuringOngoingOperation(bool ongoing) {}
    virtual void qbFeatureViewControllerContentChanged(bool changed) {}
    virtual void qbFeatureViewControllerFeatureOperatedInPoint(QBPoint point) {}
    virtual void qbFeatureViewControllerFeatureOperatedInRect(const QBRect& rect) {}
    virtual void qbFeatureViewControllerFeatureOperatedInRects(const std::vector<QBRect>& rects) {}
    virtual void qbFeatureViewControllerWillRotateToInterfaceOrientation(QBInterfaceOrientation orientation,
        double duration) {}
    virtual void qbFeatureViewControllerDidRotateFromInterfaceOrientation(QBInterfaceOrientation orientation) {}
    virtual void qbFeatureViewControllerComparePressed() {}
    virtual void qbFeatureViewControllerMovePressed() {}

private:
    QBFeatureMode mode_ = QBFeatureModeOperate;
    bool changed_ = false;
    bool showOriginal_ = false;
    bool duringOngoingOperation_ = false;
    bool isHelpShowing_ = false;
    bool brushControlShown_ = false;
    bool dismissing_ = false;
    double brushSize_ = 0.5;
    double brushOpacity_ = 1.0;
    std::vector<std::shared_ptr<QBGestureRecognizer>> featureGestureRecognizers_;
    std::set<std::string> selectedToolButtons_;
    std::set<std::string> selectedToolsBeforeEnteringHelp_;
    std::set<std::string> slidersAtStartPosition_;
};

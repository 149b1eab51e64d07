/*
 * Keeps a tool's undo and redo buttons in step with what the subclass reports through canUndo and
 * canRedo. The three controls are hidden at load. updateButtons runs on each appearance and after
 * every undo or redo press: it fades them in with each button enabled on its own, or fades them
 * out disabled when neither step is possible. undo and redo call the subclass's before-hook only
 * when the step is possible, and the step itself happens in that hook. buttonsShown_ keeps the
 * last decision and gates isPointNearUndoRedoButtons.
 */
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"

#include <algorithm>
#include <cmath>

QBUndoableFeatureViewController::QBUndoableFeatureViewController(QBViewHost& host) : QBFeatureViewController(host) {}

QBUndoableFeatureViewController::~QBUndoableFeatureViewController() = default;

void QBUndoableFeatureViewController::viewDidLoad()
{
    QBFeatureViewController::viewDidLoad();
    for (const char* name : {QBToolControl::kUndoRedoContainer, QBToolControl::kUndo, QBToolControl::kRedo})
        chrome().setControlHidden(name, true);
    buttonsShown_ = false;
    // Overrides the member's default of 0; the after-load hook runs next, so a subclass can set
    // its own radius there.
    buttonsSafetyRadius = 5;
    qbUndoableFeatureViewControllerAfterViewDidLoad();
}

void QBUndoableFeatureViewController::viewWillAppear(bool animated)
{
    QBFeatureViewController::viewWillAppear(animated);
    updateButtons();
    qbUndoableFeatureViewControllerAfterViewWillAppear(animated);
}

void QBUndoableFeatureViewController::undo()
{
    if (canUndo())
        qbUndoableFeatureViewControllerBeforeUndo();
}

void QBUndoableFeatureViewController::redo()
{
    if (canRedo())
        qbUndoableFeatureViewControllerBeforeRedo();
}

void QBUndoableFeatureViewController::undoTouchUpInside()
{
    undo();
    updateButtons();
}

void QBUndoableFeatureViewController::redoTouchUpInside()
{
    redo();
    updateButtons();
}

void QBUndoableFeatureViewController::updateButtons()
{
    const bool undoPossible = canUndo();
    const bool redoPossible = canRedo();
    auto& ui = chrome();
    const char* views[] = {QBToolControl::kUndoRedoContainer, QBToolControl::kUndo, QBToolControl::kRedo};
    // The controls were hidden at load, so they are unhidden before fading to 1; the fade-out
    // branch only fades to 0, which already stops them taking input.
    if (undoPossible || redoPossible) {
        for (const char* name : views) {
            ui.setControlHidden(name, false);
            ui.fadeControl(name, 1, kButtonsFadeDuration);
        }
        ui.setControlEnabled(QBToolControl::kUndo, undoPossible);
        ui.setControlEnabled(QBToolControl::kRedo, redoPossible);
        buttonsShown_ = true;
    } else {
        ui.setControlEnabled(QBToolControl::kUndo, false);
        ui.setControlEnabled(QBToolControl::kRedo, false);
        for (const char* name : views)
            ui.fadeControl(name, 0, kButtonsFadeDuration);
        buttonsShown_ = false;
    }
    qbUndoableFeatureViewControllerAfterUpdateButtons();
}

bool QBUndoableFeatureViewController::isPointNearUndoRedoButtons(QBPoint point) const
{
    if (!buttonsShown_)
        return false;
    const auto undoFrame = chrome().controlFrame(QBToolControl::kUndo);
    const auto redoFrame = chrome().controlFrame(QBToolControl::kRedo);
    // A layout lacking either button counts no point as near.
    if (!undoFrame || !redoFrame)
        return false;
    for (const QBRect& frame : {*undoFrame, *redoFrame}) {
        const double dx = point.x - (frame.x + frame.width / 2);
        const double dy = point.y - (frame.y + frame.height / 2);
        // The threshold is the full larger side, not half: a 44×44 button at (100,200) has centre
        // (122,222) and threshold 44+5=49, so a touch at (160,222), 38 points away, counts as
        // near.
        if (std::hypot(dx, dy) < std::max(frame.width, frame.height) + buttonsSafetyRadius)
            return true;
    }
    return false;
}

#pragma once
// A tool with undo and redo buttons of its own (steps inside the tool, before
// it is accepted). The tool says what is possible (canUndo, canRedo) and
// performs a step in the before-undo / before-redo hook; this class keeps the
// buttons in step with it.
#include "common/QBKit/tools/QBFeatureViewController.h"

class QBUndoableFeatureViewController : public QBFeatureViewController {
public:
    explicit QBUndoableFeatureViewController(QBViewHost& host);
    ~QBUndoableFeatureViewController() override;

    // Extra distance (points) around the buttons in which touches start no operation.
    double buttonsSafetyRadius = 0;

    virtual bool canUndo() const { return false; }
    virtual bool canRedo() const { return false; }
    void undo();
    void redo();
    // Fades the buttons in (enabled as possible) or out (disabled).
    void updateButtons();
    // Whether the buttons are shown (after updateButtons found a step possible).
    bool undoRedoButtonsShown() const { return buttonsShown_; }
    // True when `point` (canvas view points) lies nearer a shown button's
    // centre than its larger side plus buttonsSafetyRadius.
    bool isPointNearUndoRedoButtons(QBPoint point) const;

    // Chrome actions.
    void undoTouchUpInside();
    void redoTouchUpInside();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    static constexpr double kButtonsFadeDuration = 0.25;

    virtual void qbUndoableFeatureViewControllerAfterViewDidLoad() {}
    virtual void qbUndoableFeatureViewControllerAfterViewWillAppear(bool animated) {}
    virtual void qbUndoableFeatureViewControllerBeforeUndo() {}
    virtual void qbUndoableFeatureViewControllerBeforeRedo() {}
    virtual void qbUndoableFeatureViewControllerAfterUpdateButtons() {}

private:
    bool buttonsShown_ = false;
};

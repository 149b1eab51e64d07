#pragma once
// Frames: puts a frame round the picture, from three catalogues
// (FramesCatalogue): classic frames, artistic frames and before-and-after
// collages of the original photograph and the edited picture. One frame
// shows at a time, the last one chosen from whichever strip.
//
// - Width: dragging across the canvas widens or narrows the frame (200
//   points span the range); a label over the canvas reads "Sky: 50". During
//   the drag every frame is drawn straight to the screen; the content
//   texture is rendered once, when the drag ends.
// - "Original" in any strip takes the frame off entirely (all three
//   catalogues back to row 0, width 0) and marks the tool unchanged.
// - A collage compares the picture with the original, so its strip opens
//   only once the picture has been changed in the session.
//
// Rendering is Frame's; this class is the controller around it.
#include "common/QBKit/tools/QBFeatureViewController.h"

#include <memory>
#include <string>

class Frame;
class QBPanGestureRecognizer;

class FramesViewController : public QBFeatureViewController {
public:
    // Categories (activeScrollView): the strip opened last.
    enum Category : unsigned { kNoCategory = 0, kClassic = 1, kCollage = 2, kArtistic = 3 };

    // Control names.
    static constexpr const char* kClassicButton = "tool.classic";
    static constexpr const char* kCollageButton = "tool.collage";
    static constexpr const char* kArtisticButton = "tool.artistic";
    static constexpr const char* kClassicStrip = "frames.classic";
    static constexpr const char* kCollageStrip = "frames.collage";
    static constexpr const char* kArtisticStrip = "frames.artistic";
    // Width per point of horizontal drag.
    static constexpr double kWidthPerPoint = 0.005;
    static constexpr double kLabelFadeDuration = 0.25;
    static constexpr double kLabelHoldDuration = 1;
    static constexpr double kStripDuration = 0.2;

    explicit FramesViewController(QBViewHost& host);
    ~FramesViewController() override;

    // Hooks.
    std::string name() const override;
    std::string helpFilename() const override;
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    // Chrome actions.
    void toolButtonPressed(const std::string& name) override;
    void imageButtonPressed(const std::string& strip, int tag) override;
    void forwardTouchUpInside() override;
    void backwardTouchUpInside() override;
    // A strip's button `tag`.
    void stripButtonPressed(Category category, unsigned tag);
    void switchClassic() { switchCategory(kClassic); }
    void switchCollage() { switchCategory(kCollage); }
    void switchArtistic() { switchCategory(kArtistic); }

    // The width drag (canvas view points), as the pan recogniser drives it.
    void widthDragBegan();
    void widthDragChanged(double horizontalTranslation);
    void widthDragEnded();

    // State, for the chrome and the tests.
    Frame* frame() const { return frame_.get(); }
    double frameWidthFactor() const { return frameWidthFactor_; }
    // Clamped to [0, 1]; shows the label and redraws.
    void setFrameWidthFactor(double factor);
    bool duringFrameWidthFactorChange() const { return duringFrameWidthFactorChange_; }
    Category activeScrollView() const { return activeScrollView_; }
    Category shownStrip() const { return shownStrip_; }
    Category scrollViewOfLastPickedFrame() const { return lastPicked_; }
    const std::string& selectedFrameName() const { return selectedFrameName_; }
    // No frame in any catalogue.
    bool isFrameOriginal() const;
    // The collage strip opens: the picture has been changed in the session.
    bool collageAvailable() const;
    bool widthLabelShown() const { return labelShown_; }
    const std::string& widthLabelText() const { return labelText_; }

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didEnterBackground() override;
    void didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation) override;

    // QBViewDrawDelegate
    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;
    bool qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>& texture, bool flipped) override;

protected:
    void chromeAttached() override;

private:
    void setupChrome();
    void switchCategory(Category category);
    void hideStrips();
    void updateCategoryButtons();
    unsigned currentIndex(Category category) const;
    void fadeInOutWidthLabel();
    void fadeOutWidthLabel();
    // Renders the content texture now, whole (before it is copied).
    void renderContentNow();

    std::unique_ptr<Frame> frame_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    double lastPanTranslation_ = 0;
    double frameWidthFactor_ = 0;
    bool duringFrameWidthFactorChange_ = false;
    Category activeScrollView_ = kNoCategory;
    Category shownStrip_ = kNoCategory;
    Category lastPicked_ = kNoCategory;
    std::string selectedFrameName_;
    bool finishing_ = false;  // accepted or cancelled
    bool labelShown_ = false;
    std::string labelText_;
};

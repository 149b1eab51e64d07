#pragma once
// Filters: gives the whole picture a look made of up to four choices from
// the catalogues (FiltersCatalogue): a paper (toning), a lighting (a tone
// curve), a lens and a texture. The canvas previews the combination live.
//
// - Strength: dragging across the canvas sets the strength of the paper,
//   lighting or texture whose strip was opened last (200 points span the
//   range); a label over the canvas reads "Sepia: 100".
// - Local editing: the panel's brush wipes the look off (Wipe) and brings it
//   back (Apply); the painter's mask is the look's local mask (1: wiped).
// - In-tool Apply keeps the look in the tool's base picture, so another look
//   can be stacked on top of it.
// - A lens that moves pixels would leave a painted mask in the wrong place:
//   choosing one over a painted mask is asked first.
//
// The tool's base picture (what the looks apply to and the in-tool Apply
// writes) is a texture of the tool's own: the session's original picture is
// never written, so nothing has to be restored from the original history
// (whose newest entry may still be compressing) when the tool ends.
//
// Rendering is PostProcessingEffect's; this class is the controller around it.
#include "apps/Vellora/tools/filters/FiltersAppliedAnalytics.h"
#include "common/QBKit/tools/QBPaintableFeatureViewController.h"
#include "apps/Vellora/editor/VelloraToolDelegates.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PostProcessingEffect;
class QBPanGestureRecognizer;
class QBTexturedRect;

class FiltersViewController : public QBPaintableFeatureViewController, public VelloraFiltersClient {
public:
    // Categories (activeScrollView): the strip opened last.
    enum Category : unsigned { kNoCategory = 0, kPaper = 1, kLighting = 2, kLens = 3, kTexture = 4 };
    // Editing tools.
    enum EditingTool : unsigned { kNoEditingTool = 0, kStrengthTool = 1, kWipeTool = 2, kApplyTool = 3 };
    // The local-editing panel's buttons (tags of its strip).
    enum PanelButton : int { kPanelPlus = 0, kPanelMinus = 1, kPanelClear = 2, kPanelFill = 3 };

    // Control names.
    static constexpr const char* kPaperButton = "tool.paper";
    static constexpr const char* kLightingButton = "tool.lighting";
    static constexpr const char* kLensButton = "tool.lens";
    static constexpr const char* kTextureButton = "tool.texture";
    static constexpr const char* kLocalEditingOpenButton = "tool.localEditing";
    static constexpr const char* kApplyButton = "tool.apply";
    static constexpr const char* kPaperStrip = "filters.paper";
    static constexpr const char* kLightingStrip = "filters.lighting";
    static constexpr const char* kLensStrip = "filters.lens";
    static constexpr const char* kTextureStrip = "filters.texture";
    static constexpr const char* kLocalEditingPanel = "filters.localEditing";
    // Strength per point of horizontal drag.
    static constexpr double kStrengthPerPoint = 0.005;
    static constexpr double kLabelFadeDuration = 0.25;
    static constexpr double kLabelHoldDuration = 1;
    static constexpr double kPanelDuration = 0.2;

    explicit FiltersViewController(QBViewHost& host);
    ~FiltersViewController() override;

    // Hooks.
    std::string name() const override;
    std::string helpFilename() const override;
    std::shared_ptr<QBTexture> initialPainterSourceTexture() override;
    QBPainterIntensity initialPainterIntensity() override { return {0.25f, 0.25f, 0.25f, 0.25f}; }
    QBPainterIntensity initialEraserIntensity() override { return {0.2f, 0.2f, 0.2f, 0.2f}; }
    double initialSigma() override { return 0.2; }
    double painterSliderToValueExponent() override { return 1.5; }
    double painterIntensityMaximumRatio() override { return 0.6; }
    bool showPaintableFeatureBalloons() override { return false; }
    bool brushControlHasStrength() const override { return true; }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;
    std::shared_ptr<QBTexture> contentTextureForOverride() override;

    // Chrome actions.
    void toolButtonPressed(const std::string& name) override;
    void imageButtonPressed(const std::string& strip, int tag) override;
    void forwardTouchUpInside() override;
    void backwardTouchUpInside() override;
    void helpWillAppear(double duration) override;
    void helpDidDisappear(double duration) override;
    // A strip's button `tag` (category 1 to 4).
    void stripButtonPressed(Category category, unsigned tag);
    void switchPhotoPaper() { switchCategory(kPaper); }
    void switchFilm() { switchCategory(kLighting); }
    void switchLens() { switchCategory(kLens); }
    void switchTexture() { switchCategory(kTexture); }
    void localEditingPressed(PanelButton button);
    void toggleLocalEditingView();
    void applyPressed();
    // The lens question's answer: true for "Apply New Lens".
    void lensQuestionAnswered(bool applyNewLens);

    // The strength drag (canvas view points), as the pan recogniser drives it.
    void strengthDragBegan();
    void strengthDragChanged(double horizontalTranslation);
    void strengthDragEnded();

    // State, for the chrome and the tests.
    PostProcessingEffect* effect() const { return effect_.get(); }
    const std::shared_ptr<QBTexture>& baseTexture() const { return baseTexture_; }
    const std::shared_ptr<QBTexture>& workingTextureWithLens() const { return workingTextureWithLens_; }
    const std::shared_ptr<QBTexture>& processedTexture() const { return processedTexture_; }
    double effectIntensity() const { return effectIntensity_; }
    void setEffectIntensity(double intensity);
    bool duringEffectChange() const { return duringEffectChange_; }
    Category activeScrollView() const { return activeScrollView_; }
    Category shownStrip() const { return shownStrip_; }
    EditingTool activeEditingTool() const { return activeEditingTool_; }
    EditingTool lastEditingTool() const { return lastEditingTool_; }
    bool localEditingMode() const { return localEditingMode_; }
    bool localEditingPanelShown() const { return panelShown_; }
    bool painterTrivial() const { return painterTrivial_; }
    bool painterActiveAfterClear() const { return painterActiveAfterClear_; }
    unsigned pendingLens() const { return pendingLens_; }
    bool lensQuestionShown() const { return lensQuestionShown_; }
    bool savedChangesByApply() const { return savedChangesByApply_; }
    bool applyButtonShown() const { return applyShown_; }
    bool intensityLabelShown() const { return labelShown_; }
    const std::string& intensityLabelText() const { return labelText_; }
    const std::string& localEditingOpenButtonTitle() const { return openButtonTitle_; }
    bool isEditableFilterApplied() const;
    bool shouldDisableApply() const;
    const std::vector<FiltersAppliedAnalytics>& filtersAppliedAnalytics() const { return filtersAppliedAnalytics_; }
    // Fills the mask with 1: the look is wiped everywhere.
    void fillPainter();
    // Clears the mask to 0: the look shows everywhere.
    void resetMask();

    // Where the usage reports go (category, action, label, value); the
    // analytics tracker unless a test replaces it.
    std::function<void(const std::string&, const std::string&, const std::string&, long)> trackEvent;

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didEnterBackground() override;
    void didEnterForeground(bool error) override;
    void willRotateToInterfaceOrientation(QBInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation) override;

    // QBViewDrawDelegate
    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;
    bool qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>& texture, bool flipped) override;

protected:
    void qbPaintableFeatureViewControllerAfterStrokeFinished() override;
    void qbFeatureViewControllerMovePressed() override;
    void chromeAttached() override;

private:
    void prepareAuxilaryTextures();
    void setupWithView();
    void rebuildTexturedRects();
    void setupChrome();
    void switchCategory(Category category);
    void showScrollView(Category category);
    void hideStrips();
    void setActiveScrollView(Category category);
    void updateButtonsOnScrollViewEvent();
    void setActiveEditingTool(EditingTool tool);
    void setLocalEditingMode(bool on);
    void setPanelShown(bool shown);
    void setApplyShown(bool shown);
    void fadeInIntensityLabel();
    void fadeOutIntensityLabel();
    void setOpenButtonTitle(const std::string& title);
    void applyLensEffect(unsigned lens);
    void askLensQuestion();
    // Changed, with the Apply button, exactly when something is chosen or
    // a look was kept.
    void updateChangedAfterChoice();
    // Renders the content texture now, whole (before it is copied).
    void renderContentNow();
    void resetToolState();
    void logAppliedFiltersEvents();
    unsigned choiceOf(Category category) const;
    double opacityOf(Category category) const;
    std::string descriptionOf(Category category) const;
    std::vector<Category> selectedCategoryButtons() const;

    std::unique_ptr<PostProcessingEffect> effect_;
    std::shared_ptr<QBTexture> baseTexture_;
    std::shared_ptr<QBTexture> workingTextureWithLens_;
    std::shared_ptr<QBTexture> processedTexture_;
    std::unique_ptr<QBTexturedRect> contentTexturedRect_;
    std::unique_ptr<QBTexturedRect> screenTexturedRect_;
    std::shared_ptr<QBPanGestureRecognizer> pan_;
    double lastPanTranslation_ = 0;
    double effectIntensity_ = 0;
    bool duringEffectChange_ = false;
    Category activeScrollView_ = kNoCategory;
    Category shownStrip_ = kNoCategory;
    EditingTool activeEditingTool_ = kNoEditingTool;
    EditingTool lastEditingTool_ = kNoEditingTool;
    bool localEditingMode_ = false;
    bool panelShown_ = false;
    bool painterTrivial_ = true;
    bool painterActiveAfterClear_ = true;
    unsigned pendingLens_ = 0;
    bool lensQuestionShown_ = false;
    unsigned rotations_ = 0;
    bool savedChangesByApply_ = false;
    bool finishing_ = false;  // accepted or cancelled
    bool applyShown_ = false;
    bool labelShown_ = false;
    std::string labelText_;
    std::string openButtonTitle_;
    std::vector<FiltersAppliedAnalytics> filtersAppliedAnalytics_;
};

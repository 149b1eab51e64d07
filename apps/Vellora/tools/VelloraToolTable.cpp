/*
 * Holds the process-wide table of every tool and three lookups over it: by feature number, by
 * title and by button name. The table is built on the first call to entries() and never changes
 * afterwards, so pointers and references into it stay valid. Titles and button labels are stored
 * in their English form, because N_ only marks them for the catalogue. A lookup by title must
 * therefore be given the untranslated English title, and callers translate labels with _() when
 * they show them.
 */
#include "apps/Vellora/tools/VelloraToolTable.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"
#include "apps/Vellora/tools/crop/CropShaders.h"
#include "apps/Vellora/tools/crop/CropViewController.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"
#include "apps/Vellora/tools/defocus/DefocusViewController.h"
#include "apps/Vellora/tools/details/DetailsShaders.h"
#include "apps/Vellora/tools/details/DetailsViewController.h"
#include "apps/Vellora/tools/filters/FiltersShaders.h"
#include "apps/Vellora/tools/filters/FiltersViewController.h"
#include "apps/Vellora/tools/frames/FramesShaders.h"
#include "apps/Vellora/tools/frames/FramesViewController.h"
#include "apps/Vellora/tools/patch/PatchShaders.h"
#include "apps/Vellora/tools/patch/PatchViewController.h"
#include "apps/Vellora/tools/redeye/RedEyeShaders.h"
#include "apps/Vellora/tools/redeye/RedEyeViewController.h"
#include "apps/Vellora/tools/reshape/ReshapeShaders.h"
#include "apps/Vellora/tools/reshape/ReshapeViewController.h"
#include "apps/Vellora/tools/smooth/SmoothShaders.h"
#include "apps/Vellora/tools/smooth/SmoothViewController.h"
#include "apps/Vellora/tools/tones/TonesShaders.h"
#include "apps/Vellora/tools/tones/TonesViewController.h"
#include "apps/Vellora/tools/whiten/ToothbrushViewController.h"
#include "apps/Vellora/tools/whiten/WhitenShaders.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <algorithm>

namespace {

// One instantiation per controller type. The capture-less lambda fits the std::function Maker and
// returns the controller through its base pointer.
template <typename Controller>
VelloraToolEntry::Maker maker()
{
    return [](QBViewHost& host) -> std::unique_ptr<QBFeatureViewController> {
        return std::make_unique<Controller>(host);
    };
}

// The brush, eraser and secondary-brush buttons of every brush tool.
std::vector<VelloraToolButtonInfo> brushAndEraseButtons()
{
    // A fresh vector is returned on each call, so every brush tool's entry owns its own copy of
    // these three buttons.
    return {
        {QBBrushAndEraseFeatureViewController::kBrushButton, "document-edit-symbolic", N_("Brush")},
        {QBBrushAndEraseFeatureViewController::kEraseButton, "edit-clear-symbolic", N_("Erase")},
        {QBBrushAndEraseFeatureViewController::kSecondaryBrushButton, "starred-symbolic", N_("Stronger")},
    };
}

}  // namespace

namespace VelloraToolTable {

// The entries are aggregates, in field order: feature, title, strip icon, tooltip, buttons, help
// page, maker, programs. The programs member holds only a function pointer and is not called here.
// Eleven tools are listed. Tones reuses only the brush and erase buttons, without the secondary
// brush. The Crop feature is titled "Canvas", so it is found by that title.
const std::vector<VelloraToolEntry>& entries()
{
    // In the order a retoucher works: skin first, then features, then the
    // whole picture.
    static const std::vector<VelloraToolEntry> tools {
        {VelloraFeatureSmooth, N_("Smooth"), "face-smile-symbolic", N_("Smooth: even out skin"), brushAndEraseButtons(),
            "SmoothHelp", maker<SmoothViewController>(), SmoothShaderCatalogue},
        {VelloraFeatureWhiten, N_("Whiten"), "weather-clear-symbolic", N_("Whiten: brighten teeth and eyes"),
            brushAndEraseButtons(), "WhitenHelp", maker<ToothbrushViewController>(), WhitenShaderCatalogue},
        {VelloraFeatureDetails, N_("Details"), "find-location-symbolic", N_("Details: sharpen eyes, hair and texture"),
            brushAndEraseButtons(), "DetailsHelp", maker<DetailsViewController>(), DetailsShaderCatalogue},
        {VelloraFeatureTones, N_("Tones"), "applications-graphics-symbolic", N_("Tones: even out or warm skin, add blush"),
            {{QBBrushAndEraseFeatureViewController::kBrushButton, "document-edit-symbolic", N_("Brush")},
                {QBBrushAndEraseFeatureViewController::kEraseButton, "edit-clear-symbolic", N_("Erase")},
                {TonesViewController::kPickerButton, "color-select-symbolic", N_("Pick")},
                {TonesViewController::kColorButton, "preferences-color-symbolic", N_("Colour")}},
            "TonesHelp", maker<TonesViewController>(), TonesShaderCatalogue},
        {VelloraFeaturePatch, N_("Patch"), "edit-copy-symbolic", N_("Patch: cover blemishes with clean skin from nearby"),
            {
                {PatchViewController::kPatchButton, "media-record-symbolic", N_("Patch")},
                {PatchViewController::kFlipButton, "object-flip-horizontal-symbolic", N_("Mirror")},
                {PatchViewController::kApplyButton, "emblem-ok-symbolic", N_("Apply")},
            },
            "PatchHelp", maker<PatchViewController>(), PatchShaderCatalogue},
        {VelloraFeatureRedEye, N_("Red Eye"), "media-flash-symbolic", N_("Red Eye: take the flash's red out of eyes"),
            {
                {RedEyeViewController::kRedEyeButton, "media-record-symbolic", N_("Red Eye")},
                {RedEyeViewController::kWhiteEyeButton, "radio-symbolic", N_("White Eye")},
                {RedEyeViewController::kColorButton, "color-select-symbolic", N_("Colour")},
                {RedEyeViewController::kApplyButton, "emblem-ok-symbolic", N_("Fix Eye")},
            },
            "RedEyeHelp", maker<RedEyeViewController>(), RedEyeShaderCatalogue},
        {VelloraFeatureDefocus, N_("Defocus"), "camera-photo-symbolic", N_("Defocus: blur the background like a lens"),
            brushAndEraseButtons(), "DefocusHelp", maker<DefocusViewController>(), DefocusShaderCatalogue},
        {VelloraFeatureReshape, N_("Reshape"), "view-wrapped-symbolic", N_("Reshape: push and resize features"),
            {{ReshapeViewController::kPushButton, "go-jump-symbolic", N_("Push")},
                {ReshapeViewController::kFinePushButton, "mark-location-symbolic", N_("Fine")},
                {ReshapeViewController::kResizeButton, "zoom-fit-best-symbolic", N_("Resize")},
                {QBToolControl::kUndo, "edit-undo-symbolic", N_("Undo")}},
            "ReshapeHelp", maker<ReshapeViewController>(), ReshapeShaderCatalogue},
        {VelloraFeatureCrop, N_("Canvas"), "image-x-generic-symbolic", N_("Canvas: crop, turn and mirror the photo"),
            {{CropViewController::kCropButton, "view-fullscreen-symbolic", N_("Crop")},
                {CropViewController::kFixedRatioButton, "zoom-fit-best-symbolic", N_("Ratio")},
                {CropViewController::kRotateButton, "object-rotate-right-symbolic", N_("Rotate")},
                {CropViewController::kFlipButton, "object-flip-horizontal-symbolic", N_("Mirror")}},
            "CropHelp", maker<CropViewController>(), CropShaderCatalogue},
        {VelloraFeatureFilters, N_("Filters"), "preferences-desktop-appearance-symbolic", N_("Filters: give the photo a look"),
            {{FiltersViewController::kPaperButton, "format-justify-fill-symbolic", N_("Paper")},
                {FiltersViewController::kLightingButton, "display-brightness-symbolic", N_("Lighting")},
                {FiltersViewController::kLensButton, "camera-photo-symbolic", N_("Lens")},
                {FiltersViewController::kTextureButton, "view-grid-symbolic", N_("Texture")},
                {FiltersViewController::kLocalEditingOpenButton, "edit-clear-symbolic", N_("Wipe")},
                {FiltersViewController::kApplyButton, "list-add-symbolic", N_("Apply")}},
            "FiltersHelp", maker<FiltersViewController>(), FiltersShaderCatalogue},
        {VelloraFeatureFrames, N_("Frames"), "insert-image-symbolic", N_("Frames: frame the photo, or show it before and after"),
            {{FramesViewController::kClassicButton, "emblem-photos-symbolic", N_("Classic")},
                {FramesViewController::kCollageButton, "view-dual-symbolic", N_("Collage")},
                {FramesViewController::kArtisticButton, "applications-graphics-symbolic", N_("Artistic")}},
            "FramesHelp", maker<FramesViewController>(), FramesShaderCatalogue},
    };
    // A function-local static, initialised once and safe under concurrent first calls.
    return tools;
}

// A linear search; with a duplicate feature number, the first entry wins.
const VelloraToolEntry& entry(VelloraFeature feature)
{
    const auto& tools = entries();
    const auto found = std::find_if(tools.begin(), tools.end(),
        [feature](const VelloraToolEntry& tool) { return tool.feature == feature; });
    // Any number without an entry raises, with the number printed as unsigned.
    if (found == tools.end())
        QBRaiseInternalInconsistency("The tool table has no tool %u", static_cast<unsigned>(feature));
    return *found;
}

// An exact, case-sensitive match on the English title; the first match wins. The returned pointer
// points into the static table.
const VelloraToolEntry* named(const std::string& title)
{
    const auto& tools = entries();
    const auto found = std::find_if(tools.begin(), tools.end(),
        [&title](const VelloraToolEntry& tool) { return tool.title == title; });
    return found == tools.end() ? nullptr : &*found;
}

// Returns a copy of the first button whose control name matches. For example, ("Smooth",
// kBrushButton) gives the Brush look, while any lookup under "Crop" gives nothing, because that
// tool is titled "Canvas".
std::optional<VelloraToolButtonInfo> buttonLook(const std::string& toolTitle, const std::string& buttonName)
{
    const VelloraToolEntry* tool = named(toolTitle);
    if (!tool)
        return std::nullopt;
    for (const auto& button : tool->buttons)
        if (button.name == buttonName)
            return button;
    return std::nullopt;
}

}  // namespace VelloraToolTable

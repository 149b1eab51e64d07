/*
 * Stores, loads and resets the session state. storeInPath removes the old index, writes the
 * imported bytes and both pictures, and then writes an index carrying their digests; if any step
 * fails it removes the files written so far. loadFromPath first resets, then checks the index's
 * keys and types, then checks the imported bytes and each picture against its digest, and only
 * then builds the GPU copy and the smoothed copies. reset either keeps or drops the tools'
 * settings in user defaults, following kSaveSettingsBetweenSessionsKey. The bilateral filter and
 * the configuration are process-wide and shared by every state.
 */
#include "apps/Vellora/session/VelloraState.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/filters/QBBilateralFilter.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/session/VelloraConfiguration.h"
#include "apps/Vellora/session/VelloraPictureDigest.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBUserDefaults.h"

#include <cmath>
#include <limits>

namespace {

// Marks an unknown downsampled size. Because NaN compares unequal to everything, checks for it
// must use isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The index's digests of the stored pictures and of the imported file.
constexpr const char* kOriginalTextureDigestKey = "originalTextureDigest";
constexpr const char* kWorkingTextureDigestKey = "workingTextureDigest";
// Written only when imported bytes exist and their digest could be computed. Loading refuses
// stored bytes that have no such entry.
constexpr const char* kOriginalImageDigestKey = "originalImageDigest";
// The largest imported file the importer takes, with room to spare.
constexpr size_t kMaxOriginalImageLength = size_t(1) << 30;

// Appends a dot and the suffix to the whole path instead of replacing an extension: "a/state"
// becomes "a/state.plist", and "a/s.x" becomes "a/s.x.plist".
std::filesystem::path withExtension(const std::filesystem::path& path, const char* extension)
{
    return path.string() + "." + extension;
}

// Every error is ignored, including a file that is already absent, because callers only need the
// file gone.
void removeFile(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The pointer is never deleted, so the filter is not torn down during static destruction.
QBBilateralFilter& sessionFilter()
{
    // Made on first use and kept: the program belongs to the one application context.
    static auto* filter = new QBBilateralFilter();
    return *filter;
}

}  // namespace

// The cast yields null both when there is no global state and when the installed one is of another
// class. In either case a new VelloraState replaces it, and later calls return that one.
std::shared_ptr<VelloraState> VelloraState::currentState()
{
    auto state = std::dynamic_pointer_cast<VelloraState>(QBGlobalState::currentState());
    if (!state) {
        state = std::make_shared<VelloraState>();
        QBGlobalState::setInstance(state);
    }
    return state;
}

// The size starts as unknown (NaN). The base class is given the user-defaults keys of the event
// store.
VelloraState::VelloraState() : QBGlobalState(eventStoreKey(), resetEventsUserDefaultsKey()), originalDownsampledSize {NaN, NaN} {}

VelloraState::~VelloraState() = default;

// All four names derive from the same base path, which is how storeInPath, loadFromPath and
// removeStateNamed agree on the group of files.
std::filesystem::path VelloraState::plistNameForPath(const std::filesystem::path& path) { return withExtension(path, "plist"); }
std::filesystem::path VelloraState::originalImageNameForPath(const std::filesystem::path& path) { return withExtension(path, "originalImage"); }
std::filesystem::path VelloraState::originalTextureNameForPath(const std::filesystem::path& path) { return withExtension(path, "originalTexture"); }
std::filesystem::path VelloraState::workingTextureNameForPath(const std::filesystem::path& path) { return withExtension(path, "workingTexture"); }

// Any non-object value, including the null left by construction or reset, is replaced with an
// empty dictionary, so callers always receive an object they can index.
nlohmann::json& VelloraState::featureSettings()
{
    if (!featureSettings_.is_object())
        featureSettings_ = nlohmann::json::object();
    return featureSettings_;
}

// Returns a copy. It gives JSON null when the tool is absent, when its entry is not a dictionary,
// and when the key is missing.
nlohmann::json VelloraState::settingsForFeature(const std::string& feature, const std::string& key)
{
    const auto& settings = featureSettings();
    auto tool = settings.find(feature);
    if (tool == settings.end() || !tool->is_object())
        return nullptr;
    auto value = tool->find(key);
    return value == tool->end() ? nlohmann::json(nullptr) : *value;
}

// Works on a copy of the tool's dictionary and replaces a non-object entry with a fresh one. The
// whole settings dictionary is then written to user defaults and synchronized on every call; only
// reset decides whether it survives into the next session.
void VelloraState::setSettings(const nlohmann::json& value, const std::string& feature, const std::string& key)
{
    auto& settings = featureSettings();
    nlohmann::json tool = settings.contains(feature) && settings[feature].is_object() ? settings[feature]
                                                                                      : nlohmann::json::object();
    tool[key] = value;
    settings[feature] = std::move(tool);
    auto& defaults = QBUserDefaults::standardUserDefaults();
    defaults.setObject(settings, kFeatureSettingsKey);
    defaults.synchronize();
}

bool VelloraState::compressAndStoreTexture(const std::shared_ptr<QBTexture>& texture, const std::filesystem::path& path)
{
    return storeTexture(texture, path).has_value();
}

// Reuses the compressed form the texture already carries. Otherwise it reads the pixels back from
// the GPU and compresses them at quality 1.0.
std::optional<QBUndoQueueEntryFingerprint> VelloraState::storeTexture(const std::shared_ptr<QBTexture>& texture,
    const std::filesystem::path& path)
{
    if (!texture)
        return std::nullopt;
    auto compressed = texture->qbCompressedImageIfAvailable();
    if (!compressed) {
        // Reading a texture back needs the GPU, which is only ours in the foreground.
        auto* delegate = QBAppDelegate::appDelegate();
        if (!delegate || !delegate->inForeground())
            return std::nullopt;
        auto image = texture->qbImage();
        if (!image) {
            QBLogError("Could not compress and store texture, unable to read texture content");
            return std::nullopt;
        }
        compressed = QBCompressedImage::compressedImageFromMat(image->image, 1.0, true);
        if (!compressed)
            return std::nullopt;
    }
    // The digest is taken from the in-memory compressed image before it is written. Because the
    // checks short-circuit, nothing reaches disk unless both a digest and a data stream exist.
    auto fingerprint = QBUndoQueueEntryFingerprint::of(*compressed);
    if (!fingerprint || !compressed->data || !compressed->storeInPath(path))
        return std::nullopt;
    return fingerprint;
}

// No digest is expected here, so only the data stream's presence, the pixel type and the size
// limit are checked.
std::shared_ptr<QBTexture> VelloraState::decompressAndLoadTextureFromPath(const std::filesystem::path& path)
{
    return loadTexture(path, std::nullopt);
}

std::shared_ptr<QBTexture> VelloraState::loadTexture(const std::filesystem::path& path,
    const std::optional<QBUndoQueueEntryFingerprint>& expected)
{
    auto compressed = QBCompressedImage::compressedImageNamed(path);
    if (!compressed)
        return nullptr;
    // A picture without data would decode to whatever the memory held.
    if (!compressed->data || (expected && !expected->matches(*compressed))) {
        QBLogError("Could not load stored picture from %s, its files do not match the digest", path.c_str());
        return nullptr;
    }
    // Only what a texture takes goes on to one: anything else is a damaged
    // or foreign group, which the texture would refuse by raising.
    const bool textureType = compressed->type == CV_8UC4 || compressed->type == CV_8UC3;
    const double limit = QBDevice::currentDevice().maxTextureSize();
    if (!textureType || compressed->size.width > limit || compressed->size.height > limit) {
        QBLogError("Could not load stored picture from %s, not a picture a texture can hold (type %d, %.0f x %.0f)",
            path.c_str(), compressed->type, compressed->size.width, compressed->size.height);
        return nullptr;
    }
    auto image = QBImage::createWithCompressedImage(compressed.get());
    // The decoded matrix must also have the type the stored group declared. A stream that decodes
    // to a different channel count is refused here rather than being uploaded.
    if (!image || image->image.empty() || image->image.total() == 0 || image->image.type() != compressed->type)
        return nullptr;
    return QBCachedTexture::createWithMat(image->image);
}

// Files are written in this order: imported bytes, original picture, working picture, index.
bool VelloraState::storeInPath(const std::filesystem::path& path)
{
    // An unloaded session returns before anything is touched, so a state already stored at this
    // path stays intact.
    if (!loaded)
        return false;
    const auto plist = plistNameForPath(path);
    const auto originalImagePath = originalImageNameForPath(path);
    const auto originalTexturePath = originalTextureNameForPath(path);
    const auto workingTexturePath = workingTextureNameForPath(path);
    // The old index goes first: until the new one is written the stored state
    // reads as absent, never as an old index over new files.
    removeFile(plist);
    // Removes all three data files on a failure. The index needs no removal because it was deleted
    // above and is written only last.
    const auto removeWritten = [&] {
        removeFile(originalImagePath);
        QBCompressedImage::removeCompressedImageNamed(originalTexturePath);
        QBCompressedImage::removeCompressedImageNamed(workingTexturePath);
    };
    // When no imported bytes exist, nothing is written for them. A failure here returns without
    // cleanup, because this call has not written anything else yet.
    if (originalImage && !QBAtomicFile::write(originalImagePath, *originalImage)) {
        QBLogError("Could not store VelloraState at %s: failed to store original image", path.c_str());
        return false;
    }
    // storeTexture fails for a null texture, so a session lacking either picture cannot be stored.
    // After the working picture fails, removeWritten also clears the original picture's files.
    const auto originalDigest = storeTexture(originalTexture, originalTexturePath);
    if (!originalDigest) {
        QBLogError("Could not store VelloraState at %s: failed to store original texture", path.c_str());
        removeWritten();
        return false;
    }
    const auto workingDigest = storeTexture(workingTexture, workingTexturePath);
    if (!workingDigest) {
        QBLogError("Could not store VelloraState at %s: failed to store working texture", path.c_str());
        removeWritten();
        return false;
    }
    // hasOriginalImage is written true whatever originalImage holds; on load, a missing bytes file
    // only logs a warning. Metadata that is not a dictionary is stored as null.
    nlohmann::json index = {
        {"changed", changed},
        {"cropped", cropped},
        {"hasOriginalImage", true},
        {"metadata", metadata.is_object() ? metadata : nlohmann::json(nullptr)},
        {"originalDownsampledSize", {{"width", originalDownsampledSize.width}, {"height", originalDownsampledSize.height}}},
        {kOriginalTextureDigestKey, VelloraPictureDigest::encode(*originalDigest)},
        {kWorkingTextureDigestKey, VelloraPictureDigest::encode(*workingDigest)},
    };
    // If the digest cannot be computed, the key is left out, and a later load then refuses these
    // bytes.
    if (originalImage) {
        if (auto digest = VelloraPictureDigest::ofBytes(*originalImage))
            index[kOriginalImageDigestKey] = VelloraPictureDigest::encodeStream(*digest);
    }
    // Because the index comes last, a failure here leaves neither an index nor picture files
    // behind.
    if (!QBPropertyList::writeFile(plist, index)) {
        QBLogError("Could not store VelloraState at %s: failed to store plist", path.c_str());
        removeWritten();
        return false;
    }
    return true;
}

bool VelloraState::loadFromPath(const std::filesystem::path& path)
{
    // Resetting first means every early return below leaves an empty session, with the settings
    // handled by reset's rule.
    reset();
    std::error_code exists;
    // An error from exists counts as absent. readFile gives nothing for a file it cannot read as a
    // property list.
    auto index = std::filesystem::exists(plistNameForPath(path), exists) ? QBPropertyList::readFile(plistNameForPath(path))
                                                                         : std::nullopt;
    // Only what we wrote is taken: the known keys with their types.
    const auto isBool = [&](const char* key) { return index->contains(key) && (*index)[key].is_boolean(); };
    // changed and cropped must be booleans. hasOriginalImage and metadata may be absent but, when
    // present, must have their types. Every one of these failures logs "plist not found",
    // including a foreign or mistyped index.
    if (!index || !index->is_object() || !isBool("changed") || !isBool("cropped")
        || (index->contains("hasOriginalImage") && !isBool("hasOriginalImage"))
        || (index->contains("metadata") && !(*index)["metadata"].is_object() && !(*index)["metadata"].is_null())) {
        QBLogError("Could not load VelloraState from %s, plist not found", path.c_str());
        return false;
    }
    // A missing key and a malformed digest both give nothing. Since both pictures need a digest,
    // an index without them is refused.
    const auto digest = [&](const char* key) {
        return index->contains(key) ? VelloraPictureDigest::decode((*index)[key]) : std::nullopt;
    };
    const auto originalDigest = digest(kOriginalTextureDigestKey), workingDigest = digest(kWorkingTextureDigestKey);
    if (!originalDigest || !workingDigest) {
        QBLogError("Could not load VelloraState from %s, the pictures have no digest", path.c_str());
        return false;
    }
    // loaded is set before the picture checks; any failure after this point calls reset, which
    // clears it again.
    loaded = true;
    cropped = (*index)["cropped"].get<bool>();
    changed = (*index)["changed"].get<bool>();
    metadata = index->value("metadata", nlohmann::json(nullptr));
    // The size stays unknown unless the entry is a dictionary with numeric width and height.
    originalDownsampledSize = {NaN, NaN};
    if (auto size = index->find("originalDownsampledSize"); size != index->end() && size->is_object()) {
        const auto width = size->find("width"), height = size->find("height");
        if (width != size->end() && width->is_number() && height != size->end() && height->is_number())
            originalDownsampledSize = {width->get<double>(), height->get<double>()};
    }
    // User defaults are read without checking kSaveSettingsBetweenSessionsKey. The reset above has
    // already removed them when they are not to be kept, so they are found only when kept or when
    // set since.
    auto stored = QBUserDefaults::standardUserDefaults().objectForKey(kFeatureSettingsKey);
    featureSettings_ = stored && stored->is_object() ? *stored : nlohmann::json(nullptr);

    // A missing hasOriginalImage reads as false. A bytes file that cannot be read within
    // kMaxOriginalImageLength only warns, and the session loads without imported bytes.
    if (index->value("hasOriginalImage", false)) {
        originalImage = QBAtomicFile::read(originalImageNameForPath(path), kMaxOriginalImageLength);
        if (!originalImage)
            QBLogWarning("Could not load original image from saved state");
    }
    // The imported file's bytes are there, but are not the ones stored.
    const auto imageDigest = index->contains(kOriginalImageDigestKey)
        ? VelloraPictureDigest::decodeStream((*index)[kOriginalImageDigestKey])
        : std::nullopt;
    // Bytes that were read must have a stored digest and must match it, length and SHA-256 alike.
    // A failed ofBytes gives nothing, which never equals a present digest. When no bytes were
    // read, the digest is not consulted.
    if (originalImage && (!imageDigest || VelloraPictureDigest::ofBytes(*originalImage) != imageDigest)) {
        QBLogError("Could not load VelloraState from %s, the original image does not match its digest", path.c_str());
        reset();
        return false;
    }
    // Each picture is checked against its own digest, so swapping the two data files fails the
    // load.
    originalTexture = loadTexture(originalTextureNameForPath(path), originalDigest);
    workingTexture = loadTexture(workingTextureNameForPath(path), workingDigest);
    if (!originalTexture || !workingTexture) {
        QBLogError("Could not load VelloraState from %s, Failed to load compressed textures.", path.c_str());
        reset();
        return false;
    }
    auto& device = QBDevice::currentDevice();
    // Byte precision is used on devices that cannot write half floats. Otherwise a float working
    // picture becomes half float and any other precision is kept.
    GLenum precision = QBTexturePrecisionByte;
    if (device.canWriteHalfFloatTextures())
        precision = workingTexture->precision() == QBTexturePrecisionFloat ? QBTexturePrecisionHalfFloat
                                                                           : workingTexture->precision();
    // The shared content texture matches the working picture's size and starts as a copy of it.
    commonContentTexture = QBGLTexture::createAndAllocate(workingTexture->size(), precision);
    workingTexture->cloneToTexture(commonContentTexture);
    // The smoothed copies are rebuilt from the loaded working picture, so the flag is cleared
    // rather than left for a later update.
    updateSmoothTexturesFromTexture(workingTexture);
    smoothTextureNeedsUpdate = false;
    return true;
}

void VelloraState::reset()
{
    QBGlobalState::reset();
    originalImage.reset();
    metadata = nullptr;
    fineSmoothWorkingTexture.reset();
    coarseSmoothWorkingTexture.reset();
    originalDownsampledSize = {NaN, NaN};
    auto& defaults = QBUserDefaults::standardUserDefaults();
    // When settings are kept, they are reread from user defaults, where setSettings already wrote
    // every change. Otherwise they are dropped from memory and from user defaults.
    if (defaults.boolForKey(kSaveSettingsBetweenSessionsKey)) {
        auto stored = defaults.objectForKey(kFeatureSettingsKey);
        featureSettings_ = stored && stored->is_object() ? *stored : nlohmann::json(nullptr);
    } else {
        featureSettings_ = nullptr;
        defaults.removeObjectForKey(kFeatureSettingsKey);
        defaults.synchronize();
    }
    loaded = changed = cropped = smoothTextureNeedsUpdate = false;
}

// Drops the view state, the edits and every texture, then rebuilds the pictures from the imported
// bytes decoded at originalDownsampledSize. If that fails, it falls back to reading back the
// original texture. When neither is possible it returns with the working and shared textures null;
// loaded is left unchanged.
void VelloraState::resetStateToOriginalImage()
{
    viewState.reset();
    changed = cropped = smoothTextureNeedsUpdate = false;
    fineSmoothWorkingTexture.reset();
    coarseSmoothWorkingTexture.reset();
    workingTexture.reset();
    commonContentTexture.reset();

    std::shared_ptr<QBImage> image;
    if (originalImage) {
        auto picture = QBPlatformImage::imageWithData(originalImage->data(), originalImage->size());
        if (picture)
            image = QBImage::createWithImage(*picture, originalDownsampledSize);
    }
    if (!image || image->image.empty()) {
        QBLogWarning("Could not reload original image from compressed data, using texture instead");
        image = originalTexture ? originalTexture->qbImage() : nullptr;
        if (!image)
            return;
        image = QBImage::createWithMat(image->image);  // pixels of its own, not the read-back buffer
    }
    // This state's hold on the old original texture is dropped before the new one is allocated.
    originalTexture.reset();
    originalTexture = QBGLTexture::createWithQBImage(*image);
    workingTexture = QBCachedTexture::createWithQBImage(*image);
    commonContentTexture = QBGLTexture::createWithQBImage(*image);
}

// Half the longer side, rounded, capped by the configured output limit. For example, 3000 x 2000
// gives 1500, capped to 1024; 1000 x 700 gives 500; 1001 x 700 gives 500.5, which rounds to 501.
unsigned VelloraState::maximalSmoothDimensionForTexture(const QBTexture& texture)
{
    const double half = std::round(std::max(texture.width(), texture.height()) * 0.5);
    return static_cast<unsigned>(std::min<double>(half, VelloraConfiguration::currentConfiguration().maximalDimensionOfOutput()));
}

void VelloraState::updateSmoothTexturesFromTexture(const std::shared_ptr<QBTexture>& texture)
{
    // A null texture clears both copies, so they never describe an earlier picture.
    if (!texture) {
        fineSmoothWorkingTexture.reset();
        coarseSmoothWorkingTexture.reset();
        return;
    }
    const unsigned iterations = VelloraConfiguration::currentConfiguration().bilateralFilterIterationCount();
    // Two scales are asked for, 1 and the iteration count. The first result becomes the fine copy
    // and the second the coarse one; any copy the filter does not return is left null.
    auto results = sessionFilter().multiScaleSeparableFilterOnTexture(texture, iterations,
        maximalSmoothDimensionForTexture(*texture), {1, iterations});
    fineSmoothWorkingTexture = results.size() > 0 ? results[0] : nullptr;
    coarseSmoothWorkingTexture = results.size() > 1 ? results[1] : nullptr;
}

// Only the index decides whether a stored state exists. Without it, nothing is removed and false
// is returned, even if data files remain. With it, all four are removed and errors are ignored.
bool VelloraState::removeStateNamed(const std::filesystem::path& path)
{
    std::error_code exists;
    if (!std::filesystem::exists(plistNameForPath(path), exists)) {
        QBLogWarning("Could not remove VelloraState from %s, plist not found", path.c_str());
        return false;
    }
    removeFile(plistNameForPath(path));
    removeFile(originalImageNameForPath(path));
    QBCompressedImage::removeCompressedImageNamed(originalTextureNameForPath(path));
    QBCompressedImage::removeCompressedImageNamed(workingTextureNameForPath(path));
    return true;
}

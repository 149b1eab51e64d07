// vellora_fuzz_seeds FOLDER
// Writes the seed corpus of every fuzz target into FOLDER/<target>/: small,
// valid inputs made with the project's own writers (and OpenCV's and
// TurboJPEG's encoders for the formats the decoders take), from which the
// fuzzer mutates its way into the readers.
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/undo/QBUndoQueueFingerprint.h"
#include "common/QBKit/undo/QBUndoQueueIndex.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Makes a small test card of the given OpenCV type. Every channel is filled with uniform random
// noise, then the top-left quarter is painted one solid colour, so the encoders see both noisy and
// flat areas. A one-channel chart takes only the scalar's first value, 200. A four-channel chart
// also gets 128 in its fourth channel.
cv::Mat chart(int width, int height, int type)
{
    cv::Mat pixels(height, width, type);
    cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::rectangle(pixels, cv::Rect(0, 0, width / 2, height / 2), cv::Scalar(200, 40, 40, 128), cv::FILLED);
    return pixels;
}

// OpenCV's imencode picks the format from the extension (".png", ".tiff", ".webp") and reads the
// parameters as flat key/value pairs. If the result is empty, write reports the seed as failed.
Bytes encoded(const std::string& extension, const cv::Mat& pixels, const std::vector<int>& parameters = {})
{
    Bytes bytes;
    cv::imencode(extension, pixels, bytes, parameters);
    return bytes;
}

// Calls TurboJPEG directly so the input pixel format and the chroma subsampling can be chosen, at
// quality 85. The row pitch comes from the matrix step, so padded rows are read correctly. The
// CMYK seed passes the four-channel chart, whose four bytes per pixel are taken as C, M, Y and K.
// When compression fails the bytes stay empty.
Bytes jpeg(const cv::Mat& pixels, int pixelFormat, int subsampling)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long length = 0;
    Bytes bytes;
    if (tjCompress2(handle, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows, pixelFormat, &out,
            &length, subsampling, 85, 0) == 0)
        bytes.assign(out, out + length);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// Copies the string's characters as they are, with no terminator, for seeds written as literal
// text.
Bytes text(const std::string& value)
{
    return Bytes(value.begin(), value.end());
}

// The compressed-picture target's framing: two 16-bit lengths (index,
// alpha), then the index, the alpha stream and the picture stream.
Bytes pictureGroup(const QBCompressedImage& picture)
{
    // The index records the type, whether a picture stream and an alpha stream are present, and
    // the size. The fuzz target reads the same file back as the group's plist.
    const Bytes index = QBPropertyList::encode({{"type", picture.type}, {"data", picture.data.has_value()},
        {"alpha", picture.alpha.has_value()}, {"width", picture.size.width}, {"height", picture.size.height}});
    const Bytes alpha = picture.alpha.value_or(Bytes());
    // Both lengths are stored low byte first, matching the target's data[0] | data[1] << 8. For
    // example, a 300-byte index is written as 0x2c, 0x01. A group without alpha stores 0, 0 for
    // the second length.
    Bytes out = {static_cast<unsigned char>(index.size() & 0xff), static_cast<unsigned char>(index.size() >> 8),
        static_cast<unsigned char>(alpha.size() & 0xff), static_cast<unsigned char>(alpha.size() >> 8)};
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), alpha.begin(), alpha.end());
    // A group without a picture stream ends right after the alpha bytes, and the target then reads
    // an empty stream.
    if (picture.data)
        out.insert(out.end(), picture.data->begin(), picture.data->end());
    return out;
}

// The folder is created on every call, which does nothing once it exists. An empty seed counts as
// a failure, so an encoder that produced nothing is reported rather than written. Failures are
// returned instead of stopping, so every other seed still gets made.
bool write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(folder);
    if (bytes.empty() || !QBAtomicFile::write(folder / name, bytes)) {
        std::fprintf(stderr, "vellora_fuzz_seeds: cannot make %s\n", (folder / name).c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 for wrong usage, 1 if any seed could not be made, and 0 otherwise. Each write
// result is ANDed into ok.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vellora_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    bool ok = true;

    const auto photographs = root / "fuzz_photograph";
    // A 24 × 16 chart keeps every seed small, so mutations run fast.
    const cv::Mat rgb = chart(24, 16, CV_8UC3), rgba = chart(24, 16, CV_8UC4), grey = chart(24, 16, CV_8UC1);
    ok &= write(photographs, "rgb.jpg", jpeg(rgb, TJPF_RGB, TJSAMP_420));
    ok &= write(photographs, "grey.jpg", jpeg(grey, TJPF_GRAY, TJSAMP_GRAY));
    ok &= write(photographs, "cmyk.jpg", jpeg(rgba, TJPF_CMYK, TJSAMP_444));
    ok &= write(photographs, "rgb.png", encoded(".png", rgb));
    ok &= write(photographs, "rgba.png", encoded(".png", rgba));
    cv::Mat deep;
    // Scaling by 256 maps 0..255 to 0..65280, so the 16-bit PNG uses the high byte of each sample.
    rgb.convertTo(deep, CV_16U, 256);
    ok &= write(photographs, "rgb16.png", encoded(".png", deep));
    ok &= write(photographs, "rgba.tiff", encoded(".tiff", rgba));
    ok &= write(photographs, "grey.tiff", encoded(".tiff", grey));
    ok &= write(photographs, "rgb.bmp", encoded(".bmp", rgb));
    // OpenCV writes WebP lossy at qualities up to 100 and lossless above 100. That is why the
    // second seed passes 101.
    ok &= write(photographs, "lossy.webp", encoded(".webp", rgb, {cv::IMWRITE_WEBP_QUALITY, 80}));
    ok &= write(photographs, "lossless.webp", encoded(".webp", rgba, {cv::IMWRITE_WEBP_QUALITY, 101}));

    // The json::binary value makes the encoder write a data entry, so the seed covers binary data
    // as well as nested dictionaries, numbers and booleans.
    const nlohmann::json sessionIndex = {{"changed", true}, {"cropped", false}, {"hasOriginalImage", true},
        {"metadata", {{"Orientation", 6}, {"Exif", {{"FNumber", 2.8}, {"Model", "Camera"}}}}},
        {"originalDownsampledSize", {{"width", 2048.0}, {"height", 1536.0}}},
        {"workingTextureDigest", {{"data", {{"length", 1234}, {"sha256", nlohmann::json::binary(Bytes(32, 7))}}}}}};
    const nlohmann::json defaults = {{"Lumiq.featureSettings", {{"Smooth", {{"SlidersSettings", {{"amount", 0.5}}}}}}},
        {"Lumiq.EventStore", {"main.demoPhotoTipsShown-1", "hint"}}, {"Lumiq.resetEvents", false}, {"count", -3}};
    const auto lists = root / "fuzz_property_list";
    ok &= write(lists, "session-index.plist", QBPropertyList::encode(sessionIndex));
    ok &= write(lists, "defaults.plist", QBPropertyList::encode(defaults));
    // A null plus arrays nested four levels deep, ending in a dictionary that holds a null. This
    // covers the parser's recursion and its handling of null values.
    ok &= write(lists, "null-and-nesting.plist", QBPropertyList::encode({nullptr, {1, {2, {3, {{"a", nullptr}}}}}}));
    // The XML form is written as literal text, so the property-list target also gets a seed for
    // its XML parser.
    ok &= write(lists, "defaults.xml",
        text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Lumiq.resetEvents</key><false/>"
             "<key>Lumiq.EventStore</key><array><string>hint</string></array><key>size</key><real>1.5</real>"
             "<key>data</key><data>AAEC</data></dict></plist>\n"));
    // The user-defaults target gets the same encoded defaults, so its typed accessors find the
    // keys it asks for.
    ok &= write(root / "fuzz_user_defaults", "defaults.plist", QBPropertyList::encode(defaults));

    const auto groups = root / "fuzz_compressed_picture";
    // Four groups: the four-channel chart once with its alpha kept and once with alpha discarded,
    // then the three-channel and grey charts. If compression fails, write is never called and ok
    // turns false.
    for (const auto& [name, pixels, discardAlpha] : {std::tuple {"rgba-with-alpha", rgba, false},
             std::tuple {"rgba", rgba, true}, std::tuple {"rgb", rgb, true}, std::tuple {"grey", grey, true}}) {
        auto picture = QBCompressedImage::compressedImageFromMat(pixels, 0.8, discardAlpha);
        ok &= picture && write(groups, name, pictureGroup(*picture));
    }

    // A history index with one entry, the fingerprint of a compressed picture. If the picture or
    // its fingerprint cannot be made, the index is still written, just without the entry.
    QBUndoQueueIndex history;
    history.name = "lumiq.undoQueue";
    history.size = 5;
    history.nextIndex = 1;
    if (auto picture = QBCompressedImage::compressedImageFromMat(rgba, 0.9, true))
        if (auto fingerprint = QBUndoQueueEntryFingerprint::of(*picture))
            history.entries.push_back(*fingerprint);
    ok &= write(root / "fuzz_history", "history.plist", QBPropertyList::encode(history.encode()));
    // Clearing the entries and resetting nextIndex to 0 gives a second seed for a history with
    // nothing in it.
    history.entries.clear();
    history.nextIndex = 0;
    ok &= write(root / "fuzz_history", "empty-history.plist", QBPropertyList::encode(history.encode()));
    return ok ? 0 : 1;
}

/*
 * Turns 8-bit grey, RGB and RGBA matrices into compressed streams and back, and keeps them on disk
 * as a group of files: an index property list, a data file and an optional alpha file. JPEG
 * streams go through TurboJPEG and PNG streams through OpenCV's codec; with either codec, alpha is
 * split off into a grey stream of its own and put back into channel 3 when decoding. Before any
 * target is allocated, decompressMat checks the recorded type and size, then each stream's header
 * against them. storeInPath removes the old index first and writes the new one last, and
 * compressedImageNamed accepts a group only through a valid index.
 */
#include "common/QBKit/image/QBCompressedImage.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// Any larger declared size is not one of ours.
constexpr double kMaxDimension = 65535;

// Owns one TurboJPEG handle and destroys it when it goes out of scope; a null handle, as returned
// when initialisation fails, is never destroyed.
class TurboJPEGHandle {
public:
    explicit TurboJPEGHandle(tjhandle handle) : handle_(handle) {}
    TurboJPEGHandle(const TurboJPEGHandle&) = delete;
    TurboJPEGHandle& operator=(const TurboJPEGHandle&) = delete;
    ~TurboJPEGHandle() { release(nullptr); }

    tjhandle get() const { return handle_; }
    // Destroys the handle now; logs the given message when that fails.
    void release(const char* failureMessage)
    {
        // Destruction runs only for a live handle, and a message is logged only when one is given,
        // so the destructor's release never logs.
        if (handle_ && tjDestroy(handle_) != 0 && failureMessage)
            QBLogError(failureMessage, tjGetErrorStr2(handle_));
        // Nulled even when destruction fails, so the destructor never destroys the same handle
        // twice.
        handle_ = nullptr;
    }

private:
    tjhandle handle_;
};

// Reads rows with a pitch of step[0], so a submatrix with padded rows is encoded correctly; out is
// left unchanged on failure.
bool compress(tjhandle handle, const cv::Mat& pixels, int pixelFormat, int subsampling, int quality,
    QBCompressedImage::Bytes& out)
{
    // TurboJPEG sizes its own buffer: a worst-case buffer of ours would be
    // zero-filled at ten times the stream's size for nothing.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Without TJFLAG_NOREALLOC, TurboJPEG allocates buffer itself and stores the stream's size in
    // length.
    const int result = tjCompress2(handle, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows,
        pixelFormat, &buffer, &length, subsampling, quality, TJFLAG_ACCURATEDCT);
    if (result == 0)
        out.assign(buffer, buffer + length);
    // Freed on both success and failure, after the bytes have been copied into out.
    tjFree(buffer);
    return result == 0;
}

// A stream of another size belongs to another picture: decoding it would
// leave part of the target unwritten. Checked before the target is made, so
// a damaged index costs no memory.
bool streamHasSize(tjhandle handle, const QBCompressedImage::Bytes& stream, int expectedWidth, int expectedHeight,
    std::string& error)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // Only the header is parsed, so a stream of the wrong size is rejected before any pixel is
    // decoded.
    if (tjDecompressHeader3(handle, stream.data(), static_cast<unsigned long>(stream.size()), &width, &height,
            &subsampling, &colorspace) != 0) {
        error = tjGetErrorStr2(handle);
        return false;
    }
    // Subsampling and colourspace are not compared, only the dimensions: a 640x480 stream for a
    // 640x481 target fails with that message.
    if (width != expectedWidth || height != expectedHeight) {
        error = "stream is " + std::to_string(width) + "x" + std::to_string(height) + ", expected "
            + std::to_string(expectedWidth) + "x" + std::to_string(expectedHeight);
        return false;
    }
    return true;
}

bool decodeInto(tjhandle handle, const QBCompressedImage::Bytes& stream, cv::Mat& target, int pixelFormat,
    std::string& error)
{
    // The target's own columns and rows are the expected size, so the decode fills exactly its
    // pixels, with step[0] as the pitch.
    if (!streamHasSize(handle, stream, target.cols, target.rows, error))
        return false;
    if (tjDecompress2(handle, stream.data(), static_cast<unsigned long>(stream.size()), target.data, target.cols,
            static_cast<int>(target.step[0]), target.rows, pixelFormat, 0) != 0) {
        error = tjGetErrorStr2(handle);
        return false;
    }
    return true;
}

// PNG streams: level 1 with run-length matching. For a photograph it is as
// small as the default level (within 3%) at half its time or less, and the
// history makes one for every accepted edit.
const std::vector<int> kPNGParameters = {
    cv::IMWRITE_PNG_COMPRESSION, 1, cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE};

// PNG colour types of the streams we write: grey, and RGB (three channels;
// alpha always goes to a grey stream of its own, as with JPEG).
constexpr unsigned char kPNGGrey = 0;
// These are the colour type values of PNG's IHDR chunk; type 2 carries no alpha, so an RGBA PNG
// (type 6) is refused as a colour stream.
constexpr unsigned char kPNGColour = 2;

// pixels: grey, or three channels in OpenCV's BGR order.
bool encodePNG(const cv::Mat& pixels, QBCompressedImage::Bytes& out, std::string& error)
{
    try {
        // imencode fills out with the whole stream; OpenCV's PNG writer takes three channels in
        // BGR order.
        if (cv::imencode(".png", pixels, out, kPNGParameters))
            return true;
        error = "the PNG encoder failed";
    } catch (const cv::Exception& exception) {
        error = exception.what();
    }
    return false;
}

// The header of a PNG stream against the picture it must hold: checked
// before anything is decoded, so that a damaged or foreign stream costs no
// memory and cannot come back as a picture of another shape.
bool pngHasShape(const QBCompressedImage::Bytes& stream, int expectedWidth, int expectedHeight,
    unsigned char expectedColourType, std::string& error)
{
    // The fixed eight-byte PNG signature; the 33 bytes required below cover it, the chunk's length
    // and type, its 13 data bytes and its CRC.
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length, "IHDR", width, height, bit
    // depth, colour type.
    if (stream.size() < 33 || !std::equal(signature, signature + 8, stream.begin())
        || std::memcmp(stream.data() + 12, "IHDR", 4) != 0) {
        error = "not a PNG stream";
        return false;
    }
    // Reads a four-byte big-endian integer, the byte order PNG uses for header fields.
    const auto bigEndian = [&](size_t at) {
        return (uint32_t(stream[at]) << 24) | (uint32_t(stream[at + 1]) << 16) | (uint32_t(stream[at + 2]) << 8)
            | uint32_t(stream[at + 3]);
    };
    // Width at offset 16 and height at 20 follow the 8-byte signature, the 4-byte length and
    // "IHDR".
    const uint32_t width = bigEndian(16), height = bigEndian(20);
    if (width != uint32_t(expectedWidth) || height != uint32_t(expectedHeight)) {
        error = "stream is " + std::to_string(width) + "x" + std::to_string(height) + ", expected "
            + std::to_string(expectedWidth) + "x" + std::to_string(expectedHeight);
        return false;
    }
    // Bit depth sits at offset 24 and colour type at 25; only 8-bit streams of the expected type
    // pass, so a 16-bit or palette stream is refused here.
    if (stream[24] != 8 || stream[25] != expectedColourType) {
        error = "stream is not an 8-bit " + std::string(expectedColourType == kPNGGrey ? "grey" : "RGB") + " PNG";
        return false;
    }
    return true;
}

// Decodes into a grey, RGB or RGBA target of the stream's size (alpha 255).
bool decodePNGInto(const QBCompressedImage::Bytes& stream, cv::Mat& target, std::string& error)
{
    // A one-channel target takes a grey stream; three- and four-channel targets both take an RGB
    // stream.
    const bool grey = target.channels() == 1;
    if (!pngHasShape(stream, target.cols, target.rows, grey ? kPNGGrey : kPNGColour, error))
        return false;
    cv::Mat decoded;
    try {
        // IMREAD_UNCHANGED keeps a grey stream at one channel and an RGB stream at three, in BGR
        // order.
        decoded = cv::imdecode(stream, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& exception) {
        error = exception.what();
        return false;
    }
    // The decoded matrix must agree with what the header promised before it is copied.
    if (decoded.empty() || decoded.size() != target.size() || decoded.type() != (grey ? CV_8UC1 : CV_8UC3)) {
        error = "the PNG stream cannot be decoded";
        return false;
    }
    // The target already has the decoded size, and copyTo and cvtColor reuse a destination buffer
    // whose size and type match, so the caller's matrix is filled in place; an RGBA target gets
    // alpha 255 from the conversion.
    switch (target.channels()) {
    case 1: decoded.copyTo(target); break;
    case 3: cv::cvtColor(decoded, target, cv::COLOR_BGR2RGB); break;
    default: cv::cvtColor(decoded, target, cv::COLOR_BGR2RGBA); break;
    }
    return true;
}

// Removing a file that is not there reports no error, so absence counts as success; only a failed
// removal returns false.
bool removeIfPresent(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
}

}  // namespace

// Every codec other than PNG is named "jpeg".
const char* QBCompressedImage::nameOfCodec(QBCompressedImageCodec codec)
{
    return codec == QBCompressedImageCodec::PNG ? "png" : "jpeg";
}

// The inverse of nameOfCodec; any other name, including one in other letter case, gives no codec.
std::optional<QBCompressedImageCodec> QBCompressedImage::codecNamed(const std::string& name)
{
    if (name == "jpeg")
        return QBCompressedImageCodec::JPEG;
    if (name == "png")
        return QBCompressedImageCodec::PNG;
    return std::nullopt;
}

int QBCompressedImage::jpegQualityFor(double quality)
{
    // Maps quality in 0..1 to TurboJPEG's 1..100 with rounding: 0.85 gives 85, 0 gives 1 and 1.2
    // gives 100.
    return std::clamp(static_cast<int>(std::lround(quality * 100.0)), 1, 100);
}

std::shared_ptr<QBCompressedImage> QBCompressedImage::compressedImageFromMat(const cv::Mat& mat, double quality,
    bool discardAlpha)
{
    // The handle exists before the matrix is checked; each early return below destroys it through
    // the wrapper without logging.
    TurboJPEGHandle compressor(tjInitCompress());
    if (!compressor.get()) {
        QBLogError("Could not compress matrix, error initializing turbojpeg: %s", tjGetErrorStr2(nullptr));
        return nullptr;
    }
    auto result = std::make_shared<QBCompressedImage>();
    result->type = mat.type();
    result->size = {double(mat.cols), double(mat.rows)};
    result->freeWhenDone = true;

    // Four-channel input is given as RGBX, so TurboJPEG ignores the fourth byte and the colour
    // stream never holds alpha; 4:4:4 keeps chroma at full resolution.
    int pixelFormat = TJPF_RGBX;
    int subsampling = TJSAMP_444;
    switch (mat.type()) {
    case CV_8UC1: pixelFormat = TJPF_GRAY; subsampling = TJSAMP_GRAY; break;
    case CV_8UC3: pixelFormat = TJPF_RGB; break;
    case CV_8UC4: pixelFormat = TJPF_RGBX; break;
    default:
        QBLogError("Could not compress matrix, unsupported type: %d", mat.type());
        return nullptr;
    }
    // The type is checked first, so an empty matrix of an unsupported type is logged as
    // unsupported.
    if (mat.empty()) {
        QBLogWarning("Could not compress matrix: %s", "the matrix is empty");
        return nullptr;
    }
    const int jpegQuality = jpegQualityFor(quality);
    Bytes stream;
    if (!compress(compressor.get(), mat, pixelFormat, subsampling, jpegQuality, stream)) {
        QBLogWarning("Could not compress matrix: %s", tjGetErrorStr2(compressor.get()));
        return nullptr;
    }
    result->data = std::move(stream);
    // With discardAlpha an RGBA matrix keeps its recorded type CV_8UC4 but stores no alpha stream;
    // decoding then yields the alpha 255 that TurboJPEG writes for RGBA output.
    if (mat.type() == CV_8UC4 && !discardAlpha) {
        cv::Mat alphaChannel;
        cv::extractChannel(mat, alphaChannel, 3);
        Bytes alphaStream;
        // The alpha plane is a grey JPEG at the same quality, so it is lossy like the colours.
        if (!compress(compressor.get(), alphaChannel, TJPF_GRAY, TJSAMP_GRAY, jpegQuality, alphaStream)) {
            QBLogWarning("Could not compress alpha channel of texture: %s", tjGetErrorStr2(compressor.get()));
            return nullptr;
        }
        result->alpha = std::move(alphaStream);
    }
    // Released explicitly so that a failed destruction is logged on the successful path.
    compressor.release("Could not destroy turbojpeg handle after compressing matrix: %s");
    return result;
}

std::shared_ptr<QBCompressedImage> QBCompressedImage::losslessImageFromMat(const cv::Mat& mat, bool discardAlpha)
{
    auto result = std::make_shared<QBCompressedImage>();
    result->codec = QBCompressedImageCodec::PNG;
    result->type = mat.type();
    result->size = {double(mat.cols), double(mat.rows)};
    result->freeWhenDone = true;
    if (mat.type() != CV_8UC1 && mat.type() != CV_8UC3 && mat.type() != CV_8UC4) {
        QBLogError("Could not compress matrix, unsupported type: %d", mat.type());
        return nullptr;
    }
    if (mat.empty()) {
        QBLogWarning("Could not compress matrix: %s", "the matrix is empty");
        return nullptr;
    }
    // The BGR copy needs a buffer of its own: a header sharing the caller's
    // pixels would have cvtColor swap the channels of the pushed picture in
    // place.
    cv::Mat colour;
    // The RGBA conversion drops alpha; when kept, alpha is encoded below as its own grey stream.
    if (mat.type() == CV_8UC3)
        cv::cvtColor(mat, colour, cv::COLOR_RGB2BGR);
    else if (mat.type() == CV_8UC4)
        cv::cvtColor(mat, colour, cv::COLOR_RGBA2BGR);
    else
        colour = mat;
    std::string error;
    Bytes stream;
    if (!encodePNG(colour, stream, error)) {
        QBLogWarning("Could not compress matrix: %s", error.c_str());
        return nullptr;
    }
    result->data = std::move(stream);
    // The alpha plane goes into a lossless grey PNG, so it decodes to the same bytes.
    if (mat.type() == CV_8UC4 && !discardAlpha) {
        cv::Mat alphaChannel;
        cv::extractChannel(mat, alphaChannel, 3);
        Bytes alphaStream;
        if (!encodePNG(alphaChannel, alphaStream, error)) {
            QBLogWarning("Could not compress alpha channel of texture: %s", error.c_str());
            return nullptr;
        }
        result->alpha = std::move(alphaStream);
    }
    return result;
}

cv::Mat QBCompressedImage::decompressMat() const
{
    // A TurboJPEG handle is made for PNG groups too, though only JPEG decoding uses it.
    TurboJPEGHandle decompressor(tjInitDecompress());
    if (!decompressor.get()) {
        QBLogError("Could not decompress matrix, error initializing turbojpeg: %s", tjGetErrorStr2(nullptr));
        return cv::Mat();
    }
    // The recorded type chooses the decoded layout; any type other than the three byte types is
    // rejected before the size is looked at.
    int pixelFormat = TJPF_RGBA;
    switch (type) {
    case CV_8UC1: pixelFormat = TJPF_GRAY; break;
    case CV_8UC3: pixelFormat = TJPF_RGB; break;
    case CV_8UC4: pixelFormat = TJPF_RGBA; break;
    default:
        QBLogError("Invalid matrix type for QBCompressedImage: %d", type);
        return cv::Mat();
    }
    // Written as a positive test so that a NaN dimension, which fails every comparison, is
    // rejected too; the bound keeps the cast to int below in range.
    if (!(size.width >= 0 && size.height >= 0 && size.width <= kMaxDimension && size.height <= kMaxDimension)) {
        QBLogWarning("Could not decompress image: %s", "invalid size");
        return cv::Mat();
    }
    std::string error;
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    const bool png = codec == QBCompressedImageCodec::PNG;
    // For JPEG only the size is compared; for PNG the colour type too: the alpha stream and a grey
    // picture's data must be grey, other data RGB.
    const auto hasShape = [&](const Bytes& stream, bool alphaStream) {
        if (!png)
            return streamHasSize(decompressor.get(), stream, width, height, error);
        const bool grey = alphaStream || type == CV_8UC1;
        return pngHasShape(stream, width, height, grey ? kPNGGrey : kPNGColour, error);
    };
    const auto decode = [&](const Bytes& stream, cv::Mat& target, int jpegPixelFormat) {
        return png ? decodePNGInto(stream, target, error)
                   : decodeInto(decompressor.get(), stream, target, jpegPixelFormat, error);
    };
    // Both streams are checked before the result is allocated, so a damaged or foreign stream
    // costs no memory.
    if (data && !hasShape(*data, false)) {
        QBLogWarning("Could not decompress image: %s", error.c_str());
        return cv::Mat();
    }
    if (alpha && !hasShape(*alpha, true)) {
        QBLogWarning("Could not decompress alpha channel of image: %s", error.c_str());
        return cv::Mat();
    }
    // Sized from the index, which decodeInto and decodePNGInto require every stream to match
    // exactly.
    cv::Mat result(height, width, type);
    if (data && !decode(*data, result, pixelFormat)) {
        QBLogWarning("Could not decompress image: %s", error.c_str());
        return cv::Mat();
    }
    if (alpha) {
        // An alpha stream is accepted only for a four-channel picture.
        if (type != CV_8UC4) {
            QBLogWarning("Could not decompress alpha channel of image: %s", "the picture has no alpha channel");
            return cv::Mat();
        }
        cv::Mat alphaChannel(result.rows, result.cols, CV_8UC1);
        if (!decode(*alpha, alphaChannel, TJPF_GRAY)) {
            QBLogWarning("Could not decompress alpha channel of image: %s", error.c_str());
            return cv::Mat();
        }
        // Overwrites channel 3, replacing the alpha 255 written by the colour decode.
        cv::insertChannel(alphaChannel, result, 3);
    }
    decompressor.release("Could not destroy turbojpeg handle after decompressing matrix: %s");
    return result;
}

// Suffixes are appended to the whole path, so "images/a" gives "images/a.plist" and a path's own
// extension stays.
std::filesystem::path QBCompressedImage::plistNameForPath(const std::filesystem::path& path)
{
    return path.string() + ".plist";
}

std::filesystem::path QBCompressedImage::dataNameForPath(const std::filesystem::path& path)
{
    return path.string() + ".data";
}

std::filesystem::path QBCompressedImage::alphaNameForPath(const std::filesystem::path& path)
{
    return path.string() + ".alpha";
}

bool QBCompressedImage::storeInPath(const std::filesystem::path& path) const
{
    // Steps run in a fixed order: old index removed, data, alpha, stale alpha removed, new index;
    // any failure leaves no index, so the group reads as absent.
    const auto plistPath = plistNameForPath(path), dataPath = dataNameForPath(path), alphaPath = alphaNameForPath(path);
    // The old index goes first: until the new one is written, the group reads
    // as absent rather than as the old index over new data.
    if (!removeIfPresent(plistPath)) {
        QBLogError("Could not store compressed image to %s, the old index cannot be removed", path.c_str());
        return false;
    }
    std::string error;
    if (data && !QBAtomicFile::write(dataPath, *data, &error)) {
        QBLogError("Could not store compressed image to %s: %s", path.c_str(), error.c_str());
        return false;
    }
    if (alpha && !QBAtomicFile::write(alphaPath, *alpha, &error)) {
        QBLogError("Could not store compressed image to %s: %s", path.c_str(), error.c_str());
        // A failed alpha write also removes the data just written, since no index will point at
        // it.
        if (data)
            removeIfPresent(dataPath);
        return false;
    }
    // A group without alpha must not keep an alpha file from an earlier store under the same path.
    if (!alpha)
        removeIfPresent(alphaPath);
    // The index records which streams exist, and the loader reads only the files flagged here.
    nlohmann::json index = {
        {"type", type},
        {"data", data.has_value()},
        {"alpha", alpha.has_value()},
        {"width", size.width},
        {"height", size.height},
    };
    // JPEG groups keep the index they always had.
    if (codec != QBCompressedImageCodec::JPEG)
        index["codec"] = nameOfCodec(codec);
    // Without an index the stream files are unreachable, so both are removed when it cannot be
    // written.
    if (!QBPropertyList::writeFile(plistPath, index, &error)) {
        QBLogError("Could not store compressed image to %s: %s", path.c_str(), error.c_str());
        removeIfPresent(dataPath);
        removeIfPresent(alphaPath);
        return false;
    }
    return true;
}

std::shared_ptr<QBCompressedImage> QBCompressedImage::compressedImageNamed(const std::filesystem::path& path)
{
    // An error from exists is treated like a missing index.
    std::error_code exists;
    if (!std::filesystem::exists(plistNameForPath(path), exists)) {
        QBLogError("Could not load compressed image from %s, plist not found", path.c_str());
        return nullptr;
    }
    std::string error;
    // readFile may give no index; the !index test comes first in the condition below, so the key
    // lambdas never run on a null index.
    auto index = QBPropertyList::readFile(plistNameForPath(path), &error);
    const auto isNumber = [&](const char* key) { return index->contains(key) && (*index)[key].is_number(); };
    // type must be an integer, while width and height may be any number and are checked for whole
    // values further down.
    const auto isInteger = [&](const char* key) { return index->contains(key) && (*index)[key].is_number_integer(); };
    const auto isBool = [&](const char* key) { return index->contains(key) && (*index)[key].is_boolean(); };
    if (!index || !index->is_object() || !isInteger("type") || !isNumber("width") || !isNumber("height")
        || !isBool("data") || !isBool("alpha")) {
        QBLogError("Could not load compressed image from %s, the index is damaged or not ours", path.c_str());
        return nullptr;
    }
    auto result = std::make_shared<QBCompressedImage>();
    // A loaded group is marked freeWhenDone false, unlike freshly compressed images.
    result->freeWhenDone = false;
    // No codec named: a JPEG group.
    if (index->contains("codec")) {
        const auto& storedCodec = (*index)["codec"];
        // A codec key must be a string naming a known codec; any other value rejects the group
        // instead of falling back to JPEG.
        const auto known = storedCodec.is_string() ? codecNamed(storedCodec.get<std::string>()) : std::nullopt;
        if (!known) {
            QBLogError("Could not load compressed image from %s, the index is damaged or not ours", path.c_str());
            return nullptr;
        }
        result->codec = *known;
    }
    const int64_t storedType = (*index)["type"].get<int64_t>();
    // Out-of-range stored types become -1 before the narrowing cast, so the conversion to int
    // stays defined and knownType rejects them.
    result->type = storedType >= 0 && storedType <= 4096 ? static_cast<int>(storedType) : -1;
    // Checked before narrowing to float: a value beyond float's range has no
    // defined conversion.
    const double width = (*index)["width"].get<double>(), height = (*index)["height"].get<double>();
    const bool knownType = result->type == CV_8UC1 || result->type == CV_8UC3 || result->type == CV_8UC4;
    // A dimension must be a whole number from 1 to 65535: 640 passes, while 640.5, 0 and 70000
    // fail; unlike decompressMat, zero is refused here.
    const auto validDimension = [](double value) { return value >= 1 && value <= kMaxDimension && value == std::floor(value); };
    // Size is assigned only from values that passed, so the float conversion always gets a value
    // in range.
    if (validDimension(width) && validDimension(height))
        result->size = {static_cast<float>(width), static_cast<float>(height)};
    if (!knownType || !validDimension(width) || !validDimension(height)) {
        QBLogError("Could not load compressed image from %s, the index is damaged or not ours", path.c_str());
        return nullptr;
    }
    // A stream flagged in the index must be readable on disk; otherwise the whole load fails.
    if ((*index)["data"].get<bool>()) {
        result->data = QBAtomicFile::read(dataNameForPath(path));
        if (!result->data) {
            QBLogError("Could not load compressed image from %s, data not found", path.c_str());
            return nullptr;
        }
    }
    if ((*index)["alpha"].get<bool>()) {
        result->alpha = QBAtomicFile::read(alphaNameForPath(path));
        if (!result->alpha) {
            QBLogError("Could not load compressed image from %s, alpha not found", path.c_str());
            return nullptr;
        }
    }
    return result;
}

bool QBCompressedImage::removeCompressedImageNamed(const std::filesystem::path& path)
{
    // Without a readable index nothing is removed, since its flags decide which stream files
    // belong to the group.
    auto index = QBPropertyList::readFile(plistNameForPath(path));
    if (!index || !index->is_object()) {
        QBLogWarning("Could not remove compressed image from %s, plist not found", path.c_str());
        return false;
    }
    // A key counts only when it is a boolean true; a missing or non-boolean key leaves its file
    // alone.
    const auto flag = [&](const char* key) { return index->contains(key) && (*index)[key].is_boolean() && (*index)[key].get<bool>(); };
    bool ok = true;
    std::error_code error;
    // std::filesystem::remove returns false for a file already gone, so a flagged but missing
    // stream counts as a failure.
    if (flag("alpha") && !std::filesystem::remove(alphaNameForPath(path), error)) {
        QBLogWarning("Could not remove compressed image from %s, failed to delete alpha channel", path.c_str());
        ok = false;
    }
    if (flag("data") && !std::filesystem::remove(dataNameForPath(path), error)) {
        QBLogWarning("Could not remove compressed image from %s, failed to delete data", path.c_str());
        ok = false;
    }
    // The index is removed last and regardless of earlier failures; the result is false if any
    // removal failed.
    if (!std::filesystem::remove(plistNameForPath(path), error)) {
        QBLogWarning("Could not remove compressed image from %s, failed to delete plist", path.c_str());
        ok = false;
    }
    return ok;
}

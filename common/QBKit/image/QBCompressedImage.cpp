#include "common/QBKit/image/QBCompressedImage.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"

#include <turbojpeg.h>

#include <cmath>
#include <system_error>

namespace {

// Any larger declared size is not one of ours.
constexpr double kMaxDimension = 65535;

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
        if (handle_ && tjDestroy(handle_) != 0 && failureMessage)
            QBLogError(failureMessage, tjGetErrorStr2(handle_));
        handle_ = nullptr;
    }

private:
    tjhandle handle_;
};

bool compress(tjhandle handle, const cv::Mat& pixels, int pixelFormat, int subsampling, int quality,
    QBCompressedImage::Bytes& out)
{
    // TurboJPEG sizes its own buffer: a worst-case buffer of ours would be
    // zero-filled at ten times the stream's size for nothing.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const int result = tjCompress2(handle, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows,
        pixelFormat, &buffer, &length, subsampling, quality, TJFLAG_ACCURATEDCT);
    if (result == 0)
        out.assign(buffer, buffer + length);
    tjFree(buffer);
    return result == 0;
}

bool decodeInto(tjhandle handle, const QBCompressedImage::Bytes& stream, cv::Mat& target, int pixelFormat,
    std::string& error)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, stream.data(), static_cast<unsigned long>(stream.size()), &width, &height,
            &subsampling, &colorspace) != 0) {
        error = tjGetErrorStr2(handle);
        return false;
    }
    // A stream of another size belongs to another picture: decoding it would
    // leave part of the target unwritten.
    if (width != target.cols || height != target.rows) {
        error = "stream is " + std::to_string(width) + "x" + std::to_string(height) + ", expected "
            + std::to_string(target.cols) + "x" + std::to_string(target.rows);
        return false;
    }
    if (tjDecompress2(handle, stream.data(), static_cast<unsigned long>(stream.size()), target.data, target.cols,
            static_cast<int>(target.step[0]), target.rows, pixelFormat, 0) != 0) {
        error = tjGetErrorStr2(handle);
        return false;
    }
    return true;
}

bool removeIfPresent(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
}

}  // namespace

int QBCompressedImage::jpegQualityFor(double quality)
{
    return std::clamp(static_cast<int>(std::lround(quality * 100.0)), 1, 100);
}

std::shared_ptr<QBCompressedImage> QBCompressedImage::compressedImageFromMat(const cv::Mat& mat, double quality,
    bool discardAlpha)
{
    TurboJPEGHandle compressor(tjInitCompress());
    if (!compressor.get()) {
        QBLogError("Could not compress matrix, error initializing turbojpeg: %s", tjGetErrorStr2(nullptr));
        return nullptr;
    }
    auto result = std::make_shared<QBCompressedImage>();
    result->type = mat.type();
    result->size = {double(mat.cols), double(mat.rows)};
    result->freeWhenDone = true;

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
    if (mat.type() == CV_8UC4 && !discardAlpha) {
        cv::Mat alphaChannel;
        cv::extractChannel(mat, alphaChannel, 3);
        Bytes alphaStream;
        if (!compress(compressor.get(), alphaChannel, TJPF_GRAY, TJSAMP_GRAY, jpegQuality, alphaStream)) {
            QBLogWarning("Could not compress alpha channel of texture: %s", tjGetErrorStr2(compressor.get()));
            return nullptr;
        }
        result->alpha = std::move(alphaStream);
    }
    compressor.release("Could not destroy turbojpeg handle after compressing matrix: %s");
    return result;
}

cv::Mat QBCompressedImage::decompressMat() const
{
    TurboJPEGHandle decompressor(tjInitDecompress());
    if (!decompressor.get()) {
        QBLogError("Could not decompress matrix, error initializing turbojpeg: %s", tjGetErrorStr2(nullptr));
        return cv::Mat();
    }
    int pixelFormat = TJPF_RGBA;
    switch (type) {
    case CV_8UC1: pixelFormat = TJPF_GRAY; break;
    case CV_8UC3: pixelFormat = TJPF_RGB; break;
    case CV_8UC4: pixelFormat = TJPF_RGBA; break;
    default:
        QBLogError("Invalid matrix type for QBCompressedImage: %d", type);
        return cv::Mat();
    }
    if (!(size.width >= 0 && size.height >= 0 && size.width <= kMaxDimension && size.height <= kMaxDimension)) {
        QBLogWarning("Could not decompress image: %s", "invalid size");
        return cv::Mat();
    }
    cv::Mat result(static_cast<int>(size.height), static_cast<int>(size.width), type);
    std::string error;
    if (data && !decodeInto(decompressor.get(), *data, result, pixelFormat, error)) {
        QBLogWarning("Could not decompress image: %s", error.c_str());
        return cv::Mat();
    }
    if (alpha) {
        if (type != CV_8UC4) {
            QBLogWarning("Could not decompress alpha channel of image: %s", "the picture has no alpha channel");
            return cv::Mat();
        }
        cv::Mat alphaChannel(result.rows, result.cols, CV_8UC1);
        if (!decodeInto(decompressor.get(), *alpha, alphaChannel, TJPF_GRAY, error)) {
            QBLogWarning("Could not decompress alpha channel of image: %s", error.c_str());
            return cv::Mat();
        }
        cv::insertChannel(alphaChannel, result, 3);
    }
    decompressor.release("Could not destroy turbojpeg handle after decompressing matrix: %s");
    return result;
}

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
        if (data)
            removeIfPresent(dataPath);
        return false;
    }
    if (!alpha)
        removeIfPresent(alphaPath);
    const nlohmann::json index = {
        {"type", type},
        {"data", data.has_value()},
        {"alpha", alpha.has_value()},
        {"width", size.width},
        {"height", size.height},
    };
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
    std::error_code exists;
    if (!std::filesystem::exists(plistNameForPath(path), exists)) {
        QBLogError("Could not load compressed image from %s, plist not found", path.c_str());
        return nullptr;
    }
    std::string error;
    auto index = QBPropertyList::readFile(plistNameForPath(path), &error);
    const auto isNumber = [&](const char* key) { return index->contains(key) && (*index)[key].is_number(); };
    const auto isBool = [&](const char* key) { return index->contains(key) && (*index)[key].is_boolean(); };
    if (!index || !index->is_object() || !isNumber("type") || !isNumber("width") || !isNumber("height")
        || !isBool("data") || !isBool("alpha")) {
        QBLogError("Could not load compressed image from %s, the index is damaged or not ours", path.c_str());
        return nullptr;
    }
    auto result = std::make_shared<QBCompressedImage>();
    result->freeWhenDone = false;
    result->type = (*index)["type"].get<int>();
    result->size = {static_cast<float>((*index)["width"].get<double>()),
        static_cast<float>((*index)["height"].get<double>())};
    const bool knownType = result->type == CV_8UC1 || result->type == CV_8UC3 || result->type == CV_8UC4;
    const auto validDimension = [](double value) { return value >= 1 && value <= kMaxDimension && value == std::floor(value); };
    if (!knownType || !validDimension(result->size.width) || !validDimension(result->size.height)) {
        QBLogError("Could not load compressed image from %s, the index is damaged or not ours", path.c_str());
        return nullptr;
    }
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
    auto index = QBPropertyList::readFile(plistNameForPath(path));
    if (!index || !index->is_object()) {
        QBLogWarning("Could not remove compressed image from %s, plist not found", path.c_str());
        return false;
    }
    const auto flag = [&](const char* key) { return index->contains(key) && (*index)[key].is_boolean() && (*index)[key].get<bool>(); };
    bool ok = true;
    std::error_code error;
    if (flag("alpha") && !std::filesystem::remove(alphaNameForPath(path), error)) {
        QBLogWarning("Could not remove compressed image from %s, failed to delete alpha channel", path.c_str());
        ok = false;
    }
    if (flag("data") && !std::filesystem::remove(dataNameForPath(path), error)) {
        QBLogWarning("Could not remove compressed image from %s, failed to delete data", path.c_str());
        ok = false;
    }
    if (!std::filesystem::remove(plistNameForPath(path), error)) {
        QBLogWarning("Could not remove compressed image from %s, failed to delete plist", path.c_str());
        ok = false;
    }
    return ok;
}

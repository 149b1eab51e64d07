/*
 * Holds the texture behaviour shared by subclasses: size, binding, sampler parameters, read-back
 * into cv::Mat and pixel sampling, cloning by drawing, and two-stage eviction. Read-back always
 * goes through the virtual saveTextureToBuffer or readPixelsThroughFramebuffer. storeInMemory
 * copies the texels into cachedMatrix_ and frees the GL name. storeInDisk then compresses a byte
 * texture, or writes the others to a temporary file, and drops the matrix. fetchFromDisk and
 * fetchFromMemory undo these in reverse order. The eviction calls hold cacheMutex_ and also call
 * each other while holding it.
 */
#include "common/QBKit/texture/QBTexture.h"

#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/rendering/QBScopedFramebuffer.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <cmath>
#include <filesystem>

namespace {

constexpr GLenum kHalfFloatES3 = 0x140B;  // GL_HALF_FLOAT, what Mesa answers as its read type

bool isPowerOfTwo(int value)
{
    // Uses the single-bit test: 8 & 7 is 0, so it is true; 6 & 5 is 4, so it is false. Zero and
    // negative values are false.
    return value > 0 && (value & (value - 1)) == 0;
}

int bytesPerComponent(GLenum precision)
{
    // Unknown precisions give 0, so occupiedMemoryBytes reports 0 for them.
    switch (precision) {
    case QBTexturePrecisionByte: return 1;
    case QBTexturePrecisionHalfFloat: return 2;
    case QBTexturePrecisionFloat: return 4;
    default: return 0;
    }
}

}  // namespace

QBTexture::QBTexture(QBSize size, GLenum precision) : precision_(precision)
{
    setSize(size);
}

QBTexture::~QBTexture()
{
    // A texture that goes while evicted to disk takes its file along.
    if (!cachedToDisk_ || cacheFilename_.empty())
        return;
    // The error_code overload keeps a failed removal from throwing inside the destructor.
    if (const auto path = QBFileManager::pathForFileNamed(cacheFilename_, QBBaseDirectoryTemporary, kCacheSubPath)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

GLenum QBTexture::precisionForMat(const cv::Mat& mat)
{
    switch (mat.type()) {
    case CV_32FC1:
    case CV_32FC4: return QBTexturePrecisionFloat;
    case CV_8UC3:
    case CV_8UC4: return QBTexturePrecisionByte;
    case CV_16UC4: return QBTexturePrecisionHalfFloat;
    // Unknown types are only logged and treated as byte precision.
    default:
        QBLogWarning("Unknown cv::Mat type given: %d", mat.type());
        return QBTexturePrecisionByte;
    }
}

int QBTexture::matDataTypeForPrecision(GLenum precision)
{
    switch (precision) {
    case QBTexturePrecisionHalfFloat: return CV_16UC4;
    case QBTexturePrecisionFloat: return CV_32FC4;
    // Any precision other than half or full float maps to 8-bit RGBA.
    default: return CV_8UC4;
    }
}

// Deletes leftover cache files named like storeNonBytePrecisionTexture's ("texture…mat") or ending
// in jpg. Files created by other processes are deleted; this process's own files are kept.
void QBTexture::cleanupCachedTextures()
{
    auto names = QBFileManager::listFilesInBaseDirectory(QBBaseDirectoryTemporary, kCacheSubPath,
        [](const std::string& name) {
            const auto endsWith = [&](const char* suffix) {
                const std::string s = suffix;
                return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
            };
            // This process's own files belong to textures that are still
            // evicted (a texture removes its file when it comes back or goes).
            return name.rfind("texture", 0) == 0 && (endsWith("jpg") || endsWith("mat"))
                && !QBFileManager::isUniqueFilenameOfThisProcess(name);
        });
    // A failed listing leaves every file in place.
    if (!names)
        return;
    for (const auto& name : *names)
        QBFileManager::removeFileNamed(name, QBBaseDirectoryTemporary, kCacheSubPath);
}

void QBTexture::setSize(QBSize size)
{
    // Fractions are dropped, so a size of 10.7 × 5.2 becomes 10 × 5.
    size_ = {std::floor(size.width), std::floor(size.height)};
}

void QBTexture::bind()
{
    // A second bind is refused, so the binding saved by the first bind is not overwritten.
    if (isBounded_) {
        QBLogWarning("Tried to bind to texture while already bounded");
        return;
    }
    // The binding in place before is remembered so unbind can restore it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousBoundTexture_);
    glBindTexture(GL_TEXTURE_2D, glName());
    isBounded_ = true;
}

void QBTexture::unbind()
{
    if (!isBounded_) {
        QBLogWarning("Tried to unbind from this texture while not bounded");
        return;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousBoundTexture_));
    previousBoundTexture_ = 0;
    isBounded_ = false;
}

// Pushes the stored wrap and filter values to GL and is called right after a name is allocated.
void QBTexture::setTextureParameters()
{
    bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter_));
    unbind();
}

void QBTexture::setMinFilterInterpolation(GLenum filter)
{
    // With no GL name the new value is not stored either, so the request has no effect.
    if (filter == minFilter_ || glName() == 0)
        return;
    minFilter_ = filter;
    bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    unbind();
}

void QBTexture::setMagFilterInterpolation(GLenum filter)
{
    if (filter == magFilter_ || glName() == 0)
        return;
    magFilter_ = filter;
    bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    unbind();
}

void QBTexture::setWrap(GLenum wrap)
{
    if (wrap == wrap_ || glName() == 0)
        return;
    // Repeat wrapping is refused unless both sides are powers of two: 64×64 passes, 100×64 does
    // not.
    if (wrap == GL_REPEAT && (!isPowerOfTwo(width()) || !isPowerOfTwo(height()))) {
        QBLogWarning("Trying to change texture wrap method to repeat for NPOT texture.");
        return;
    }
    wrap_ = wrap;
    bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    unbind();
}

bool QBTexture::reloadFromMat(const cv::Mat& mat)
{
    // The matrix must match the texture exactly: same size, four channels and the type matDataType
    // gives.
    if (mat.cols != width() || mat.rows != height() || mat.channels() != 4) {
        QBLogError("Error reloading texture from matrix: dimensions mismatch");
        return false;
    }
    if (mat.type() != matDataType()) {
        QBLogError("Error reloading texture from matrix: type mismatch");
        return false;
    }
    const cv::Mat packed = mat.isContinuous() ? mat : mat.clone();
    loadTextureFromBuffer(packed.data);
    return true;
}

cv::Rect QBTexture::clampedROI(QBRect roi, int width, int height)
{
    // Truncates the float ROI to ints and intersects it with the texture bounds.
    const int x = static_cast<int>(roi.x), y = static_cast<int>(roi.y);
    const int w = static_cast<int>(roi.width), h = static_cast<int>(roi.height);
    return cv::Rect(x, y, w, h) & cv::Rect(0, 0, width, height);
}

cv::Mat QBTexture::matrixWithROI(QBRect roi)
{
    const int w = static_cast<int>(roi.width), h = static_cast<int>(roi.height);
    // An empty or negative size, or a failed read, yields an empty matrix.
    if (w <= 0 || h <= 0)
        return cv::Mat();
    cv::Mat result(h, w, matDataType());
    if (!saveTextureToBuffer(result.data, roi))
        return cv::Mat();
    return result;
}

cv::Mat QBTexture::matrix()
{
    return matrixWithROI({0, 0, size_.width, size_.height});
}

std::shared_ptr<QBImage> QBTexture::qbImage()
{
    cv::Mat pixels = matrix();
    if (pixels.empty())
        return nullptr;
    return QBImage::createWithMat(pixels, false);
}

std::shared_ptr<QBPlatformImage> QBTexture::uiImageWithOrientation(QBImageOrientation orientation)
{
    cv::Mat pixels(height(), width(), CV_8UC4);
    // Byte textures read through the subclass. Other precisions ask GL for unsigned bytes
    // directly, so the conversion from float happens in glReadPixels.
    if (precision_ == QBTexturePrecisionByte) {
        if (!saveTextureToBuffer(pixels.data, {0, 0, size_.width, size_.height}))
            return nullptr;
    } else if (!readPixelsThroughFramebuffer(pixels.data, 0, 0, width(), height(), CV_8UC4)) {
        return nullptr;
    }
    return std::make_shared<QBPlatformImage>(std::move(pixels), QBImageAlphaLast, orientation, 1.0);
}

std::shared_ptr<QBCachedTexture> QBTexture::clone()
{
    // Half and full float sources ask the drawer for a high-precision target. The cast relies on
    // the drawer's texture being a QBCachedTexture.
    const bool highPrecision = precision_ == QBTexturePrecisionHalfFloat || precision_ == QBTexturePrecisionFloat;
    QBTextureDrawer drawer(size_, highPrecision);
    cloneToTextureDrawer(drawer);
    return std::static_pointer_cast<QBCachedTexture>(drawer.texture());
}

void QBTexture::cloneToTexture(const std::shared_ptr<QBTexture>& target)
{
    QBTextureDrawer drawer(target);
    cloneToTextureDrawer(drawer);
}

void QBTexture::cloneToTextureDrawer(QBTextureDrawer& drawer)
{
    // Clears the drawer's target and then draws this texture over it as a textured rect between
    // beginDraw and endDraw.
    QBTexturedRect rect(shared_from_this());
    drawer.beginDraw();
    glClear(GL_COLOR_BUFFER_BIT);
    rect.draw();
    drawer.endDraw();
}

cv::Vec4f QBTexture::valueOfMatrixPixel(const cv::Mat& pixel) const
{
    // Scales to 0..1: an 8-bit 51 becomes 0.2. CV_8UC3 gets alpha 1, CV_32FC1 fills only the first
    // channel, and any other type raises.
    switch (pixel.type()) {
    case CV_8UC4: {
        const auto v = pixel.at<cv::Vec4b>(0, 0);
        return cv::Vec4f(v[0], v[1], v[2], v[3]) / 255.0f;
    }
    case CV_8UC3: {
        const auto v = pixel.at<cv::Vec3b>(0, 0);
        return cv::Vec4f(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, 1.0f);
    }
    case CV_32FC1:
        return cv::Vec4f(pixel.at<float>(0, 0), 0, 0, 0);
    default:
        QBRaiseInternalInconsistency("Unsupported matrix type: %d", pixel.type());
    }
}

cv::Vec4f QBTexture::pixelValueAtX(float x, float y)
{
    // A 1×1 read; if it fails, the value is all zeros.
    const cv::Mat pixel = matrixWithROI({x, y, 1, 1});
    if (pixel.empty())
        return cv::Vec4f::all(0);
    return valueOfMatrixPixel(pixel);
}

void QBTexture::pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point2f>& locations)
{
    values.resize(locations.size());
    for (size_t i = 0; i < locations.size(); ++i) {
        float x = locations[i].x, y = locations[i].y;
        // Coordinates outside the texture are mapped back inside by QBImage's symmetric boundary
        // rule. They are then floored to whole texel indices.
        if (x < 0 || x >= width())
            x = QBImage::symmetricBoundaryConditionForLocation(x, width());
        if (y < 0 || y >= height())
            y = QBImage::symmetricBoundaryConditionForLocation(y, height());
        values[i] = pixelValueAtX(std::floor(x), std::floor(y));
    }
}

// The z coordinate is dropped.
void QBTexture::pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point3f>& locations)
{
    std::vector<cv::Point2f> flat(locations.size());
    for (size_t i = 0; i < locations.size(); ++i)
        flat[i] = cv::Point2f(locations[i].x, locations[i].y);
    pixelValues(values, flat);
}

float QBTexture::occupiedMemoryBytes() const
{
    if (glName() == 0)
        return 0;
    // For example, a 1024×1024 half-float texture counts 1024·1024·4·2 = 8388608 bytes.
    return static_cast<float>(size_.width * size_.height * 4 * bytesPerComponent(precision_));
}

std::string QBTexture::description() const
{
    // Memory is shown in MiB, so 8388608 bytes prints as 8.
    return QBFormat("<%s: %p, glName: %u, size: (%g, %g), precision: %u, occupiedMemory: %g MB>", className(),
        static_cast<const void*>(this), glName(), size_.width, size_.height, precision_,
        occupiedMemoryBytes() / 1048576.0);
}

bool QBTexture::readPixelsThroughFramebuffer(void* buffer, int x, int y, int width, int height, int matType)
{
    // The caller's framebuffer stays bound afterwards: inside a view's
    // drawing that is not framebuffer 0.
    QBScopedFramebuffer framebuffer(QBScopedFramebuffer::TemporaryForTexture {glName()});
    // Without a framebuffer nothing can be read, so this raises.
    if (framebuffer.framebuffer() == 0)
        QBRaiseInternalInconsistency("Could not generate framebuffer, returned 0, glError: %d", glGetError());
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    bool ok = status == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) {
        QBLogError("Failed to make complete framebuffer object, reason: %x, glError: %d", status, glGetError());
    } else if (matType == CV_16UC4) {
        // ES 2 names no read type for half floats: ask the driver for its own.
        GLint readType = 0, readFormat = 0;
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
        // If the driver reads RGBA half floats natively, the texels go straight into the buffer.
        // Otherwise they are read as floats and converted.
        if (readFormat == GL_RGBA && (readType == kHalfFloatES3 || readType == GL_HALF_FLOAT_OES)) {
            glReadPixels(x, y, width, height, GL_RGBA, static_cast<GLenum>(readType), buffer);
        } else {
            cv::Mat floats(height, width, CV_32FC4);
            glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, floats.data);
            // convertFp16 writes half floats into a CV_16S matrix, wrapped here around the
            // caller's buffer.
            cv::Mat halves(height, width, CV_16SC4, buffer);
            cv::convertFp16(floats, halves);
        }
    } else {
        // CV_32FC4 reads floats; every other type reads unsigned bytes.
        const GLenum type = matType == CV_32FC4 ? GL_FLOAT : GL_UNSIGNED_BYTE;
        glReadPixels(x, y, width, height, GL_RGBA, type, buffer);
    }
    // glReadPixels errors are only checked when a read was attempted.
    if (ok) {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            QBLogError("Failed to read texels, glError: %d", error);
            ok = false;
        }
    }
    return ok;
}

std::shared_ptr<QBCompressedImage> QBTexture::qbCompressedImageIfAvailable()
{
    // The session is stored from a worker while a return may be restoring.
    std::lock_guard lock(cacheMutex_);
    // Returns nothing unless the texture is currently evicted to disk.
    return cachedToDisk_ ? compressedImage_ : nullptr;
}

bool QBTexture::storeInMemory()
{
    std::lock_guard lock(cacheMutex_);
    if (cached_)
        return true;
    // The texels are read before freeFromGLContext; if that order were swapped, the GPU copy would
    // be gone before it was read.
    cv::Mat texels = matrix();
    if (texels.empty()) {
        // Without the texels in hand the GPU copy is the only one: keep it.
        QBLogError("Could not cache texture in memory, reading the texels failed: %s", description().c_str());
        return false;
    }
    cachedMatrix_ = std::move(texels);
    freeFromGLContext();
    cached_ = true;
    return true;
}

bool QBTexture::storeInDisk()
{
    std::lock_guard lock(cacheMutex_);
    if (cachedToDisk_)
        return true;
    // The disk stage builds on the memory stage. If the disk write fails, the texture stays cached
    // in memory.
    if (!storeInMemory())
        return false;
    const bool stored = usesCompressedCache() ? storeBytePrecisionTexture() : storeNonBytePrecisionTexture();
    if (!stored)
        return false;
    cachedToDisk_ = true;
    // The on-disk form is now the only copy.
    cachedMatrix_.release();
    return true;
}

bool QBTexture::storeBytePrecisionTexture()
{
    compressedImage_ = QBCompressedImage::compressedImageFromMat(cachedMatrix_, 1.0, !useAlphaChannel);
    return compressedImage_ != nullptr;
}

bool QBTexture::storeNonBytePrecisionTexture()
{
    // The name matches cleanupCachedTextures' pattern, so a file left behind by another process
    // gets swept up.
    const std::string name = QBFileManager::uniqueFilenameWithPrefix("texture", "mat");
    if (!QBFileManager::storeMatrix(cachedMatrix_, name, QBBaseDirectoryTemporary, kCacheSubPath, true)) {
        QBLogError("Could not cache texture to disk: error storing image");
        return false;
    }
    // The name is recorded only after a successful write.
    cacheFilename_ = name;
    return true;
}

bool QBTexture::fetchFromDisk()
{
    std::lock_guard lock(cacheMutex_);
    if (!cachedToDisk_)
        return true;
    // On success the texels are in cachedMatrix_ but cached_ stays true; the GPU upload is left to
    // fetchFromMemory.
    const bool fetched = usesCompressedCache() ? fetchBytePrecisionTexture() : fetchNonBytePrecisionTexture();
    if (!fetched)
        return false;
    cachedToDisk_ = false;
    cacheFilename_.clear();
    return true;
}

bool QBTexture::fetchBytePrecisionTexture()
{
    if (!compressedImage_)
        return false;
    cv::Mat decompressed = compressedImage_->decompressMat();
    // A failed decompression keeps the compressed image, so the texture stays evicted.
    if (decompressed.empty() || decompressed.total() == 0)
        return false;
    compressedImage_.reset();
    cachedMatrix_ = std::move(decompressed);
    return true;
}

bool QBTexture::fetchNonBytePrecisionTexture()
{
    // Gives cachedMatrix_ the texture's size and type before loading into it.
    if (cachedMatrix_.type() != matDataType() || cachedMatrix_.rows != height() || cachedMatrix_.cols != width())
        cachedMatrix_.create(height(), width(), matDataType());
    if (!QBFileManager::loadMatrixNamed(cacheFilename_, QBBaseDirectoryTemporary, kCacheSubPath, &cachedMatrix_)) {
        QBLogError("Could not fetch texture from disk cache");
        cachedMatrix_.release();
        return false;
    }
    // The file is deleted once loaded, so the destructor and cleanupCachedTextures find nothing to
    // remove.
    QBFileManager::removeFileNamed(cacheFilename_, QBBaseDirectoryTemporary, kCacheSubPath);
    return true;
}

bool QBTexture::fetchFromMemory()
{
    std::lock_guard lock(cacheMutex_);
    if (!cached_)
        return true;
    // A texture on disk is first brought back into cachedMatrix_.
    if (!fetchFromDisk()) {
        QBLogError("Could not fetch texture from disk prior to fetching from memory");
        return false;
    }
    // Drains earlier GL errors so the check below sees only those from this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    allocateInGLContext();
    if (glName() != 0)
        loadTextureFromBuffer(cachedMatrix_.data);
    const GLenum error = glGetError();
    if (glName() == 0 || error != GL_NO_ERROR) {
        // The CPU copy is the only one left: keep it and stay cached.
        QBLogError("Could not upload texture while fetching from memory, glError: %d", error);
        if (glName() != 0)
            freeFromGLContext();
        return false;
    }
    // The CPU copy goes only after a clean upload.
    cachedMatrix_.release();
    cached_ = false;
    return true;
}

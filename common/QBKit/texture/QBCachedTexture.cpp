/*
 * Wraps a GL texture together with an optional CPU copy of its texels, mirror_. The storage type
 * is an OpenCV matrix type mapped to a GL format. mirrorCurrent_ records whether the copy matches
 * the GPU: reads use the copy when it matches and otherwise read back through a framebuffer.
 * Loading float data keeps a copy of it as the mirror; loading other data drops the mirror.
 * beginTextureUpdate returns the mirror for CPU edits and endTextureUpdate uploads it, and while
 * such an update is open, markModifiedOnGPU keeps the mirror's buffer. freeFromGLContext clears
 * the texture name, the mirror and both flags.
 */
#include "common/QBKit/texture/QBCachedTexture.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/rendering/QBScopedFramebuffer.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

struct StorageFormat {
    GLenum internalFormat;
    GLenum format;
};

// Only these five matrix types have a storage format, and callers raise on any other. The GL pixel
// type comes separately, from the texture's precision().
bool storageFormatForMatType(int matType, StorageFormat& out)
{
    switch (matType) {
    case CV_8UC4:
    case CV_16UC4:
    case CV_32FC4: out = {GL_RGBA, GL_RGBA}; return true;
    case CV_32FC1: out = {GL_LUMINANCE, GL_LUMINANCE}; return true;
    case CV_8UC3: out = {GL_RGB, GL_RGB}; return true;  // ES 2 wants the internal format equal to the format
    default: return false;
    }
}

bool isFloatStorage(int matType)
{
    return CV_MAT_DEPTH(matType) == CV_32F;
}

}  // namespace

QBCachedTexture::QBCachedTexture(QBSize size, GLenum precision) : QBTexture(size, precision) {}

QBCachedTexture::~QBCachedTexture()
{
    freeFromGLContext();
}

std::shared_ptr<QBCachedTexture> QBCachedTexture::create(QBSize size, GLenum precision)
{
    return std::shared_ptr<QBCachedTexture>(new QBCachedTexture(size, precision));
}

std::shared_ptr<QBCachedTexture> QBCachedTexture::createAndAllocate(QBSize size, GLenum precision)
{
    auto texture = create(size, precision);
    // Storage is allocated with the type matDataType() gives for this texture's precision.
    texture->createTextureCacheWithMatType(texture->matDataType());
    // If allocation fails, an unallocated texture with glName() 0 is returned, not null.
    if (texture->glName() == 0)
        return texture;
    // Float storage is zeroed by uploading a CPU buffer of zeros. Other storage is cleared through
    // a framebuffer, and an upload is used instead when the framebuffer cannot be made complete.
    if (isFloatStorage(texture->storageType())) {
        const cv::Mat zeros = cv::Mat::zeros(texture->height(), texture->width(), texture->storageType());
        texture->upload(zeros.data);
    } else {
        // Clearing through a framebuffer zeroes the texels without a CPU buffer.
        QBScopedFramebuffer framebuffer(QBScopedFramebuffer::TemporaryForTexture {texture->glName()});
        if (framebuffer.framebuffer() != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            // The caller's clear colour is saved and put back, so the clear leaves that GL state
            // unchanged.
            GLfloat previousClear[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
        } else {
            const cv::Mat zeros = cv::Mat::zeros(texture->height(), texture->width(), texture->storageType());
            texture->upload(zeros.data);
        }
    }
    return texture;
}

std::shared_ptr<QBCachedTexture> QBCachedTexture::createWithMat(const cv::Mat& mat)
{
    auto texture = create({double(mat.cols), double(mat.rows)}, precisionForMat(mat));
    texture->loadMat(mat);
    return texture;
}

std::shared_ptr<QBCachedTexture> QBCachedTexture::createWithQBImage(const QBImage& image)
{
    return createWithMat(image.image);
}

std::shared_ptr<QBCachedTexture> QBCachedTexture::createWithUIImage(const QBPlatformImage& picture)
{
    return createWithQBImage(*QBImage::createWithImage(picture));
}

void QBCachedTexture::createTextureCacheWithMatType(int matType)
{
    StorageFormat format {};
    // A failed type check frees the old texture before raising.
    if (!storageFormatForMatType(matType, format)) {
        freeFromGLContext();
        QBRaiseInternalInconsistency("Unsupported matrix type: %d", matType);
    }
    // Any earlier texture and mirror are dropped. storageType_ is set even if allocation then
    // fails, so allocateInGLContext later retries with the same type.
    freeFromGLContext();
    storageType_ = matType;
    // Pending GL errors are drained first, so the glGetError check below reports only the
    // allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        QBLogError("Failed creating texture cache from image: %s, error: %d, type: %d", description().c_str(),
            glGetError(), matType);
        return;
    }
    name_.reset(name);
    bind();
    // With nullptr data, the texture gets storage whose contents are not defined; the pixel type
    // is precision().
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat), width(), height(), 0, format.format,
        precision(), nullptr);
    unbind();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        QBLogError("Failed creating texture cache from image: %s, error: %d, type: %d", description().c_str(), error,
            matType);
        name_.reset();
        return;
    }
    // Texture parameters are applied only after a successful allocation.
    setTextureParameters();
}

void QBCachedTexture::allocateInGLContext()
{
    if (glName() == 0)
        createTextureCacheWithMatType(storageType());
}

void QBCachedTexture::freeFromGLContext()
{
    name_.reset();
    mirror_.release();
    mirrorCurrent_ = false;
    textureBeingUpdated_ = false;
}

// While an update is open, the buffer is kept, so endTextureUpdate still uploads the caller's
// edits from mirror_.data.
void QBCachedTexture::markModifiedOnGPU()
{
    mirrorCurrent_ = false;
    if (!textureBeingUpdated_)
        mirror_.release();
}

void QBCachedTexture::upload(const void* texels)
{
    StorageFormat format {};
    storageFormatForMatType(storageType(), format);
    const int elementSize = static_cast<int>(CV_ELEM_SIZE(storageType()));
    bind();
    // Rows are tightly packed. The unpack alignment is 4 when a row's byte count is a multiple of
    // 4, and 1 otherwise; for example, an 8-bit RGB row 5 wide is 15 bytes and gets alignment 1.
    // The alignment is set back to 4 afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, (width() * elementSize) % 4 == 0 ? 4 : 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width(), height(), format.format, precision(), texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    unbind();
}

bool QBCachedTexture::refreshMirror()
{
    if (mirrorCurrent_)
        return true;
    if (glName() == 0)
        return false;
    const int type = storageType();
    // Three-channel storage is read back as four channels, and the alpha channel is then dropped
    // into the mirror.
    if (type == CV_8UC3) {
        cv::Mat rgba(height(), width(), CV_8UC4);
        // On failure, mirrorCurrent_ stays false, so the next call reads back again.
        if (!readPixelsThroughFramebuffer(rgba.data, 0, 0, width(), height(), CV_8UC4))
            return false;
        cv::cvtColor(rgba, mirror_, cv::COLOR_RGBA2RGB);
    } else {
        mirror_.create(height(), width(), type);
        if (!readPixelsThroughFramebuffer(mirror_.data, 0, 0, width(), height(), type))
            return false;
    }
    mirrorCurrent_ = true;
    return true;
}

cv::Mat QBCachedTexture::beginTextureUpdate()
{
    if (!refreshMirror()) {
        QBLogError("Failed locking texture for update");
        return cv::Mat();
    }
    textureBeingUpdated_ = true;
    // The returned matrix shares its data with mirror_, so edits land directly in what
    // endTextureUpdate uploads.
    return mirror_;
}

void QBCachedTexture::endTextureUpdate()
{
    // Ending without a matching begin, or after the texture was freed, only logs an error.
    if (!textureBeingUpdated_ || glName() == 0) {
        QBLogError("Failed unlocking base address while ending texture update");
        return;
    }
    upload(mirror_.data);
    textureBeingUpdated_ = false;
}

void QBCachedTexture::loadMat(const cv::Mat& mat)
{
    StorageFormat format {};
    if (!storageFormatForMatType(mat.type(), format)) {
        freeFromGLContext();
        QBRaiseInternalInconsistency("Unsupported matrix type: %d", mat.type());
    }
    // Storage of another size would not hold the matrix: it follows the matrix.
    if (mat.cols != width() || mat.rows != height() || glName() == 0 || storageType() != mat.type()) {
        setSize({double(mat.cols), double(mat.rows)});
        createTextureCacheWithMatType(mat.type());
        if (glName() == 0)
            return;
    }
    // upload expects packed rows, so a submatrix view is first cloned into continuous memory.
    const cv::Mat packed = mat.isContinuous() ? mat : mat.clone();
    upload(packed.data);
    mirror_.release();
    mirrorCurrent_ = false;
    // Only float storage keeps a CPU copy after a load, so later reads of float textures skip the
    // framebuffer.
    if (isFloatStorage(storageType())) {
        mirror_ = packed.clone();
        mirrorCurrent_ = true;
    }
}

void QBCachedTexture::loadTextureFromBuffer(const void* buffer)
{
    if (glName() == 0)
        allocateInGLContext();
    if (glName() == 0)
        return;
    upload(buffer);
    mirror_.release();
    mirrorCurrent_ = false;
    if (isFloatStorage(storageType())) {
        // The caller's buffer is wrapped without a copy and then cloned, so the mirror never
        // points into that buffer.
        mirror_ = cv::Mat(height(), width(), storageType(), const_cast<void*>(buffer)).clone();
        mirrorCurrent_ = true;
    }
}

bool QBCachedTexture::saveTextureToBuffer(void* buffer, QBRect roi)
{
    // The region is clipped to the texture, and an empty region fails.
    const cv::Rect region = clampedROI(roi, width(), height());
    if (region.empty() || glName() == 0) {
        QBLogError("Failed locking pixel buffer when saving texture to buffer");
        return false;
    }
    // target has the type matDataType() gives, which can differ from the storage type. RGB gets an
    // alpha of full intensity, and a single float channel v becomes (v, 0, 0, 1).
    cv::Mat target(region.height, region.width, matDataType(), buffer);
    if (mirrorCurrent_) {
        const cv::Mat source = mirror_(region);
        if (source.type() == target.type())
            source.copyTo(target);
        else if (source.type() == CV_8UC3)
            cv::cvtColor(source, target, cv::COLOR_RGB2RGBA);
        else if (source.type() == CV_32FC1) {
            const cv::Mat zero = cv::Mat::zeros(source.size(), CV_32FC1), one = cv::Mat::ones(source.size(), CV_32FC1);
            const cv::Mat planes[] = {source, zero, zero, one};
            cv::merge(planes, 4, target);
        } else
            return false;
        return true;
    }
    return readPixelsThroughFramebuffer(buffer, region.x, region.y, region.width, region.height, matDataType());
}

void QBCachedTexture::pixelValues(std::vector<cv::Vec4f>& values, const std::vector<cv::Point2f>& locations)
{
    const int type = storageType();
    // Only 8-bit RGB and RGBA storage is sampled from the mirror here; other types are handled by
    // QBTexture's pixelValues.
    if (type != CV_8UC4 && type != CV_8UC3) {
        QBTexture::pixelValues(values, locations);
        return;
    }
    // Values are zeroed first, so a failed read-back leaves every result at zero.
    values.assign(locations.size(), cv::Vec4f::all(0));
    if (!refreshMirror()) {
        QBLogError("Failed locking pixel buffer when saving texture to buffer");
        return;
    }
    for (size_t i = 0; i < locations.size(); ++i) {
        float x = locations[i].x, y = locations[i].y;
        // Out-of-range coordinates are reflected by the symmetric boundary rule, then truncated
        // and clamped to a valid texel; for example, x = 3.7 selects column 3.
        if (x < 0 || x >= width())
            x = QBImage::symmetricBoundaryConditionForLocation(x, width());
        if (y < 0 || y >= height())
            y = QBImage::symmetricBoundaryConditionForLocation(y, height());
        const int column = std::clamp(static_cast<int>(x), 0, width() - 1);
        const int row = std::clamp(static_cast<int>(y), 0, height() - 1);
        const uchar* texel = mirror_.ptr<uchar>(row) + column * mirror_.elemSize();
        // Channels are scaled to the range 0 to 1, and RGB storage reports an alpha of 1.
        values[i] = cv::Vec4f(texel[0], texel[1], texel[2], type == CV_8UC4 ? texel[3] : 255) / 255.0f;
    }
}

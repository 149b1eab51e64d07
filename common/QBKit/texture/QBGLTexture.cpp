/*
 * Implements a plain GL texture. The factories first obtain a GL name through allocateInGLContext;
 * they then either give it storage or upload a matrix. Every upload runs between bind and unbind,
 * so the caller's texture binding comes back afterwards. Float uploads also keep a CPU copy in
 * uploadedFloatTexels_, and saveTextureToBuffer answers from that copy before it tries a GPU read.
 * freeFromGLContext drops both the name and that copy, and the destructor calls it.
 */
#include "common/QBKit/texture/QBGLTexture.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/image/QBImage.h"

QBGLTexture::QBGLTexture(QBSize size, GLenum precision) : QBTexture(size, precision) {}

QBGLTexture::~QBGLTexture()
{
    freeFromGLContext();
}

std::shared_ptr<QBGLTexture> QBGLTexture::create(QBSize size, GLenum precision)
{
    // The texture has a name and parameters on return, but no storage until something uploads
    // texels.
    std::shared_ptr<QBGLTexture> texture(new QBGLTexture(size, precision));
    texture->allocateInGLContext();
    return texture;
}

std::shared_ptr<QBGLTexture> QBGLTexture::createAndAllocate(QBSize size, GLenum precision)
{
    auto texture = create(size, precision);
    texture->bind();
    // A null data pointer allocates RGBA storage at the given precision without defining its
    // contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width(), texture->height(), 0, GL_RGBA, precision, nullptr);
    texture->unbind();
    return texture;
}

std::shared_ptr<QBGLTexture> QBGLTexture::createWithMat(const cv::Mat& mat)
{
    // Size comes from the matrix columns and rows, and precision from its element type.
    auto texture = create({double(mat.cols), double(mat.rows)}, precisionForMat(mat));
    texture->loadMat(mat);
    return texture;
}

std::shared_ptr<QBGLTexture> QBGLTexture::createWithQBImage(const QBImage& image)
{
    return createWithMat(image.image);
}

std::shared_ptr<QBGLTexture> QBGLTexture::createWithUIImage(const QBPlatformImage& picture)
{
    return createWithQBImage(*QBImage::createWithImage(picture));
}

void QBGLTexture::allocateInGLContext()
{
    // A texture that already has a name keeps it, so repeated calls allocate only once.
    if (glName() != 0)
        return;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0)
        QBRaiseInternalInconsistency("glGenTextures returned 0, glError: %d", glGetError());
    name_.reset(name);
    // The stored wrap and filter values are applied to the new name.
    setTextureParameters();
}

void QBGLTexture::freeFromGLContext()
{
    name_.reset();
    uploadedFloatTexels_.release();
}

void QBGLTexture::loadMat(const cv::Mat& mat)
{
    GLenum internalFormat = GL_RGBA, format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    switch (mat.type()) {
    case CV_8UC4: break;
    case CV_8UC3: internalFormat = format = GL_RGB; break;
    case CV_32FC1: internalFormat = format = GL_LUMINANCE; type = GL_FLOAT; break;
    default:
        // The name is released before raising, so the texture is left without GL storage.
        freeFromGLContext();
        QBRaiseInternalInconsistency("Unsupported matrix type: %d", mat.type());
    }
    // glTexImage2D reads rows back to back, so a submatrix with gaps between its rows is first
    // copied into one block.
    const cv::Mat packed = mat.isContinuous() ? mat : mat.clone();
    bind();
    // Byte alignment lets rows of any length go up: a 5-wide CV_8UC3 row is 15 bytes, which is not
    // a multiple of 4. The alignment is set back to 4, GL's default, afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), packed.cols, packed.rows, 0, format, type,
        packed.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    unbind();
    setSize({double(mat.cols), double(mat.rows)});
    // Only single-channel float uploads reach this branch, and their packed texels are kept for
    // later read-back.
    if (type == GL_FLOAT)
        uploadedFloatTexels_ = packed.clone();
}

void QBGLTexture::loadTextureFromBuffer(const void* buffer)
{
    bind();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width(), height(), 0, GL_RGBA, precision(), buffer);
    unbind();
    // With a null buffer, storage is only allocated, and any earlier float copy stays as it was.
    if (precision() == QBTexturePrecisionFloat && buffer)
        uploadedFloatTexels_ = cv::Mat(height(), width(), CV_32FC4, const_cast<void*>(buffer)).clone();
}

bool QBGLTexture::saveTextureToBuffer(void* buffer, QBRect roi)
{
    // The ROI is cut to the texture bounds: (-2, 0, 10, 10) on an 8×8 texture becomes (0, 0, 8,
    // 8).
    const cv::Rect region = clampedROI(roi, width(), height());
    if (region.empty())
        return false;
    if (!uploadedFloatTexels_.empty()) {
        // Read-back of float targets is not possible on every driver; the
        // texels came from here anyway.
        const cv::Mat source = uploadedFloatTexels_(region);
        if (source.type() == CV_32FC4) {
            source.copyTo(cv::Mat(region.height, region.width, CV_32FC4, buffer));
        } else {
            const cv::Mat zero = cv::Mat::zeros(source.size(), CV_32FC1), one = cv::Mat::ones(source.size(), CV_32FC1);
            const cv::Mat planes[] = {source, zero, zero, one};
            cv::Mat target(region.height, region.width, CV_32FC4, buffer);
            cv::merge(planes, 4, target);
        }
        return true;
    }
    // The buffer must hold region.width × region.height texels of matDataType.
    return readPixelsThroughFramebuffer(buffer, region.x, region.y, region.width, region.height, matDataType());
}

#include "common/QBKit/painting/QBPainter.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainterProgram.h"
#include "common/QBKit/painting/QBPainterStrip.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>

namespace {

constexpr GLenum kBrushUnit = 0;
constexpr GLenum kImageUnit = 1;
constexpr GLenum kPreviousUnit = 2;
// Below this a brush would be thinner than a texel and its sampling step
// would shrink towards zero (an unbounded number of sample points).
constexpr double kMinimumPointSize = 1.0;

// A brush matrix as a linear-filtered single-channel float texture (the
// weights keep their small tail values, which bytes would round away).
std::shared_ptr<QBTexture> brushTexture(const QBBrush& brush)
{
    auto texture = QBGLTexture::createWithMat(brush.brush());
    texture->setMinFilterInterpolation(GL_LINEAR);
    texture->setMagFilterInterpolation(GL_LINEAR);
    return texture;
}

void bindTexture(GLenum unit, GLuint name)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, name);
}

// Sets a texture's filters for the life of the object.
class ScopedFilters {
public:
    ScopedFilters(QBTexture& texture, GLenum filter)
        : texture_(texture), min_(texture.minFilterInterpolation()), mag_(texture.magFilterInterpolation())
    {
        texture_.setMinFilterInterpolation(filter);
        texture_.setMagFilterInterpolation(filter);
    }
    ~ScopedFilters()
    {
        texture_.setMinFilterInterpolation(min_);
        texture_.setMagFilterInterpolation(mag_);
    }
    ScopedFilters(const ScopedFilters&) = delete;
    ScopedFilters& operator=(const ScopedFilters&) = delete;

private:
    QBTexture& texture_;
    GLenum min_;
    GLenum mag_;
};

// The uniforms a stamp program must have. Reading the previous value from
// the render target, a program without edge avoidance no longer needs the
// mask coordinate, so "imageSize" may be gone from it (optional).
std::vector<std::string> stampUniforms(bool edgeAvoiding, bool inPlace)
{
    std::vector<std::string> names = {"mvp", "brush", "minClamp", "maxClamp", "weight"};
    if (!inPlace)
        names.insert(names.end(), {"previous", "imageSize"});
    if (edgeAvoiding)
        names.insert(names.end(), {"pointSize", "image", "sigma", "imageSize"});
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Whether the context's programs can read their own render target, coherently
// (whole names only: the non-coherent variant needs barriers between draws).
bool framebufferFetchSupported()
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::istringstream names(extensions ? extensions : "");
    std::string name;
    while (names >> name)
        if (name == "GL_EXT_shader_framebuffer_fetch")
            return true;
    return false;
}

// A stamp program that reads the previous mask value from the render target
// instead of from "previous": the same text with its one read of "previous"
// replaced. Drawn into the mask itself, a segment then needs no scratch copy
// of the mask and no change of render target.
std::string readingRenderTarget(const std::string& text)
{
    static const std::string read = "texture2D(previous, maskCoordinate)";
    const size_t at = text.find(read);
    if (at == std::string::npos || text.find(read, at + read.size()) != std::string::npos)
        QBRaiseInternalInconsistency("A painter program must read \"previous\" once, at the mask coordinate");
    std::string variant = text;
    variant.replace(at, read.size(), "gl_LastFragData[0]");
    return "#extension GL_EXT_shader_framebuffer_fetch : require\n" + variant;
}

}  // namespace

// The four programs of one device idiom and precision, and where the GL can
// read the render target, the three stamp programs once more reading the
// previous value from there (null otherwise). Made once per process and kept
// (they belong to the one application context); a painter sets every uniform
// it relies on before each draw, so painters can share them.
struct QBPainter::Programs {
    std::unique_ptr<QBPainterProgram> paintEA;
    std::unique_ptr<QBPainterProgram> paint;
    std::unique_ptr<QBPainterProgram> erase;
    std::unique_ptr<QBPainterProgram> clone;
    std::unique_ptr<QBPainterProgram> paintEAInPlace;
    std::unique_ptr<QBPainterProgram> paintInPlace;
    std::unique_ptr<QBPainterProgram> eraseInPlace;
};

std::shared_ptr<QBPainter::Programs> QBPainter::programsFor(bool highBytePrecision)
{
    const bool tablet = QBDevice::currentDevice().isPadIdiom();
    const int key = tablet ? 2 : (highBytePrecision ? 1 : 0);
    static std::mutex mutex;
    static auto* cache = new std::map<int, std::shared_ptr<Programs>>();
    std::lock_guard lock(mutex);
    auto& programs = (*cache)[key];
    if (programs)
        return programs;
    programs = std::make_shared<Programs>();
    const std::string& paintEA = tablet ? QBPainterShaderPaintEAIPadFsh::source()
        : highBytePrecision           ? QBPainterShaderPaintWithHighBytePrecisionEAFsh::source()
                                      : QBPainterShaderPaintEAFsh::source();
    const std::string& paint = tablet ? QBPainterShaderPaintIPadFsh::source()
        : highBytePrecision         ? QBPainterShaderPaintWithHighBytePrecisionFsh::source()
                                    : QBPainterShaderPaintFsh::source();
    const std::string& erase = tablet ? QBPainterShaderEraseIPadFsh::source()
        : highBytePrecision         ? QBPainterShaderEraseWithHighBytePrecisionFsh::source()
                                    : QBPainterShaderEraseFsh::source();
    programs->paintEA =
        std::make_unique<QBPainterProgram>(QBPainterShaderPaintEAVsh::source(), paintEA, stampUniforms(true, false));
    programs->paint = std::make_unique<QBPainterProgram>(QBPainterShaderPaintVsh::source(), paint, stampUniforms(false, false));
    programs->erase = std::make_unique<QBPainterProgram>(QBPainterShaderEraseVsh::source(), erase, stampUniforms(false, false));
    programs->clone = std::make_unique<QBPainterProgram>(QBPainterShaderCloneVsh::source(), QBPainterShaderCloneFsh::source(),
        std::vector<std::string> {"mvp", "previous", "imageSize"});
    if (framebufferFetchSupported() && !highBytePrecision) {
        const std::vector<std::string> imageSize = {"imageSize"};
        try {
            programs->paintEAInPlace = std::make_unique<QBPainterProgram>(
                QBPainterShaderPaintEAVsh::source(), readingRenderTarget(paintEA), stampUniforms(true, true));
            programs->paintInPlace = std::make_unique<QBPainterProgram>(
                QBPainterShaderPaintVsh::source(), readingRenderTarget(paint), stampUniforms(false, true), imageSize);
            programs->eraseInPlace = std::make_unique<QBPainterProgram>(
                QBPainterShaderEraseVsh::source(), readingRenderTarget(erase), stampUniforms(false, true), imageSize);
        } catch (const QBInternalInconsistency& failure) {
            // A driver that names the extension but cannot build the
            // programs paints through the scratch, as one without it.
            QBLogWarning("Painting through a scratch copy: %s", failure.what());
            programs->paintEAInPlace.reset();
            programs->paintInPlace.reset();
            programs->eraseInPlace.reset();
        }
    }
    return programs;
}

QBPainter::QBPainter(QBSize size, std::shared_ptr<QBTexture> image, double sigma, const QBBrush& painter,
    const QBBrush& eraser, double painterSize, double eraserSize, bool highBytePrecision,
    std::shared_ptr<QBTexture> maskTexture)
    : size_(size)
    , contentScaleFactor_(QBDevice::currentDevice().glkContentScaleFactor())
    , sourceTexture_(std::move(image))
    , painterSize_(painterSize)
    , eraserSize_(eraserSize)
{
    setSigma(sigma);
    if (maskTexture) {
        contentTexture_ = std::move(maskTexture);
    } else {
        const QBSize pixels {std::max(1.0, std::round(size.width * contentScaleFactor_)),
            std::max(1.0, std::round(size.height * contentScaleFactor_))};
        contentTexture_ = QBCachedTexture::createAndAllocate(pixels,
            QBDevice::currentDevice().canWriteHalfFloatTextures() ? QBTexturePrecisionHalfFloat : QBTexturePrecisionByte);
    }
    if (contentTexture_->precision() == QBTexturePrecisionByte) {
        highBytePrecision_ = highBytePrecision;
        contentTexture_->useHighPrecisionByte = highBytePrecision;
    }
    textureDrawer_ = std::make_unique<QBTextureDrawer>(contentTexture_);
    painterBrush_ = brushTexture(painter);
    eraserBrush_ = brushTexture(eraser);
    mvpMatrix_ = QBMatrix4::ortho(0, static_cast<float>(size_.width), 0, static_cast<float>(size_.height), -1, 1);
    programs_ = programsFor(highBytePrecision_);
    clearTextures();
}

QBPainter::~QBPainter() = default;

GLuint QBPainter::glName() const
{
    return contentTexture_ ? contentTexture_->glName() : 0;
}

void QBPainter::setSigma(double sigma)
{
    sigma_ = std::isnan(sigma) ? 0 : std::clamp(sigma, 0.0, 1000.0);
}

void QBPainter::enableAlternateTexture()
{
    alternateTextureEnabled_ = true;
    ensureScratch();
}

void QBPainter::setCurrentStrokeIndex(unsigned index)
{
    currentStrokeIndex_ = std::min<unsigned>(index, static_cast<unsigned>(strokes_.size()));
}

const QBPainterStroke* QBPainter::currentStroke() const
{
    return currentStrokeIndex_ < strokes_.size() ? &strokes_[currentStrokeIndex_] : nullptr;
}

void QBPainter::startStrokeWithScale(double zoomScale)
{
    if (duringStroke_) {
        QBLogWarning("started stroke while stroke still active");
        endStroke();
    }
    duringStroke_ = true;
    const double zoom = std::isfinite(zoomScale) && zoomScale > 0 ? zoomScale : 1.0;
    const double size = mode_ == QBPainterModeErase ? eraserSize_ : painterSize_;
    double pointSize = size * contentScaleFactor_ / zoom;
    if (!std::isfinite(pointSize) || pointSize < kMinimumPointSize)
        pointSize = kMinimumPointSize;
    double stepSize = pointSize / 5;
    if (contentScaleFactor_ > 2)
        stepSize /= contentScaleFactor_ * 0.5;
    startedStroke_ = std::make_unique<QBPainterStroke>();
    startedStroke_->mode = mode_;
    startedStroke_->pointSize = pointSize;
    startedStroke_->stepSize = stepSize;
    startedStroke_->intensity = mode_ == QBPainterModeErase ? eraserIntensity_ : painterIntensity_;
}

QBRect QBPainter::clipBounds(double pointSize) const
{
    const double r = pointSize * kQBBrushReach / contentScaleFactor_ / 2;
    return {-r, -r, size_.width + 2 * r, size_.height + 2 * r};
}

QBRect QBPainter::paintFrom(QBPoint p, QBPoint q, std::vector<QBPoint>* strip)
{
    if (strip)
        strip->clear();
    if (startedStroke_) {
        currentStrokeIndex_ = std::min<unsigned>(currentStrokeIndex_, static_cast<unsigned>(strokes_.size()));
        strokes_.erase(strokes_.begin() + currentStrokeIndex_, strokes_.end());
        strokes_.push_back(std::move(*startedStroke_));
        startedStroke_.reset();
    }
    if (currentStrokeIndex_ >= strokes_.size() || !duringStroke_) {
        QBLogWarning("Cannot paint before starting a stroke or after ending one");
        return QBRect::null();
    }
    if (!attached()) {
        QBLogWarning("Cannot paint while the painter's textures are detached");
        return QBRect::null();
    }
    QBPainterStroke& stroke = strokes_[currentStrokeIndex_];
    // Only the part of the segment that can reach the mask is sampled: a
    // point far outside would otherwise cost millions of sample points.
    if (!QBClipSegmentToRect(p, q, clipBounds(stroke.pointSize)))
        return QBRect::null();
    const auto first = static_cast<unsigned>(stroke.points.size());
    QBAppendSamplePoints(stroke.points, p, q, stroke.stepSize);
    const auto last = static_cast<unsigned>(stroke.points.size() - 1);
    stroke.segments.push_back(last);
    stroke.affectedPixels += drawSegment(stroke, first, last, strip);

    // The strip reaches past the brush's circle (kQBBrushReach).
    const double grow = stroke.pointSize * kQBBrushReach / contentScaleFactor_ / 2;
    const double left = std::min(p.x, q.x), top = std::min(p.y, q.y);
    return {left - grow, top - grow, std::abs(q.x - p.x) + 2 * grow, std::abs(q.y - p.y) + 2 * grow};
}

void QBPainter::endStroke()
{
    if (startedStroke_)
        startedStroke_.reset();
    else if (duringStroke_ && currentStroke() && !currentStroke()->points.empty())
        ++currentStrokeIndex_;
    duringStroke_ = false;
}

bool QBPainter::edgeAvoiding(const QBPainterStroke& stroke) const
{
    if (!sourceTexture_ || sourceTexture_->glName() == 0)
        return false;
    return stroke.mode == QBPainterModePaint || useEdgeAvoidingEraser_;
}

QBPainterProgram& QBPainter::programForStroke(const QBPainterStroke& stroke, bool inPlace) const
{
    if (edgeAvoiding(stroke))
        return inPlace ? *programs_->paintEAInPlace : *programs_->paintEA;
    if (stroke.mode == QBPainterModeErase)
        return inPlace ? *programs_->eraseInPlace : *programs_->erase;
    return inPlace ? *programs_->paintInPlace : *programs_->paint;
}

bool QBPainter::paintsInPlace() const
{
    // Byte masks stay with the scratch: a framebuffer read of bytes need not
    // round-trip exactly like a texture read, and the small steps of a
    // stroke would drift apart over many segments.
    return paintInPlaceAllowed_ && programs_->paintInPlace && contentTexture_
        && contentTexture_->precision() != QBTexturePrecisionByte;
}

QBPainterIntensity QBPainter::intensityForStroke(const QBPainterStroke& stroke) const
{
    if (stroke.mode != QBPainterModeErase)
        return painterIntensity_;
    QBPainterIntensity intensity = eraserIntensity_;
    // The edge-avoiding program only adds: erasing through it adds a negative amount.
    if (edgeAvoiding(stroke))
        for (float& component : intensity)
            component = -component;
    return intensity;
}

bool QBPainter::ensureScratch()
{
    if (scratchDrawer_)
        return true;
    if (!contentTexture_ || contentTexture_->glName() == 0)
        return false;
    scratchTexture_ = QBCachedTexture::createAndAllocate(contentTexture_->size(), contentTexture_->precision());
    scratchTexture_->setMinFilterInterpolation(GL_NEAREST);
    scratchTexture_->setMagFilterInterpolation(GL_NEAREST);
    scratchDrawer_ = std::make_unique<QBTextureDrawer>(scratchTexture_);
    return true;
}

void QBPainter::setStampUniforms(QBPainterProgram& program, const QBPainterStroke& stroke) const
{
    glUniformMatrix4fv(program.uniform("mvp"), 1, GL_FALSE, mvpMatrix_.data());
    glUniform2f(program.uniform("imageSize"), static_cast<float>(size_.width), static_cast<float>(size_.height));
    if (!program.has("brush"))
        return;
    glUniform1i(program.uniform("brush"), kBrushUnit);
    if (program.has("previous"))
        glUniform1i(program.uniform("previous"), kPreviousUnit);
    glUniform1f(program.uniform("weight"), static_cast<float>(weight_));
    glUniform1f(program.uniform("minClamp"), static_cast<float>(minValue_));
    glUniform1f(program.uniform("maxClamp"), static_cast<float>(maxValue_));
    if (program.has("image")) {
        glUniform1i(program.uniform("image"), kImageUnit);
        glUniform1f(program.uniform("sigma"), static_cast<float>(sigma_));
        glUniform1f(program.uniform("pointSize"), static_cast<float>(stroke.pointSize / contentScaleFactor_));
    }
}

std::uint64_t QBPainter::drawSegment(const QBPainterStroke& stroke, unsigned a, unsigned b, std::vector<QBPoint>* strip)
{
    const bool inPlace = paintsInPlace();
    if (!attached() || (!inPlace && !ensureScratch()))
        return 0;
    QBPainterStrip built =
        QBBuildPainterStrip(stroke.points, a, b, stroke.pointSize, contentScaleFactor_, intensityForStroke(stroke));
    // An even vertex count: the reversed strip has the same triangles, with the same winding.
    if (reverseStripOrder_)
        std::reverse(built.vertices.begin(), built.vertices.end());
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    const bool drawn = inPlace ? drawInPlace(stroke, built.vertices) : drawThroughScratch(stroke, built.vertices);
    bindTexture(kPreviousUnit, 0);
    bindTexture(kImageUnit, 0);
    bindTexture(kBrushUnit, 0);
    if (!drawn) {
        QBLogError("Could not map memory for QBPainter triangle strip");
        return 0;
    }
    if (strip)
        for (const QBPainterVertex& vertex : built.vertices)
            strip->push_back({vertex.position[0], vertex.position[1]});
    return built.pixelEstimate;
}

void QBPainter::bindStampTextures(const QBPainterProgram& program, const QBPainterStroke& stroke) const
{
    bindTexture(kBrushUnit, (stroke.mode == QBPainterModeErase ? eraserBrush_ : painterBrush_)->glName());
    bindTexture(kImageUnit, program.has("image") ? sourceTexture_->glName() : 0);
}

bool QBPainter::drawInPlace(const QBPainterStroke& stroke, const std::vector<QBPainterVertex>& vertices)
{
    // The strip's triangles never overlap one another (its points lie on one
    // line), so each texel is read and written once per segment, as through
    // the scratch.
    QBPainterProgram& program = programForStroke(stroke, true);
    textureDrawer_->beginDraw();
    program.use();
    setStampUniforms(program, stroke);
    bindStampTextures(program, stroke);
    const bool drawn = program.drawStrip(vertices);
    textureDrawer_->endDraw();
    return drawn;
}

bool QBPainter::drawThroughScratch(const QBPainterStroke& stroke, const std::vector<QBPainterVertex>& vertices)
{
    ScopedFilters exactMask(*contentTexture_, GL_NEAREST);

    // 1. The scratch takes the mask's values inside the strip.
    QBPainterProgram& clone = *programs_->clone;
    scratchDrawer_->beginDraw();
    clone.use();
    setStampUniforms(clone, stroke);
    glUniform1i(clone.uniform("previous"), kPreviousUnit);
    bindTexture(kPreviousUnit, contentTexture_->glName());
    const bool copied = clone.drawStrip(vertices);
    scratchDrawer_->endDraw();
    if (!copied)
        return false;

    // 2. The strip goes into the mask, reading the previous values from the scratch.
    QBPainterProgram& program = programForStroke(stroke, false);
    textureDrawer_->beginDraw();
    program.use();
    setStampUniforms(program, stroke);
    bindStampTextures(program, stroke);
    bindTexture(kPreviousUnit, scratchTexture_->glName());
    const bool drawn = program.drawStrip(vertices);
    textureDrawer_->endDraw();
    return drawn;
}

void QBPainter::paintStrokes(const std::vector<QBPainterStroke>& strokes)
{
    const QBPainterIntensity savedPainter = painterIntensity_, savedEraser = eraserIntensity_;
    for (const QBPainterStroke& stroke : strokes) {
        (stroke.mode == QBPainterModeErase ? eraserIntensity_ : painterIntensity_) = stroke.intensity;
        for (size_t k = 0; k < stroke.segments.size(); ++k) {
            const auto [a, b] = stroke.segmentRange(k);
            drawSegment(stroke, a, b, nullptr);
        }
    }
    painterIntensity_ = savedPainter;
    eraserIntensity_ = savedEraser;
}

void QBPainter::clearTextures()
{
    GLfloat saved[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    glClearColor(0, 0, 0, 1);
    for (QBTextureDrawer* drawer : {textureDrawer_.get(), scratchDrawer_.get()}) {
        if (!drawer)
            continue;
        drawer->beginDraw();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawer->endDraw();
    }
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
    glFlush();
}

void QBPainter::reset()
{
    clearTextures();
    strokes_.clear();
    startedStroke_.reset();
    currentStrokeIndex_ = 0;
    duringStroke_ = false;
}

void QBPainter::detachContentTexture()
{
    // A stroke cannot go on without its buffers: it ends with what it painted.
    if (duringStroke_)
        endStroke();
    textureDrawer_.reset();
    scratchDrawer_.reset();
    scratchTexture_.reset();
}

void QBPainter::reattachContentTexture()
{
    if (contentTexture_ && contentTexture_->glName() != 0 && !textureDrawer_)
        textureDrawer_ = std::make_unique<QBTextureDrawer>(contentTexture_);
    if (alternateTextureEnabled_)
        ensureScratch();
}

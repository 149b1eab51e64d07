/*
 * Sets up and drives the Frames tool's drawing. The constructor copies the three catalogues into
 * parallel columns, compiles the two programs and loads the first artistic and collage images. It
 * then fits the original photograph to the working picture and binds everything into textured
 * rectangles, one pair for content and one for the screen. Setters swap textures in those
 * rectangles and write uniforms only on change. contentCategory_, set by the last chosen
 * catalogue, decides which pair draws, and a collage with a nonzero row gets the logo blended on
 * top.
 */
#include "apps/Vellora/tools/frames/Frame.h"

#include "apps/Vellora/tools/frames/FramesShaders.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/view/QBView.h"

#include <algorithm>
#include <cmath>

namespace {

using Artistic = ArtisticFrameShaderFsh;
using Collage = CollageFrameShaderFsh;

// The row is unsigned, so the only bad case is one at or past the catalogue's end.
template <typename Row>
void checkRow(unsigned row, const std::vector<Row>& rows, const char* catalogue)
{
    if (row >= rows.size())
        QBRaiseInternalInconsistency("Frames has no %s row %u", catalogue, row);
}

double aspectRatioOf(const std::shared_ptr<QBTexture>& texture)
{
    // A missing texture or a zero height gives 1, a square, rather than dividing by zero.
    return texture && texture->height() > 0 ? texture->size().width / texture->size().height : 1.0;
}

// Colours weighed by their own alpha, as the logo's blending (one, one minus
// source alpha) expects.
cv::Mat premultiplied(const cv::Mat& rgba)
{
    // Works on a copy, so the loader's matrix is left straight-alpha.
    cv::Mat result = rgba.clone();
    result.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) {
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uchar>((p[c] * p[3] + 127) / 255);
    });
    return result;
}

}  // namespace

// A null original is allowed: fitOriginal falls back to the working picture.
Frame::Frame(std::shared_ptr<QBTexture> currentImage, std::shared_ptr<QBTexture> originalImage, ImageLoader loader)
    : loader_(std::move(loader)), image_(std::move(currentImage)), originalImage_(std::move(originalImage))
{
    if (!image_)
        QBRaiseInternalInconsistency("Frames needs a working picture");
    // The columns stay index-aligned with their catalogue, so a row number picks the same entry
    // from each. Collage rows carry no frame type.
    for (const auto& row : FramesCatalogue::classic()) {
        classicIconNames.emplace_back(row.icon);
        classicTextureNames.emplace_back(row.image);
        classicDescriptions.emplace_back(row.description);
        classicFrameTypes.push_back(row.type);
    }
    for (const auto& row : FramesCatalogue::artistic()) {
        artisticIconNames.emplace_back(row.icon);
        artisticTextureNames.emplace_back(row.image);
        artisticDescriptions.emplace_back(row.description);
        artisticFrameTypes.push_back(row.type);
    }
    for (const auto& row : FramesCatalogue::collage()) {
        collageIconNames.emplace_back(row.icon);
        collageTextureNames.emplace_back(row.image);
        collageDescriptions.emplace_back(row.description);
    }

    artisticShader_ = std::make_shared<QBTextureShader>(Artistic::source(), Artistic::samplers(), Artistic::uniforms());
    collageShader_ = std::make_shared<QBTextureShader>(Collage::source(), Collage::samplers(), Collage::uniforms());

    // Assumes the artistic and collage catalogues each have at least one row.
    frameTexture_ = loadTexture(artisticTextureNames[0]);
    collageTexture_ = loadTexture(collageTextureNames[0]);
    collageMask_ = loadTexture(FramesCatalogue::maskFromTextureName(collageTextureNames[0]));
    // Must run before the collage rectangle is built, because that rectangle binds
    // collageOriginal_.
    fitOriginal();

    artisticTexturedRect_ = std::make_unique<QBTexturedRect>(
        std::map<std::string, std::shared_ptr<QBTexture>> {{Artistic::texture(), image_},
            {Artistic::frameTexture(), frameTexture_}},
        artisticShader_);
    // Shares the content rectangle's texture map but stays a separate object, so its flip and
    // modelview can differ.
    artisticScreenRect_ = std::make_unique<QBTexturedRect>(artisticTexturedRect_->textures(), artisticShader_);
    collageTexturedRect_ = std::make_unique<QBTexturedRect>(
        std::map<std::string, std::shared_ptr<QBTexture>> {{Collage::texture(), image_},
            {Collage::originalTexture(), collageOriginal_}, {Collage::collageTexture(), collageTexture_},
            {Collage::collageMask(), collageMask_}},
        collageShader_);
    collageScreenRect_ = std::make_unique<QBTexturedRect>(collageTexturedRect_->textures(), collageShader_);
    for (auto* rect : {artisticTexturedRect_.get(), artisticScreenRect_.get(), collageTexturedRect_.get(),
             collageScreenRect_.get()})
        rect->setMainTexture(image_);
    // Screen rectangles default to flipped; qbViewDrawProcessedContent overrides this per call and
    // restores it.
    artisticScreenRect_->setFlipTexture(true);
    collageScreenRect_->setFlipTexture(true);

    const double a = aspectRatioOf(image_);
    writeFloat(*artisticShader_, Artistic::aspectRatio(), static_cast<float>(a));
    writeFloat(*artisticShader_, Artistic::repetitionFactor(), repetitionFactorForAspectRatio(a));
    // Width factor 1 and type 0 match the initial programWidthFactor_ and frameType_, so
    // setFrameWidthFactor(0) or setFrameType(0) writes nothing.
    writeFloat(*artisticShader_, Artistic::frameWidthFactor(), 1);
    writeInt(*artisticShader_, Artistic::frameType(), 0);
    writeFloat(*collageShader_, Collage::aspectRatio(), static_cast<float>(a));
    writeFloat(*collageShader_, Collage::frameInset(), kCollageFrameInset);
    writeFloat(*collageShader_, Collage::frameWidthFactor(), 1);

    // Premultiplied to suit the one / one-minus-source-alpha blending in drawCollageLogo.
    collageLogo_ = loadTexture(FramesCatalogue::kCollageLogo, true);
    collageLogoTexturedRect_ = std::make_unique<QBTexturedRect>(collageLogo_);
    // Both logo rectangles are computed once, from the working picture's shape at construction.
    const double r = aspectRatioOf(collageLogo_);
    collageLogoRect_ = collageLogoRect(a, r);
    collageLogoFlippedRect_ = collageLogoFlippedRect(a, r);
}

Frame::~Frame() = default;

// Geometry ------------------------------------------------------------------------------

float Frame::repetitionFactorForAspectRatio(double aspectRatio)
{
    // Also catches zero, negative and NaN ratios.
    if (!(aspectRatio > 0))
        return 1;
    // Portrait and landscape repeat alike. A square gives 3 × (1 − 2/3) = 1, and 4:3 (or 3:4)
    // gives 3 × (4/3 − 2/3) = 2.
    const double longer = std::max(aspectRatio, 1 / aspectRatio);
    return std::round(static_cast<float>(3 * (longer - 2.0 / 3.0)));
}

QBRect Frame::collageLogoRect(double a, double r)
{
    // The right edge sits at 0.96 and the bottom at 1 − 0.04a. A height of 0.1a of the picture's
    // height equals a tenth of its width, which keeps the logo's own shape. For a = 1.5 and r = 2
    // this gives {0.76, 0.79, 0.2, 0.15}.
    return {0.96 - 0.1 * r, 1 - 0.04 * a - 0.1 * a, 0.1 * r, 0.1 * a};
}

QBRect Frame::collageLogoFlippedRect(double a, double r)
{
    // Same size and x; y is measured from the other edge, since rows run upwards.
    return {0.96 - 0.1 * r, 0.04 * a, 0.1 * r, 0.1 * a};
}

// Textures ------------------------------------------------------------------------------

std::shared_ptr<QBTexture> Frame::loadTexture(const std::string& name, bool premultiply)
{
    // A missing loader, an empty result or a matrix that is not 8-bit RGBA becomes one transparent
    // pixel, so drawing samples nothing visible.
    cv::Mat rgba = loader_ ? loader_(name) : cv::Mat();
    if (rgba.empty() || rgba.type() != CV_8UC4) {
        QBLogError("Frames: the image %s is missing; using none", name.c_str());
        rgba = cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    }
    return QBGLTexture::createWithMat(premultiply ? premultiplied(rgba) : rgba);
}

void Frame::fitOriginal()
{
    // With no original photograph, the collage pairs the working picture with itself.
    collageOriginal_ = originalImage_ ? originalImage_ : image_;
    const double working = aspectRatioOf(image_), original = aspectRatioOf(collageOriginal_);
    // Ratios within 0.5 % count as the same shape, and the texture is used unfitted.
    if (std::abs(original / working - 1) < 0.005)
        return;
    // Centred and filling the working picture's shape: the halves of a
    // collage then show the same scene at the same scale.
    auto fitted = QBCachedTexture::createAndAllocate(image_->size(), QBTexturePrecisionByte);
    QBTexturedRect rect(collageOriginal_);
    QBTextureDrawer drawer(fitted);
    drawer.beginDraw();
    glViewport(0, 0, fitted->width(), fitted->height());
    // Drawn pixels replace the new texture's contents instead of blending with them.
    glDisable(GL_BLEND);
    QBRect cover {0, 0, 1, 1};
    // The wider side overflows [0,1] and is cropped evenly. An original of 1.5 on a square working
    // picture gives {−0.25, 0, 1.5, 1}.
    if (original > working)
        cover = {(1 - original / working) / 2, 0, original / working, 1};
    else
        cover = {0, (1 - working / original) / 2, 1, working / original};
    rect.drawEntireTextureInRect(cover);
    drawer.endDraw();
    // originalImage_ still holds the unfitted photograph.
    collageOriginal_ = fitted;
}

// Uniforms ------------------------------------------------------------------------------

void Frame::writeFloat(QBTextureShader& shader, const char* name, float value)
{
    glUseProgram(shader.program());
    glUniform1f(static_cast<GLint>(shader.uniformForName(name)), value);
    glUseProgram(0);
    // Counts each write, whichever program received it.
    ++uniformWrites_;
}

void Frame::writeInt(QBTextureShader& shader, const char* name, int value)
{
    glUseProgram(shader.program());
    glUniform1i(static_cast<GLint>(shader.uniformForName(name)), value);
    glUseProgram(0);
    ++uniformWrites_;
}

void Frame::setFrameType(unsigned type)
{
    // An unchanged type sends nothing to the program.
    if (type == frameType_)
        return;
    frameType_ = type;
    writeInt(*artisticShader_, Artistic::frameType(), static_cast<int>(type));
}

void Frame::setFrameWidthFactor(double factor)
{
    frameWidthFactor_ = factor;
    // Factor 0 maps to 1 and factor 1 to 1 / 0.7 ≈ 1.43. The stored factor is always updated, but
    // the write is skipped when the float the programs would get is unchanged.
    const float value = static_cast<float>(1 / (1 - kWidening * factor));
    if (value == programWidthFactor_)
        return;
    programWidthFactor_ = value;
    writeFloat(*artisticShader_, Artistic::frameWidthFactor(), value);
    writeFloat(*collageShader_, Collage::frameWidthFactor(), value);
}

// Choices -------------------------------------------------------------------------------

void Frame::chooseFrame(Category category, unsigned row, const std::vector<std::string>& images,
    const std::vector<unsigned>& types)
{
    // Shared by classic and artistic, which both draw through the artistic rectangles. The map is
    // rebuilt because frameTexture_ now points to a new texture.
    contentCategory_ = category;
    frameTexture_ = loadTexture(images[row]);
    artisticTexturedRect_->setTextures({{Artistic::texture(), image_}, {Artistic::frameTexture(), frameTexture_}});
    artisticScreenRect_->setTextures(artisticTexturedRect_->textures());
    setFrameType(types[row]);
}

void Frame::setClassicFrame(unsigned row)
{
    // Checked against the catalogue itself; the columns were built from it, so the sizes match.
    checkRow(row, FramesCatalogue::classic(), "classic");
    classicFrame_ = row;
    chooseFrame(kClassic, row, classicTextureNames, classicFrameTypes);
}

void Frame::setArtisticFrame(unsigned row)
{
    checkRow(row, FramesCatalogue::artistic(), "artistic");
    artisticFrame_ = row;
    chooseFrame(kArtistic, row, artisticTextureNames, artisticFrameTypes);
}

void Frame::setCollageFrame(unsigned row)
{
    checkRow(row, FramesCatalogue::collage(), "collage");
    collageFrame_ = row;
    // Leaves frameType_ and the artistic program untouched.
    contentCategory_ = kCollage;
    collageTexture_ = loadTexture(collageTextureNames[row]);
    // The mask is loaded by a name derived from the collage image's name.
    collageMask_ = loadTexture(FramesCatalogue::maskFromTextureName(collageTextureNames[row]));
    // The program wraps its coordinates itself: the pictures keep clamping
    // (a repeating wrap leaves pictures whose sides are not powers of two
    // unsampled in OpenGL ES 2.0).
    collageTexturedRect_->setTextures({{Collage::texture(), image_}, {Collage::originalTexture(), collageOriginal_},
        {Collage::collageTexture(), collageTexture_}, {Collage::collageMask(), collageMask_}});
    collageScreenRect_->setTextures(collageTexturedRect_->textures());
}

// Drawing -------------------------------------------------------------------------------

QBTexturedRect& Frame::contentTexturedRect() const
{
    // Classic and artistic both resolve to the artistic rectangle.
    return contentCategory_ == kCollage ? *collageTexturedRect_ : *artisticTexturedRect_;
}

QBTexturedRect& Frame::screenTexturedRect()
{
    return contentCategory_ == kCollage ? *collageScreenRect_ : *artisticScreenRect_;
}

void Frame::qbViewDrawContent(QBView& view)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    QBTexturedRect& rect = contentTexturedRect();
    // Draws in content coordinates, with no canvas zoom or scroll.
    rect.modelviewMatrix = QBMatrix4::identity();
    rect.drawContentInRect(view.contentBounds(), view.contentSize());
    // Row 0 of the collage catalogue draws no logo, here and in the two other draw paths.
    if (contentCategory_ == kCollage && collageFrame_ != 0)
        drawCollageLogo(nullptr, false);
}

void Frame::qbViewDrawProcessedContent(QBView& view, bool flipped)
{
    QBTexturedRect& rect = screenTexturedRect();
    // Saved and restored so the next content or screen draw sees the rectangle's usual modelview
    // and flip.
    const QBMatrix4 savedModelview = rect.modelviewMatrix;
    const bool savedFlip = rect.flipTexture();
    // The view's modelview applies the canvas's zoom and scroll.
    rect.modelviewMatrix = view.modelview();
    rect.setFlipTexture(flipped);
    rect.drawInView(view.bounds());
    rect.modelviewMatrix = savedModelview;
    rect.setFlipTexture(savedFlip);
    if (contentCategory_ == kCollage && collageFrame_ != 0)
        drawCollageLogo(&view, flipped);
}

void Frame::drawIntoTexture(const std::shared_ptr<QBTexture>& target)
{
    if (!target)
        return;
    // Raises when the target is one of the textures the drawing reads from.
    if (target == image_ || target == collageOriginal_)
        QBRaiseInternalInconsistency("Frames cannot draw a picture into itself");
    QBTextureDrawer drawer(target);
    drawer.beginDraw();
    glViewport(0, 0, target->width(), target->height());
    glDisable(GL_BLEND);
    // Covers the whole target whatever its size.
    contentTexturedRect().drawEntireTextureInRect({0, 0, 1, 1});
    if (contentCategory_ == kCollage && collageFrame_ != 0)
        drawCollageLogo(nullptr, false);
    drawer.endDraw();
}

void Frame::drawCollageLogo(QBView* view, bool flipped)
{
    // Saves the current blend functions so they can be put back afterwards; blending itself is
    // left disabled.
    GLint source = GL_ONE, destination = GL_ZERO, sourceAlpha = GL_ONE, destinationAlpha = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &destinationAlpha);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    collageLogoTexturedRect_->setFlipTexture(flipped);
    if (!view) {
        // Without a view, the rectangle is in the target's normalized coordinates, and the flip
        // picks the matching row order.
        collageLogoTexturedRect_->drawEntireTextureInRect(flipped ? collageLogoFlippedRect_ : collageLogoRect_);
    } else {
        // From the picture's normalized coordinates through the canvas's
        // zoom and scroll to the view's normalized coordinates.
        const QBSize content = view->contentSize(), bounds = view->bounds();
        // The view path always starts from the flipped rectangle, scaled to content pixels.
        const QBRect inContent {collageLogoFlippedRect_.x * content.width, collageLogoFlippedRect_.y * content.height,
            collageLogoFlippedRect_.width * content.width, collageLogoFlippedRect_.height * content.height};
        const QBRect inView = view->modelview().transformRect(inContent);
        // An empty view draws no logo.
        if (bounds.width > 0 && bounds.height > 0)
            collageLogoTexturedRect_->drawEntireTextureInRect({inView.x / bounds.width, inView.y / bounds.height,
                inView.width / bounds.width, inView.height / bounds.height});
    }
    // Leaves the logo rectangle unflipped for the next call.
    collageLogoTexturedRect_->setFlipTexture(false);
    glBlendFuncSeparate(static_cast<GLenum>(source), static_cast<GLenum>(destination), static_cast<GLenum>(sourceAlpha),
        static_cast<GLenum>(destinationAlpha));
    glDisable(GL_BLEND);
}

// Strips --------------------------------------------------------------------------------

const std::vector<QBImageButtonInfo>& Frame::classicImageButtonInfoCollection()
{
    // Built on first request and cached. An empty result is rebuilt on every call.
    if (classicButtons_.empty())
        classicButtons_ = QBImageButtonInfoCollection::withIcons(classicIconNames, classicDescriptions,
            kImageButtonSpacing);
    return classicButtons_;
}

const std::vector<QBImageButtonInfo>& Frame::collageImageButtonInfoCollection()
{
    if (collageButtons_.empty())
        collageButtons_ = QBImageButtonInfoCollection::withIcons(collageIconNames, collageDescriptions,
            kImageButtonSpacing);
    return collageButtons_;
}

const std::vector<QBImageButtonInfo>& Frame::artisticImageButtonInfoCollection()
{
    if (artisticButtons_.empty())
        artisticButtons_ = QBImageButtonInfoCollection::withIcons(artisticIconNames, artisticDescriptions,
            kImageButtonSpacing);
    return artisticButtons_;
}

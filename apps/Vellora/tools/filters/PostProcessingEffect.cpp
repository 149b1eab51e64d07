/*
 * Keeps Filters' rendering state and draws with it. The constructor copies four catalogues into
 * parallel column vectors and loads row 0's gradients and texture through the injected loader. It
 * then builds the look and lens programs and seeds their uniforms. Each choice setter checks its
 * row, swaps textures and writes uniforms through writeUniform, which binds the program only for
 * the write. drawWhole renders one whole source texture into a different target with either
 * program. Missing images are logged and replaced, so the texture members are never left null.
 */
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"

#include "apps/Vellora/tools/filters/FiltersShaders.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Setters call this before indexing the column vectors with the same row; those columns were
// filled from the same catalogue, so they share its length.
template <typename Row>
void checkRow(unsigned row, const std::vector<Row>& rows, const char* catalogue)
{
    if (row >= rows.size())
        QBRaiseInternalInconsistency("Filters has no %s row %u", catalogue, row);
}

// A 256 x 1 ramp from black to white: the gradient that changes nothing.
cv::Mat identityGradient()
{
    // Texel x holds (x, x, x, 255): black at 0, white at 255.
    cv::Mat ramp(1, 256, CV_8UC4);
    for (int x = 0; x < 256; ++x)
        ramp.at<cv::Vec4b>(0, x) = cv::Vec4b(static_cast<uchar>(x), static_cast<uchar>(x), static_cast<uchar>(x), 255);
    return ramp;
}

std::vector<QBImageButtonInfo> buttons(const std::vector<std::string>& icons,
    const std::vector<std::string>& descriptions)
{
    return QBImageButtonInfoCollection::withIcons(icons, descriptions, PostProcessingEffect::kImageButtonSpacing);
}

std::string describe(const std::vector<std::string>& descriptions, unsigned row)
{
    // A row past the end yields an empty string instead of raising, unlike checkRow.
    return row < descriptions.size() ? descriptions[row] : std::string();
}

}  // namespace

namespace FiltersImages {

cv::Mat load(const std::string& name)
{
    // The name is split at its last dot, e.g. "tone-10-sepia1.png" gives resource "tone-10-sepia1"
    // of type "png"; a name with no dot loads nothing.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    const auto path = QBResources::pathForResource(name.substr(0, dot), name.substr(dot + 1));
    if (!path)
        return {};
    const cv::Mat read = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
    cv::Mat rgba;
    // Only 8-bit decodes are kept; 16-bit or float images come back empty, as if missing.
    if (read.empty() || read.depth() != CV_8U)
        return {};
    // imread returns BGR order, so one channel is grey expanded to RGBA, three is BGR, and any
    // other count is treated as BGRA.
    if (read.channels() == 1)
        cv::cvtColor(read, rgba, cv::COLOR_GRAY2RGBA);
    else if (read.channels() == 3)
        cv::cvtColor(read, rgba, cv::COLOR_BGR2RGBA);
    else
        cv::cvtColor(read, rgba, cv::COLOR_BGRA2RGBA);
    return rgba;
}

}  // namespace FiltersImages

PostProcessingEffect::PostProcessingEffect() : PostProcessingEffect(FiltersImages::load) {}

PostProcessingEffect::PostProcessingEffect(ImageLoader loader) : loader_(std::move(loader))
{
    for (const auto& row : FiltersCatalogue::paper()) {
        photoToningIconNames.emplace_back(row.icon);
        photoToningDescriptions.emplace_back(row.description);
        photoToningGradientNames.emplace_back(row.gradient);
        photoToningMaximums.push_back(row.maximum);
        photoToningBlendingModes.push_back(row.blendingMode);
    }
    for (const auto& row : FiltersCatalogue::lighting()) {
        curveIconNames.emplace_back(row.icon);
        curveGradientNames.emplace_back(row.gradient);
        curveDescriptions.emplace_back(row.description);
    }
    for (const auto& row : FiltersCatalogue::lens()) {
        lensIconNames.emplace_back(row.icon);
        lensDescriptions.emplace_back(row.description);
    }
    for (const auto& row : FiltersCatalogue::texture()) {
        textureNames.emplace_back(row.image);
        textureIconNames.emplace_back(row.icon);
        textureDescriptions.emplace_back(row.description);
        textureBlendingModes.push_back(row.blendingMode);
    }

    // Row 0 of each catalogue must exist: these reads use [0] without checkRow.
    gradient0_ = gradientTexture(photoToningGradientNames[0]);
    gradient1_ = gradientTexture(curveGradientNames[0]);
    modulationTexture_ = prepareTexture(textureNames[0]);
    setGradientsLocalTexture(nullptr);

    using Look = GradientMappingShaderFsh;
    toneAndCurveShader_ = std::make_shared<QBTextureShader>(PostProcessingShaderVsh::source(), Look::source(),
        Look::samplers(), Look::uniforms());
    using Lens = LensAndFrameShaderFsh;
    lensShader_ = std::make_shared<QBTextureShader>(PostProcessingShaderVsh::source(), Lens::source(),
        Lens::samplers(), Lens::uniforms());

    // force is needed because the stored values start at 0, so unforced writes of 0.0 would be
    // skipped and the program would keep its own defaults.
    writeUniform(Look::gradient0Opacity(), 0.0, gradient0Opacity_, true);
    writeUniform(Look::maxGradient0Opacity(), photoToningMaximums[0], maxGradient0Opacity_, true);
    writeUniform(Look::gradient1Opacity(), 0.0, gradient1Opacity_, true);
    writeUniform(Look::textureOpacity(), 0.0, textureOpacity_, true);
    // Integer uniforms have no cache and are written on every call.
    writeUniform(Look::gradientBlendingMode(), 0);
    writeUniform(Look::textureBlendingMode(), 0);
    setLens(0);
}

PostProcessingEffect::~PostProcessingEffect() = default;

// Uniforms ------------------------------------------------------------------------------

void PostProcessingEffect::writeUniform(const char* name, double value, double& stored, bool force)
{
    // Exact comparison: setting 0.5 twice writes once, while 0.5 then 0.50001 writes twice.
    if (!force && value == stored)
        return;
    stored = value;
    // glUniform applies to the current program, so it is bound for the write and then unbound to
    // 0.
    glUseProgram(toneAndCurveShader_->program());
    glUniform1f(static_cast<GLint>(toneAndCurveShader_->uniformForName(name)), static_cast<float>(value));
    glUseProgram(0);
}

void PostProcessingEffect::writeUniform(const char* name, int value)
{
    glUseProgram(toneAndCurveShader_->program());
    glUniform1i(static_cast<GLint>(toneAndCurveShader_->uniformForName(name)), value);
    glUseProgram(0);
}

void PostProcessingEffect::setGradient0Opacity(double opacity)
{
    writeUniform(GradientMappingShaderFsh::gradient0Opacity(), opacity, gradient0Opacity_);
}

void PostProcessingEffect::setMaxGradient0Opacity(double opacity)
{
    writeUniform(GradientMappingShaderFsh::maxGradient0Opacity(), opacity, maxGradient0Opacity_);
}

void PostProcessingEffect::setGradient1Opacity(double opacity)
{
    writeUniform(GradientMappingShaderFsh::gradient1Opacity(), opacity, gradient1Opacity_);
}

void PostProcessingEffect::setTextureOpacity(double opacity)
{
    writeUniform(GradientMappingShaderFsh::textureOpacity(), opacity, textureOpacity_);
}

// Choices -------------------------------------------------------------------------------

void PostProcessingEffect::setToning(unsigned row)
{
    checkRow(row, FiltersCatalogue::paper(), "paper");
    toning_ = row;
    gradient0_ = gradientTexture(photoToningGradientNames[row]);
    // Row 0 ("Original") sets gradient 0's opacity to 0 and any other row to 1. The cap and the
    // blending mode come from the same row.
    setGradient0Opacity(row != 0 ? 1 : 0);
    setMaxGradient0Opacity(photoToningMaximums[row]);
    writeUniform(GradientMappingShaderFsh::gradientBlendingMode(), photoToningBlendingModes[row]);
}

void PostProcessingEffect::setCurve(unsigned row)
{
    checkRow(row, FiltersCatalogue::lighting(), "lighting");
    curve_ = row;
    gradient1_ = gradientTexture(curveGradientNames[row]);
    // Unlike toning and texture, lighting's opacity is 1 for every row, row 0 included.
    setGradient1Opacity(1);
}

void PostProcessingEffect::setTexture(unsigned row)
{
    checkRow(row, FiltersCatalogue::texture(), "texture");
    texture_ = row;
    modulationTexture_ = prepareTexture(textureNames[row]);
    setTextureOpacity(row != 0 ? 1 : 0);
    writeUniform(GradientMappingShaderFsh::textureBlendingMode(), textureBlendingModes[row]);
}

void PostProcessingEffect::setLens(unsigned row)
{
    checkRow(row, FiltersCatalogue::lens(), "lens");
    lens_ = row;
    // The lens program receives the row number itself as its lens type.
    glUseProgram(lensShader_->program());
    glUniform1i(static_cast<GLint>(lensShader_->uniformForName(LensAndFrameShaderFsh::lensType())),
        static_cast<GLint>(row));
    glUseProgram(0);
}

void PostProcessingEffect::setGradientsLocalTexture(std::shared_ptr<QBTexture> texture)
{
    if (!texture) {
        // The placeholder is sampled like a mask: it must say "the look in
        // full" rather than whatever the driver leaves in new texture memory.
        texture = QBGLTexture::createWithMat(cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 0)));
    }
    gradientsLocalTexture_ = std::move(texture);
}

// Textures ------------------------------------------------------------------------------

std::shared_ptr<QBTexture> PostProcessingEffect::gradientTexture(const std::string& name)
{
    // A failed load never yields a null texture: the identity ramp stands in and the name is
    // logged.
    cv::Mat image = loader_(name);
    if (image.empty()) {
        QBLogError("Filters: the gradient %s is missing; using a neutral one", name.c_str());
        image = identityGradient();
    }
    return QBGLTexture::createWithMat(image);
}

QBSize PostProcessingEffect::preparedTextureSize(QBSize size, bool preSGX543GPU)
{
    // Zero or negative sizes come back unchanged, before any division by them.
    if (size.width <= 0 || size.height <= 0)
        return size;
    // The larger ratio brings the shorter side to kReducedTextureSide. For 2048 x 1536, max(0.25,
    // 0.333) = 0.333, giving 683 x 512. For 400 x 1000, max(1.28, 0.512) is at least 1, so the
    // size stays.
    const double scale = std::max(kReducedTextureSide / size.width, kReducedTextureSide / size.height);
    if (!preSGX543GPU || scale >= 1)
        return size;
    return {std::round(scale * size.width), std::round(scale * size.height)};
}

std::shared_ptr<QBTexture> PostProcessingEffect::prepareTexture(const std::string& name)
{
    cv::Mat image = loader_(name);
    if (image.empty()) {
        QBLogError("Filters: the texture %s is missing; using none", name.c_str());
        image = cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    }
    const QBSize size {static_cast<double>(image.cols), static_cast<double>(image.rows)};
    const QBSize used = preparedTextureSize(size, QBDevice::currentDevice().hasPreSGX543GPU());
    // Images are resampled only when the size changed, which happens only on pre-SGX543 devices;
    // INTER_AREA suits shrinking.
    if (used.width != size.width || used.height != size.height) {
        cv::Mat reduced;
        cv::resize(image, reduced, {static_cast<int>(used.width), static_cast<int>(used.height)}, 0, 0,
            cv::INTER_AREA);
        image = reduced;
    }
    return QBGLTexture::createWithMat(image);
}

std::map<std::string, std::shared_ptr<QBTexture>> PostProcessingEffect::texturesToBind(
    const std::shared_ptr<QBTexture>& image) const
{
    using Look = GradientMappingShaderFsh;
    // Keys are the look's sampler names; the picture passed in takes the image sampler, and the
    // other four are this object's current textures.
    return {{Look::image(), image}, {Look::gradient0(), gradient0_}, {Look::gradient1(), gradient1_},
        {Look::modulationTexture(), modulationTexture_}, {Look::gradientsLocalTexture(), gradientsLocalTexture_}};
}

namespace {

void drawWhole(const std::shared_ptr<QBTexture>& target, const std::shared_ptr<QBTexture>& source,
    std::map<std::string, std::shared_ptr<QBTexture>> textures, const std::shared_ptr<QBTextureShader>& shader)
{
    // A null texture draws nothing, with no error; drawing a texture into itself raises instead.
    if (!target || !source)
        return;
    if (target == source)
        QBRaiseInternalInconsistency("Filters cannot draw a picture into itself");
    QBTextureDrawer drawer(target);
    QBTexturedRect rect(std::move(textures), shader);
    rect.setMainTexture(source);
    drawer.beginDraw();
    // The viewport matches the target, blending is off so every pixel is replaced, and the unit
    // rect spans the whole target.
    glViewport(0, 0, target->width(), target->height());
    glDisable(GL_BLEND);
    rect.drawEntireTextureInRect({0, 0, 1, 1});
    drawer.endDraw();
}

}  // namespace

void PostProcessingEffect::applyLensOnTexture(const std::shared_ptr<QBTexture>& target,
    const std::shared_ptr<QBTexture>& source)
{
    // The lens program samples only the source picture.
    drawWhole(target, source, {{LensAndFrameShaderFsh::image(), source}}, lensShader_);
}

void PostProcessingEffect::applyLookOnTexture(const std::shared_ptr<QBTexture>& target,
    const std::shared_ptr<QBTexture>& source)
{
    drawWhole(target, source, texturesToBind(source), toneAndCurveShader_);
}

// Strips --------------------------------------------------------------------------------

const std::vector<QBImageButtonInfo>& PostProcessingEffect::photoToningImageButtonInfoCollection()
{
    // Built on the first call and cached after it; an empty result is rebuilt on each call.
    if (photoToningButtons_.empty())
        photoToningButtons_ = buttons(photoToningIconNames, photoToningDescriptions);
    return photoToningButtons_;
}

const std::vector<QBImageButtonInfo>& PostProcessingEffect::curveImageButtonInfoCollection()
{
    if (curveButtons_.empty())
        curveButtons_ = buttons(curveIconNames, curveDescriptions);
    return curveButtons_;
}

const std::vector<QBImageButtonInfo>& PostProcessingEffect::lensImageButtonInfoCollection()
{
    if (lensButtons_.empty())
        lensButtons_ = buttons(lensIconNames, lensDescriptions);
    return lensButtons_;
}

const std::vector<QBImageButtonInfo>& PostProcessingEffect::textureImageButtonInfoCollection()
{
    if (textureButtons_.empty())
        textureButtons_ = buttons(textureIconNames, textureDescriptions);
    return textureButtons_;
}

std::string PostProcessingEffect::toneDescription(unsigned row) const
{
    // Rows past the end give an empty description rather than raising.
    return describe(photoToningDescriptions, row);
}

std::string PostProcessingEffect::curveDescription(unsigned row) const
{
    return describe(curveDescriptions, row);
}

std::string PostProcessingEffect::textureDescription(unsigned row) const
{
    return describe(textureDescriptions, row);
}

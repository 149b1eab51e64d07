#pragma once
// What Filters renders: the catalogues, the current choice (paper, lighting,
// lens, texture), the images each choice brings, and the two programs: the
// look (GradientMappingShaderFsh: paper, lighting and texture, weighed by the
// local-editing mask) and the lens (LensAndFrameShaderFsh). The lens is drawn
// once per choice into a picture of its own (applyLensOnTexture); the look
// is drawn per frame from that picture.
//
// Uniforms are written when their value changes, never per frame; every
// write makes the program current and leaves no program current.
//
// Main thread, with the application's GL context current.
#include "apps/Vellora/tools/filters/FiltersCatalogue.h"

#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/tools/QBImageButtonInfo.h"

#include <opencv2/core.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QBTexture;
class QBTextureShader;

class PostProcessingEffect {
public:
    // Reads an image resource by name ("tone-10-sepia1.png") as RGBA bytes;
    // an empty matrix when there is none.
    using ImageLoader = std::function<cv::Mat(const std::string& name)>;
    // The pixel distance between the buttons of a strip.
    static constexpr double kImageButtonSpacing = 6;
    // Texture images are kept at this shorter side on older GPUs.
    static constexpr double kReducedTextureSide = 512;

    // The application's resources (FiltersImages); tests may give their own.
    PostProcessingEffect();
    explicit PostProcessingEffect(ImageLoader loader);
    ~PostProcessingEffect();
    PostProcessingEffect(const PostProcessingEffect&) = delete;
    PostProcessingEffect& operator=(const PostProcessingEffect&) = delete;

    // The current choice: rows of the catalogues (0: "Original").
    unsigned toning() const { return toning_; }
    unsigned curve() const { return curve_; }
    unsigned lens() const { return lens_; }
    unsigned texture() const { return texture_; }
    // QBInternalInconsistency for a row the catalogue does not have.
    void setToning(unsigned row);
    void setCurve(unsigned row);
    void setTexture(unsigned row);
    void setLens(unsigned row);

    double gradient0Opacity() const { return gradient0Opacity_; }
    double maxGradient0Opacity() const { return maxGradient0Opacity_; }
    double gradient1Opacity() const { return gradient1Opacity_; }
    double textureOpacity() const { return textureOpacity_; }
    void setGradient0Opacity(double opacity);
    void setMaxGradient0Opacity(double opacity);
    void setGradient1Opacity(double opacity);
    void setTextureOpacity(double opacity);

    const std::shared_ptr<QBTexture>& gradient0() const { return gradient0_; }
    const std::shared_ptr<QBTexture>& gradient1() const { return gradient1_; }
    const std::shared_ptr<QBTexture>& modulationTexture() const { return modulationTexture_; }
    const std::shared_ptr<QBTexture>& gradientsLocalTexture() const { return gradientsLocalTexture_; }
    // None puts a 1 x 1 placeholder in its place that shows the look in full (0).
    void setGradientsLocalTexture(std::shared_ptr<QBTexture> texture);

    const std::shared_ptr<QBTextureShader>& toneAndCurveShader() const { return toneAndCurveShader_; }
    const std::shared_ptr<QBTextureShader>& lensShader() const { return lensShader_; }

    // The look's samplers with `image` as the picture.
    std::map<std::string, std::shared_ptr<QBTexture>> texturesToBind(const std::shared_ptr<QBTexture>& image) const;
    // Draws `source` through the lens into `target` (a different texture).
    void applyLensOnTexture(const std::shared_ptr<QBTexture>& target, const std::shared_ptr<QBTexture>& source);
    // Draws `source` through the look into `target` (a different texture),
    // the whole picture at once.
    void applyLookOnTexture(const std::shared_ptr<QBTexture>& target, const std::shared_ptr<QBTexture>& source);
    // A texture image as the device uses it (reduced on older GPUs).
    std::shared_ptr<QBTexture> prepareTexture(const std::string& name);
    // The size a texture image of `size` is used at.
    static QBSize preparedTextureSize(QBSize size, bool preSGX543GPU);

    // The catalogues' columns.
    std::vector<std::string> photoToningIconNames, photoToningDescriptions, photoToningGradientNames;
    std::vector<double> photoToningMaximums;
    std::vector<int> photoToningBlendingModes;
    std::vector<std::string> curveIconNames, curveGradientNames, curveDescriptions;
    std::vector<std::string> lensIconNames, lensDescriptions;
    std::vector<std::string> textureNames, textureIconNames, textureDescriptions;
    std::vector<int> textureBlendingModes;

    // The strips' buttons (captions in English: the chrome translates them).
    const std::vector<QBImageButtonInfo>& photoToningImageButtonInfoCollection();
    const std::vector<QBImageButtonInfo>& curveImageButtonInfoCollection();
    const std::vector<QBImageButtonInfo>& lensImageButtonInfoCollection();
    const std::vector<QBImageButtonInfo>& textureImageButtonInfoCollection();

    // A row's description (English); empty for a row the catalogue lacks.
    std::string toneDescription(unsigned row) const;
    std::string curveDescription(unsigned row) const;
    std::string textureDescription(unsigned row) const;

private:
    std::shared_ptr<QBTexture> gradientTexture(const std::string& name);
    void writeUniform(const char* name, double value, double& stored, bool force = false);
    void writeUniform(const char* name, int value);

    ImageLoader loader_;
    unsigned toning_ = 0, curve_ = 0, lens_ = 0, texture_ = 0;
    double gradient0Opacity_ = 0, maxGradient0Opacity_ = 0, gradient1Opacity_ = 0, textureOpacity_ = 0;
    std::shared_ptr<QBTexture> gradient0_, gradient1_, modulationTexture_, gradientsLocalTexture_;
    std::shared_ptr<QBTextureShader> toneAndCurveShader_, lensShader_;
    std::vector<QBImageButtonInfo> photoToningButtons_, curveButtons_, lensButtons_, textureButtons_;
};

namespace FiltersImages {

// The resource `name` as RGBA bytes (grey and RGB images made opaque); an
// empty matrix when it is missing or does not decode.
cv::Mat load(const std::string& name);

}  // namespace FiltersImages

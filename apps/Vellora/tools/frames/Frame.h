#pragma once
// What Frames draws: the catalogues, the current choice (one frame at a time,
// the last one chosen from whichever catalogue), the two programs and their
// textured rectangles, and the collage's logo.
//
// - Classic and artistic frames share one program (ArtisticFrameShaderFsh)
//   and one rectangle: the working picture with the frame image round it.
// - A collage (CollageFrameShaderFsh) sets the original photograph beside
//   the working picture. An original of another shape than the working
//   picture (a picture cropped since) is first fitted to the working
//   picture's shape, centred, so both halves show the same scene.
//
// Uniforms are written when their value changes, never per frame; every
// write makes the program current and leaves no program current.
//
// Main thread, with the application's GL context current.
#include "apps/Vellora/tools/frames/FramesCatalogue.h"

#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/tools/QBImageButtonInfo.h"

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QBTexture;
class QBTextureShader;
class QBTexturedRect;
class QBView;

class Frame {
public:
    // Reads an image resource by name as RGBA bytes (straight alpha); an
    // empty matrix when there is none.
    using ImageLoader = std::function<cv::Mat(const std::string& name)>;
    enum Category { kClassic, kArtistic, kCollage };
    // The pixel distance between the buttons of a strip.
    static constexpr double kImageButtonSpacing = 6;
    // The collage's border at the narrowest, in units of the picture's shorter side.
    static constexpr float kCollageFrameInset = 0.0322265625f;
    // How far the width factor widens a frame: the programs' factor is
    // 1 / (1 - kWidening * factor).
    static constexpr double kWidening = 0.3;

    // `currentImage` the working picture, `originalImage` the original
    // photograph; the images come from `loader` (the application's
    // resources: FiltersImages::load).
    Frame(std::shared_ptr<QBTexture> currentImage, std::shared_ptr<QBTexture> originalImage, ImageLoader loader);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    const std::shared_ptr<QBTexture>& image() const { return image_; }
    const std::shared_ptr<QBTexture>& originalImage() const { return originalImage_; }
    // What the collage shows as the original: originalImage, or its copy
    // fitted to the working picture's shape.
    const std::shared_ptr<QBTexture>& collageOriginal() const { return collageOriginal_; }

    unsigned classicFrame() const { return classicFrame_; }
    unsigned artisticFrame() const { return artisticFrame_; }
    unsigned collageFrame() const { return collageFrame_; }
    unsigned frameType() const { return frameType_; }
    double frameWidthFactor() const { return frameWidthFactor_; }
    // The catalogue whose rectangle draws the content (the last chosen).
    Category contentCategory() const { return contentCategory_; }
    // A row out of its catalogue is a QBInternalInconsistency.
    void setClassicFrame(unsigned row);
    void setArtisticFrame(unsigned row);
    void setCollageFrame(unsigned row);
    void setFrameType(unsigned type);
    // `factor` 0…1 (the tool clamps it): the programs get 1 / (1 - 0.3 factor).
    void setFrameWidthFactor(double factor);

    // Into the content texture (its drawer current): the frame over the whole
    // picture, and the collage's logo.
    void qbViewDrawContent(QBView& view);
    // Straight into the canvas view (a frame of a width drag).
    void qbViewDrawProcessedContent(QBView& view, bool flipped);
    // The framed picture into `target` (any size), the whole of it at once.
    void drawIntoTexture(const std::shared_ptr<QBTexture>& target);

    // The repetition of a frame's middle along the longer side of a picture
    // `aspectRatio` (width / height) wide: 3 (max(a, 1/a) - 2/3), rounded
    // half away from zero in single precision.
    static float repetitionFactorForAspectRatio(double aspectRatio);
    // Where the logo (`logoAspectRatio` width / height) goes on a picture
    // `aspectRatio` wide, in normalized coordinates: its height a tenth of
    // the picture's width, 4 % of the width from the right and bottom edges;
    // rows downwards (the content texture) or upwards (flipped, the screen).
    static QBRect collageLogoRect(double aspectRatio, double logoAspectRatio);
    static QBRect collageLogoFlippedRect(double aspectRatio, double logoAspectRatio);
    QBRect collageLogoRect() const { return collageLogoRect_; }
    QBRect collageLogoFlippedRect() const { return collageLogoFlippedRect_; }

    const std::shared_ptr<QBTextureShader>& artisticShader() const { return artisticShader_; }
    const std::shared_ptr<QBTextureShader>& classicShader() const { return artisticShader_; }
    const std::shared_ptr<QBTextureShader>& collageShader() const { return collageShader_; }
    const std::shared_ptr<QBTexture>& frameTexture() const { return frameTexture_; }
    const std::shared_ptr<QBTexture>& collageTexture() const { return collageTexture_; }
    const std::shared_ptr<QBTexture>& collageMask() const { return collageMask_; }
    const std::shared_ptr<QBTexture>& collageLogo() const { return collageLogo_; }
    QBTexturedRect& contentTexturedRect() const;
    // How often a uniform was written (to see that equal values are not sent again).
    unsigned uniformWrites() const { return uniformWrites_; }

    // The catalogues' columns.
    std::vector<std::string> classicIconNames, classicTextureNames, classicDescriptions;
    std::vector<unsigned> classicFrameTypes;
    std::vector<std::string> artisticIconNames, artisticTextureNames, artisticDescriptions;
    std::vector<unsigned> artisticFrameTypes;
    std::vector<std::string> collageIconNames, collageTextureNames, collageDescriptions;

    // The strips' buttons (captions in English: the chrome translates them).
    const std::vector<QBImageButtonInfo>& classicImageButtonInfoCollection();
    const std::vector<QBImageButtonInfo>& collageImageButtonInfoCollection();
    const std::vector<QBImageButtonInfo>& artisticImageButtonInfoCollection();

private:
    void chooseFrame(Category category, unsigned row, const std::vector<std::string>& images,
        const std::vector<unsigned>& types);
    std::shared_ptr<QBTexture> loadTexture(const std::string& name, bool premultiply = false);
    void fitOriginal();
    void writeFloat(QBTextureShader& shader, const char* name, float value);
    void writeInt(QBTextureShader& shader, const char* name, int value);
    void drawCollageLogo(QBView* view, bool flipped);
    QBTexturedRect& screenTexturedRect();

    ImageLoader loader_;
    std::shared_ptr<QBTexture> image_, originalImage_, collageOriginal_;
    unsigned classicFrame_ = 0, artisticFrame_ = 0, collageFrame_ = 0, frameType_ = 0;
    double frameWidthFactor_ = 0;
    float programWidthFactor_ = 1;
    Category contentCategory_ = kClassic;
    std::shared_ptr<QBTextureShader> artisticShader_, collageShader_;
    std::shared_ptr<QBTexture> frameTexture_, collageTexture_, collageMask_, collageLogo_;
    std::unique_ptr<QBTexturedRect> artisticTexturedRect_, collageTexturedRect_;
    std::unique_ptr<QBTexturedRect> artisticScreenRect_, collageScreenRect_;
    std::unique_ptr<QBTexturedRect> collageLogoTexturedRect_;
    QBRect collageLogoRect_, collageLogoFlippedRect_;
    unsigned uniformWrites_ = 0;
    std::vector<QBImageButtonInfo> classicButtons_, collageButtons_, artisticButtons_;
};

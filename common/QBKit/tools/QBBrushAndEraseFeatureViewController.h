#pragma once
// A paintable tool with brush, eraser and secondary-brush buttons that
// renders its effect with one fragment program: the program reads the
// working picture ("image") and the mask ("alphaChannel") and writes the
// picture with the effect applied in proportion to the mask into the
// canvas's content texture.
//
// A concrete tool overrides the hooks below: at least fragmentShaderSource();
// its other uniforms it sets in qbBrushAndEraseFeatureViewControllerWillDrawEffect
// (the program is in use then). While strokes are under way only the
// triangles of the strips painted since the last frame are rendered.
#include "common/QBKit/tools/QBPaintableFeatureViewController.h"

#include <map>
#include <optional>
#include <string>

class QBTextureShader;
class QBTexturedRect;

class QBBrushAndEraseFeatureViewController : public QBPaintableFeatureViewController {
public:
    // Tool button names (control names of the chrome).
    static constexpr const char* kBrushButton = "tool.brush";
    static constexpr const char* kEraseButton = "tool.eraser";
    static constexpr const char* kSecondaryBrushButton = "tool.secondaryBrush";

    explicit QBBrushAndEraseFeatureViewController(QBViewHost& host);
    ~QBBrushAndEraseFeatureViewController() override;

    // Starting values: the tool's defaults when it gives them, else 0.0625
    // (painter), 0.3 (eraser) and 0.3 (sigma).
    QBPainterIntensity initialPainterIntensity() override;
    QBPainterIntensity initialEraserIntensity() override;
    double initialSigma() override;
    virtual std::optional<double> defaultPainterIntensity() { return std::nullopt; }
    virtual std::optional<double> defaultEraserIntensity() { return std::nullopt; }
    virtual std::optional<double> defaultPainterRangeSigma() { return std::nullopt; }

    // Effect program hooks.
    // Vertex program text; none: the kit's texture vertex program
    // (attributes "position", "texcoord"; uniforms "modelview", "projection";
    // varying highp vec2 textureCoordinate).
    virtual std::optional<std::string> vertexShaderSource() { return std::nullopt; }
    // The tool's fragment program text (a tool must give one).
    virtual std::string fragmentShaderSource() { return {}; }
    // Sampler names in texture-unit order.
    virtual std::vector<std::string> shaderTextureUniforms() { return {"image", "alphaChannel"}; }
    virtual std::vector<std::string> shaderOtherUniforms() { return {"modelview", "projection"}; }
    // Textures bound to the samplers: "image" the session's working texture,
    // "alphaChannel" the mask.
    virtual std::map<std::string, std::shared_ptr<QBTexture>> shaderTextures();

    const std::shared_ptr<QBTextureShader>& shader() const { return shader_; }
    QBTexturedRect* painterRect() const { return painterRect_.get(); }
    // Builds the effect program and the textured rectangle from the hooks.
    void setupShaders();

    // Tool buttons.
    void useBrushToolButton();
    void useEraserToolButton();
    void useSecondaryBrushToolButton();
    void toolButtonPressed(const std::string& name) override;

    // The canvas asks for the effect inside `rect` (content units).
    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    bool suggestsEraser() const override { return true; }
    void preparePaintingEffect() override;

    // Application hooks.
    virtual void qbBrushAndEraseFeatureViewControllerAfterViewWillAppear(bool animated) {}
    // Just before the effect is drawn, with the effect program in use: set
    // the tool's own uniforms here.
    virtual void qbBrushAndEraseFeatureViewControllerWillDrawEffect(QBTextureShader& shader) {}

private:
    std::shared_ptr<QBTextureShader> shader_;
    std::unique_ptr<QBTexturedRect> painterRect_;
};

/*
 * Builds one effect program from the tool's hooks and a textured rectangle that binds the working
 * picture and the mask to it. The canvas's draw calls then render either the strokes painted since
 * the last frame or a whole rectangle. The program and rectangle exist only after
 * preparePaintingEffect has run with an alpha painter present, and they are released when the
 * screen disappears. Until then, drawing does nothing.
 */
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTexturedRect.h"

namespace {

// Spreads one value over all four channels, so the brush acts the same on every channel.
QBPainterIntensity uniform(double value)
{
    const auto component = static_cast<float>(value);
    return {component, component, component, component};
}

// Whether `inner` lies inside `outer` (half a point of rounding allowed).
bool contains(const QBRect& outer, const QBRect& inner)
{
    // A null outer rectangle never contains anything, so missing strip bounds always lead to a
    // full rectangle draw.
    constexpr double slack = 0.5;
    return !outer.isNull() && inner.x >= outer.x - slack && inner.y >= outer.y - slack
        && inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

}  // namespace

QBBrushAndEraseFeatureViewController::QBBrushAndEraseFeatureViewController(QBViewHost& host)
    : QBPaintableFeatureViewController(host)
{
}

QBBrushAndEraseFeatureViewController::~QBBrushAndEraseFeatureViewController() = default;

QBPainterIntensity QBBrushAndEraseFeatureViewController::initialPainterIntensity()
{
    return uniform(defaultPainterIntensity().value_or(0.0625));
}

QBPainterIntensity QBBrushAndEraseFeatureViewController::initialEraserIntensity()
{
    return uniform(defaultEraserIntensity().value_or(0.3));
}

double QBBrushAndEraseFeatureViewController::initialSigma()
{
    return defaultPainterRangeSigma().value_or(0.3);
}

std::map<std::string, std::shared_ptr<QBTexture>> QBBrushAndEraseFeatureViewController::shaderTextures()
{
    return {{"image", QBGlobalState::currentState()->workingTexture}, {"alphaChannel", alphaTexture()}};
}

void QBBrushAndEraseFeatureViewController::setupShaders()
{
    const std::string fragment = fragmentShaderSource();
    // Without a fragment program there is no effect, so this fails loudly here instead of
    // producing an unusable shader.
    if (fragment.empty())
        QBRaiseInternalInconsistency("%s must supply a fragment program", className().c_str());
    const auto vertex = vertexShaderSource();
    // A tool that gives a vertex program must match the uniform names it declares in
    // shaderOtherUniforms.
    shader_ = vertex ? std::make_shared<QBTextureShader>(*vertex, fragment, shaderTextureUniforms(), shaderOtherUniforms())
                     : std::make_shared<QBTextureShader>(fragment, shaderTextureUniforms(), shaderOtherUniforms());
    // The textures are bound by sampler name, so the keys of shaderTextures must match
    // shaderTextureUniforms.
    painterRect_ = std::make_unique<QBTexturedRect>(shaderTextures(), shader_);
}

void QBBrushAndEraseFeatureViewController::useBrushToolButton()
{
    setMode(QBFeatureModeOperate);
    setPaintMode(QBPainterModePaint);
    selectToolButton(kBrushButton);
}

void QBBrushAndEraseFeatureViewController::useEraserToolButton()
{
    setMode(QBFeatureModeOperate);
    setPaintMode(QBPainterModeErase);
    selectToolButton(kEraseButton);
}

void QBBrushAndEraseFeatureViewController::useSecondaryBrushToolButton()
{
    setMode(QBFeatureModeOperate);
    setPaintMode(QBPainterModePaint);
    selectToolButton(kSecondaryBrushButton);
}

void QBBrushAndEraseFeatureViewController::toolButtonPressed(const std::string& name)
{
    // Names this class does not own fall through to the base class.
    if (name == kBrushButton)
        useBrushToolButton();
    else if (name == kEraseButton)
        useEraserToolButton();
    else if (name == kSecondaryBrushButton)
        useSecondaryBrushToolButton();
    else
        QBPaintableFeatureViewController::toolButtonPressed(name);
}

void QBBrushAndEraseFeatureViewController::viewDidLoad()
{
    // The button lists are filled before the base viewDidLoad so that the base class sees them.
    // Brush is then selected as the starting tool.
    toolButtons = {kBrushButton, kEraseButton, kSecondaryBrushButton};
    mutexToolButtons = toolButtons;
    QBPaintableFeatureViewController::viewDidLoad();
    selectToolButton(kBrushButton);
}

void QBBrushAndEraseFeatureViewController::preparePaintingEffect()
{
    // Without an alpha painter no program is built, and qbViewDrawContentInRect returns at once.
    if (alphaPainter())
        setupShaders();
}

void QBBrushAndEraseFeatureViewController::viewWillAppear(bool animated)
{
    QBPaintableFeatureViewController::viewWillAppear(animated);
    qbBrushAndEraseFeatureViewControllerAfterViewWillAppear(animated);
}

void QBBrushAndEraseFeatureViewController::viewDidDisappear(bool animated)
{
    QBPaintableFeatureViewController::viewDidDisappear(animated);
    // Releasing the rectangle and program here means a returning screen builds them again in
    // preparePaintingEffect.
    painterRect_.reset();
    shader_.reset();
}

void QBBrushAndEraseFeatureViewController::qbViewDrawContentInRect(QBView& view, const QBRect& rect)
{
    if (!painterRect_ || !shader_)
        return;
    // The bounds are read before the strips are taken. The strips taken here are spent on this
    // frame even when the whole rectangle is drawn instead.
    const QBRect stripBounds = pendingTriangleStripsBounds();
    const auto strips = takePendingTriangleStrips();
    painterRect_->modelviewMatrix = QBMatrix4::identity();
    glUseProgram(shader_->program());
    qbBrushAndEraseFeatureViewControllerWillDrawEffect(*shader_);
    // Blending is off, so the effect's output replaces the texels under it instead of mixing with
    // them.
    glDisable(GL_BLEND);
    // Every strip painted since the last frame, when they cover all that is
    // asked; anything else asked for (a whole re-render) takes the rectangle.
    if (!strips.empty() && contains(stripBounds, rect)) {
        for (const auto& strip : strips)
            painterRect_->drawContentInTriangleStrip(strip, view.contentSize());
    } else {
        painterRect_->drawContentInRect(rect, view.contentSize());
    }
}

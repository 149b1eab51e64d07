/*
 * Details's brush tool takes its title and help page from the tool table, and its program text and
 * extra uniforms from DetailsFeatureShaderFsh. Once the base class has built the program, it loads
 * the device's two scaling factors into it. Nothing in drawing sets these uniforms again, so they
 * keep the values loaded here.
 */
#include "apps/Vellora/tools/details/DetailsViewController.h"

#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/rendering/QBShader.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/details/DetailsShaders.h"

std::string DetailsViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureDetails).title;
}

std::string DetailsViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureDetails).helpPage;
}

DetailsViewController::ScalingFactors DetailsViewController::scalingFactors()
{
    // A tablet gets fine 0.5 and coarse 4.5; any other device gets fine 0.75 and coarse 2.5. The
    // tests expect exactly these two pairs.
    return QBDevice::currentDevice().isPadIdiom() ? ScalingFactors {0.5f, 4.5f} : ScalingFactors {0.75f, 2.5f};
}

std::string DetailsViewController::fragmentShaderSource()
{
    return DetailsFeatureShaderFsh::source();
}

std::vector<std::string> DetailsViewController::shaderOtherUniforms()
{
    return DetailsFeatureShaderFsh::uniforms();
}

void DetailsViewController::preparePaintingEffect()
{
    SessionCopiesBrushViewController::preparePaintingEffect();
    // If the base class built no program, there is nothing to load.
    if (!shader())
        return;
    // glUniform1f writes to whichever program is in use, so the current one is saved here and
    // restored at the end.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(shader()->program());
    const ScalingFactors factors = scalingFactors();
    // uniformForName's result is cast to the GLint that glUniform1f takes; the factor names are
    // the same strings the program lists among its uniforms.
    glUniform1f(static_cast<GLint>(shader()->uniformForName(DetailsFeatureShaderFsh::fineMaxScalingFactor())),
        factors.fine);
    glUniform1f(static_cast<GLint>(shader()->uniformForName(DetailsFeatureShaderFsh::coarseMaxScalingFactor())),
        factors.coarse);
    glUseProgram(static_cast<GLuint>(previous));
}

/*
 * Builds the edge-preserving filter's program and keeps its range sigma loaded: setup makes a
 * fresh program and pushes the stored sigma into it, and setRangeSigma stores a value and loads it
 * without changing the current program.
 */
#include "common/QBKit/filters/QBBilateralFilter.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/shaders/QBKitShaders.h"

QBBilateralFilter::QBBilateralFilter(double rangeSigma) : rangeSigma_(rangeSigma)
{
    setup();
}

void QBBilateralFilter::setup()
{
    using Fsh = QBBilateralFilterFsh;
    using Vsh = QBBilateralFilterVsh;
    shader_ = std::make_shared<QBTextureShader>(Vsh::source(), Fsh::source(),
        std::vector<std::string> {Fsh::originalTexture(), Fsh::processedTexture()},
        std::vector<std::string> {Vsh::modelview(), Vsh::projection(), Vsh::texelWidthOffset(),
            Vsh::texelHeightOffset(), Fsh::rangeSigma()});
    // A new program starts with every uniform at zero.
    setRangeSigma(rangeSigma_);
}

void QBBilateralFilter::setRangeSigma(double rangeSigma)
{
    rangeSigma_ = rangeSigma;
    GLint previous = 0;
    // glUniform1f writes only to the bound program, so this one is bound briefly and the previous
    // one restored afterwards.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(shader_->program());
    glUniform1f(static_cast<GLint>(shader_->uniformForName(QBBilateralFilterFsh::rangeSigma())),
        static_cast<float>(rangeSigma));
    glUseProgram(static_cast<GLuint>(previous));
}

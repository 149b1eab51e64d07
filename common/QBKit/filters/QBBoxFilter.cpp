/*
 * Builds the plain averaging filter's program: the two input samplers and the matrix and tap-step
 * uniforms the separable passes set, with no further uniform to load after setup.
 */
#include "common/QBKit/filters/QBBoxFilter.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/shaders/QBKitShaders.h"

QBBoxFilter::QBBoxFilter()
{
    setup();
}

void QBBoxFilter::setup()
{
    using Fsh = QBBoxFilterFsh;
    using Vsh = QBBoxFilterVsh;
    shader_ = std::make_shared<QBTextureShader>(Vsh::source(), Fsh::source(),
        std::vector<std::string> {Fsh::originalTexture(), Fsh::processedTexture()},
        std::vector<std::string> {Vsh::modelview(), Vsh::projection(), Vsh::texelWidthOffset(),
            Vsh::texelHeightOffset()});
}

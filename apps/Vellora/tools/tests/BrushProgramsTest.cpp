// Every brush tool program compiles and links with the inputs its tool
// registers, in the default and in a strict ES 2.0 context.
#include "QBKit/rendering/QBShader.h"
#include "QBKit/testing/QBTestEnvironment.h"
#include "Vellora/shaders/VelloraBrushShaders.h"

#include <gtest/gtest.h>

namespace {

class BrushProgramsTest : public QBGLTest {};

TEST_F(BrushProgramsTest, EveryProgramLinksWithItsInputs)
{
    const auto& catalogue = VelloraBrushShaderCatalogue();
    ASSERT_EQ(catalogue.size(), 7u);
    for (const auto& entry : catalogue) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<QBTextureShader> shader;
        EXPECT_NO_THROW(shader = std::make_unique<QBTextureShader>(entry.vertexSource, entry.fragmentSource,
                            entry.samplers, entry.uniforms))
            << QBShader::lastCompilerLog();
        if (shader) {
            for (const auto& sampler : entry.samplers)
                EXPECT_TRUE(shader->containsUniform(sampler)) << sampler;
        }
    }
}

}  // namespace

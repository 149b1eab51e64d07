/*
 * Checks QBShader and QBTextureShader loading. Every catalogue program must compile and link with
 * all of its samplers, uniforms and attributes. A uniform the program does not use must fail the
 * load and log its name. Compiler errors must be logged and kept in lastCompilerLog. Texture
 * programs must have fixed attribute locations and lookups.
 */
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class QBShaderTest : public QBGLTest {};

// The items of a followed by those of b; samplers and uniforms are looked up alike as uniform
// names.
std::vector<std::string> joined(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> result = a;
    result.insert(result.end(), b.begin(), b.end());
    return result;
}

TEST_F(QBShaderTest, EveryCatalogueProgramLinksWithAllItsInputs)
{
    for (const auto& entry : QBKitShaderCatalogue()) {
        std::unique_ptr<QBShader> shader;
        try {
            // Attributes are expected at locations equal to their index in the entry.
            shader = std::make_unique<QBShader>(entry.vertexSource, entry.fragmentSource,
                joined(entry.samplers, entry.uniforms), entry.attributes);
        } catch (const QBInternalInconsistency& error) {
            ADD_FAILURE() << entry.name << ": " << error.what() << "\n" << QBShader::lastCompilerLog();
            // A failing entry is reported and the loop moves on, so one broken program does not
            // hide the others.
            continue;
        }
        for (const auto& name : joined(entry.samplers, entry.uniforms))
            EXPECT_TRUE(shader->containsUniform(name)) << entry.name << " " << name;
        for (size_t i = 0; i < entry.attributes.size(); ++i)
            EXPECT_EQ(shader->attributeForName(entry.attributes[i]), i) << entry.name;
    }
}

TEST_F(QBShaderTest, AnUnusedUniformFailsTheLoadByName)
{
    QBLogCapture capture;
    try {
        // The program does not use "brightness", so the load fails.
        QBTextureShader shader(QBTextureShaderFsh::source(), {"texture"}, {"modelview", "projection", "brightness"});
        FAIL() << "loaded";
    } catch (const QBInternalInconsistency& error) {
        // The exception carries only a general message; the uniform's name appears only in the
        // log.
        EXPECT_STREQ(error.what(), "Failed to load shader");
    }
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Failed to retrieve uniform location for \"brightness\""));
}

TEST_F(QBShaderTest, CompileErrorsAreLoggedWithTheCompilersWords)
{
    QBLogCapture capture;
    // The fragment source refers to an undefined name, so compiling fails.
    EXPECT_THROW(QBShader(QBTextureShaderVsh::source(), "void main() { gl_FragColor = undefinedThing; }", {}, {}),
        QBInternalInconsistency);
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Failed to compile fragment shader"));
    EXPECT_NE(QBShader::lastCompilerLog().find("undefinedThing"), std::string::npos) << QBShader::lastCompilerLog();
}

TEST_F(QBShaderTest, TextureProgramsHaveFixedAttributesAndLookups)
{
    QBTextureShader shader(QBTextureShaderFsh::source(), {"texture"}, {"modelview", "projection"});
    // Texture programs place position at 0 and texcoord at 1. operator[] returns an optional
    // location that is empty for an unknown name.
    EXPECT_EQ(shader.attributeForName("texcoord"), 1u);
    EXPECT_EQ(shader.position(), 0u);
    EXPECT_EQ(shader.textures(), std::vector<std::string> {"texture"});
    EXPECT_EQ(shader["texcoord"], std::optional<GLint>(1));
    EXPECT_EQ(shader["modelview"], std::optional<GLint>(shader.modelview()));
    EXPECT_FALSE(shader["nothing"]);
    EXPECT_NE(shader.program(), 0u);
}

}  // namespace

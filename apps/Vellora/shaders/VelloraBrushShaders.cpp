/*
 * Looks up each brush program's fragment text by name in the compiled-in text map and builds the
 * derived variants from it. Tablet variants insert a QB_TABLET_RESPONSE define into their phone
 * program's text, and the two whitening programs put the shared colour text ahead of their own. A
 * composed text is built on its first request and then kept for the process, so the references
 * handed out stay valid. VelloraBrushShaderCatalogue pairs each fragment text with the kit's
 * texture vertex program and the lists of input names.
 */
#include "Vellora/shaders/VelloraBrushShaders.h"

#include "QBKit/shaders/QBKitShaders.h"
#include "Vellora/shaders/VelloraBrushProgramTexts.h"

namespace {

const std::string& text(std::string_view name)
{
    return QBProgramText(VelloraBrushProgramTexts(), name);
}

// A text built once from parts and kept for the process.
template <typename Build>
const std::string& composed(Build build)
{
    // Each lambda has its own closure type, so every call site gets its own instance and its own
    // static. Two sources never share one text, and each is built only on its first call.
    static const std::string source = build();
    return source;
}

// The trailing newline makes the text that follows start on its own line.
constexpr const char* kTabletResponse = "#define QB_TABLET_RESPONSE 1\n";

// GLSL ES wants #extension before any other token, so a define goes after it.
std::string withTabletResponse(const std::string& source)
{
    // Only the first "#extension" is searched for. The define goes on the line right after it, or
    // at the very start when the text has no extension.
    const auto extension = source.find("#extension");
    if (extension == std::string::npos)
        return kTabletResponse + source;
    const auto lineEnd = source.find('\n', extension);
    return source.substr(0, lineEnd + 1) + kTabletResponse + source.substr(lineEnd + 1);
}

}  // namespace

const std::string& SmoothFeatureShaderFsh::source() { return text("SmoothFeatureShaderFsh"); }
const std::string& SmoothFeatureShaderIPadFsh::source()
{
    return composed([] { return withTabletResponse(SmoothFeatureShaderFsh::source()); });
}
const std::string& DetailsFeatureShaderFsh::source() { return text("DetailsFeatureShaderFsh"); }
const std::string& ToothbrushFeatureShaderFsh::source()
{
    return composed([] { return text("ToothbrushColourFsh") + text("ToothbrushFeatureShaderFsh"); });
}
const std::string& ToothbrushPreprocessingShaderFsh::source()
{
    return composed([] { return text("ToothbrushColourFsh") + text("ToothbrushPreprocessingShaderFsh"); });
}
const std::string& DefocusFeatureShaderFsh::source() { return text("DefocusFeatureShaderFsh"); }
const std::string& DefocusFeatureShaderIPadFsh::source()
{
    return composed([] { return withTabletResponse(DefocusFeatureShaderFsh::source()); });
}

const std::vector<QBShaderCatalogueEntry>& VelloraBrushShaderCatalogue()
{
    // Built once by an immediately invoked lambda. Every entry uses the same vertex text and the
    // quad attribute list. The Details program takes the list that adds the two max scaling
    // factors in place of the plain matrices, and the preprocessing program takes only "texture".
    static const std::vector<QBShaderCatalogueEntry> catalogue = [] {
        const std::vector<std::string> quad = {"position", "texcoord"};
        const std::vector<std::string> matrices = {"modelview", "projection"};
        const std::vector<std::string> smoothed = {"image", "alphaChannel", "coarseSmoothImage", "fineSmoothImage"};
        const std::vector<std::string> painted = {"image", "alphaChannel"};
        const std::vector<std::string> details = {"modelview", "projection", "fineMaxScalingFactor",
            "coarseMaxScalingFactor"};
        // This is the kit's vertex text, shared by every entry below.
        const std::string& vertex = QBTextureShaderVsh::source();
        return std::vector<QBShaderCatalogueEntry> {
            {"SmoothFeatureShaderFsh", vertex, SmoothFeatureShaderFsh::source(), smoothed, matrices, quad},
            {"SmoothFeatureShaderIPadFsh", vertex, SmoothFeatureShaderIPadFsh::source(), smoothed, matrices, quad},
            {"DetailsFeatureShaderFsh", vertex, DetailsFeatureShaderFsh::source(), smoothed, details, quad},
            {"ToothbrushFeatureShaderFsh", vertex, ToothbrushFeatureShaderFsh::source(), painted, matrices, quad},
            {"ToothbrushPreprocessingShaderFsh", vertex, ToothbrushPreprocessingShaderFsh::source(), {"texture"},
                matrices, quad},
            {"DefocusFeatureShaderFsh", vertex, DefocusFeatureShaderFsh::source(), smoothed, matrices, quad},
            {"DefocusFeatureShaderIPadFsh", vertex, DefocusFeatureShaderIPadFsh::source(), smoothed, matrices, quad},
        };
    }();
    return catalogue;
}

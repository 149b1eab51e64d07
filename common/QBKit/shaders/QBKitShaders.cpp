#include "QBKit/shaders/QBKitShaders.h"

#include "QBKit/base/QBInternalInconsistency.h"
#include "QBKit/shaders/QBKitProgramTexts.h"

#include <mutex>

const std::string& QBProgramText(const std::map<std::string_view, std::string_view>& texts, std::string_view name)
{
    // Texts are turned into strings once and kept for the process.
    static std::mutex mutex;
    static std::map<const void*, std::map<std::string_view, std::string>> cache;
    std::lock_guard lock(mutex);
    auto& strings = cache[&texts];
    auto found = strings.find(name);
    if (found != strings.end())
        return found->second;
    auto text = texts.find(name);
    if (text == texts.end())
        QBRaiseInternalInconsistency("No program text named %.*s", static_cast<int>(name.size()), name.data());
    return strings.emplace(name, std::string(text->second)).first->second;
}

#define QB_KIT_PROGRAM(name) \
    const std::string& name::source() { return QBProgramText(QBKitProgramTexts(), #name); }

QB_KIT_PROGRAM(QBTextureShaderVsh)
QB_KIT_PROGRAM(QBTextureShaderFsh)
QB_KIT_PROGRAM(QBTextureShaderHalfFloatFsh)
QB_KIT_PROGRAM(QBTextureShaderFloatFsh)
QB_KIT_PROGRAM(QBBilateralFilterVsh)
QB_KIT_PROGRAM(QBBilateralFilterFsh)
QB_KIT_PROGRAM(QBBoxFilterVsh)
QB_KIT_PROGRAM(QBBoxFilterFsh)
QB_KIT_PROGRAM(QBDrawShaderVsh)
QB_KIT_PROGRAM(QBDrawShaderFsh)

const std::vector<QBShaderCatalogueEntry>& QBKitShaderCatalogue()
{
    static const std::vector<QBShaderCatalogueEntry> catalogue = [] {
        const std::vector<std::string> quad = {"position", "texcoord"};
        const std::vector<std::string> matrices = {"modelview", "projection"};
        const std::vector<std::string> filterUniforms = {"modelview", "projection", "texelWidthOffset", "texelHeightOffset"};
        std::vector<std::string> bilateralUniforms = filterUniforms;
        bilateralUniforms.push_back("rangeSigma");
        return std::vector<QBShaderCatalogueEntry> {
            {"QBTextureShaderFsh", QBTextureShaderVsh::source(), QBTextureShaderFsh::source(), {"texture"}, matrices, quad},
            {"QBTextureShaderHalfFloatFsh", QBTextureShaderVsh::source(), QBTextureShaderHalfFloatFsh::source(),
                {"texture"}, matrices, quad},
            {"QBTextureShaderFloatFsh", QBTextureShaderVsh::source(), QBTextureShaderFloatFsh::source(), {"texture"},
                matrices, quad},
            {"QBBilateralFilterFsh", QBBilateralFilterVsh::source(), QBBilateralFilterFsh::source(),
                {"originalTexture", "processedTexture"}, bilateralUniforms, quad},
            {"QBBoxFilterFsh", QBBoxFilterVsh::source(), QBBoxFilterFsh::source(),
                {"originalTexture", "processedTexture"}, filterUniforms, quad},
            {"QBDrawShaderFsh", QBDrawShaderVsh::source(), QBDrawShaderFsh::source(), {},
                {"modelview", "projection", "color"}, {"position"}},
        };
    }();
    return catalogue;
}

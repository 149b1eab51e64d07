/*
 * Defines source() for every program class of the kit and builds the catalogue of linkable program
 * pairs. QBProgramText turns an entry of a compiled-in table into a std::string the first time it
 * is asked for, then keeps that string for the rest of the process, so each source() can hand out
 * a lasting reference. Plain programs look up the text stored under their own class name. The
 * painter's vertex classes all share one text, and each stamp fragment class puts its own #define
 * lines in front of one shared stamp text. QBKitShaderCatalogue calls these source() functions
 * once, on first use, and keeps the list it builds.
 */
#include "common/QBKit/shaders/QBKitShaders.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/shaders/QBKitProgramTexts.h"

#include <mutex>

// The reference returned points into a std::map node. Map nodes do not move when later names are
// added, so callers may keep the reference. A missing name raises before anything is stored for
// that name.
const std::string& QBProgramText(const std::map<std::string_view, std::string_view>& texts, std::string_view name)
{
    // Texts are turned into strings once and kept for the process.
    static std::mutex mutex;
    // The outer map is keyed by the table's address, so two tables that use the same names keep
    // separate strings. The mutex guards both levels of the map.
    static std::map<const void*, std::map<std::string_view, std::string>> cache;
    // Lookup and insertion happen under one lock, so two threads that ask for the same new name at
    // the same time still produce a single string.
    std::lock_guard lock(mutex);
    auto& strings = cache[&texts];
    auto found = strings.find(name);
    if (found != strings.end())
        return found->second;
    auto text = texts.find(name);
    if (text == texts.end())
        QBRaiseInternalInconsistency("No program text named %.*s", static_cast<int>(name.size()), name.data());
    // The name is known to be absent at this point, so emplace always inserts, and the string of
    // the new node is returned.
    return strings.emplace(name, std::string(text->second)).first->second;
}

// #name turns the class name into a string, so each class's text must be stored under exactly that
// name. For example, QB_KIT_PROGRAM(QBBoxFilterFsh) looks up "QBBoxFilterFsh".
#define QB_KIT_PROGRAM(name) \
    const std::string& name::source() { return QBProgramText(QBKitProgramTexts(), #name); }

// Each class named here is declared in the header. If the table has no text under that name, the
// program still builds, and the first call to that class's source() raises.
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
QB_KIT_PROGRAM(QBSmoothDrawerVsh)
QB_KIT_PROGRAM(QBSmoothDrawerFsh)

// The painter's vertex programs are one text; its fragment variants are one
// text with the variant's definitions put in front.
#define QB_PAINTER_VERTEX_TEXT(name) \
    const std::string& name::source() { return QBProgramText(QBKitProgramTexts(), "QBPainterShaderVsh"); }
#define QB_PAINTER_STAMP_TEXT(name, definitions) \
    const std::string& name::source() \
    { \
        static const std::string text = std::string(definitions) + QBProgramText(QBKitProgramTexts(), "QBPainterShaderStampFsh"); \
        return text; \
    }

QB_PAINTER_VERTEX_TEXT(QBPainterShaderPaintEAVsh)
QB_PAINTER_VERTEX_TEXT(QBPainterShaderPaintVsh)
QB_PAINTER_VERTEX_TEXT(QBPainterShaderEraseVsh)
QB_PAINTER_VERTEX_TEXT(QBPainterShaderCloneVsh)
QB_PAINTER_STAMP_TEXT(QBPainterShaderPaintWithHighBytePrecisionEAFsh,
    "#define QB_PAINTER_EDGE_AVOIDING\n#define QB_PAINTER_HIGH_BYTE\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderPaintEAFsh, "#define QB_PAINTER_EDGE_AVOIDING\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderPaintEAIPadFsh, "#define QB_PAINTER_EDGE_AVOIDING\n#define QB_PAINTER_HIGHP\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderPaintWithHighBytePrecisionFsh, "#define QB_PAINTER_HIGH_BYTE\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderPaintFsh, "")
QB_PAINTER_STAMP_TEXT(QBPainterShaderPaintIPadFsh, "#define QB_PAINTER_HIGHP\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderEraseWithHighBytePrecisionFsh,
    "#define QB_PAINTER_ERASE\n#define QB_PAINTER_HIGH_BYTE\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderEraseFsh, "#define QB_PAINTER_ERASE\n")
QB_PAINTER_STAMP_TEXT(QBPainterShaderEraseIPadFsh, "#define QB_PAINTER_ERASE\n#define QB_PAINTER_HIGHP\n")
QB_KIT_PROGRAM(QBPainterShaderCloneFsh)

const std::vector<QBShaderCatalogueEntry>& QBKitShaderCatalogue()
{
    // The lambda is called once, when this function-local static is first initialised, so all the
    // source() calls below happen on first use only. The vectors defined inside the lambda are
    // copied into each entry.
    static const std::vector<QBShaderCatalogueEntry> catalogue = [] {
        const std::vector<std::string> quad = {"position", "texcoord"};
        const std::vector<std::string> matrices = {"modelview", "projection"};
        const std::vector<std::string> filterUniforms = {"modelview", "projection", "texelWidthOffset", "texelHeightOffset"};
        // The bilateral filter takes the box filter's four uniforms plus rangeSigma, five names in
        // all.
        std::vector<std::string> bilateralUniforms = filterUniforms;
        bilateralUniforms.push_back("rangeSigma");
        const std::vector<std::string> painterAttributes = {"position", "texcoord", "intensity", "centercoord"};
        const std::vector<std::string> stampSamplers = {"brush", "previous"};
        const std::vector<std::string> stampUniforms = {"mvp", "imageSize", "minClamp", "maxClamp", "weight"};
        std::vector<std::string> edgeAvoidingUniforms = stampUniforms;
        // The edge-avoiding variants take the five stamp uniforms plus pointSize and sigma, seven
        // in all. Their third sampler, image, is listed in each entry rather than here.
        edgeAvoidingUniforms.insert(edgeAvoidingUniforms.end(), {"pointSize", "sigma"});
        // Each entry holds, in order: the fragment class name, the vertex text, the fragment text,
        // the samplers in texture-unit order, the other uniforms, and the attributes. Vertex
        // uniforms such as mvp and imageSize are merged into the uniform list of the pair.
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
            {"QBSmoothDrawerFsh", QBSmoothDrawerVsh::source(), QBSmoothDrawerFsh::source(), {},
                {"modelview", "projection", "lineWidth", "shadowRadius", "strokeColor", "shadowColor", "opacity"},
                {"position", "offset", "intensity"}},
            {"QBPainterShaderPaintWithHighBytePrecisionEAFsh", QBPainterShaderPaintEAVsh::source(),
                QBPainterShaderPaintWithHighBytePrecisionEAFsh::source(), {"brush", "previous", "image"},
                edgeAvoidingUniforms, painterAttributes},
            {"QBPainterShaderPaintEAFsh", QBPainterShaderPaintEAVsh::source(), QBPainterShaderPaintEAFsh::source(),
                {"brush", "previous", "image"}, edgeAvoidingUniforms, painterAttributes},
            {"QBPainterShaderPaintEAIPadFsh", QBPainterShaderPaintEAVsh::source(), QBPainterShaderPaintEAIPadFsh::source(),
                {"brush", "previous", "image"}, edgeAvoidingUniforms, painterAttributes},
            {"QBPainterShaderPaintWithHighBytePrecisionFsh", QBPainterShaderPaintVsh::source(),
                QBPainterShaderPaintWithHighBytePrecisionFsh::source(), stampSamplers, stampUniforms, painterAttributes},
            {"QBPainterShaderPaintFsh", QBPainterShaderPaintVsh::source(), QBPainterShaderPaintFsh::source(),
                stampSamplers, stampUniforms, painterAttributes},
            {"QBPainterShaderPaintIPadFsh", QBPainterShaderPaintVsh::source(), QBPainterShaderPaintIPadFsh::source(),
                stampSamplers, stampUniforms, painterAttributes},
            {"QBPainterShaderEraseWithHighBytePrecisionFsh", QBPainterShaderEraseVsh::source(),
                QBPainterShaderEraseWithHighBytePrecisionFsh::source(), stampSamplers, stampUniforms, painterAttributes},
            {"QBPainterShaderEraseFsh", QBPainterShaderEraseVsh::source(), QBPainterShaderEraseFsh::source(),
                stampSamplers, stampUniforms, painterAttributes},
            {"QBPainterShaderEraseIPadFsh", QBPainterShaderEraseVsh::source(), QBPainterShaderEraseIPadFsh::source(),
                stampSamplers, stampUniforms, painterAttributes},
            {"QBPainterShaderCloneFsh", QBPainterShaderCloneVsh::source(), QBPainterShaderCloneFsh::source(),
                {"previous"}, {"mvp", "imageSize"}, painterAttributes},
        };
    }();
    // The returned reference stays valid for the whole process.
    return catalogue;
}

/*
 * Builds Tones' program texts and input lists once each, in function-local statics. Each program's
 * text is the shared tone-shift text followed by the program's own text, both looked up in
 * TonesProgramTexts. Both Tones programs take the base textured inputs plus "brushColor". The
 * catalogue pairs each program with those inputs and adds the kit's blend program.
 */
#include "apps/Vellora/tools/tones/TonesShaders.h"

#include "common/QBKit/tools/QBMultiBrushFeatureViewControllerFsh.h"

namespace {

// The shared text comes first so that the program text after it can use what it defines; the
// newline keeps the two texts from running together.
std::string withToneShift(std::string_view program)
{
    return QBProgramText(TonesProgramTexts(), "TonesToneShiftFsh") + "\n" + QBProgramText(TonesProgramTexts(), program);
}

// Appends brushColor to the base uniform list, which the header gives as modelview and projection.
std::vector<std::string> withBrushColor()
{
    auto names = VelloraTexturedProgramInputs::uniforms();
    names.push_back("brushColor");
    return names;
}

}  // namespace

const std::string& TonesFeatureShaderFsh::source()
{
    static const std::string text = withToneShift("TonesFeatureShaderFsh");
    return text;
}

const std::vector<std::string>& TonesFeatureShaderFsh::samplers()
{
    // The order here is texture-unit order, as the header states.
    static const std::vector<std::string> names {
        initialImage(), alphaChannel(), initialCoarseSmoothImage(), currentCoarseSmoothImage()};
    return names;
}

const std::vector<std::string>& TonesFeatureShaderFsh::uniforms()
{
    static const std::vector<std::string> names = withBrushColor();
    return names;
}

const std::string& TonesSmoothUpdateShaderFsh::source()
{
    static const std::string text = withToneShift("TonesSmoothUpdateShaderFsh");
    return text;
}

const std::vector<std::string>& TonesSmoothUpdateShaderFsh::samplers()
{
    // Only the coarse image and the mask: the update program never reads the photograph.
    static const std::vector<std::string> names {coarseSmoothImage(), alphaChannel()};
    return names;
}

const std::vector<std::string>& TonesSmoothUpdateShaderFsh::uniforms()
{
    static const std::vector<std::string> names = withBrushColor();
    return names;
}

const std::vector<QBShaderCatalogueEntry>& TonesShaderCatalogue()
{
    // The third entry is the eraser's blend program, which comes from the kit rather than from
    // this folder.
    static const std::vector<QBShaderCatalogueEntry> catalogue {
        VelloraProgramCatalogueEntry<TonesFeatureShaderFsh>("TonesFeatureShaderFsh"),
        VelloraProgramCatalogueEntry<TonesSmoothUpdateShaderFsh>("TonesSmoothUpdateShaderFsh"),
        QBMultiBrushFeatureViewControllerFsh::catalogueEntry(),
    };
    return catalogue;
}

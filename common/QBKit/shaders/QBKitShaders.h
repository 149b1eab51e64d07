/*
 * Declares one struct per program text. Each struct has a static source(), defined in
 * QBKitShaders.cpp, and one static function per input made by QB_PROGRAM_INPUT, which returns that
 * input's name; for example, QBBoxFilterFsh::originalTexture() returns "originalTexture". Vertex
 * structs list attributes and vertex uniforms, and fragment structs list samplers and fragment
 * uniforms. The painter's many variants are stamped out by macros that share their input lists.
 * QBKitShaderCatalogue pairs the vertex and fragment texts and merges both sets of names for
 * linking.
 */
#pragma once
// The kit's program catalogue.
#include "common/QBKit/shaders/QBShaderCatalogue.h"

// All three texture fragment variants are paired with this one vertex program in the catalogue.
struct QBTextureShaderVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
};

struct QBTextureShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

struct QBTextureShaderHalfFloatFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

struct QBTextureShaderFloatFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(texture)
};

// The bilateral and box filter vertex programs declare the same six inputs.
struct QBBilateralFilterVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    QB_PROGRAM_INPUT(texelWidthOffset)
    QB_PROGRAM_INPUT(texelHeightOffset)
};

struct QBBilateralFilterFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(originalTexture)
    QB_PROGRAM_INPUT(processedTexture)
    QB_PROGRAM_INPUT(rangeSigma)
};

struct QBBoxFilterVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(texcoord)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    QB_PROGRAM_INPUT(texelWidthOffset)
    QB_PROGRAM_INPUT(texelHeightOffset)
};

struct QBBoxFilterFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(originalTexture)
    QB_PROGRAM_INPUT(processedTexture)
};

struct QBDrawShaderVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
};

struct QBDrawShaderFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(color)
};

// Overlay strokes with a soft shadow (QBSmoothDrawer).
struct QBSmoothDrawerVsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(position)
    QB_PROGRAM_INPUT(offset)
    QB_PROGRAM_INPUT(intensity)
    QB_PROGRAM_INPUT(modelview)
    QB_PROGRAM_INPUT(projection)
    QB_PROGRAM_INPUT(lineWidth)
    QB_PROGRAM_INPUT(shadowRadius)
};

struct QBSmoothDrawerFsh {
    static const std::string& source();
    QB_PROGRAM_INPUT(strokeColor)
    QB_PROGRAM_INPUT(shadowColor)
    QB_PROGRAM_INPUT(opacity)
};

// The painter's programs: one vertex text for all; the fragment variants
// differ by device idiom and mask precision.
#define QB_PAINTER_VERTEX_PROGRAM(name) \
    struct name { \
        static const std::string& source(); \
        QB_PROGRAM_INPUT(position) \
        QB_PROGRAM_INPUT(texcoord) \
        QB_PROGRAM_INPUT(intensity) \
        QB_PROGRAM_INPUT(centercoord) \
        QB_PROGRAM_INPUT(mvp) \
        QB_PROGRAM_INPUT(imageSize) \
    };
// This macro holds the source() declaration as well as the five inputs, so every stamp class and
// every edge-avoiding class begins with brush, previous, minClamp, maxClamp and weight.
#define QB_PAINTER_STAMP_PROGRAM_INPUTS \
    static const std::string& source(); \
    QB_PROGRAM_INPUT(brush) \
    QB_PROGRAM_INPUT(previous) \
    QB_PROGRAM_INPUT(minClamp) \
    QB_PROGRAM_INPUT(maxClamp) \
    QB_PROGRAM_INPUT(weight)
#define QB_PAINTER_STAMP_PROGRAM(name) \
    struct name { \
        QB_PAINTER_STAMP_PROGRAM_INPUTS \
    };
// The edge-avoiding classes add three inputs. In the catalogue, image is the third sampler, while
// pointSize and sigma are uniforms.
#define QB_PAINTER_EDGE_AVOIDING_PROGRAM(name) \
    struct name { \
        QB_PAINTER_STAMP_PROGRAM_INPUTS \
        QB_PROGRAM_INPUT(pointSize) \
        QB_PROGRAM_INPUT(image) \
        QB_PROGRAM_INPUT(sigma) \
    };

// These four vertex classes declare identical inputs, and their source() functions all return the
// same QBPainterShaderVsh text.
QB_PAINTER_VERTEX_PROGRAM(QBPainterShaderPaintEAVsh)
QB_PAINTER_VERTEX_PROGRAM(QBPainterShaderPaintVsh)
QB_PAINTER_VERTEX_PROGRAM(QBPainterShaderEraseVsh)
QB_PAINTER_VERTEX_PROGRAM(QBPainterShaderCloneVsh)
QB_PAINTER_STAMP_PROGRAM(QBPainterShaderPaintWithHighBytePrecisionFsh)
QB_PAINTER_STAMP_PROGRAM(QBPainterShaderPaintFsh)
QB_PAINTER_STAMP_PROGRAM(QBPainterShaderPaintIPadFsh)
QB_PAINTER_STAMP_PROGRAM(QBPainterShaderEraseWithHighBytePrecisionFsh)
QB_PAINTER_STAMP_PROGRAM(QBPainterShaderEraseFsh)
QB_PAINTER_STAMP_PROGRAM(QBPainterShaderEraseIPadFsh)
QB_PAINTER_EDGE_AVOIDING_PROGRAM(QBPainterShaderPaintWithHighBytePrecisionEAFsh)
QB_PAINTER_EDGE_AVOIDING_PROGRAM(QBPainterShaderPaintEAFsh)
QB_PAINTER_EDGE_AVOIDING_PROGRAM(QBPainterShaderPaintEAIPadFsh)

struct QBPainterShaderCloneFsh {
    // The clone program declares only the previous sampler. Its catalogue entry takes mvp and
    // imageSize from the clone vertex program as its uniforms.
    static const std::string& source();
    QB_PROGRAM_INPUT(previous)
};

// Every program of the kit with the inputs its users register.
const std::vector<QBShaderCatalogueEntry>& QBKitShaderCatalogue();

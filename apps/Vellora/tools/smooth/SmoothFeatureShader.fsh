// Skin smoothing. The picture is split into three layers by its two
// edge-preserving smoothed copies: grain (picture - fine: pores, fine texture,
// noise), blemishes (fine - coarse: blotches, spots, small wrinkles) and the
// smooth base (coarse: shading and the face's shapes). Painting takes away
// part of the grain and of the blemishes, so the skin evens out but keeps
// its texture instead of turning to plastic. The secondary brush
// (second mask channel, counted only where the first is also set) takes away
// more of both.
//
// Both copies are smaller than the picture and are read with bilinear
// filtering, so next to a strong edge (the face outline, eyelids, lips) they
// are a pixel or two off. Each layer is therefore taken away only where it is
// small: differences that big are edges or the face's modelling, not skin
// texture, and taking them away would leave halos and a flat face.
//
// The tablet variant is built with QB_TABLET_RESPONSE defined: there the
// STRENGTH slider already caps the mask's value, so the effect follows the
// mask linearly; on a phone a light stroke already shows a clear effect.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D image;
uniform sampler2D alphaChannel;
uniform sampler2D fineSmoothImage;
uniform sampler2D coarseSmoothImage;

varying highp vec2 textureCoordinate;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

float response(float value)
{
    value = clamp(value, 0.0, 1.0);
#ifdef QB_TABLET_RESPONSE
    return value;
#else
    return sqrt(value);
#endif
}

void main()
{
    vec4 picture = texture2D(image, textureCoordinate);
    vec4 mask = texture2D(alphaChannel, textureCoordinate);
    vec3 fine = texture2D(fineSmoothImage, textureCoordinate).rgb;
    vec3 coarse = texture2D(coarseSmoothImage, textureCoordinate).rgb;

    float primary = response(mask.r);
    float secondary = min(response(mask.g), primary);

    vec3 grain = picture.rgb - fine;
    vec3 blemish = fine - coarse;
    float grainSize = abs(dot(grain, kLuma));
    float blemishSize = abs(dot(blemish, kLuma));
    // Grain much larger than pores is an edge the smaller copy misses by a
    // pixel; a large coarse-scale difference is the face's own shading or
    // shape (cheekbones, the side of the nose, eye sockets), which must stay
    // or the face goes flat and takes on the colour of its surroundings.
    float grainGuard = 1.0 - smoothstep(0.05, 0.12, grainSize);
    float blemishGuard = 1.0 - smoothstep(0.025, 0.07, blemishSize);
    // With both brushes at full strength a quarter of the grain stays.
    float grainTaken = (0.55 * primary + 0.2 * secondary) * grainGuard;
    float blemishTaken = (0.35 * primary + 0.35 * secondary) * blemishGuard;
    vec3 change = grainTaken * grain + blemishTaken * blemish;
    gl_FragColor = vec4(clamp(picture.rgb - change, 0.0, 1.0), picture.a);
}

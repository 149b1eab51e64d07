// Skin smoothing by frequency separation. The picture is split into four
// layers: grain (the picture minus a small blur of itself, about 1.5 px:
// pores and the skin's fine texture), detail (the small blur minus the fine
// smoothed copy: spots, small wrinkles), blotches (fine minus coarse copy:
// uneven colour and redness) and the base (the coarse copy: shading and the
// face's shapes). Painting evens out the detail and the blotches and keeps
// the grain, so the skin stays skin instead of turning to wax.
//
// Spots (a pimple, a dark mark a few pixels across) are larger than the grain
// and deeper than the evening takes away, so they are found on their own: the
// skin level around each pixel is estimated from a ring of samples well
// outside any spot, leaving out samples darker than the rest (another spot, a
// pore), and a pixel clearly darker than that level, in a ring that is even
// (skin, not an eyelid, a nostril or a lip line), takes the skin's level.
//
// The copies are smaller than the picture and read with bilinear filtering,
// so next to a strong edge they are a pixel or two off: each layer is evened
// only where it is small, as skin differences are; larger ones are edges or
// the face's modelling and stay, or the face would get halos and go flat.
//
// The secondary brush (second mask channel, counted only where the first is
// also set) evens more and also takes out larger and fainter spots.
//
// Sizes are in picture pixels, measured with the screen-space derivatives of
// the texture coordinates (one target pixel is one picture texel); the ring
// grows with the copies' texel (the copies are at most 1024 texels long, at
// half the picture's size), so that on large pictures it still clears the
// spots that the copies cannot resolve.
//
// The tablet variant is built with QB_TABLET_RESPONSE defined: there the
// STRENGTH slider already caps the mask's value, so the effect follows the
// mask linearly; on a phone a light stroke already shows a clear effect.
#extension GL_OES_standard_derivatives : enable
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
const float kLargestCopySide = 1024.0;
// The ring's radius in texels of the copies (6 pixels on pictures up to 2048
// pixels long): outside the middle of a spot, inside a cheek; samples that
// fall on the spot's rim are among those left out.
const float kRingRadiusCopyTexels = 3.0;
const int kRingTaps = 24;

float response(float value)
{
    value = clamp(value, 0.0, 1.0);
#ifdef QB_TABLET_RESPONSE
    return value;
#else
    return sqrt(value);
#endif
}

// One picture texel in texture coordinates.
vec2 pictureTexel()
{
    vec2 texel = vec2(1.0 / kLargestCopySide);
#ifdef GL_OES_standard_derivatives
    vec2 measured = vec2(abs(dFdx(textureCoordinate.x)), abs(dFdy(textureCoordinate.y)));
    if (measured.x > 0.0 && measured.y > 0.0)
        texel = measured;
#endif
    return texel;
}

// The copies' texel in picture pixels (the copies are half the picture's
// size, at most kLargestCopySide long).
float copyTexelPixels(vec2 texel)
{
    float longerSide = 1.0 / min(texel.x, texel.y);
    return max(longerSide / min(floor(longerSide * 0.5 + 0.5), kLargestCopySide), 1.0);
}

// A Gaussian-like blur of about 1.5 pixels: the centre, eight taps at 1.5
// and eight at 3 pixels, weighted by the area each stands for.
vec3 smallBlur(vec2 texel)
{
    vec3 sum = 1.8 * texture2D(image, textureCoordinate).rgb;
    for (int i = 0; i < 8; ++i) {
        // The outer taps sit between the inner ones.
        float angle = float(i) * 0.7853982;
        vec2 inner = vec2(cos(angle), sin(angle)) * texel;
        vec2 outer = vec2(cos(angle + 0.3926991), sin(angle + 0.3926991)) * texel;
        sum += 1.25 * texture2D(image, textureCoordinate + 1.5 * inner).rgb;
        sum += 0.87 * texture2D(image, textureCoordinate + 3.0 * outer).rgb;
    }
    return sum / (1.8 + 8.0 * (1.25 + 0.87));
}

// The skin's colour around this pixel and how sure it is that this pixel is
// a spot on even skin (0..1), from a ring of `radius` (texture coordinates)
// and the pixel's small blur. `threshold` is how much darker than the skin a
// spot must be (beyond the skin's own unevenness) to be taken out in full.
vec4 spotRepair(vec2 radius, float centre, float threshold)
{
    vec3 colours[kRingTaps];
    float levels[kRingTaps];
    float mean = 0.0;
    for (int i = 0; i < kRingTaps; ++i) {
        float angle = float(i) * 0.2617994;
        colours[i] = texture2D(image, textureCoordinate + radius * vec2(cos(angle), sin(angle))).rgb;
        levels[i] = dot(colours[i], kLuma);
        mean += levels[i];
    }
    mean /= float(kRingTaps);
    float deviation = 0.0;
    for (int i = 0; i < kRingTaps; ++i)
        deviation += abs(levels[i] - mean);
    deviation /= float(kRingTaps);
    // Samples far from the ring's mean are left out, darker and lighter alike
    // (so the skin's own texture does not bias the level): another spot, a
    // pore, a wrinkle or a highlight crossing the ring.
    vec3 skin = vec3(0.0);
    float level = 0.0, weightSum = 0.0;
    float near = deviation + 0.005, far = 2.0 * deviation + 0.012;
    for (int i = 0; i < kRingTaps; ++i) {
        float weight = 1.0 - smoothstep(near, far, abs(levels[i] - mean));
        skin += weight * colours[i];
        level += weight * levels[i];
        weightSum += weight;
    }
    skin /= max(weightSum, 1e-3);
    level /= max(weightSum, 1e-3);
    float spread = 0.0;
    for (int i = 0; i < kRingTaps; ++i) {
        float weight = 1.0 - smoothstep(near, far, abs(levels[i] - mean));
        spread += weight * abs(levels[i] - level);
    }
    spread /= max(weightSum, 1e-3);
    // An even ring: most samples kept and close together. Across an edge or
    // a feature much of the ring is left out or the rest is spread wide.
    float even = smoothstep(0.4, 0.65, weightSum / float(kRingTaps)) * (1.0 - smoothstep(0.03, 0.06, spread));
    float darker = level - centre - spread;
    float spot = smoothstep(0.3 * threshold, threshold, darker) * even;
    return vec4(skin, spot);
}

void main()
{
    vec2 texel = pictureTexel();
    vec2 ring = kRingRadiusCopyTexels * copyTexelPixels(texel) * texel;
    vec4 picture = texture2D(image, textureCoordinate);
    vec4 mask = texture2D(alphaChannel, textureCoordinate);
    float primary = response(mask.r);
    float secondary = min(response(mask.g), primary);
    if (primary <= 0.0) {
        gl_FragColor = picture;
        return;
    }
    vec3 fine = texture2D(fineSmoothImage, textureCoordinate).rgb;
    vec3 coarse = texture2D(coarseSmoothImage, textureCoordinate).rgb;
    vec3 blurred = smallBlur(texel);

    vec3 detail = blurred - fine;
    vec3 blotch = fine - coarse;
    // Detail much larger than a spot is an edge the smaller copy misses by a
    // pixel; a large coarse-scale difference is the face's own shading or
    // shape (cheekbones, the side of the nose, eye sockets).
    float detailGuard = 1.0 - smoothstep(0.05, 0.1, abs(dot(detail, kLuma)));
    float blotchGuard = 1.0 - smoothstep(0.025, 0.07, abs(dot(blotch, kLuma)));
    float detailTaken = (0.6 * primary + 0.3 * secondary) * detailGuard;
    float blotchTaken = (0.5 * primary + 0.3 * secondary) * blotchGuard;
    vec3 evened = picture.rgb - detailTaken * detail - blotchTaken * blotch;

    float centre = dot(blurred, kLuma);
    vec4 repair = spotRepair(ring, centre, 0.02);
    float spot = repair.a;
    if (secondary > 0.0) {
        vec4 wider = spotRepair(1.5 * ring, centre, 0.02);
        if (wider.a * secondary > spot) {
            spot = wider.a * secondary;
            repair = wider;
        }
    }
    // The spot takes the skin's colour and keeps the grain it sits in.
    vec3 grain = picture.rgb - blurred;
    vec3 healed = repair.rgb + (1.0 - spot) * grain;
    vec3 result = mix(evened, healed, spot * primary);
    gl_FragColor = vec4(clamp(result, 0.0, 1.0), picture.a);
}

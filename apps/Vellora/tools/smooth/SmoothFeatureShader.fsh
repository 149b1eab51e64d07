// Skin smoothing by frequency separation, with luminance and colour apart.
// The picture is split into four layers: grain (the picture minus a small
// blur of itself, about 1.5 px: pores and the skin's fine texture), detail
// (the small blur minus the fine smoothed copy), blotches (fine minus coarse
// copy: uneven colour and redness) and the base (the coarse copy: shading and
// the face's shapes). Painting keeps the grain and the base, takes out part
// of the detail's colour and a little of its luminance (noise), and evens
// the blotches' colour a little. The skin's own light and shade is what
// makes it look like skin, so its luminance is left nearly alone: evening it
// is what turns cheeks waxy and shifts their colour.
//
// Spots (a pimple, a dark mark a few pixels across) are what the eye takes
// for blemishes, and they are healed on their own: the skin around each
// pixel is read from a ring of samples well outside any spot, and a pixel
// clearly darker than that skin, inside a ring that is skin, takes the
// skin's colour (see spotRepair).
//
// The copies are smaller than the picture and read with bilinear filtering,
// so next to a strong edge they are a pixel or two off: each layer is evened
// only where it is small, as skin differences are; larger ones are edges or
// the face's modelling and stay, or the face would get halos and go flat.
//
// The secondary brush (second mask channel, counted only where the first is
// also set) evens more and also heals larger spots, from a wider ring.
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
const float kRingCopyTexels = 3.0;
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

float luma(vec3 colour)
{
    return dot(colour, kLuma);
}

// The part of a colour difference that changes luminance, and the rest.
vec3 lumaPart(vec3 difference)
{
    return vec3(luma(difference));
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
// a spot on skin (0..1), from a ring of `radius` (texture coordinates) and
// the pixel's small blur `centre` (luminance). `threshold` is how much darker
// than the skin a spot must be, beyond the skin's own unevenness, to be
// healed in full.
//
// The ring's mean is the level a plane through the ring has at its middle,
// so shading across the ring (the side of a cheek, a fold) is not taken for
// a spot or for uneven skin: the skin level and colour are the plane's at the
// middle, from the samples not clearly darker than it (another spot, a pore,
// a wrinkle crossing the ring are left out). A spot is also dark all around:
// each pair of opposite samples has a brighter one well above the middle. A
// wrinkle, a lip line or an eyelid runs through the middle to a pair that is
// as dark as the middle, and so does the dark side of an edge; neither is
// healed.
vec4 spotRepair(vec2 radius, float centre, float threshold)
{
    const int kPairs = kRingTaps / 2;
    vec3 colours[kRingTaps];
    float levels[kRingTaps];
    vec2 directions[kRingTaps];
    float mean = 0.0;
    vec2 slope = vec2(0.0);
    float closed = 1.0;
    for (int i = 0; i < kPairs; ++i) {
        float angle = float(i) * (3.1415927 / float(kPairs));
        directions[i] = vec2(cos(angle), sin(angle));
        directions[i + kPairs] = -directions[i];
        colours[i] = texture2D(image, textureCoordinate + radius * directions[i]).rgb;
        colours[i + kPairs] = texture2D(image, textureCoordinate - radius * directions[i]).rgb;
        levels[i] = luma(colours[i]);
        levels[i + kPairs] = luma(colours[i + kPairs]);
        closed = min(closed, max(levels[i], levels[i + kPairs]));
    }
    for (int i = 0; i < kRingTaps; ++i) {
        mean += levels[i];
        slope += levels[i] * directions[i];
    }
    mean /= float(kRingTaps);
    slope *= 2.0 / float(kRingTaps);
    float deviation = 0.0;
    for (int i = 0; i < kRingTaps; ++i)
        deviation += abs(levels[i] - mean - dot(slope, directions[i]));
    deviation /= float(kRingTaps);
    vec3 skin = vec3(0.0);
    float level = 0.0, weightSum = 0.0;
    for (int i = 0; i < kRingTaps; ++i) {
        float plane = dot(slope, directions[i]);
        float weight = 1.0 - smoothstep(deviation + 0.004, 2.0 * deviation + 0.01, mean + plane - levels[i]);
        skin += weight * (colours[i] - plane);
        level += weight * (levels[i] - plane);
        weightSum += weight;
    }
    skin /= max(weightSum, 1e-3);
    level /= max(weightSum, 1e-3);
    float spread = 0.0;
    for (int i = 0; i < kRingTaps; ++i) {
        float plane = dot(slope, directions[i]);
        float weight = 1.0 - smoothstep(deviation + 0.004, 2.0 * deviation + 0.01, mean + plane - levels[i]);
        spread += weight * abs(levels[i] - plane - level);
    }
    spread /= max(weightSum, 1e-3);
    float darkness = level - centre;
    float enclosed = smoothstep(-0.3, 0.0, (closed - centre) / max(darkness, 0.004));
    // Skin: most samples kept and, beside the shading, close together.
    float even = smoothstep(0.4, 0.65, weightSum / float(kRingTaps)) * (1.0 - smoothstep(0.03, 0.06, spread));
    float spot = smoothstep(0.1 * threshold, threshold, darkness - 0.5 * spread) * even * enclosed;
    return vec4(skin, spot);
}

void main()
{
    vec2 texel = pictureTexel();
    vec2 ring = kRingCopyTexels * copyTexelPixels(texel) * texel;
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
    float detailGuard = 1.0 - smoothstep(0.05, 0.1, abs(luma(detail)));
    float blotchGuard = 1.0 - smoothstep(0.025, 0.07, abs(luma(blotch)));
    vec3 detailLuma = lumaPart(detail), blotchLuma = lumaPart(blotch);
    vec3 detailTaken = ((0.15 * primary + 0.3 * secondary) * detailLuma
                           + (0.4 * primary + 0.3 * secondary) * (detail - detailLuma))
        * detailGuard;
    vec3 blotchTaken = (0.3 * secondary * blotchLuma
                           + (0.2 * primary + 0.3 * secondary) * (blotch - blotchLuma))
        * blotchGuard;
    vec3 evened = picture.rgb - detailTaken - blotchTaken;

    float centre = luma(blurred);
    vec4 repair = spotRepair(ring, centre, 0.012);
    float spot = repair.a;
    if (secondary > 0.0) {
        vec4 wider = spotRepair(1.5 * ring, centre, 0.015);
        if (wider.a * secondary > spot) {
            spot = wider.a * secondary;
            repair = wider;
        }
    }
    // The spot takes the skin's colour. Its grain holds the spot's own rim
    // (the small blur spreads the spot), so it gives way with the spot, or a
    // faint ring would stay where the spot was.
    vec3 grain = picture.rgb - blurred;
    vec3 healed = repair.rgb + (1.0 - spot) * grain;
    vec3 result = mix(evened, healed, spot * primary);
    gl_FragColor = vec4(clamp(result, 0.0, 1.0), picture.a);
}

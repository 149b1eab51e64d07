// Lens blur. An out-of-focus lens spreads every point into a disc, and the
// further out of focus, the larger the disc: so the mask sets the disc's
// size, not how much of a blurred copy is mixed in (mixing a sharp picture
// with a blurred one reads as a soft-focus glow, not as defocus). The disc
// grows through a ladder of levels, each round, each blended only with its
// neighbours so the growth is smooth:
//   0  the picture itself;
//   1  a small disc of the picture (a few pixels);
//   2  half the fine disc, on the fine copy;
//   3  the fine disc on the fine copy: the first mask channel at full;
//   4  twice that disc on the coarse copy: the secondary brush (second mask
//      channel, counted only where the first is also set) at full.
// The two copies are box-filtered (twice iterated, so a tent along rows and
// columns: smooth but square). Sampling a copy again with a disc of taps
// turns that square spread into a round one, and counting bright taps more
// (a lens spreads the light of a highlight into a bright disc instead of
// averaging it away) keeps the highlights' glow.
//
// The discs are sized in texels of the copies; the picture's texel size comes
// from the screen-space derivatives of the texture coordinates (one target
// pixel is one picture texel), which also keeps the discs round on oblong
// pictures.
//
// The tablet variant is built with QB_TABLET_RESPONSE defined: its brushes
// paint in small steps and the STRENGTH slider caps the mask, so the effect
// follows the mask linearly; on a phone a light stroke already shows.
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
// Disc radii in texels of the fine copy. Its 2-iteration box spreads a point
// over +-8 texels (a tent); a disc somewhat wider than that spread hides the
// tent's square corners. The coarse level's disc is twice as wide.
const float kFineRadiusTexels = 10.0;
// The copies are made at the canvas's pixel size, at most the picture's; on
// the screens this runs on that is about 900 to 1800 pixels, so the fine
// copy's longer side is taken to be the picture's, up to 1280.
const float kLargestCopySide = 1280.0;

float response(float value)
{
    value = clamp(value, 0.0, 1.0);
#ifdef QB_TABLET_RESPONSE
    return value;
#else
    return sqrt(value);
#endif
}

// The fine disc's radius in texture coordinates, round on the picture.
vec2 fineRadius()
{
    vec2 texel = vec2(1.0 / kLargestCopySide);
#ifdef GL_OES_standard_derivatives
    vec2 measured = vec2(abs(dFdx(textureCoordinate.x)), abs(dFdy(textureCoordinate.y)));
    if (measured.x > 0.0 && measured.y > 0.0)
        texel = measured;
#endif
    float longerSide = 1.0 / min(texel.x, texel.y);
    float copyTexel = longerSide / min(longerSide, kLargestCopySide);
    return kFineRadiusTexels * copyTexel * texel;
}

vec4 sum;

void tap(sampler2D copy, vec2 offset)
{
    vec3 colour = texture2D(copy, textureCoordinate + offset).rgb;
    float highlight = max(dot(colour, kLuma) - 0.7, 0.0) / 0.3;
    float weight = 1.0 + 3.0 * highlight * highlight;
    sum += vec4(colour * weight, weight);
}

// The centre, eight taps at half the radius and sixteen on the rim.
vec3 disc(sampler2D copy, vec2 radius)
{
    sum = vec4(0.0);
    tap(copy, vec2(0.0));
    for (int i = 0; i < 8; ++i) {
        float angle = float(i) * 0.7853982 + 0.3926991;
        tap(copy, 0.5 * radius * vec2(cos(angle), sin(angle)));
    }
    for (int i = 0; i < 16; ++i) {
        float angle = float(i) * 0.3926991;
        tap(copy, radius * vec2(cos(angle), sin(angle)));
    }
    return sum.rgb / sum.a;
}

// The picture's small disc: a few pixels, never wider than the picture's
// taps can cover without gaps.
vec2 smallRadius(vec2 fine)
{
    vec2 texel = vec2(1.0 / kLargestCopySide);
#ifdef GL_OES_standard_derivatives
    vec2 measured = vec2(abs(dFdx(textureCoordinate.x)), abs(dFdy(textureCoordinate.y)));
    if (measured.x > 0.0 && measured.y > 0.0)
        texel = measured;
#endif
    return min(0.3 * fine, 5.0 * texel);
}

vec3 level(float index, vec3 picture, vec2 fine, vec2 small)
{
    if (index < 0.5)
        return picture;
    if (index < 1.5)
        return disc(image, small);
    if (index < 2.5)
        return disc(fineSmoothImage, 0.5 * fine);
    if (index < 3.5)
        return disc(fineSmoothImage, fine);
    return disc(coarseSmoothImage, 2.0 * fine);
}

void main()
{
    vec4 picture = texture2D(image, textureCoordinate);
    vec4 mask = texture2D(alphaChannel, textureCoordinate);
    float primary = response(mask.r);
    float secondary = min(response(mask.g), primary);
    // Derivatives are only defined outside branches that differ between pixels.
    vec2 radius = fineRadius();
    vec2 small = smallRadius(radius);
    float position = 3.0 * primary + secondary;
    vec3 result = picture.rgb;
    if (position > 0.0) {
        float lower = floor(position);
        vec3 below = level(lower, picture.rgb, radius, small);
        vec3 above = level(lower + 1.0, picture.rgb, radius, small);
        result = mix(below, above, position - lower);
    }
    gl_FragColor = vec4(result, picture.a);
}

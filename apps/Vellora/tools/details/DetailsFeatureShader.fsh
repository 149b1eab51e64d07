// Detail strengthening on three scales: the picture plus
// fineMaxScalingFactor times its finest detail (the picture minus a small
// blur of itself, about 1.5 px: lashes, the iris's pattern, hair strands)
// and its fine detail (the small blur minus the fine smoothed copy: the lash
// line, the iris's rim), plus coarseMaxScalingFactor times its coarse
// detail (fine minus coarse copy: the shapes of eyes, brows, hair locks), all
// in proportion to the mask.
//
// Only the brightness is strengthened, the same amount added to every colour
// channel, so colour noise and coloured fringes are not blown up. Each
// difference passes through a soft limiter (d / (1 + |d| / L), which rises
// like d for small differences and never passes L). Differences below the
// noise floor are mostly left alone (coring) so flat areas do not turn
// grainy.
//
// Halos are ruled out by construction: the result stays within the range of
// its own 5 x 5 neighbourhood in the picture, give or take a few levels. A
// lash's edges get steeper, but nothing gets darker than the darkest pixel
// near it or lighter than the lightest, so no rim appears beside an edge
// however strong the boost.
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
uniform float fineMaxScalingFactor;
uniform float coarseMaxScalingFactor;

varying highp vec2 textureCoordinate;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const float kFinestLimit = 0.1;
const float kFineLimit = 0.1;
const float kCoarseLimit = 0.025;
const float kNoiseFloor = 0.006;
// The finest scale is what reads as crisp (lashes, the iris's pattern) and
// the range limit below keeps it from ringing, so it gets twice the factor.
const float kFinestGain = 2.0;
// How far the result may leave its neighbourhood's range (3 levels).
const float kRangeMargin = 0.012;

float softLimit(float difference, float limit)
{
    return difference / (1.0 + abs(difference) / limit);
}

// One picture texel in texture coordinates (one target pixel is one texel).
vec2 pictureTexel()
{
    vec2 texel = vec2(1.0 / 1024.0);
#ifdef GL_OES_standard_derivatives
    vec2 measured = vec2(abs(dFdx(textureCoordinate.x)), abs(dFdy(textureCoordinate.y)));
    if (measured.x > 0.0 && measured.y > 0.0)
        texel = measured;
#endif
    return texel;
}

void main()
{
    vec2 texel = pictureTexel();
    vec4 picture = texture2D(image, textureCoordinate);
    float strength = clamp(texture2D(alphaChannel, textureCoordinate).r, 0.0, 1.0);
    if (strength <= 0.0) {
        gl_FragColor = picture;
        return;
    }
    // The 5 x 5 neighbourhood: its range, and a small blur from its 3 x 3
    // core and its rim.
    vec3 lowest = picture.rgb, highest = picture.rgb;
    vec3 core = vec3(0.0), rim = vec3(0.0);
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            vec3 colour = texture2D(image, textureCoordinate + vec2(float(x), float(y)) * texel).rgb;
            lowest = min(lowest, colour);
            highest = max(highest, colour);
            if (x * x <= 1 && y * y <= 1)
                core += colour;
            else
                rim += colour;
        }
    }
    vec3 blurred = (core + 0.5 * rim) / (9.0 + 0.5 * 16.0);

    float brightness = dot(picture.rgb, kLuma);
    float small = dot(blurred, kLuma);
    float fine = dot(texture2D(fineSmoothImage, textureCoordinate).rgb, kLuma);
    float coarse = dot(texture2D(coarseSmoothImage, textureCoordinate).rgb, kLuma);

    float finest = brightness - small;
    finest *= smoothstep(0.0, 2.0 * kNoiseFloor, abs(finest));
    float fineDetail = small - fine;
    float coarseDetail = fine - coarse;
    float boost = fineMaxScalingFactor * (kFinestGain * softLimit(finest, kFinestLimit) + softLimit(fineDetail, kFineLimit))
        + coarseMaxScalingFactor * softLimit(coarseDetail, kCoarseLimit);
    vec3 result = picture.rgb + strength * boost;
    result = clamp(result, lowest - kRangeMargin, highest + kRangeMargin);
    gl_FragColor = vec4(clamp(result, 0.0, 1.0), picture.a);
}

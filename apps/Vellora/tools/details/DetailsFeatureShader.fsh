// Detail strengthening, unsharp-mask style on two scales: the picture plus
// fineMaxScalingFactor times its fine detail (picture - fine smoothed copy:
// texture, eyelashes, hair strands) plus coarseMaxScalingFactor times its
// coarser detail (fine - coarse copy: the shapes of eyes, brows, hair
// locks), both in proportion to the mask.
//
// Only the brightness is strengthened, the same amount added to every colour
// channel, so colour noise and coloured fringes are not blown up. Each
// difference passes through a soft limiter (d / (1 + |d| / L), which rises
// like d for small differences and never passes L), so a large difference
// cannot overshoot into a bright or dark rim: the change is at most
// mask x (fine factor x 0.04 + coarse factor x 0.025). Differences below the
// noise floor are mostly left alone (coring) so flat areas do not turn grainy.
// Where the picture is far from the coarse copy, next to a hard edge that the
// smaller copies do not line up with exactly, the strengthening fades out
// instead of ringing.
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
const float kFineLimit = 0.04;
const float kCoarseLimit = 0.025;
// Brightening on the coarse scale is held to half of that: next to a thin dark
// feature (a brow, a lash line) the coarse copy is darker than the skin, and
// a full lift there would draw a light band beside it.
const float kCoarseBrighteningLimit = 0.0125;
const float kNoiseFloor = 0.008;

float softLimit(float difference, float limit)
{
    return difference / (1.0 + abs(difference) / limit);
}

void main()
{
    vec4 picture = texture2D(image, textureCoordinate);
    float strength = clamp(texture2D(alphaChannel, textureCoordinate).r, 0.0, 1.0);
    float fine = dot(texture2D(fineSmoothImage, textureCoordinate).rgb, kLuma);
    float coarse = dot(texture2D(coarseSmoothImage, textureCoordinate).rgb, kLuma);
    float brightness = dot(picture.rgb, kLuma);

    float fineDetail = brightness - fine;
    fineDetail *= smoothstep(0.0, 2.0 * kNoiseFloor, abs(fineDetail));
    float coarseDetail = fine - coarse;
    float boost = fineMaxScalingFactor * softLimit(fineDetail, kFineLimit)
        + coarseMaxScalingFactor * softLimit(coarseDetail, coarseDetail > 0.0 ? kCoarseBrighteningLimit : kCoarseLimit);
    float edge = smoothstep(0.15, 0.35, abs(brightness - coarse));
    boost *= strength * (1.0 - edge);
    gl_FragColor = vec4(clamp(picture.rgb + boost, 0.0, 1.0), picture.a);
}

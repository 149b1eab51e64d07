// One pass of the edge-preserving smoothing filter: nine taps along the pass
// direction, each counted by its distance (a Gaussian over the taps) and by
// how alike its colour is to the centre's.
//
// Colours are compared in the unfiltered picture, never in the picture being
// smoothed. The weights therefore stay the same from pass to pass, and the
// iterations only spread the smoothing further within each region. Weights
// taken from the smoothed picture feed back on themselves: every pass makes
// neighbours that are already alike more alike, and over the twelve passes of
// the coarse copy soft shading (a cheek, the side of a nose) breaks up into
// flat patches with steps between them, steps that the detail tool then
// amplifies.
//
// The colour weight is exp(-q * q) with q = d * d / (2 rangeSigma^2), d the
// RGB distance: nearly flat while d stays under rangeSigma (skin texture and
// noise average out fully), and gone by 2 rangeSigma. A Gaussian's long tail
// would let a little of each side through an edge on every pass, and over the
// iterations a lip line or an eyelid would bleed into the skin around it.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D originalTexture;
uniform sampler2D processedTexture;
uniform float rangeSigma;

varying highp vec2 centre;
varying highp vec4 taps1;
varying highp vec4 taps2;
varying highp vec4 taps3;
varying highp vec4 taps4;

vec3 centreColour;
float rangeScale;
vec4 sum;
float weightSum;

void accumulate(vec2 coordinate, float spatialWeight)
{
    vec3 difference = texture2D(originalTexture, coordinate).rgb - centreColour;
    // Capped so that q * q stays finite at medium precision; exp(-64) is zero there anyway.
    float q = min(dot(difference, difference) * rangeScale, 8.0);
    float weight = spatialWeight * exp(-q * q);
    sum += texture2D(processedTexture, coordinate) * weight;
    weightSum += weight;
}

void main()
{
    centreColour = texture2D(originalTexture, centre).rgb;
    rangeScale = 1.0 / (2.0 * rangeSigma * rangeSigma);
    sum = texture2D(processedTexture, centre);
    weightSum = 1.0;
    // Spatial Gaussian with a sigma of 2.5 taps.
    accumulate(taps1.xy, 0.9231);
    accumulate(taps1.zw, 0.9231);
    accumulate(taps2.xy, 0.7261);
    accumulate(taps2.zw, 0.7261);
    accumulate(taps3.xy, 0.4868);
    accumulate(taps3.zw, 0.4868);
    accumulate(taps4.xy, 0.2780);
    accumulate(taps4.zw, 0.2780);
    gl_FragColor = sum / weightSum;
}

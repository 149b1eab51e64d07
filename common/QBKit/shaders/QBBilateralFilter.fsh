// One pass of the edge-preserving smoothing filter.
//
// Each tap is weighted by its distance (a Gaussian over the nine taps) and by
// how much its colour differs from the pass's centre value (a Gaussian of
// width rangeSigma): across an edge the weights collapse, so edges stay sharp
// while texture and noise within a region average out. The unfiltered picture
// is consulted as well, more loosely, so that over many passes a region can
// never creep across an edge of the original: that is what keeps halos away
// from eyes, lips and the face outline.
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

vec3 reference;
vec3 anchor;
float rangeScale;
vec4 sum;
float weightSum;

void accumulate(vec2 coordinate, float spatialWeight)
{
    vec4 value = texture2D(processedTexture, coordinate);
    vec3 fromReference = value.rgb - reference;
    vec3 fromAnchor = value.rgb - anchor;
    float weight = spatialWeight
        * exp(-(dot(fromReference, fromReference) + 0.25 * dot(fromAnchor, fromAnchor)) * rangeScale);
    sum += value * weight;
    weightSum += weight;
}

void main()
{
    vec4 centreValue = texture2D(processedTexture, centre);
    reference = centreValue.rgb;
    anchor = texture2D(originalTexture, centre).rgb;
    rangeScale = 1.0 / (2.0 * rangeSigma * rangeSigma);
    sum = vec4(0.0);
    weightSum = 0.0;
    // Spatial Gaussian with a sigma of 2.5 taps.
    accumulate(centre, 1.0);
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

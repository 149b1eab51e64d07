// Adds (or takes away) one brush contribution to the mask value read from
// "previous", which is never the texture being drawn into. The variant is
// chosen by the definitions put in front of this text:
//   QB_PAINTER_ERASE            take the contribution away
//   QB_PAINTER_EDGE_AVOIDING    scale it by how close the picture's colour here
//                               is to its colour at the stroke's centre line
//   QB_PAINTER_HIGH_BYTE        byte mask holding one value in two bytes
//                               (red: the value to 1/255, green: the rest)
//   QB_PAINTER_HIGHP            full float precision (tablets)
#ifdef QB_PAINTER_HIGHP
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D brush;
uniform sampler2D previous;
uniform float weight;
uniform float minClamp;
uniform float maxClamp;
#ifdef QB_PAINTER_EDGE_AVOIDING
uniform sampler2D image;
uniform highp float sigma;
uniform highp float pointSize;
uniform highp vec2 imageSize;
#endif

varying highp vec2 maskCoordinate;
varying highp vec2 brushCoordinate;
varying highp vec2 centerCoordinate;
varying mediump vec3 stampIntensity;

#ifdef QB_PAINTER_EDGE_AVOIDING
// The centre colour is averaged over a tenth of the brush so that one noisy
// texel on the centre line does not stop the whole stroke.
highp float edgeWeight()
{
    highp vec2 reach = vec2(pointSize * 0.1) / imageSize;
    highp vec3 centre = 0.25 * (texture2D(image, centerCoordinate + vec2(reach.x, 0.0)).rgb
        + texture2D(image, centerCoordinate - vec2(reach.x, 0.0)).rgb
        + texture2D(image, centerCoordinate + vec2(0.0, reach.y)).rgb
        + texture2D(image, centerCoordinate - vec2(0.0, reach.y)).rgb);
    highp vec3 here = texture2D(image, maskCoordinate).rgb;
    highp vec3 difference = here - centre;
    highp float tolerance = max(sigma, 1e-4);
    return exp(-dot(difference, difference) / (2.0 * tolerance * tolerance));
}
#endif

void main()
{
    vec4 stored = texture2D(previous, maskCoordinate);
#ifdef QB_PAINTER_HIGH_BYTE
    highp vec3 value = vec3(stored.r + stored.g / 255.0);
#else
    highp vec3 value = stored.rgb;
#endif
    highp vec3 contribution = weight * stampIntensity * texture2D(brush, brushCoordinate).r;
#ifdef QB_PAINTER_EDGE_AVOIDING
    contribution *= edgeWeight();
#endif
#ifdef QB_PAINTER_ERASE
    value -= contribution;
#else
    value += contribution;
#endif
    value = clamp(value, minClamp, maxClamp);
#ifdef QB_PAINTER_HIGH_BYTE
    highp float scaled = clamp(value.r, 0.0, 1.0) * 255.0;
    highp float coarse = floor(scaled);
    highp float fine = min(floor(fract(scaled) * 255.0 + 0.5), 255.0);
    gl_FragColor = vec4(coarse / 255.0, fine / 255.0, coarse / 255.0, stored.a);
#else
    gl_FragColor = vec4(value, stored.a);
#endif
}

// Red Eye: recolours the pupil inside one circle. Red-eye mode finds pupil
// pixels by how far red stands above green and blue, which a flash-lit
// pupil shows and a brown iris, skin or a catchlight do not; white-eye mode
// by brightness without colour. The replacement keeps the pixel's own
// brightness (taken from green and blue, which the red reflection leaves
// alone) and carries it over to the eye colour, so the pupil keeps its
// texture and its catchlight. The circle's rim fades over its last quarter.
precision highp float;

uniform sampler2D image;
uniform float aspectRatio;
uniform vec2 center;
uniform float radius;  // (0.4 * circle radius / content height)^2
uniform vec3 eyeColor;
uniform int manipulationType;  // 1 red eye, 2 white eye
uniform float useFeature;

varying highp vec2 textureCoordinate;

// The default eye colour's brightness: a pupil of that brightness takes the
// eye colour as it is.
const float referenceBrightness = 0.24;

void main()
{
    vec4 pixel = texture2D(image, textureCoordinate);
    vec2 d = textureCoordinate - center;
    d.x *= aspectRatio;
    // Distance from the centre in circle radii (radius holds 0.4 r, squared).
    float t = sqrt(dot(d, d) / (radius / 0.16));
    float inside = (1.0 - smoothstep(0.75, 1.0, t)) * useFeature;

    vec3 c = pixel.rgb;
    float weight;
    vec3 corrected;
    if (manipulationType == 2) {
        float lightest = max(max(c.r, c.g), c.b);
        float darkest = min(min(c.r, c.g), c.b);
        float saturation = (lightest - darkest) / max(lightest, 0.001);
        weight = smoothstep(0.45, 0.7, darkest) * (1.0 - smoothstep(0.12, 0.3, saturation));
        float brightness = dot(c, vec3(0.299, 0.587, 0.114));
        corrected = eyeColor * (brightness / 0.9);
    } else {
        float others = 0.5 * (c.g + c.b);
        float ratio = c.r / max(others, 0.004);
        float excess = c.r - max(c.g, c.b);
        weight = smoothstep(2.0, 3.0, ratio) * smoothstep(0.04, 0.12, excess);
        corrected = eyeColor * (others / referenceBrightness);
    }
    corrected = clamp(corrected, 0.0, 1.0);
    gl_FragColor = vec4(mix(c, corrected, weight * inside), pixel.a);
}

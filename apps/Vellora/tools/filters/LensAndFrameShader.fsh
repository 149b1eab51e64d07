// A camera lens on the picture, drawn once per choice (lensType):
//   0 Original   the picture unchanged
//   1 Holga      deep vignette, soft corners, a little more colour
//   2 Diana      dreamy: a soft glow over lowered contrast, light vignette
//   3 Lubitel    a gentle vignette and a touch of contrast and warmth
//   4 Lensbaby   a sharp centre with a radial blur growing outwards
//   5 Barrel     the middle bulges out (corners stay in the corners)
//   6 Fish Eye   a strong bulge inside a dark round rim
//   7 Smena      warm, saturated, vignetted and soft at the edges
//   8 Distorted  a swirl around the middle
//   9 Chromatic  red and blue fringes growing towards the edges
// Positions are taken over the picture's own width and height (-1…1 across
// each), so the lens follows the picture's shape.
precision highp float;

uniform sampler2D image;
uniform int lensType;

varying highp vec2 textureCoordinate;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

vec3 pick(vec2 p)
{
    return texture2D(image, clamp(p * 0.5 + 0.5, 0.0, 1.0)).rgb;
}

// The picture averaged over a small cross of `spread` (in -1…1 units).
vec3 soft(vec2 p, float spread)
{
    vec3 sum = pick(p) * 2.0;
    sum += pick(p + vec2(spread, 0.0)) + pick(p - vec2(spread, 0.0));
    sum += pick(p + vec2(0.0, spread)) + pick(p - vec2(0.0, spread));
    sum += pick(p + vec2(spread, spread) * 0.7) + pick(p - vec2(spread, spread) * 0.7);
    return sum / 8.0;
}

vec3 withSaturation(vec3 c, float amount)
{
    float l = dot(c, kLuma);
    return clamp(l + (c - l) * amount, 0.0, 1.0);
}

float vignette(float r, float start, float depth)
{
    return 1.0 - depth * smoothstep(start, 1.45, r);
}

void main()
{
    vec2 p = textureCoordinate * 2.0 - 1.0;
    float r = length(p);
    float r2 = dot(p, p);
    vec4 original = texture2D(image, textureCoordinate);
    vec3 c = original.rgb;

    if (lensType == 1) {
        c = mix(c, soft(p, 0.012), smoothstep(0.5, 1.3, r));
        c = withSaturation(c, 1.15) * vignette(r, 0.45, 0.7);
    } else if (lensType == 2) {
        vec3 glow = soft(p, 0.02);
        c = 1.0 - (1.0 - c) * (1.0 - glow * 0.35);
        c = mix(vec3(0.5), c, 0.85) + vec3(-0.01, 0.015, 0.02);
        c *= vignette(r, 0.6, 0.35);
    } else if (lensType == 3) {
        c = mix(vec3(0.5), c, 1.08) * vec3(1.03, 1.0, 0.96);
        c *= vignette(r, 0.7, 0.3);
    } else if (lensType == 4) {
        float blur = smoothstep(0.25, 1.2, r) * 0.05;
        vec2 towards = p * blur;
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 8; ++i)
            sum += pick(p - towards * (float(i) / 7.0 - 0.5));
        c = sum / 8.0;
    } else if (lensType == 5) {
        c = pick(p * (1.0 + 0.12 * (r2 - 2.0)));
    } else if (lensType == 6) {
        float bent = mix(r, 1.0 - sqrt(max(1.0 - min(r2, 1.0), 0.0)), 0.55);
        vec2 from = r > 0.0 ? p / r * bent : p;
        c = pick(from) * (1.0 - smoothstep(0.96, 1.02, r));
    } else if (lensType == 7) {
        c = mix(c, soft(p, 0.01), smoothstep(0.6, 1.4, r));
        c = withSaturation(c * vec3(1.06, 1.0, 0.9), 1.2) * vignette(r, 0.55, 0.5);
    } else if (lensType == 8) {
        float turn = 0.9 * (1.0 - smoothstep(0.0, 1.0, r)) * (1.0 - smoothstep(0.0, 1.0, r));
        float s = sin(turn), k = cos(turn);
        c = pick(vec2(k * p.x - s * p.y, s * p.x + k * p.y));
    } else if (lensType == 9) {
        float shift = 0.012 * r2;
        c = vec3(pick(p * (1.0 - shift)).r, c.g, pick(p * (1.0 + shift)).b) * vignette(r, 0.8, 0.2);
    }
    gl_FragColor = vec4(clamp(c, 0.0, 1.0), original.a);
}

// A look of Filters on the (lensed) picture, in three steps:
//   paper:    the brightness mapped through the paper's gradient (gradient0),
//             blended with the picture by gradientBlendingMode, at most
//             maxGradient0Opacity strong;
//   lighting: each channel through the lighting's curve (gradient1: the curve
//             of red in its red, of green in its green, of blue in its blue);
//   texture:  modulationTexture blended by textureBlendingMode, weighed by its
//             own alpha.
// Each step is mixed in by its opacity (0: nothing), and the local-editing
// mask (its first channel) takes the whole look back towards the picture:
// 0 shows the look, 1 the picture as it came in.
//
// Blending modes (both codes): 0 the top colour, 1 overlay, 2 soft light,
// 3 screen, 4 colour (hue and saturation of the top, brightness of the
// picture), 5 multiply.
precision highp float;

uniform sampler2D image;
uniform sampler2D gradient0;
uniform sampler2D gradient1;
uniform sampler2D modulationTexture;
uniform sampler2D gradientsLocalTexture;
uniform float gradient0Opacity;
uniform float maxGradient0Opacity;
uniform float gradient1Opacity;
uniform float textureOpacity;
uniform int gradientBlendingMode;
uniform int textureBlendingMode;

varying highp vec2 textureCoordinate;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

// The gradients are 256 texels wide: a value v is read at the centre of its
// texel, so 0 and 1 map to the first and the last texel exactly.
vec4 lookUp(sampler2D gradient, float v)
{
    return texture2D(gradient, vec2(clamp(v, 0.0, 1.0) * (255.0 / 256.0) + 0.5 / 256.0, 0.5));
}

// The colour moved to `brightness`; where that leaves the range, its
// saturation gives way (never its brightness), keeping two levels clear of
// black and white so a toned face has no flat patches.
vec3 withBrightness(vec3 colour, float brightness)
{
    const float floorLevel = 2.0 / 255.0;
    const float ceilingLevel = 253.0 / 255.0;
    vec3 c = colour + (brightness - dot(colour, kLuma));
    float l = clamp(dot(c, kLuma), floorLevel, ceilingLevel);
    float low = min(min(c.r, c.g), c.b);
    float high = max(max(c.r, c.g), c.b);
    if (low < floorLevel)
        c = l + (c - l) * (l - floorLevel) / max(l - low, 1e-5);
    if (high > ceilingLevel)
        c = l + (c - l) * (ceilingLevel - l) / max(high - l, 1e-5);
    return c;
}

vec3 blend(vec3 base, vec3 top, int mode)
{
    if (mode == 1) {
        vec3 low = 2.0 * base * top;
        vec3 high = 1.0 - 2.0 * (1.0 - base) * (1.0 - top);
        return mix(low, high, step(0.5, base));
    }
    if (mode == 2) {
        vec3 dark = base - (1.0 - 2.0 * top) * base * (1.0 - base);
        vec3 d = mix(((16.0 * base - 12.0) * base + 4.0) * base, sqrt(base), step(0.25, base));
        vec3 light = base + (2.0 * top - 1.0) * (d - base);
        return mix(dark, light, step(0.5, top));
    }
    if (mode == 3)
        return 1.0 - (1.0 - base) * (1.0 - top);
    if (mode == 4)
        return withBrightness(top, dot(base, kLuma));
    if (mode == 5)
        return base * top;
    return top;
}

void main()
{
    vec4 pixel = texture2D(image, textureCoordinate);
    vec3 colour = pixel.rgb;

    vec3 toned = lookUp(gradient0, dot(colour, kLuma)).rgb;
    colour = mix(colour, blend(colour, toned, gradientBlendingMode), gradient0Opacity * maxGradient0Opacity);

    vec3 curved = vec3(lookUp(gradient1, colour.r).r, lookUp(gradient1, colour.g).g, lookUp(gradient1, colour.b).b);
    colour = mix(colour, curved, gradient1Opacity);

    vec4 overlay = texture2D(modulationTexture, textureCoordinate);
    colour = mix(colour, blend(colour, overlay.rgb, textureBlendingMode), textureOpacity * overlay.a);

    float wiped = clamp(texture2D(gradientsLocalTexture, textureCoordinate).r, 0.0, 1.0);
    gl_FragColor = vec4(mix(clamp(colour, 0.0, 1.0), pixel.rgb, wiped), pixel.a);
}

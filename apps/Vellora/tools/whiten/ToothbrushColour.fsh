// Colour conversions shared by the whitening programs (placed in front of
// each of them): sRGB bytes to CIE L*a*b* (D65) and back. Teeth and eye
// whites are told apart from lips and skin by their redness (a*), and their
// yellowness is b*: both need a perceptual colour space.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

const vec3 kWhitePoint = vec3(0.95047, 1.0, 1.08883);

vec3 linearFromSRGB(vec3 c)
{
    vec3 low = c / 12.92;
    vec3 high = pow((c + 0.055) / 1.055, vec3(2.4));
    return mix(low, high, step(vec3(0.04045), c));
}

vec3 sRGBFromLinear(vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    vec3 low = c * 12.92;
    vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(low, high, step(vec3(0.0031308), c));
}

vec3 labFunction(vec3 t)
{
    vec3 cube = pow(max(t, vec3(0.0)), vec3(1.0 / 3.0));
    vec3 slope = t * 7.787037 + 16.0 / 116.0;
    return mix(slope, cube, step(vec3(0.008856), t));
}

vec3 labFunctionInverse(vec3 f)
{
    vec3 cube = f * f * f;
    vec3 slope = (f - 16.0 / 116.0) / 7.787037;
    return mix(slope, cube, step(vec3(0.206893), f));
}

// L in 0..100, a and b about -100..100.
vec3 labFromSRGB(vec3 c)
{
    vec3 l = linearFromSRGB(c);
    vec3 xyz = vec3(dot(l, vec3(0.4124564, 0.3575761, 0.1804375)),
                    dot(l, vec3(0.2126729, 0.7151522, 0.0721750)),
                    dot(l, vec3(0.0193339, 0.1191920, 0.9503041)));
    vec3 f = labFunction(xyz / kWhitePoint);
    return vec3(116.0 * f.y - 16.0, 500.0 * (f.x - f.y), 200.0 * (f.y - f.z));
}

vec3 sRGBFromLab(vec3 lab)
{
    float fy = (lab.x + 16.0) / 116.0;
    vec3 f = vec3(fy + lab.y / 500.0, fy, fy - lab.z / 200.0);
    vec3 xyz = labFunctionInverse(f) * kWhitePoint;
    vec3 l = vec3(dot(xyz, vec3(3.2404542, -1.5371385, -0.4985314)),
                  dot(xyz, vec3(-0.9692660, 1.8760108, 0.0415560)),
                  dot(xyz, vec3(0.0556434, -0.2040259, 1.0572252)));
    return sRGBFromLinear(l);
}

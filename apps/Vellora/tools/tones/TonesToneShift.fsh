// The part both of Tones' programs share (each program's text follows it).
//
// Tones records colour on the picture's coarse tone, the edge-preserving
// smoothed copy that holds the skin's colour and shading but not its pores
// and fine texture. recolour() gives a coarse tone the brush's hue and
// chroma at nearly the tone's own brightness: the grey level moves only a
// tenth of the way to the brush's, so shading (one side of the face darker
// than the other) stays, and a dark brush still tans a little. (The coarse
// copy keeps the larger wrinkles and the edges of the features: a stronger
// pull would flatten them with the blotches.) The fine detail is never
// touched: the effect adds the coarse change to the picture, so texture and
// shading come through any colour.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const float kBrightnessPull = 0.1;
// The share of the way to white (or black) that a channel keeps free for
// the fine detail the effect adds back: a tone pushed against white or
// black would clip the pores and wrinkles riding on it (and read as flat
// paint). A share, not a fixed margin, so the limit moves smoothly with the
// tone and a highlight keeps some colour.
const float kDetailRoom = 0.3;

vec3 recolour(vec3 tone, vec3 brush)
{
    float toneLuma = dot(tone, kLuma);
    float brushLuma = dot(brush, kLuma);
    float luma = mix(toneLuma, brushLuma, kBrightnessPull);
    // The brush's offset from its own grey: its hue and chroma. Adding it to
    // any grey keeps the hue; it is shortened only where it would come
    // closer to the ends of the range than the detail needs (a strong red
    // over a light tone).
    vec3 chroma = brush - vec3(brushLuma);
    float high = max(max(chroma.r, chroma.g), chroma.b);
    float low = min(min(chroma.r, chroma.g), chroma.b);
    float scale = 1.0;
    if (high > 0.0)
        scale = min(scale, (1.0 - kDetailRoom) * (1.0 - luma) / high);
    if (low < 0.0)
        scale = min(scale, (1.0 - kDetailRoom) * luma / -low);
    return vec3(luma) + chroma * max(scale, 0.0);
}

// The coarse tone of a layer: `tone` moved towards the brush by the mask.
vec3 paintedTone(vec3 tone, vec3 brush, float mask)
{
    return mix(tone, recolour(tone, brush), clamp(mask, 0.0, 1.0));
}

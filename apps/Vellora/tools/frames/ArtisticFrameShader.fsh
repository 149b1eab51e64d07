// A frame image laid round the picture (classic and artistic frames).
//
// Every frame image is a square drawn for a square picture: its outer thirds
// hold the corners, the middle third of each edge is what a longer side
// extends. Lengths are measured in units of the picture's shorter side, so
// corners keep their shape on any picture, and frameWidthFactor (1 at the
// narrowest) enlarges the whole frame about the picture's edges.
//
// frameType says how a side longer than the image's is filled:
//   0  the middle third stretches (plain mats, bevels, brushed edges);
//   1  the middle third holds a short pattern (4 periods) that repeats in
//      whole periods, so perforations and waves keep their size and meet
//      the corners;
//   2  the middle third repeats as a whole; along the longer side at the
//      narrowest width it repeats repetitionFactor times.
// Transparent parts of the frame image show the picture unchanged, so the
// empty frame image leaves the picture as it is; the middle third of every
// frame image must be clear (the program does not read it).
precision highp float;

uniform sampler2D texture;
uniform sampler2D frameTexture;
uniform float aspectRatio;
uniform float repetitionFactor;
uniform float frameWidthFactor;
uniform int frameType;

varying highp vec2 textureCoordinate;

const float kCorner = 1.0 / 3.0;
const float kPeriodsPerThird = 4.0;

// Where, across the frame image (0…1), a point `t` of an axis `len` long
// falls, with `pieces` copies of a middle piece `piece` long between the
// two corners. The axis is covered by the corners and the pieces at one
// scale, close to the frame's width factor.
float laid(float t, float len, float pieces, float piece)
{
    float unrolled = 2.0 * kCorner + pieces * piece;
    float u = t * unrolled / len;
    if (u < kCorner)
        return u;
    if (u > kCorner + pieces * piece)
        return u - pieces * piece + 1.0 - 2.0 * kCorner;
    return kCorner + mod(u - kCorner, piece);
}

// The same for a stretched middle: corners at the frame's scale, the middle
// third spread over what is left.
float stretched(float t, float len, float scale)
{
    float corner = min(kCorner * scale, 0.5 * len);
    if (t < corner)
        return t / scale;
    if (t > len - corner)
        return 1.0 - (len - t) / scale;
    return kCorner + (t - corner) / max(len - 2.0 * corner, 1e-6) * (1.0 - 2.0 * kCorner);
}

float along(float t, float len, bool longer)
{
    float scale = frameWidthFactor;
    if (frameType == 0)
        return stretched(t, len, scale);
    float piece = frameType == 1 ? kCorner / kPeriodsPerThird : kCorner;
    float pieces;
    if (frameType == 2 && longer)
        pieces = floor((repetitionFactor + 2.0) / scale - 2.0 + 0.5);
    else
        pieces = floor((len / scale - 2.0 * kCorner) / piece + 0.5);
    return laid(t, len, max(pieces, 0.0), piece);
}

void main()
{
    vec2 size = aspectRatio >= 1.0 ? vec2(aspectRatio, 1.0) : vec2(1.0, 1.0 / aspectRatio);
    vec2 p = textureCoordinate * size;
    vec2 at = vec2(along(p.x, size.x, size.x > size.y), along(p.y, size.y, size.y > size.x));
    vec4 picture = texture2D(texture, textureCoordinate);
    // Every frame image keeps its middle clear (its corners and edges lie in
    // its outer thirds): most of the picture needs no second read.
    if (all(greaterThan(at, vec2(kCorner + 0.01))) && all(lessThan(at, vec2(1.0 - kCorner - 0.01)))) {
        gl_FragColor = picture;
        return;
    }
    vec4 frame = texture2D(frameTexture, at);
    gl_FragColor = vec4(mix(picture.rgb, frame.rgb, frame.a), picture.a + frame.a * (1.0 - picture.a));
}

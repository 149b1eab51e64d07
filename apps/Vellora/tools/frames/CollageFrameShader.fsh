// A before-and-after collage: the original photograph ("originalTexture")
// and the edited picture ("texture") side by side, split by a divider, in a
// border.
//
// collageMask, laid over the whole picture:
//   r  1 where the original shows, 0 where the edited picture shows;
//   g  how far (0…1 of the width) a panel's picture is moved across, b the
//      same downwards: a panel shows the middle of the photograph instead of
//      the part that happens to lie under it. The coordinates wrap here, with
//      fract: a repeating wrap mode is not available for pictures whose sides
//      are not powers of two in OpenGL ES 2.0;
//   a  1 where the collage has its border.
// collageTexture: the frame's colour in rgb; in alpha the closeness to the
// divider (1 on its centre line, falling to 0 at kReach), so the divider can
// widen with frameWidthFactor without a second image.
// The border is frameInset wide (in units of the picture's shorter side) at
// the narrowest, and widens with frameWidthFactor too.
precision highp float;

uniform sampler2D texture;
uniform sampler2D originalTexture;
uniform sampler2D collageTexture;
uniform sampler2D collageMask;
uniform float aspectRatio;
uniform float frameInset;
uniform float frameWidthFactor;

varying highp vec2 textureCoordinate;

const float kReach = 0.06;        // the divider's field, in image widths
const float kHalfDivider = 0.01;  // half the divider at the narrowest
const float kSoft = 0.0012;       // the edges' anti-aliasing

void main()
{
    vec2 uv = textureCoordinate;
    vec4 mask = texture2D(collageMask, uv);
    vec2 from = fract(uv + mask.gb);
    vec4 edited = texture2D(texture, from);
    vec4 before = texture2D(originalTexture, from);
    vec4 picture = mix(edited, before, mask.r);

    vec4 frame = texture2D(collageTexture, uv);
    float distance = (1.0 - frame.a) * kReach;
    float halfWidth = kHalfDivider * frameWidthFactor;
    float divider = frame.a > 0.0 ? 1.0 - smoothstep(halfWidth - kSoft, halfWidth + kSoft, distance) : 0.0;

    vec2 size = aspectRatio >= 1.0 ? vec2(aspectRatio, 1.0) : vec2(1.0, 1.0 / aspectRatio);
    vec2 p = uv * size;
    float edge = min(min(p.x, size.x - p.x), min(p.y, size.y - p.y));
    float inset = frameInset * frameWidthFactor;
    float border = mask.a * (1.0 - smoothstep(inset - kSoft, inset + kSoft, edge));

    float cover = max(divider, border);
    gl_FragColor = vec4(mix(picture.rgb, frame.rgb, cover), 1.0);
}

// Crop: the picture as it is inside the crop rectangle, dimmed outside it,
// so the part that stays stands out while the rest remains visible.
// cropRectangle holds the rectangle's min x, min y, max x, max y in texture
// coordinates; the canonical (0, 0, 1, 1) dims nothing.
precision mediump float;

uniform sampler2D texture;
uniform float cropAlpha;  // how much of the light outside is taken away
uniform highp vec4 cropRectangle;

varying highp vec2 textureCoordinate;

void main()
{
    vec4 colour = texture2D(texture, textureCoordinate);
    bool inside = all(greaterThanEqual(textureCoordinate, cropRectangle.xy))
        && all(lessThanEqual(textureCoordinate, cropRectangle.zw));
    gl_FragColor = inside ? colour : vec4(colour.rgb * (1.0 - cropAlpha), colour.a);
}

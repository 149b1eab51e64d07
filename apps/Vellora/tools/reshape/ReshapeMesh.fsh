// The picture's colour at the interpolated coordinate, unchanged: one
// bilinear read and nothing else, so a moved area stays as sharp as the
// filtering allows and an untouched one reproduces the picture exactly.
precision mediump float;

uniform sampler2D texture;

varying highp vec2 textureCoordinate;

void main()
{
    gl_FragColor = texture2D(texture, textureCoordinate);
}

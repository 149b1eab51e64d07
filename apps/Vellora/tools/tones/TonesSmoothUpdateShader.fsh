// Bakes a finished layer into the coarse tone: the same change, for the same
// mask and colour, that the effect program shows, written on the coarse
// image. Drawn into a temporary texture (the tone is read here), which then
// replaces the coarse image.
uniform sampler2D coarseSmoothImage;
uniform sampler2D alphaChannel;
uniform vec3 brushColor;

varying highp vec2 textureCoordinate;

void main()
{
    vec4 tone = texture2D(coarseSmoothImage, textureCoordinate);
    float mask = texture2D(alphaChannel, textureCoordinate).r;
    gl_FragColor = vec4(paintedTone(tone.rgb, brushColor, mask), tone.a);
}

// Tones' effect: the picture as the tool opened it, plus the change of its
// coarse tone. "currentCoarseSmoothImage" holds the finished layers (so a
// region rendered again after a layer was baked shows it); the layer being
// painted moves that tone further towards the brush by the mask. Adding the
// change (instead of painting the colour) keeps every pore, hair and
// highlight of the picture.
uniform sampler2D initialImage;
uniform sampler2D alphaChannel;
uniform sampler2D initialCoarseSmoothImage;
uniform sampler2D currentCoarseSmoothImage;
uniform vec3 brushColor;

varying highp vec2 textureCoordinate;

void main()
{
    vec4 picture = texture2D(initialImage, textureCoordinate);
    vec3 initialTone = texture2D(initialCoarseSmoothImage, textureCoordinate).rgb;
    vec3 currentTone = texture2D(currentCoarseSmoothImage, textureCoordinate).rgb;
    float mask = texture2D(alphaChannel, textureCoordinate).r;
    vec3 tone = paintedTone(currentTone, brushColor, mask);
    gl_FragColor = vec4(clamp(picture.rgb + tone - initialTone, 0.0, 1.0), picture.a);
}

// The eraser of a layered brush tool: the layered picture ("image") gives way
// to the picture as it was when the tool opened ("original") in proportion to
// the mask, so erasing fully brings back the untouched picture, not the one
// of the last layer.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D image;
uniform sampler2D original;
uniform sampler2D alphaChannel;

varying highp vec2 textureCoordinate;

void main()
{
    vec4 layered = texture2D(image, textureCoordinate);
    vec4 untouched = texture2D(original, textureCoordinate);
    float erased = clamp(texture2D(alphaChannel, textureCoordinate).r, 0.0, 1.0);
    gl_FragColor = mix(layered, untouched, erased);
}

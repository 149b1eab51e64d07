// Plain copy of a float-precision texture, at the highest precision the
// fragment stage offers so that no value is rounded on the way.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D texture;

varying highp vec2 textureCoordinate;

void main()
{
    gl_FragColor = texture2D(texture, textureCoordinate);
}

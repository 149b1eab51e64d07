// Copies "previous" unchanged inside a strip: brings the painter's scratch
// buffer up to date where the next segment will read it.
precision mediump float;

uniform sampler2D previous;

varying highp vec2 maskCoordinate;

void main()
{
    gl_FragColor = texture2D(previous, maskCoordinate);
}

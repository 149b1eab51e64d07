// Every painter program draws one stroke segment as a triangle strip in
// painter units. The mask being drawn and "previous" have the same size, so
// one coordinate (position / imageSize) addresses both.
attribute vec4 position;
attribute vec2 texcoord;
attribute vec3 intensity;
attribute vec2 centercoord;

uniform mat4 mvp;
uniform highp vec2 imageSize;

varying highp vec2 maskCoordinate;
varying highp vec2 brushCoordinate;
varying highp vec2 centerCoordinate;
varying mediump vec3 stampIntensity;

void main()
{
    gl_Position = mvp * position;
    maskCoordinate = position.xy / imageSize;
    brushCoordinate = texcoord;
    centerCoordinate = centercoord / imageSize;
    stampIntensity = intensity;
}

// Draws a textured quad: positions through model-view and projection, texture
// coordinates passed on unchanged.
attribute vec4 position;
attribute vec2 texcoord;

uniform mat4 modelview;
uniform mat4 projection;

varying highp vec2 textureCoordinate;

void main()
{
    gl_Position = projection * modelview * position;
    textureCoordinate = texcoord;
}

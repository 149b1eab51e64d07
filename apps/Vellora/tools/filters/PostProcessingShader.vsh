// The quad of Filters' programs: positions through model-view and
// projection, texture coordinates passed on for the picture, the gradient
// maps' inputs, the texture and the local-editing mask alike.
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

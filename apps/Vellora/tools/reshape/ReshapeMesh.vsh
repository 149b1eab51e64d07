// Draws the warp grid: each grid point at its current place (grid units,
// scaled to content points by the model-view matrix), carrying the texture
// coordinate of the place it started from.
attribute vec2 position;
attribute vec2 texcoord;

uniform mat4 modelview;
uniform mat4 projection;

varying highp vec2 textureCoordinate;

void main()
{
    gl_Position = projection * modelview * vec4(position, 0.0, 1.0);
    textureCoordinate = texcoord;
}

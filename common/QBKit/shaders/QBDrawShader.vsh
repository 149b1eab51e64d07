// Flat-colour lines and shapes (the canvas's pixel grid).
attribute vec4 position;

uniform mat4 modelview;
uniform mat4 projection;

void main()
{
    gl_Position = projection * modelview * position;
}

// The patch's disc: each vertex at its place on the target circle, carrying
// where it reads the source and the target, and its membrane (rgb: the colour
// offset that takes the source to the target's surroundings, a: how much of
// the copy shows there).
attribute vec2 position;
attribute vec4 color;
attribute vec2 sourceTextureCoord;
attribute vec2 targetTextureCoord;

uniform mat4 modelviewProjectionMatrix;

varying mediump vec4 membrane;
varying highp vec2 sourceCoordinate;
varying highp vec2 targetCoordinate;

void main()
{
    gl_Position = modelviewProjectionMatrix * vec4(position, 0.0, 1.0);
    membrane = color;
    sourceCoordinate = sourceTextureCoord;
    targetCoordinate = targetTextureCoord;
}

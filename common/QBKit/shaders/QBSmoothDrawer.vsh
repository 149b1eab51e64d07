// Overlay strokes: positions in framebuffer pixels; the signed distance from
// the centre line and the stroke / join flag go on to the fragment program.
attribute vec4 position;
attribute float offset;
attribute float intensity;

uniform mat4 modelview;
uniform mat4 projection;
uniform float lineWidth;
uniform float shadowRadius;

varying float vDistance;
varying float vIntensity;
varying float vHalfWidth;
varying float vShadowRadius;

void main()
{
    vDistance = offset;
    vIntensity = intensity;
    vHalfWidth = 0.5 * lineWidth;
    vShadowRadius = shadowRadius;
    gl_Position = projection * modelview * position;
}

// One pass of a separable filter: nine taps along the pass direction, spaced
// by the texel offset (one component is zero). Tap coordinates are computed
// here so the fragment stage reads textures without dependent lookups.
attribute vec4 position;
attribute vec2 texcoord;

uniform mat4 modelview;
uniform mat4 projection;
uniform float texelWidthOffset;
uniform float texelHeightOffset;

varying highp vec2 centre;
varying highp vec4 taps1;  // centre -/+ 1 step
varying highp vec4 taps2;  // centre -/+ 2 steps
varying highp vec4 taps3;  // centre -/+ 3 steps
varying highp vec4 taps4;  // centre -/+ 4 steps

void main()
{
    gl_Position = projection * modelview * position;
    vec2 step = vec2(texelWidthOffset, texelHeightOffset);
    centre = texcoord;
    taps1 = vec4(texcoord - step, texcoord + step);
    taps2 = vec4(texcoord - 2.0 * step, texcoord + 2.0 * step);
    taps3 = vec4(texcoord - 3.0 * step, texcoord + 3.0 * step);
    taps4 = vec4(texcoord - 4.0 * step, texcoord + 4.0 * step);
}

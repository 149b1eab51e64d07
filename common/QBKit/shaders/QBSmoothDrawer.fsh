// The stroke colour across the line's width, turning into the shadow colour
// over one pixel at its edge, and the shadow fading to nothing over its
// radius; at least one pixel of fade on the outside, so a stroke without a
// shadow still has a smooth edge.
precision mediump float;

uniform vec3 strokeColor;
uniform vec3 shadowColor;
uniform float opacity;

varying float vDistance;
varying float vIntensity;
varying float vHalfWidth;
varying float vShadowRadius;

void main()
{
    float d = abs(vDistance);
    float outer = vHalfWidth + vShadowRadius;
    float toShadow = clamp(d - vHalfWidth + 0.5, 0.0, 1.0);
    float coverage = clamp((outer - d) / max(vShadowRadius, 1.0), 0.0, 1.0);
    gl_FragColor = vec4(mix(strokeColor, shadowColor, toShadow), coverage * opacity * vIntensity);
}

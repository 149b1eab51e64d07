// The copy: the source's colour plus the membrane's offset, over the target
// by the membrane's weight. Blending is off: this is the final colour. The
// target's alpha is kept, so the picture stays opaque where it was.
precision mediump float;

uniform sampler2D image;

varying mediump vec4 membrane;
varying highp vec2 sourceCoordinate;
varying highp vec2 targetCoordinate;

void main()
{
    vec4 target = texture2D(image, targetCoordinate);
    vec3 copy = clamp(texture2D(image, sourceCoordinate).rgb + membrane.rgb, 0.0, 1.0);
    gl_FragColor = vec4(mix(target.rgb, copy, membrane.a), target.a);
}

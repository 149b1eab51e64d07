// One pass of the plain averaging filter: the mean of nine taps. Alpha is the
// unfiltered picture's, so a mask kept there survives the blur.
precision mediump float;

uniform sampler2D originalTexture;
uniform sampler2D processedTexture;

varying highp vec2 centre;
varying highp vec4 taps1;
varying highp vec4 taps2;
varying highp vec4 taps3;
varying highp vec4 taps4;

void main()
{
    vec3 sum = texture2D(processedTexture, centre).rgb;
    sum += texture2D(processedTexture, taps1.xy).rgb + texture2D(processedTexture, taps1.zw).rgb;
    sum += texture2D(processedTexture, taps2.xy).rgb + texture2D(processedTexture, taps2.zw).rgb;
    sum += texture2D(processedTexture, taps3.xy).rgb + texture2D(processedTexture, taps3.zw).rgb;
    sum += texture2D(processedTexture, taps4.xy).rgb + texture2D(processedTexture, taps4.zw).rgb;
    gl_FragColor = vec4(sum / 9.0, texture2D(originalTexture, centre).a);
}

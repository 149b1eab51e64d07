// Tooth likelihood, written into the alpha channel beside the unchanged
// colour (follows the shared colour conversions). Teeth and eye whites are
// bright, hardly saturated and at most slightly yellow; lips and skin are
// clearly red (a* well above zero), hair and shadows are dark. The
// likelihood is the product of three soft tests, so each fails gracefully:
// lightness L* from 45 up, redness a* below 4.5 (gone by 8.5: even pale skin
// is redder than that), chroma below 28 (gone by 40). Blue-tinted whites
// count too: they are already white.
uniform sampler2D texture;

varying highp vec2 textureCoordinate;

void main()
{
    vec4 colour = texture2D(texture, textureCoordinate);
    vec3 lab = labFromSRGB(colour.rgb);
    float chroma = length(lab.yz);
    float bright = smoothstep(45.0, 65.0, lab.x);
    float notRed = 1.0 - smoothstep(4.5, 8.5, lab.y);
    float unsaturated = 1.0 - smoothstep(28.0, 40.0, chroma);
    gl_FragColor = vec4(colour.rgb, bright * notRed * unsaturated);
}

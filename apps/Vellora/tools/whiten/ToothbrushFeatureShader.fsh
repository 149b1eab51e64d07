// Whitening (follows the shared colour conversions). The picture's alpha
// holds the tooth likelihood; the effect's weight is that times the painted
// mask, so a stroke that strays onto lips or skin leaves them as they are.
// Within the weight the yellow (b* above zero) is taken down by up to 75 %,
// any red tint by up to 40 %, and the lightness is lifted up to 30 % of the
// way to white: the teeth get brighter and neutral without going grey.
//
// The result is written opaque: the tooth likelihood belongs to this tool
// alone and must never reach the preview or, through it, the accepted picture.
uniform sampler2D image;
uniform sampler2D alphaChannel;

varying highp vec2 textureCoordinate;

void main()
{
    vec4 picture = texture2D(image, textureCoordinate);
    float weight = clamp(texture2D(alphaChannel, textureCoordinate).r, 0.0, 1.0) * picture.a;
    vec3 lab = labFromSRGB(picture.rgb);
    lab.z -= weight * 0.75 * max(lab.z, 0.0);
    lab.y -= weight * 0.4 * lab.y;
    lab.x += weight * 0.3 * (100.0 - lab.x);
    vec3 whitened = weight > 0.0 ? sRGBFromLab(lab) : picture.rgb;
    gl_FragColor = vec4(whitened, 1.0);
}

// Makes Red Eye's images from its palette: one round button per eye colour
// (an iris of the colour around a dark pupil, with a catchlight), the thumb
// that the colour button tints with the current colour (and its highlighted
// look), the palette icon shown while the help is open, and the stretchable
// background of the colour pop-over.
//
//   vellora-redeye-resources <output folder>
#include "apps/Vellora/tools/redeye/RedEyePalette.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>

namespace {

constexpr int kButtonSide = 88;  // twice the button's 44 points: sharp on 2x screens
constexpr int kThumbSide = 48;

// BGRA from a 0…1 RGB colour.
cv::Scalar bgra(float red, float green, float blue, double alpha = 255)
{
    return {blue * 255.0, green * 255.0, red * 255.0, alpha};
}

// A disc anti-aliased by drawing it four times larger and shrinking it.
cv::Mat smoothDisc(int side, const std::function<void(cv::Mat&, int scale)>& draw)
{
    constexpr int kOversampling = 4;
    cv::Mat large(side * kOversampling, side * kOversampling, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    draw(large, kOversampling);
    cv::Mat small;
    cv::resize(large, small, {side, side}, 0, 0, cv::INTER_AREA);
    return small;
}

cv::Mat eyeButton(QBColor color)
{
    return smoothDisc(kButtonSide, [color](cv::Mat& image, int s) {
        const cv::Point centre(image.cols / 2, image.rows / 2);
        const int outer = image.cols / 2 - 2 * s;
        cv::circle(image, centre, outer, cv::Scalar(235, 235, 235, 255), cv::FILLED, cv::LINE_AA);
        // The iris: the colour, darker towards its rim.
        for (int r = outer - 4 * s; r > 0; r -= s) {
            const float shade = 0.75f + 0.35f * (1.0f - static_cast<float>(r) / outer);
            cv::circle(image, centre, r,
                bgra(std::min(color.red * shade, 1.0f), std::min(color.green * shade, 1.0f),
                    std::min(color.blue * shade, 1.0f)),
                cv::FILLED, cv::LINE_AA);
        }
        cv::circle(image, centre, outer * 2 / 5, cv::Scalar(12, 12, 12, 255), cv::FILLED, cv::LINE_AA);
        cv::circle(image, centre + cv::Point(-outer / 4, -outer / 4), outer / 8, cv::Scalar(250, 250, 250, 255),
            cv::FILLED, cv::LINE_AA);
    });
}

// White where the colour goes, so tinting it gives the colour itself; a
// light rim keeps dark colours visible on the dark bar.
cv::Mat paletteThumb(bool highlighted)
{
    return smoothDisc(kThumbSide, [highlighted](cv::Mat& image, int s) {
        const cv::Point centre(image.cols / 2, image.rows / 2);
        const int outer = image.cols / 2 - s;
        cv::circle(image, centre, outer, cv::Scalar(255, 255, 255, highlighted ? 255 : 230), cv::FILLED, cv::LINE_AA);
        cv::circle(image, centre, outer - 3 * s, cv::Scalar(255, 255, 255, 255), cv::FILLED, cv::LINE_AA);
        cv::circle(image, centre, outer - 3 * s, cv::Scalar(90, 90, 90, 255), s, cv::LINE_AA);
    });
}

// Four swatches of the palette on a round board.
cv::Mat paletteIcon()
{
    const ColorInfo& palette = RedEyePalette::colors();
    return smoothDisc(kThumbSide, [&palette](cv::Mat& image, int s) {
        const cv::Point centre(image.cols / 2, image.rows / 2);
        const int outer = image.cols / 2 - s;
        cv::circle(image, centre, outer, cv::Scalar(60, 60, 60, 255), cv::FILLED, cv::LINE_AA);
        const unsigned tags[] = {1, 6, 8, 12};
        for (int i = 0; i < 4; ++i) {
            const double angle = M_PI / 4 + i * M_PI / 2;
            const cv::Point at = centre + cv::Point(static_cast<int>(outer * 0.45 * std::cos(angle)),
                                              static_cast<int>(outer * 0.45 * std::sin(angle)));
            const QBColor c = palette.colorForTag(tags[i]);
            cv::circle(image, at, outer / 3, bgra(c.red, c.green, c.blue), cv::FILLED, cv::LINE_AA);
        }
    });
}

// A rounded dark bar, stretched between 6-point caps at its ends.
cv::Mat popoverBackground()
{
    cv::Mat image(48, 24, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const cv::Rect body(0, 0, image.cols, image.rows);
    cv::rectangle(image, body, cv::Scalar(23, 20, 20, 230), cv::FILLED);
    // Rounded ends: clear the corners outside a 12-pixel radius.
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const int cx = x < 12 ? 12 : (x >= image.cols - 12 ? image.cols - 13 : x);
            const int cy = y < 12 ? 12 : (y >= image.rows - 12 ? image.rows - 13 : y);
            const double distance = std::hypot(x - cx, y - cy);
            if (distance > 12)
                image.at<cv::Vec4b>(y, x)[3] = static_cast<uchar>(std::max(0.0, 230 * (13 - distance)));
        }
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vellora-redeye-resources <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    auto write = [&folder](const std::string& name, const cv::Mat& image) {
        if (!cv::imwrite((folder / name).string(), image)) {
            std::cerr << "could not write " << (folder / name) << "\n";
            std::exit(1);
        }
    };
    const ColorInfo& palette = RedEyePalette::colors();
    for (unsigned tag = 0; tag < palette.count(); ++tag)
        write(palette.iconForTag(tag), eyeButton(palette.colorForTag(tag)));
    write("palette-thumb.png", paletteThumb(false));
    write("palette-thumb-highlighted.png", paletteThumb(true));
    write("icon-palette.png", paletteIcon());
    write("colors-float-base-stretch.png", popoverBackground());
    return 0;
}

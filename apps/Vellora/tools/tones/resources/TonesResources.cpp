// Makes Tones' palette buttons from its colours: one round swatch per
// colour, lit from the top left like a dab of powder, with a thin rim that
// keeps light colours visible on a light bar and dark ones on a dark bar.
// The button of tag t is "button<t>.png".
//
//   vellora-tones-resources <output folder>
#include "apps/Vellora/tools/tones/TonesPalette.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace {

constexpr int kButtonSide = 88;  // twice the button's 44 points: sharp on 2x screens
constexpr int kOversampling = 4;

cv::Mat swatch(QBColor color)
{
    const int side = kButtonSide * kOversampling;
    cv::Mat large(side, side, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const cv::Point2d centre(side / 2.0, side / 2.0);
    const double outer = side / 2.0 - 2 * kOversampling;
    const double inner = outer - 3 * kOversampling;
    const double luma = 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
    const double rim = luma > 0.5 ? 0.35 : 0.9;  // dark rim round light colours, light round dark
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
            const double r = std::hypot(dx, dy);
            if (r > outer)
                continue;
            cv::Vec4b& pixel = large.at<cv::Vec4b>(y, x);
            if (r > inner) {
                pixel = cv::Vec4b(cv::saturate_cast<uchar>(rim * 255), cv::saturate_cast<uchar>(rim * 255),
                    cv::saturate_cast<uchar>(rim * 255), 255);
                continue;
            }
            // A soft light from the top left, a little shade towards the bottom right.
            const double light = 1.0 + 0.18 * (-(dx + dy) / (inner * 1.414));
            auto channel = [light](float c) { return cv::saturate_cast<uchar>(std::clamp(c * light, 0.0, 1.0) * 255); };
            pixel = cv::Vec4b(channel(color.blue), channel(color.green), channel(color.red), 255);
        }
    cv::Mat small;
    cv::resize(large, small, {kButtonSide, kButtonSide}, 0, 0, cv::INTER_AREA);
    return small;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vellora-tones-resources <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const ColorInfo& palette = TonesPalette::colors();
    for (unsigned tag = 0; tag < palette.count(); ++tag) {
        const auto path = folder / palette.iconForTag(tag);
        if (!cv::imwrite(path.string(), swatch(palette.colorForTag(tag)))) {
            std::cerr << "could not write " << path << "\n";
            return 1;
        }
    }
    return 0;
}

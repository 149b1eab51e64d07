// Makes Crop's ratio buttons: for each ratio a frame of that shape centred in
// a square button, light on the dark bar, and its selected look (the frame
// filled with the selection blue). The ratios here are the tool's strip,
// in the same order.
//
//   vellora-crop-resources <output folder>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr int kButtonSide = 88;  // twice the button's 44 points: sharp on 2x screens
constexpr int kOversampling = 4;

struct Ratio {
    const char* name;
    double width, height;
};

constexpr Ratio kRatios[] = {
    {"ratio-1-1", 1, 1},
    {"ratio-4-3", 4, 3},
    {"ratio-3-2", 3, 2},
    {"ratio-16-10", 16, 10},
    {"ratio-16-9", 16, 9},
    {"ratio-235-1", 2.35, 1},
};

// BGRA.
const cv::Scalar kFrame(235, 235, 235, 255);
const cv::Scalar kFill(90, 90, 90, 110);
const cv::Scalar kSelectedFrame(255, 160, 40, 255);
const cv::Scalar kSelectedFill(255, 150, 30, 150);

cv::Mat ratioButton(const Ratio& ratio, bool selected)
{
    const int side = kButtonSide * kOversampling;
    cv::Mat large(side, side, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // The frame's longer side spans 70 % of the button.
    const double longest = 0.7 * side;
    const double scale = longest / std::max(ratio.width, ratio.height);
    const int w = static_cast<int>(std::lround(ratio.width * scale));
    const int h = static_cast<int>(std::lround(ratio.height * scale));
    const cv::Rect frame((side - w) / 2, (side - h) / 2, w, h);
    const int stroke = 3 * kOversampling;
    cv::rectangle(large, frame, selected ? kSelectedFill : kFill, cv::FILLED);
    cv::rectangle(large, frame, selected ? kSelectedFrame : kFrame, stroke);
    // Thirds inside the frame, as the crop grid shows them.
    const cv::Scalar grid = selected ? kSelectedFrame : kFrame;
    for (int i = 1; i < 3; ++i) {
        const int x = frame.x + i * frame.width / 3, y = frame.y + i * frame.height / 3;
        cv::line(large, {x, frame.y}, {x, frame.y + frame.height}, grid, kOversampling);
        cv::line(large, {frame.x, y}, {frame.x + frame.width, y}, grid, kOversampling);
    }
    cv::Mat small;
    cv::resize(large, small, {kButtonSide, kButtonSide}, 0, 0, cv::INTER_AREA);
    return small;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vellora-crop-resources <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const Ratio& ratio : kRatios)
        for (const bool selected : {false, true}) {
            const std::filesystem::path path = folder / (std::string(ratio.name) + (selected ? "-blue.png" : ".png"));
            if (!cv::imwrite(path.string(), ratioButton(ratio, selected))) {
                std::cerr << "could not write " << path << "\n";
                return 1;
            }
        }
    return 0;
}

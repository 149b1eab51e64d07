// Composes the before/after picture of two photographs, as the sharing
// screens would, for looking at the result outside the application:
//
//   vellora-before-after <before> <after> <output.png> [maximal side, 2048]
#include "apps/Vellora/export/BeforeAfterComposer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <string>

namespace {

cv::Mat readRGBA(const char* path)
{
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return {};
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: " << argv[0] << " <before> <after> <output.png> [maximal side]\n";
        return 2;
    }
    const cv::Mat before = readRGBA(argv[1]), after = readRGBA(argv[2]);
    if (before.empty() || after.empty()) {
        std::cerr << "cannot read " << (before.empty() ? argv[1] : argv[2]) << "\n";
        return 1;
    }
    const double limit = argc == 5 ? std::stod(argv[4]) : 2048;
    const cv::Mat composed = BeforeAfterComposer().beforeAfterImage(before, after, limit);
    cv::Mat bgra;
    if (composed.empty())
        return 1;
    cv::cvtColor(composed, bgra, cv::COLOR_RGBA2BGRA);
    if (!cv::imwrite(argv[3], bgra)) {
        std::cerr << "cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}

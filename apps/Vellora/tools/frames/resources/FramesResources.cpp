// Makes Frames' images:
// - the frame images, collage dividers and masks, and the corner logo,
//   drawn with OpenCV (resources/FramesDrawing.cpp);
// - the strips' buttons: the first demonstration portrait in each frame,
//   rendered with the tool's own programs on a headless GL context (the
//   collages set the portrait beside a retouched copy of it).
//
//   vellora-frames-resources <output folder>
#include "apps/Vellora/tools/frames/Frame.h"
#include "apps/Vellora/tools/frames/FramesCatalogue.h"
#include "apps/Vellora/tools/frames/resources/FramesDrawing.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/app/QBSingletonShutdown.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <iostream>

namespace {

constexpr int kButtonSide = 120;  // the strips' buttons: 60 points on 2x screens

std::filesystem::path folder;

void write(const std::string& name, const cv::Mat& bgra)
{
    if (!cv::imwrite((folder / name).string(), bgra)) {
        std::cerr << "could not write " << (folder / name) << "\n";
        std::exit(1);
    }
}

// The number in a frame image's name ("frames-classic-12.png" -> 12).
int numberOf(const std::string& name)
{
    const auto dash = name.rfind('-'), dot = name.rfind('.');
    return std::stoi(name.substr(dash + 1, dot - dash - 1));
}

// The first demonstration portrait, head and shoulders, as RGBA bytes.
cv::Mat demonstrationCrop()
{
    const auto path = QBResources::pathForResource("demo/demo-photo-1", "jpg");
    const cv::Mat photo = path ? cv::imread(path->string(), cv::IMREAD_COLOR) : cv::Mat();
    if (photo.empty()) {
        std::cerr << "the demonstration photograph demo/demo-photo-1.jpg is missing\n";
        std::exit(1);
    }
    const int side = std::min({photo.cols, photo.rows, 300});
    const cv::Rect crop(std::clamp(photo.cols / 2 - side / 2, 0, photo.cols - side), std::clamp(10, 0, photo.rows - side),
        side, side);
    cv::Mat small, rgba;
    cv::resize(photo(crop), small, {kButtonSide, kButtonSide}, 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

// A retouched look for the "after" half of the collage buttons: brighter and warmer.
cv::Mat retouched(const cv::Mat& rgba)
{
    cv::Mat after;
    rgba.convertTo(after, -1, 1.08, 14);
    after.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) {
        p[0] = cv::saturate_cast<uchar>(p[0] + 8);
        p[2] = cv::saturate_cast<uchar>(p[2] - 6);
    });
    return after;
}

cv::Mat drawn(Frame& frame)
{
    auto target = QBCachedTexture::createAndAllocate(frame.image()->size(), QBTexturePrecisionByte);
    frame.drawIntoTexture(target);
    cv::Mat bgra;
    cv::cvtColor(target->matrix(), bgra, cv::COLOR_RGBA2BGRA);
    return bgra;
}

void writeButtons()
{
    std::string error;
    // Kept for the process: the context must outlive every texture.
    auto* application = new QBHeadlessApplication(&error);
    if (!application->hasGLContext()) {
        std::cerr << "no headless GL context for the buttons: " << error << "\n";
        std::exit(1);
    }
    const auto load = [](const std::string& name) {
        const cv::Mat read = cv::imread((folder / name).string(), cv::IMREAD_UNCHANGED);
        cv::Mat rgba;
        if (read.channels() == 3)
            cv::cvtColor(read, rgba, cv::COLOR_BGR2RGBA);
        else if (read.channels() == 4)
            cv::cvtColor(read, rgba, cv::COLOR_BGRA2RGBA);
        return rgba;
    };
    const cv::Mat portrait = demonstrationCrop();
    auto before = QBCachedTexture::createWithMat(portrait);
    auto after = QBCachedTexture::createWithMat(retouched(portrait));
    Frame frame(after, before, load);

    frame.setClassicFrame(0);
    cv::Mat plain;
    cv::cvtColor(portrait, plain, cv::COLOR_RGBA2BGRA);
    write(FramesCatalogue::classic()[0].icon, plain);
    const auto& classic = FramesCatalogue::classic();
    for (unsigned row = 1; row < classic.size(); ++row) {
        frame.setClassicFrame(row);
        write(classic[row].icon, drawn(frame));
    }
    const auto& artistic = FramesCatalogue::artistic();
    for (unsigned row = 1; row < artistic.size(); ++row) {
        frame.setArtisticFrame(row);
        write(artistic[row].icon, drawn(frame));
    }
    const auto& collage = FramesCatalogue::collage();
    for (unsigned row = 1; row < collage.size(); ++row) {
        frame.setCollageFrame(row);
        write(collage[row].icon, drawn(frame));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vellora-frames-resources <output folder>\n";
        return 2;
    }
    folder = argv[1];
    std::filesystem::create_directories(folder);

    write("frames-empty.png", FramesDrawing::emptyFrame());
    for (const auto& row : FramesCatalogue::classic())
        if (row.image != std::string("frames-empty.png"))
            write(row.image, FramesDrawing::classicFrame(numberOf(row.image)));
    for (const auto& row : FramesCatalogue::artistic())
        if (row.image != std::string("frames-empty.png"))
            write(row.image, FramesDrawing::artisticFrame(numberOf(row.image)));
    const auto& collage = FramesCatalogue::collage();
    // Row 0's image (no collage) is Filters' transparent no-texture.png; its mask is ours.
    write(FramesCatalogue::maskFromTextureName(collage[0].image), FramesDrawing::emptyCollageMask());
    for (unsigned row = 1; row < collage.size(); ++row) {
        write(collage[row].image, FramesDrawing::collageImage(numberOf(collage[row].image)));
        write(FramesCatalogue::maskFromTextureName(collage[row].image),
            FramesDrawing::collageMask(numberOf(collage[row].image)));
    }
    write(FramesCatalogue::kCollageLogo, FramesDrawing::collageLogo());

    writeButtons();
    QBShutdownSingletons();
    return 0;
}

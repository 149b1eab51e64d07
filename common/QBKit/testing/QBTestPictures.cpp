/*
 * Builds test pictures in memory: a chart in four colours, the chart's pixels rearranged so that a
 * viewer applying a given EXIF orientation shows it upright, and JPEG or PNG bytes. jpeg
 * compresses with libjpeg-turbo and, for orientations 1 to 8, rewrites the file through Exiv2 with
 * an orientation tag. png converts RGB order to OpenCV's BGR order before encoding.
 */
#include "common/QBKit/testing/QBTestPictures.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <stdexcept>

namespace QBTestPictures {

cv::Mat orientationChart(int width, int height)
{
    cv::Mat chart(height, width, CV_8UC3);
    // Integer halves give the extra column and row to the right and bottom quadrants; for example,
    // width 5 makes the left quadrants 2 wide and the right ones 3 wide.
    const int hw = width / 2, hh = height / 2;
    // Scalar values follow the matrix's channel order, and the chart is treated as RGB, so (230,
    // 30, 30) is red.
    chart(cv::Rect(0, 0, hw, hh)).setTo(cv::Scalar(230, 30, 30));                    // top left red
    chart(cv::Rect(hw, 0, width - hw, hh)).setTo(cv::Scalar(30, 230, 30));          // top right green
    chart(cv::Rect(0, hh, hw, height - hh)).setTo(cv::Scalar(30, 30, 230));         // bottom left blue
    chart(cv::Rect(hw, hh, width - hw, height - hh)).setTo(cv::Scalar(230, 230, 30)); // bottom right yellow
    return chart;
}

// Each case applies the inverse of what the viewer does. For example, under orientation 6 the
// viewer turns the picture 90 degrees clockwise, so the stored pixels are the upright ones turned
// counterclockwise. Orientation 1 and any out-of-range value give an unchanged copy.
cv::Mat storedForEXIF(const cv::Mat& upright, int exif)
{
    cv::Mat stored;
    switch (exif) {
    case 2: cv::flip(upright, stored, 1); break;
    case 3: cv::rotate(upright, stored, cv::ROTATE_180); break;
    case 4: cv::flip(upright, stored, 0); break;
    case 5: cv::transpose(upright, stored); break;
    case 6: cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 7: {
        cv::Mat transposed;
        cv::transpose(upright, transposed);
        cv::rotate(transposed, stored, cv::ROTATE_180);
        break;
    }
    case 8: cv::rotate(upright, stored, cv::ROTATE_90_CLOCKWISE); break;
    default: stored = upright.clone(); break;
    }
    return stored;
}

std::vector<unsigned char> jpeg(const cv::Mat& rgb, int exif)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long length = 0;
    // Passing step[0] as the row pitch lets the rows of a submatrix view be compressed too. The
    // input is read as three-channel RGB.
    if (tjCompress2(handle, rgb.data, rgb.cols, static_cast<int>(rgb.step[0]), rgb.rows, TJPF_RGB, &out, &length,
            TJSAMP_444, 100, TJFLAG_ACCURATEDCT) != 0)
        throw std::runtime_error(tjGetErrorStr2(handle));
    std::vector<unsigned char> bytes(out, out + length);
    tjFree(out);
    tjDestroy(handle);
    if (exif < 1 || exif > 8)
        return bytes;
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    Exiv2::ExifData data;
    // The new ExifData replaces all EXIF in the file with this single orientation tag.
    data["Exif.Image.Orientation"] = static_cast<uint16_t>(exif);
    image->setExifData(data);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // The rewritten file lives in the image's in-memory io, so it is read back from the start in
    // full.
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return std::vector<unsigned char>(buffer.pData_, buffer.pData_ + buffer.size_);
}

std::vector<unsigned char> png(const cv::Mat& pixels)
{
    cv::Mat bgr;
    switch (pixels.channels()) {
    case 3: cv::cvtColor(pixels, bgr, cv::COLOR_RGB2BGR); break;
    case 4: cv::cvtColor(pixels, bgr, cv::COLOR_RGBA2BGRA); break;
    default: bgr = pixels; break;
    }
    std::vector<unsigned char> bytes;
    if (!cv::imencode(".png", bgr, bytes))
        throw std::runtime_error("cannot encode PNG");
    return bytes;
}

}  // namespace QBTestPictures

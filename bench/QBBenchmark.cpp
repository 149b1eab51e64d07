#include "bench/QBBenchmark.h"

#include "common/QBKit/app/QBSingletonShutdown.h"
#include "common/QBKit/device/QBDevice.h"

#include <malloc.h>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <memory>
#include <stdexcept>

namespace QBBench {

bool registerPair(const std::string& name, double target, Function project, Function baseline)
{
    // The target rides along as a counter of the project's run, so the table
    // needs no list of its own that could drift from the code.
    auto* projectRun = benchmark::RegisterBenchmark((name + "/project").c_str(),
        [project, target](benchmark::State& state) {
            project(state);
            state.counters["target_ratio"] = target;
        });
    auto* baselineRun = benchmark::RegisterBenchmark((name + "/baseline").c_str(), baseline);
    // Wall clock decides the iteration counts; the CPU time of the whole
    // process (every thread: OpenCV's workers, llvmpipe's) is recorded too,
    // as a measure of work that other load on the machine barely disturbs.
    for (auto* run : {projectRun, baselineRun})
        run->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    return true;
}

namespace {

// A random field of `cells` samples stretched smoothly over the whole picture.
cv::Mat smoothField(cv::RNG& rng, cv::Size size, cv::Size cells, int type, double low, double high)
{
    cv::Mat field(cells, type);
    rng.fill(field, cv::RNG::UNIFORM, cv::Scalar::all(low), cv::Scalar::all(high));
    cv::Mat stretched;
    cv::resize(field, stretched, size, 0, 0, cv::INTER_CUBIC);
    return stretched;
}

cv::Scalar randomColour(cv::RNG& rng)
{
    return cv::Scalar(rng.uniform(20, 236), rng.uniform(20, 236), rng.uniform(20, 236));
}

// Adds zero-centred values to an 8-bit picture: offset is what `values`
// holds for "no change".
void addCentred(cv::Mat& picture, const cv::Mat& values, double offset)
{
    cv::addWeighted(picture, 1.0, values, 1.0, -offset, picture);
}

}  // namespace

cv::Mat photoLikePicture(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    const double scale = std::max(size.width, size.height) / 1000.0;

    // Light and colour change slowly across a photograph.
    cv::Mat picture = smoothField(rng, size, {8, 6}, CV_8UC3, 40, 215);

    // Objects: soft-cornered shapes of every size with anti-aliased edges,
    // the strong edges a JPEG spends most of its bits on.
    for (int i = 0; i < 60; ++i) {
        const cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const int radius = static_cast<int>(rng.uniform(5.0, 200.0) * scale);
        switch (i % 3) {
        case 0:
            cv::ellipse(picture, centre, {radius, radius * rng.uniform(30, 100) / 100}, rng.uniform(0, 180), 0, 360,
                randomColour(rng), cv::FILLED, cv::LINE_AA);
            break;
        case 1: {
            const cv::RotatedRect box(centre, cv::Size2f(static_cast<float>(radius), radius * 0.6f),
                static_cast<float>(rng.uniform(0, 90)));
            cv::Point2f corners[4];
            box.points(corners);
            std::vector<cv::Point> polygon(corners, corners + 4);
            cv::fillConvexPoly(picture, polygon, randomColour(rng), cv::LINE_AA);
            break;
        }
        default:
            cv::circle(picture, centre, radius, randomColour(rng), std::max(1, radius / 8), cv::LINE_AA);
            break;
        }
    }

    // Strands like hair or fabric threads: long thin curves.
    for (int i = 0; i < 400; ++i) {
        std::vector<cv::Point> strand;
        cv::Point2d at(rng.uniform(0, size.width), rng.uniform(0, size.height));
        double heading = rng.uniform(0.0, CV_2PI);
        for (int step = 0; step < 12; ++step) {
            strand.emplace_back(cvRound(at.x), cvRound(at.y));
            heading += rng.gaussian(0.25);
            at += cv::Point2d(std::cos(heading), std::sin(heading)) * (12.0 * scale);
        }
        const cv::Scalar shade = cv::Scalar::all(rng.uniform(10, 90)) + cv::Scalar(rng.uniform(0, 40), 10, 0);
        cv::polylines(picture, strand, false, shade, 1 + static_cast<int>(i % 3 == 0), cv::LINE_AA);
    }

    // Shading that runs over the objects too, so no region is flat.
    addCentred(picture, smoothField(rng, size, {size.width / 100, size.height / 100}, CV_8UC3, 108, 148), 128);
    // Fine texture: pores, weave, foliage at a few pixels' scale.
    addCentred(picture, smoothField(rng, size, {size.width / 3, size.height / 3}, CV_8UC3, 116, 140), 128);
    // Sensor noise, independent per pixel and channel.
    cv::Mat noise(size, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(128), cv::Scalar::all(3));
    addCentred(picture, noise, 128);
    return picture;
}

cv::Mat maskLikePicture(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    // Large regions drawn small and blurred, then enlarged: soft edges at
    // the scale a brush leaves them.
    const cv::Size small(std::max(1, size.width / 8), std::max(1, size.height / 8));
    cv::Mat regions(small, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < 12; ++i) {
        const cv::Point centre(rng.uniform(0, small.width), rng.uniform(0, small.height));
        const cv::Size axes(rng.uniform(small.width / 20 + 1, small.width / 4 + 2),
            rng.uniform(small.height / 20 + 1, small.height / 4 + 2));
        cv::ellipse(regions, centre, axes, rng.uniform(0, 180), 0, 360, cv::Scalar(rng.uniform(0, 200)), cv::FILLED);
    }
    cv::GaussianBlur(regions, regions, {0, 0}, 3.0);
    cv::Mat mask;
    cv::resize(regions, mask, size, 0, 0, cv::INTER_CUBIC);
    // Hard strokes of an eraser.
    for (int i = 0; i < 20; ++i) {
        const cv::Point from(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Point to(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::line(mask, from, to, cv::Scalar(0), rng.uniform(4, 40), cv::LINE_AA);
    }
    return mask;
}

bool skipIfDifferent(benchmark::State& state, const std::string& problem)
{
    if (problem.empty())
        return false;
    state.SkipWithError(problem.c_str());
    return true;
}

void pixelsProcessed(benchmark::State& state, cv::Size size)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * size.area());
}

std::vector<unsigned char> jpegWithEXIF(const cv::Mat& rgb, int quality, int subsampling)
{
    CV_Assert(rgb.type() == CV_8UC3);
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    unsigned char* out = nullptr;
    unsigned long length = 0;
    if (!encoder
        || tjCompress2(encoder.get(), rgb.data, rgb.cols, static_cast<int>(rgb.step[0]), rgb.rows, TJPF_RGB, &out,
               &length, subsampling, quality, TJFLAG_ACCURATEDCT)
            != 0) {
        tjFree(out);
        throw std::runtime_error(std::string("cannot make the benchmark JPEG: ") + tjGetErrorStr2(encoder.get()));
    }
    std::vector<unsigned char> bytes(out, out + length);
    tjFree(out);

    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Vellora";
    exif["Exif.Image.Model"] = "Benchmark Camera";
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:01:01 12:00:00";
    exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(rgb.cols);
    exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(rgb.rows);
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return std::vector<unsigned char>(buffer.pData_, buffer.pData_ + buffer.size_);
}

}  // namespace QBBench

namespace {

// A device of known limits, installed before any benchmark runs: the fit a
// load ends at must not depend on what this machine's GL driver reports
// (llvmpipe says 16384).
bool installBenchmarkDevice()
{
    QBDeviceFacts facts;
    facts.platformName = "Benchmark Machine";
    facts.glRenderer = "benchmark renderer";
    facts.glMaxTextureSize = QBBench::kMaxTextureSize;
    facts.glMaxCombinedTextureUnits = 16;
    QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, false));
    return true;
}

[[maybe_unused]] const bool benchmarkDeviceInstalled = installBenchmarkDevice();

// Pictures freed by one iteration stay with the process for the next.
// Left to its own thresholds, glibc gives the top of a heap back to the
// system once more than twice the largest picture is free (five 2048x1536
// read-backs are 44 MB), so whether an iteration writes into pages the
// process already has or into fresh ones depends on the order of frees and
// on which thread's arena served the picture. A fresh page costs a fault,
// tens of microseconds each in a virtual machine: rows would compare the
// allocator's luck instead of the work. Pictures up to 32 MB come from the
// heaps, which are never trimmed.
bool keepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}

[[maybe_unused]] const bool freedMemoryKept = keepFreedMemory();

}  // namespace

// Google Benchmark's own main, with the process-wide singletons ended in
// order before it returns, so that the exit never runs into one that is
// already gone.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QBShutdownSingletons();
    return 0;
}

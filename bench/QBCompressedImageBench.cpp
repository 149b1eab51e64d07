// Compressed pictures: the snapshots of the edit history and of a stored
// session are QBCompressedImage JPEG streams of 2048x1536 RGBA pictures.
//
// project:  QBCompressedImage::compressedImageFromMat (quality 0.9) and
//           decompressMat.
// baseline: tjCompress2 / tjDecompress2 called directly on the same pixels
//           with the same settings (RGBX, quality 90, 4:4:4, accurate DCT;
//           RGBA out), with one TurboJPEG handle for all iterations and the
//           library's own output buffer.
//
// With the alpha kept, the project writes a second, grey stream; its baseline
// extracts the alpha plane and compresses it as well (decoding: decodes both
// and puts the alpha back). Those rows are informational.
#include "bench/QBBenchmark.h"

#include "common/QBKit/image/QBCompressedImage.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <memory>
#include <string>

namespace {

const cv::Size kPictureSize(2048, 1536);
// The project takes quality as a fraction and TurboJPEG takes it as a percentage. rawResults
// compares the streams byte for byte, so this value and kJPEGQuality must change together.
constexpr double kQuality = 0.9;
constexpr int kJPEGQuality = 90;

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;
using Bytes = QBCompressedImage::Bytes;

// A retouched photograph with its mask: RGB photograph plus alpha.
const cv::Mat& rgbaPicture()
{
    static const cv::Mat picture = [] {
        const cv::Mat rgb = QBBench::photoLikePicture(kPictureSize);
        const cv::Mat alpha = QBBench::maskLikePicture(kPictureSize);
        cv::Mat rgba;
        const cv::Mat planes[] = {rgb, alpha};
        // mixChannels numbers the channels of both inputs in one run, so with the photograph's
        // three channels first, index 3 is the mask. These pairs copy sources 0..3 to output
        // channels 0..3.
        const int order[] = {0, 0, 1, 1, 2, 2, 3, 3};
        // mixChannels writes into an existing matrix and does not allocate it, so the 4-channel
        // destination must be created first.
        rgba.create(kPictureSize, CV_8UC4);
        cv::mixChannels(planes, 2, &rgba, 1, order, 4);
        return rgba;
    }();
    return picture;
}

// Compresses 8-bit pixels as TurboJPEG does when called directly.
bool rawCompress(tjhandle encoder, const cv::Mat& pixels, int pixelFormat, int subsampling, Bytes* copy)
{
    // A null buffer with a zero length makes tjCompress2 allocate the output itself. tjFree
    // releases it below, whether or not compression succeeded.
    unsigned char* out = nullptr;
    unsigned long length = 0;
    // The row pitch is the matrix's step, so rows with padding are read correctly. The extracted
    // alpha plane is passed with its own one-byte-per-pixel step.
    const int result = tjCompress2(encoder, pixels.data, pixels.cols, static_cast<int>(pixels.step[0]), pixels.rows,
        pixelFormat, &out, &length, subsampling, kJPEGQuality, TJFLAG_ACCURATEDCT);
    // The timed loops pass a null copy, so only rawResults pays for keeping the bytes.
    if (result == 0 && copy)
        copy->assign(out, out + length);
    benchmark::DoNotOptimize(out);
    tjFree(out);
    return result == 0;
}

// The size comes from the header, so the matrix is created to match the stream. It returns false
// if either the header read or the decode fails.
bool rawDecompress(tjhandle decoder, const Bytes& stream, cv::Mat& pixels, int type, int pixelFormat)
{
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto length = static_cast<unsigned long>(stream.size());
    if (tjDecompressHeader3(decoder, stream.data(), length, &width, &height, &subsampling, &colorspace) != 0)
        return false;
    // create keeps the existing buffer when the size and type already match. decompressBaseline
    // starts each iteration with an empty matrix, so every call allocates.
    pixels.create(height, width, type);
    return tjDecompress2(decoder, stream.data(), length, pixels.data, width, static_cast<int>(pixels.step[0]), height,
               pixelFormat, 0)
        == 0;
}

// The third argument is true for the opaque image. rawResults checks that alpha.has_value() equals
// withAlpha, so true here means no alpha stream. Both images are compressed on the first call.
const QBCompressedImage& compressed(bool withAlpha)
{
    static const auto opaque = QBCompressedImage::compressedImageFromMat(rgbaPicture(), kQuality, true);
    static const auto translucent = QBCompressedImage::compressedImageFromMat(rgbaPicture(), kQuality, false);
    return withAlpha ? *translucent : *opaque;
}

// The baseline's results, made once outside any timing, to check that both
// sides do the same work.
struct RawResults {
    // alpha stays empty for the opaque case. decoded is always 4-channel RGBA. An empty problem
    // means the project matched the baseline.
    Bytes colour, alpha;
    cv::Mat decoded;
    std::string problem;
};

RawResults rawResults(bool withAlpha)
{
    RawResults raw;
    Handle encoder(tjInitCompress(), tjDestroy), decoder(tjInitDecompress(), tjDestroy);
    const cv::Mat& picture = rgbaPicture();
    cv::Mat alphaPlane;
    // The plane is extracted in both cases but only used when withAlpha is set.
    cv::extractChannel(picture, alphaPlane, 3);
    if (!rawCompress(encoder.get(), picture, TJPF_RGBX, TJSAMP_444, &raw.colour)
        || (withAlpha && !rawCompress(encoder.get(), alphaPlane, TJPF_GRAY, TJSAMP_GRAY, &raw.alpha))) {
        // tjGetErrorStr2 reports the last error recorded on that handle.
        raw.problem = std::string("raw compression failed: ") + tjGetErrorStr2(encoder.get());
        return raw;
    }
    if (!rawDecompress(decoder.get(), raw.colour, raw.decoded, CV_8UC4, TJPF_RGBA)) {
        raw.problem = std::string("raw decompression failed: ") + tjGetErrorStr2(decoder.get());
        return raw;
    }
    if (withAlpha) {
        cv::Mat alpha;
        if (!rawDecompress(decoder.get(), raw.alpha, alpha, CV_8UC1, TJPF_GRAY)) {
            raw.problem = std::string("raw decompression failed: ") + tjGetErrorStr2(decoder.get());
            return raw;
        }
        // The decoded grey plane overwrites channel 3 of the RGBA result, as the project's
        // decoding is expected to do.
        cv::insertChannel(alpha, raw.decoded, 3);
    }

    const QBCompressedImage& ours = compressed(withAlpha);
    // The streams must be identical byte for byte. This holds only while the project uses the same
    // pixel format, subsampling, quality and DCT as the baseline.
    if (!ours.data || *ours.data != raw.colour || ours.alpha.has_value() != withAlpha
        || (withAlpha && *ours.alpha != raw.alpha)) {
        raw.problem = "the project's streams differ from the raw ones";
        return raw;
    }
    const cv::Mat decoded = ours.decompressMat();
    if (decoded.size() != raw.decoded.size() || decoded.type() != raw.decoded.type()
        || cv::norm(decoded, raw.decoded, cv::NORM_INF) != 0)
        raw.problem = "the project's decoded pixels differ from the raw ones";
    return raw;
}

// Both statics are initialised the first time control passes through them, so the first call
// computes both cases, once and before any timed loop.
const RawResults& checked(bool withAlpha)
{
    static const RawResults opaque = rawResults(false);
    static const RawResults translucent = rawResults(true);
    return withAlpha ? translucent : opaque;
}

bool skipIfDifferent(benchmark::State& state, bool withAlpha)
{
    // The stored problem text decides the skip; an empty text lets the benchmark run.
    return QBBench::skipIfDifferent(state, checked(withAlpha).problem);
}

template <bool WithAlpha>
void compressProject(benchmark::State& state)
{
    if (skipIfDifferent(state, WithAlpha))
        return;
    const cv::Mat& picture = rgbaPicture();
    for (auto _ : state) {
        // The flag is inverted because compressedImageFromMat's last argument means opaque.
        auto result = QBCompressedImage::compressedImageFromMat(picture, kQuality, !WithAlpha);
        benchmark::DoNotOptimize(result.get());
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

template <bool WithAlpha>
void compressBaseline(benchmark::State& state)
{
    if (skipIfDifferent(state, WithAlpha))
        return;
    const cv::Mat& picture = rgbaPicture();
    // The handle is created outside the loop, so its setup cost is not timed.
    Handle encoder(tjInitCompress(), tjDestroy);
    for (auto _ : state) {
        rawCompress(encoder.get(), picture, TJPF_RGBX, TJSAMP_444, nullptr);
        if (WithAlpha) {
            // Extracting the alpha plane happens inside the loop, so the baseline's timing
            // includes it.
            cv::Mat alphaPlane;
            cv::extractChannel(picture, alphaPlane, 3);
            rawCompress(encoder.get(), alphaPlane, TJPF_GRAY, TJSAMP_GRAY, nullptr);
        }
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

template <bool WithAlpha>
void decompressProject(benchmark::State& state)
{
    if (skipIfDifferent(state, WithAlpha))
        return;
    const QBCompressedImage& image = compressed(WithAlpha);
    for (auto _ : state) {
        cv::Mat pixels = image.decompressMat();
        benchmark::DoNotOptimize(pixels.data);
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

template <bool WithAlpha>
void decompressBaseline(benchmark::State& state)
{
    if (skipIfDifferent(state, WithAlpha))
        return;
    // These are the streams already checked to equal the project's, so both sides decode the same
    // bytes.
    const RawResults& raw = checked(WithAlpha);
    Handle decoder(tjInitDecompress(), tjDestroy);
    for (auto _ : state) {
        // A new picture per call, as decompressMat returns one.
        cv::Mat pixels;
        rawDecompress(decoder.get(), raw.colour, pixels, CV_8UC4, TJPF_RGBA);
        if (WithAlpha) {
            cv::Mat alpha;
            rawDecompress(decoder.get(), raw.alpha, alpha, CV_8UC1, TJPF_GRAY);
            cv::insertChannel(alpha, pixels, 3);
        }
        benchmark::DoNotOptimize(pixels.data);
    }
    QBBench::pixelsProcessed(state, kPictureSize);
}

}  // namespace

// Each pair times the project and the baseline on one case. The template argument chooses the
// variant with the alpha stream.
QB_BENCHMARK_PAIR(BM_CompressMat_2048x1536, 1.1, compressProject<false>, compressBaseline<false>);
QB_BENCHMARK_PAIR(BM_DecompressMat_2048x1536, 1.1, decompressProject<false>, decompressBaseline<false>);
QB_BENCHMARK_PAIR(BM_CompressMatWithAlpha_2048x1536, 0, compressProject<true>, compressBaseline<true>);
QB_BENCHMARK_PAIR(BM_DecompressMatWithAlpha_2048x1536, 0, decompressProject<true>, decompressBaseline<true>);

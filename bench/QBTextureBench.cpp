// The GPU engine: moving texels between the CPU and a texture, the plain
// copy pass into a drawer, and a texture's trip out of the GPU and back
// (what leaving and returning to the foreground does to each texture).
//
// project:  QBGLTexture::reloadFromMat, QBCachedTexture::loadMat,
//           QBTexture::matrix, QBTextureDrawer + QBTexturedRect, and
//           QBCachedTexture::storeInDisk + fetchFromMemory.
// baseline: the same GL calls made directly: glTexImage2D / glTexSubImage2D
//           into a texture that already has storage, glReadPixels through a
//           framebuffer made once, the same copy program drawn onto a quad,
//           and glReadPixels + tjCompress2 (quality 100, 4:4:4, accurate DCT,
//           as storeInDisk compresses) + tjDecompress2 + glTexSubImage2D.
//
// Every iteration of both sides ends with glFinish: llvmpipe may still be
// working when a call returns, and a ratio must compare finished work.
#include "bench/QBBenchmark.h"
#include "bench/QBRawGL.h"

#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QBBench;

// Used by the upload and read-back benchmarks; kPicture is used by the copy pass and the eviction
// benchmarks.
const cv::Size kSquare(2048, 2048);
const cv::Size kPicture(2048, 1536);
constexpr int kStoreQuality = 100;  // storeInDisk keeps byte textures at quality 1.0

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;

const cv::Mat& squarePicture()
{
    // Built once per process and shared by both sides, so both sides always upload identical
    // pixels.
    static const cv::Mat picture = opaquePhotoLikePicture(kSquare);
    return picture;
}

const cv::Mat& photograph()
{
    // The top 1536 rows of the square picture, copied into storage of its own, so the
    // photograph-sized benchmarks use the same generated pixels.
    static const cv::Mat picture = squarePicture()(cv::Rect({0, 0}, kPicture)).clone();
    return picture;
}

// An empty problem means both sides produced the same pixels.
using QBBench::skipIfDifferent;

// Returns an empty string when the pictures match within `tolerance` (0 by default, meaning
// exact). A largest difference of 2 gives "…differ by up to 2.000000".
std::string compare(const char* what, const cv::Mat& project, const cv::Mat& baseline, double tolerance = 0)
{
    const double difference = largestDifference(project, baseline);
    if (difference < 0)
        return std::string(what) + ": the two sides give pictures of different sizes or types";
    if (difference > tolerance)
        return std::string(what) + ": the two sides differ by up to " + std::to_string(difference);
    return "";
}

void bytesProcessed(benchmark::State& state, const cv::Mat& picture)
{
    // Counts 4 bytes per pixel: 2048x2048 is 16,777,216 bytes per iteration, and 2048x1536 is
    // 12,582,912.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.total() * 4));
}

// --- Uploads -------------------------------------------------------------

cv::Mat readBack(GLuint texture, int width, int height)
{
    // A framebuffer is made and deleted on each call; if it is incomplete, the result is an empty
    // matrix, which compare reports as a size or type mismatch.
    RawGL::Framebuffer framebuffer(texture);
    return framebuffer.complete() ? RawGL::readFramebuffer(framebuffer.name(), width, height) : cv::Mat();
}

const std::string& uploadProblem()
{
    // Checked once per process; all four upload benchmarks share the result.
    static const std::string problem = [] {
        const cv::Mat& picture = squarePicture();
        const cv::Mat zero = cv::Mat::zeros(picture.size(), CV_8UC4);
        // Both sides start from other texels, so that the check sees the upload.
        auto glTexture = QBGLTexture::createWithMat(zero);
        auto cachedTexture = QBCachedTexture::createWithMat(zero);
        RawGL::Texture raw(zero);
        // All three textures started as zeros, so the read-back below shows whether the upload
        // took effect.
        glTexture->reloadFromMat(picture);
        cachedTexture->loadMat(picture);
        glBindTexture(GL_TEXTURE_2D, raw.name());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.cols, picture.rows, GL_RGBA, GL_UNSIGNED_BYTE, picture.data);
        glBindTexture(GL_TEXTURE_2D, 0);
        const cv::Mat baseline = readBack(raw.name(), picture.cols, picture.rows);
        // Each check runs only while the previous ones passed, so the first mismatch is the one
        // reported.
        std::string found = compare("upload into a QBGLTexture", readBack(glTexture->glName(), picture.cols, picture.rows), baseline);
        if (found.empty())
            found = compare("upload into a QBCachedTexture", readBack(cachedTexture->glName(), picture.cols, picture.rows), baseline);
        if (found.empty())
            found = compare("upload", baseline, picture);
        return found;
    }();
    return problem;
}

void uploadGLTextureProject(benchmark::State& state)
{
    // `||` short-circuits, so without GL the check is never built and no GL call is made.
    if (skipWithoutGL(state) || skipIfDifferent(state, uploadProblem()))
        return;
    const cv::Mat& picture = squarePicture();
    // The texture is created outside the timed loop, so only the reload is measured.
    auto texture = QBGLTexture::createWithMat(picture);
    runWarm(state, [&] {
        texture->reloadFromMat(picture);
        glFinish();
    });
    bytesProcessed(state, picture);
}

void uploadWithTexImageBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, uploadProblem()))
        return;
    const cv::Mat& picture = squarePicture();
    RawGL::Texture texture(picture);
    runWarm(state, [&] {
        glBindTexture(GL_TEXTURE_2D, texture.name());
        // glTexImage2D specifies the storage again on each iteration; this baseline is paired with
        // reloadFromMat.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.cols, picture.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
            picture.data);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
    });
    bytesProcessed(state, picture);
}

void uploadCachedTextureProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, uploadProblem()))
        return;
    const cv::Mat& picture = squarePicture();
    auto texture = QBCachedTexture::createWithMat(picture);
    runWarm(state, [&] {
        texture->loadMat(picture);
        glFinish();
    });
    bytesProcessed(state, picture);
}

void uploadWithTexSubImageBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, uploadProblem()))
        return;
    const cv::Mat& picture = squarePicture();
    RawGL::Texture texture(picture);
    runWarm(state, [&] {
        glBindTexture(GL_TEXTURE_2D, texture.name());
        // Writes into storage that already exists; this baseline is paired with loadMat.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.cols, picture.rows, GL_RGBA, GL_UNSIGNED_BYTE, picture.data);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
    });
    bytesProcessed(state, picture);
}

// --- Read-back -----------------------------------------------------------

const std::string& readBackProblem()
{
    static const std::string problem = [] {
        const cv::Mat& picture = squarePicture();
        auto texture = QBCachedTexture::createWithMat(picture);
        RawGL::Texture raw(picture);
        // Both read-backs are compared with each other and then with the source, so agreeing but
        // wrong results still fail.
        std::string found = compare("read-back", texture->matrix(), readBack(raw.name(), picture.cols, picture.rows));
        if (found.empty())
            found = compare("read-back", texture->matrix(), picture);
        return found;
    }();
    return problem;
}

void readBackProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, readBackProblem()))
        return;
    const cv::Mat& picture = squarePicture();
    // Created once outside the loop, so each iteration measures only matrix().
    auto texture = QBCachedTexture::createWithMat(picture);
    runWarm(state, [&] {
        cv::Mat texels = texture->matrix();
        benchmark::DoNotOptimize(texels.data);
        glFinish();
    });
    bytesProcessed(state, picture);
}

void readBackBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, readBackProblem()))
        return;
    const cv::Mat& picture = squarePicture();
    RawGL::Texture texture(picture);
    RawGL::Framebuffer framebuffer(texture.name());
    runWarm(state, [&] {
        // A new matrix per read, as matrix() returns one.
        cv::Mat texels = RawGL::readFramebuffer(framebuffer.name(), picture.cols, picture.rows);
        benchmark::DoNotOptimize(texels.data);
        glFinish();
    });
    bytesProcessed(state, picture);
}

// --- The copy pass -------------------------------------------------------

struct ProjectCopy {
    // Members are initialised in declaration order, so source must stay above rect, which draws
    // it.
    std::shared_ptr<QBCachedTexture> source = QBCachedTexture::createWithMat(photograph());
    QBTextureDrawer drawer {QBSize {double(kPicture.width), double(kPicture.height)}};
    QBTexturedRect rect {source};

    void draw()
    {
        drawer.beginDraw();
        // The draw must come between beginDraw and endDraw.
        rect.draw();
        drawer.endDraw();
    }
};

struct RawCopy {
    RawGL::Texture source {photograph()};
    // Null data gives storage without contents, which the copy then fills.
    RawGL::Texture target {kPicture.width, kPicture.height, nullptr};
    // Declared after target, so target.name() exists here; members are destroyed in reverse order,
    // so the framebuffer is deleted before its texture.
    RawGL::Framebuffer framebuffer {target.name()};
    RawGL::TextureProgram program;
    // Maps 0..2048 by 0..1536 onto clip space -1..1, so the quad below fills the viewport exactly.
    const RawGL::Matrix projection = RawGL::ortho(0, float(kPicture.width), 0, float(kPicture.height));

    RawCopy()
    {
        // The quad covers the whole target and texture coordinates 0..1 cover the whole source;
        // since both are the same size, each texel lands on exactly one pixel.
        program.setQuad(0, 0, float(kPicture.width), float(kPicture.height), 0, 0, 1, 1);
    }

    void draw()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
        // draw uses whatever viewport is current, so it is set to the target's size here.
        glViewport(0, 0, kPicture.width, kPicture.height);
        program.draw(source.name(), RawGL::identity(), projection);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

const std::string& copyProblem()
{
    static const std::string problem = [] {
        RawCopy raw;
        // If the baseline cannot run, its problem is returned before any drawing happens.
        if (!raw.program.valid())
            return raw.program.problem();
        if (!raw.framebuffer.complete())
            return std::string("the baseline's framebuffer is incomplete");
        ProjectCopy ours;
        ours.draw();
        raw.draw();
        const cv::Mat baseline = RawGL::readFramebuffer(raw.framebuffer.name(), kPicture.width, kPicture.height);
        // Compares the drawer's output texture with the baseline's target, and then the baseline
        // with the photograph, so the copy has to be exact.
        std::string found = compare("copy pass", ours.drawer.texture()->matrix(), baseline);
        if (found.empty())
            found = compare("copy pass", baseline, photograph());
        return found;
    }();
    return problem;
}

void copyPassProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, copyProblem()))
        return;
    // Drawer, source and rect are made once, so iterations measure only the pass.
    ProjectCopy copy;
    runWarm(state, [&] {
        copy.draw();
        glFinish();
    });
    bytesProcessed(state, photograph());
}

void copyPassBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, copyProblem()))
        return;
    RawCopy copy;
    runWarm(state, [&] {
        copy.draw();
        glFinish();
    });
    bytesProcessed(state, photograph());
}

// --- Out of the GPU and back ---------------------------------------------

// Plain read-back, compression and decompression of one texture, the way a
// program without the engine would evict and restore it.
class RawEviction {
public:
    // texture_ is declared before framebuffer_, so its name exists when the framebuffer attaches
    // it.
    explicit RawEviction(const cv::Mat& picture) : texture_(picture), framebuffer_(texture_.name()) {}

    // Reads the texels back and compresses them; the stream is kept until the next store.
    bool store()
    {
        // The texels are read before the old stream is released; with stream_ null, tjCompress2
        // allocates a new buffer. TJPF_RGBX ignores the fourth byte, which is 255 in any case.
        const cv::Mat texels = RawGL::readFramebuffer(framebuffer_.name(), texture_.width(), texture_.height());
        release();
        return tjCompress2(encoder_.get(), texels.data, texels.cols, static_cast<int>(texels.step[0]), texels.rows,
                   TJPF_RGBX, &stream_, &length_, TJSAMP_444, kStoreQuality, TJFLAG_ACCURATEDCT)
            == 0;
    }

    bool fetch()
    {
        // A new matrix for the decoded texels, as a decompression returns one.
        cv::Mat texels(texture_.height(), texture_.width(), CV_8UC4);
        // Decodes the stream left by the last store(); on failure it returns false before the
        // texture is touched.
        if (tjDecompress2(decoder_.get(), stream_, length_, texels.data, texels.cols, static_cast<int>(texels.step[0]),
                texels.rows, TJPF_RGBA, 0)
            != 0)
            return false;
        glBindTexture(GL_TEXTURE_2D, texture_.name());
        // The texture's existing storage is overwritten, as fetchFromMemory restores into a
        // texture that already exists.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texels.cols, texels.rows, GL_RGBA, GL_UNSIGNED_BYTE, texels.data);
        glBindTexture(GL_TEXTURE_2D, 0);
        return true;
    }

    // Copies the current stream so it can be compared byte for byte with the project's stream.
    QBCompressedImage::Bytes stream() const { return {stream_, stream_ + length_}; }
    // Reads the texture through the same framebuffer, to check the result after fetch().
    cv::Mat texels() const { return RawGL::readFramebuffer(framebuffer_.name(), texture_.width(), texture_.height()); }

    ~RawEviction() { release(); }

private:
    void release()
    {
        // Setting length_ to 0 makes stream() empty until the next store().
        tjFree(stream_);
        stream_ = nullptr;
        length_ = 0;
    }

    RawGL::Texture texture_;
    RawGL::Framebuffer framebuffer_;
    // Each TurboJPEG handle is destroyed with tjDestroy when the eviction object goes away.
    Handle encoder_ {tjInitCompress(), tjDestroy};
    Handle decoder_ {tjInitDecompress(), tjDestroy};
    unsigned char* stream_ = nullptr;
    unsigned long length_ = 0;
};

const std::string& evictionProblem()
{
    static const std::string problem = [] {
        RawEviction raw(photograph());
        // The baseline's trip has to work before the project's trip is worth checking.
        if (!raw.store() || !raw.fetch())
            return std::string("the baseline's compression failed");
        auto texture = QBCachedTexture::createWithMat(photograph());
        if (!texture->storeInDisk())
            return std::string("storeInDisk failed");
        const auto compressed = texture->qbCompressedImageIfAvailable();
        // Byte equality holds only when both sides compress with the same settings.
        if (!compressed || !compressed->data || *compressed->data != raw.stream())
            return std::string("the project's stream differs from the baseline's");
        if (!texture->fetchFromMemory())
            return std::string("fetchFromMemory failed");
        // Both sides are compared after their decode, so the JPEG loss is the same on both;
        // comparing with the photograph would fail.
        return compare("texels after the return", texture->matrix(), raw.texels());
    }();
    return problem;
}

void storeAndFetchProject(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, evictionProblem()))
        return;
    auto texture = QBCachedTexture::createWithMat(photograph());
    bool failed = false;
    runWarm(state, [&] {
        // Once `failed` is set, `||` skips both calls in later iterations, and the run is reported
        // as skipped after timing.
        failed = failed || !texture->storeInDisk() || !texture->fetchFromMemory();
        glFinish();
    });
    if (failed)
        state.SkipWithError("the texture's trip failed");
    bytesProcessed(state, photograph());
}

void storeAndFetchBaseline(benchmark::State& state)
{
    if (skipWithoutGL(state) || skipIfDifferent(state, evictionProblem()))
        return;
    RawEviction eviction(photograph());
    bool failed = false;
    runWarm(state, [&] {
        // Same logic as the project side: one failure stops further work and marks the run.
        failed = failed || !eviction.store() || !eviction.fetch();
        glFinish();
    });
    if (failed)
        state.SkipWithError("the baseline's trip failed");
    bytesProcessed(state, photograph());
}

}  // namespace

// Each pair sets a project side against its baseline: reloadFromMat against glTexImage2D here, and
// loadMat against glTexSubImage2D on the next line.
QB_BENCHMARK_PAIR(BM_UploadGLTexture_2048x2048, 1.1, uploadGLTextureProject, uploadWithTexImageBaseline);
QB_BENCHMARK_PAIR(BM_UploadCachedTexture_2048x2048, 1.1, uploadCachedTextureProject, uploadWithTexSubImageBaseline);
QB_BENCHMARK_PAIR(BM_ReadBackTexture_2048x2048, 1.1, readBackProject, readBackBaseline);
QB_BENCHMARK_PAIR(BM_TexturedRectDraw_2048x1536, 1.1, copyPassProject, copyPassBaseline);
QB_BENCHMARK_PAIR(BM_StoreAndFetchTexture_2048x1536, 1.3, storeAndFetchProject, storeAndFetchBaseline);

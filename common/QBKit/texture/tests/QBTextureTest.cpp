/*
 * Checks both texture kinds, QBGLTexture and QBCachedTexture, against CPU matrices: exact round
 * trips of each precision, reload and creation checks, parameter and memory bookkeeping, eviction
 * to memory, disk or a compressed image and back, failures that must leave state untouched,
 * edge-mirrored pixel reads, CPU edits and GPU renders seeing each other, clone precision per
 * device, and cache cleanup. Inputs come from fixed-seed generators, so every run compares the
 * same texels. The eviction tests share the temporary texture cache directory and count its files,
 * so each case must leave it as it found it.
 */
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Seed 7 makes every call with the same size and type return the same matrix. The upper bound is
// exclusive, so a byte channel takes every value from 0 to 255.
cv::Mat randomBytes(int width, int height, int type = CV_8UC4)
{
    cv::Mat mat(height, width, type);
    cv::RNG(7).fill(mat, cv::RNG::UNIFORM, 0, 256);
    return mat;
}

// Finite half floats of every sign and exponent (no NaN or infinity);
// normalOnly leaves out the subnormals, which a render pass may flush to zero.
cv::Mat randomHalfFloats(int width, int height, bool normalOnly = false)
{
    // Each half float is assembled from its bits: the sign in bit 15, the exponent in bits 10 to
    // 14 and the mantissa in bits 0 to 9. For example, sign 0, exponent 15 and mantissa 0 give
    // 0x3C00, which is 1.0.
    cv::Mat mat(height, width, CV_16UC4);
    cv::RNG rng(11);
    for (auto it = mat.begin<cv::Vec4w>(); it != mat.end<cv::Vec4w>(); ++it)
        for (int c = 0; c < 4; ++c) {
            // uniform() excludes its upper bound, so the exponent stops at 30 and never reaches
            // 31, the all-ones exponent of infinity and NaN. With normalOnly it starts at 1, which
            // skips exponent 0, the subnormals.
            const uint16_t sign = rng.uniform(0, 2) << 15, exponent = rng.uniform(normalOnly ? 1 : 0, 31) << 10;
            (*it)[c] = static_cast<uint16_t>(sign | exponent | rng.uniform(0, 1024));
        }
    return mat;
}

std::filesystem::path textureCacheDirectory()
{
    // Dereferences the path lookup without a check.
    return *QBFileManager::pathForDirectory(QBTexture::kCacheSubPath, QBBaseDirectoryTemporary);
}

size_t cacheFileCount()
{
    // With the error_code overload, a missing directory yields an empty range rather than an
    // exception, so the count is 0.
    std::error_code error;
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(textureCacheDirectory(), error))
        ++count;
    return count;
}

class QBTextureTest : public QBGLTest {};

TEST_F(QBTextureTest, RoundTripsOfEveryPrecisionAreExact)
{
    const cv::Mat bytes = randomBytes(33, 17);
    const cv::Mat halves = randomHalfFloats(33, 17);
    cv::Mat floats(17, 33, CV_32FC4);
    cv::RNG(3).fill(floats, cv::RNG::UNIFORM, -1000.0, 1000.0);
    struct Case {
        const char* name;
        std::shared_ptr<QBTexture> texture;
        cv::Mat expected;
    };
    // One texture per precision the kit supports, plus a GL byte texture for comparison. Each case
    // is compared with the exact matrix it was created from.
    const Case cases[] = {
        {"GL byte", QBGLTexture::createWithMat(bytes), bytes},
        {"cached byte", QBCachedTexture::createWithMat(bytes), bytes},
        {"cached half float", QBCachedTexture::createWithMat(halves), halves},
        {"cached float", QBCachedTexture::createWithMat(floats), floats},
    };
    for (const auto& c : cases) {
        const cv::Mat back = c.texture->matrix();
        ASSERT_EQ(back.type(), c.expected.type()) << c.name;
        // `!=` yields 255 wherever a channel differs, so an L1 norm of 0 means every channel
        // matches. For half floats, stored as CV_16UC4, this compares bit patterns exactly.
        EXPECT_EQ(cv::norm(back != c.expected, cv::NORM_L1), 0) << c.name << " differs";
        // The QBRect is x 5, y 3, width 4, height 2, the same region as cv::Rect(5, 3, 4, 2) on
        // the expected side.
        const cv::Mat part = c.texture->matrixWithROI({5, 3, 4, 2});
        EXPECT_EQ(cv::norm(part != c.expected(cv::Rect(5, 3, 4, 2)), cv::NORM_L1), 0) << c.name << " region";
    }

    // A GL texture also takes half floats through its buffer, and its clone
    // renders (normal) half floats back bit for bit.
    const cv::Mat normalHalves = randomHalfFloats(33, 17, true);
    auto gl = QBGLTexture::createAndAllocate({33, 17}, QBTexturePrecisionHalfFloat);
    // The raw buffer is read as width × height RGBA half floats: 33 × 17 × 8 bytes.
    gl->loadTextureFromBuffer(normalHalves.data);
    EXPECT_EQ(cv::norm(gl->matrix() != normalHalves, cv::NORM_L1), 0);
    // Nearest sampling: linear filtering would mix in neighbours by tiny weights.
    gl->setMinFilterInterpolation(GL_NEAREST);
    gl->setMagFilterInterpolation(GL_NEAREST);
    auto cloned = gl->clone();
    EXPECT_EQ(cloned->precision(), QBTexturePrecisionHalfFloat);
    EXPECT_EQ(cv::norm(cloned->matrix() != normalHalves, cv::NORM_L1), 0);
}

TEST_F(QBTextureTest, ReloadingChecksSizeAndType)
{
    auto texture = QBCachedTexture::createWithMat(randomBytes(8, 8));
    QBLogCapture capture;
    EXPECT_FALSE(texture->reloadFromMat(randomBytes(8, 8, CV_8UC3)));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error reloading texture from matrix: dimensions mismatch"));
    EXPECT_FALSE(texture->reloadFromMat(cv::Mat(8, 8, CV_16UC4)));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error reloading texture from matrix: type mismatch"));
    // randomBytes(8, 8) repeats the seed that built the texture, so halving it guarantees the
    // replacement differs from the texels already loaded.
    const cv::Mat replacement = randomBytes(8, 8) / 2;
    EXPECT_TRUE(texture->reloadFromMat(replacement));
    EXPECT_EQ(cv::norm(texture->matrix(), replacement, cv::NORM_INF), 0);

    // Unsupported matrix types throw at creation, whereas reloadFromMat reports a mismatch by
    // returning false.
    EXPECT_THROW(QBGLTexture::createWithMat(cv::Mat(2, 2, CV_16UC3)), QBInternalInconsistency);
    EXPECT_THROW(QBCachedTexture::createWithMat(cv::Mat(2, 2, CV_8UC2)), QBInternalInconsistency);
}

TEST_F(QBTextureTest, ParametersMemoryAndDescription)
{
    auto half = QBCachedTexture::createAndAllocate({1024, 768}, QBTexturePrecisionHalfFloat);
    // 1024 × 768 texels × 4 channels × 2 bytes gives 6,291,456 bytes, which is exactly 6 ×
    // 1,048,576, shown as "6 MB".
    EXPECT_EQ(half->occupiedMemoryBytes(), 6291456.0f);
    EXPECT_NE(half->description().find("occupiedMemory: 6 MB>"), std::string::npos) << half->description();
    // countNonZero needs a single channel, hence the reshape(1).
    EXPECT_EQ(cv::countNonZero(half->matrix().reshape(1) != 0), 0) << "allocated texels are zero";

    QBLogCapture capture;
    // 1000 is not a power of two, so GL_REPEAT is refused with a warning and the wrap stays
    // GL_CLAMP_TO_EDGE. The 1024 × 512 texture has both sides powers of two and accepts it.
    auto npot = QBGLTexture::createAndAllocate({1000, 1024}, QBTexturePrecisionByte);
    npot->setWrap(GL_REPEAT);
    EXPECT_EQ(npot->wrap(), GLenum(GL_CLAMP_TO_EDGE));
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Trying to change texture wrap method to repeat for NPOT texture."));
    auto pot = QBGLTexture::createAndAllocate({1024, 512}, QBTexturePrecisionByte);
    pot->setWrap(GL_REPEAT);
    EXPECT_EQ(pot->wrap(), GLenum(GL_REPEAT));

    // The texture is created without allocation, so the filter change is not applied and the
    // default GL_LINEAR remains.
    auto unallocated = QBCachedTexture::create({4, 4}, QBTexturePrecisionByte);
    unallocated->setMinFilterInterpolation(GL_NEAREST);
    EXPECT_EQ(unallocated->minFilterInterpolation(), GLenum(GL_LINEAR));

    pot->bind();
    pot->bind();
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Tried to bind to texture while already bounded"));
    // The first unbind matches the single successful bind. Only the second one is surplus and
    // triggers the warning.
    pot->unbind();
    pot->unbind();
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Tried to unbind from this texture while not bounded"));
}

TEST_F(QBTextureTest, EvictionKeepsTexelsInMemoryOnDiskOrCompressed)
{
    const cv::Mat bytes = randomBytes(64, 48);
    cv::Mat smooth(48, 64, CV_8UC4, cv::Scalar(120, 80, 200, 255));
    struct Case {
        const char* name;
        std::shared_ptr<QBTexture> texture;
        cv::Mat expected;
        bool highPrecisionByte;
        size_t fileBytes;  // 0: compressed in memory, no file
        double tolerance;
    };
    // "byte" and "GL byte" go to the compressed in-memory cache and are lossy, so they use a flat
    // colour with a tolerance of 2. High-precision bytes make a raw file of 64 × 48 × 4 = 12,288
    // bytes; half floats make one of 64 × 48 × 8 = 24,576 bytes.
    Case cases[] = {
        {"byte", QBCachedTexture::createWithMat(smooth), smooth, false, 0, 2},
        {"high-precision byte", QBCachedTexture::createWithMat(bytes), bytes, true, 64 * 48 * 4, 0},
        {"half float", QBCachedTexture::createWithMat(randomHalfFloats(64, 48)), cv::Mat(), false, 64 * 48 * 8, 0},
        {"GL byte", QBGLTexture::createWithMat(smooth), smooth, false, 0, 2},
    };
    // The half-float input was a temporary, so the expected texels are read from the texture
    // itself before it is evicted.
    cases[2].expected = cases[2].texture->matrix();
    for (auto& c : cases) {
        // This is set before storing because the flag decides whether the byte texels are
        // compressed or written raw.
        c.texture->useHighPrecisionByte = c.highPrecisionByte;
        const size_t filesBefore = cacheFileCount();
        ASSERT_TRUE(c.texture->storeInMemory()) << c.name;
        EXPECT_EQ(c.texture->glName(), 0u) << c.name;
        EXPECT_EQ(c.texture->occupiedMemoryBytes(), 0.0f);
        // Moving from memory to disk releases the CPU matrix, so it is held in only one place.
        ASSERT_TRUE(c.texture->storeInDisk()) << c.name;
        EXPECT_TRUE(c.texture->cachedMatrix().empty()) << c.name;
        if (c.fileBytes == 0) {
            EXPECT_EQ(cacheFileCount(), filesBefore) << c.name;
            EXPECT_TRUE(c.texture->qbCompressedImageIfAvailable()) << c.name;
        } else {
            const auto file = textureCacheDirectory() / c.texture->cacheFilename();
            // rfind with position 0 succeeds only at the start of the name, which makes it a
            // "starts with" test.
            EXPECT_EQ(c.texture->cacheFilename().rfind("texture_", 0), 0u);
            EXPECT_EQ(std::filesystem::file_size(file), c.fileBytes) << c.name;
        }
        // Fetching a disk-cached texture from memory first reads the disk cache, then restores the
        // GL texture and deletes the cache file.
        ASSERT_TRUE(c.texture->fetchFromMemory()) << c.name;
        EXPECT_FALSE(c.texture->cached());
        EXPECT_FALSE(c.texture->cachedToDisk());
        EXPECT_EQ(cacheFileCount(), filesBefore) << c.name << ": the cache file is deleted after loading";
        const cv::Mat back = c.texture->matrix();
        if (c.tolerance == 0)
            EXPECT_EQ(cv::norm(back != c.expected, cv::NORM_L1), 0) << c.name;
        else
            EXPECT_LE(cv::norm(back, c.expected, cv::NORM_INF), c.tolerance) << c.name;
        // A resident texture has nothing to fetch, which still counts as success.
        EXPECT_TRUE(c.texture->fetchFromMemory()) << "resident: nothing to do";
    }
}

TEST_F(QBTextureTest, ADamagedDiskCacheLeavesTheFlagsAlone)
{
    for (const bool removeFile : {true, false}) {
        auto texture = QBCachedTexture::createWithMat(randomHalfFloats(16, 16));
        ASSERT_TRUE(texture->storeInDisk());
        const auto file = textureCacheDirectory() / texture->cacheFilename();
        // The file is either removed or truncated to 100 bytes, shorter than 16 × 16 × 8. Each
        // case logs its own loader error.
        if (removeFile)
            std::filesystem::remove(file);
        else
            std::filesystem::resize_file(file, 100);
        QBLogCapture capture;
        EXPECT_FALSE(texture->fetchFromMemory());
        EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not fetch texture from disk cache"));
        EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not fetch texture from disk prior to fetching from memory"));
        EXPECT_TRUE(capture.contains(QBLogLevelError,
            removeFile ? "Error loading matrix, file not found" : "Error loading matrix, target size does not match"));
        // After the failure both flags stay set and no GL texture exists, so the texture still
        // reports itself as evicted.
        EXPECT_TRUE(texture->cached());
        EXPECT_TRUE(texture->cachedToDisk());
        EXPECT_EQ(texture->glName(), 0u);
    }
}

TEST_F(QBTextureTest, AFailedReadBackKeepsTheGPUCopy)
{
    // Nothing can read a float texture that never received texels from the CPU.
    auto texture = QBGLTexture::createAndAllocate({8, 8}, QBTexturePrecisionFloat);
    QBLogCapture capture;
    EXPECT_FALSE(texture->storeInMemory());
    EXPECT_FALSE(texture->cached());
    EXPECT_NE(texture->glName(), 0u);
    EXPECT_TRUE(capture.containsAtLeast(QBLogLevelError));
}

TEST_F(QBTextureTest, PixelReadsMirrorOutsideLocations)
{
    cv::Mat mat(10, 10, CV_8UC4);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            mat.at<cv::Vec4b>(r, c) = cv::Vec4b(uchar(c * 10), uchar(r * 10), 0, 255);
    for (std::shared_ptr<QBTexture> texture :
        {std::shared_ptr<QBTexture>(QBGLTexture::createWithMat(mat)), std::shared_ptr<QBTexture>(QBCachedTexture::createWithMat(mat))}) {
        std::vector<cv::Vec4f> values;
        // Location (-2, 3) mirrors about column 0 to column 2, giving (20, 30). Location (9.7,
        // 0.2) reads column 9 and row 0, giving (90, 0). Values come back normalised by 255.
        texture->pixelValues(values, std::vector<cv::Point2f> {{-2, 3}, {9.7f, 0.2f}});
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0], cv::Vec4f(20, 30, 0, 255) / 255.0f) << texture->className();
        EXPECT_EQ(values[1], cv::Vec4f(90, 0, 0, 255) / 255.0f) << texture->className();
        // x selects the column and y the row: (4, 6) reads the texel holding (40, 60).
        EXPECT_EQ(texture->pixelValueAtX(4, 6), cv::Vec4f(40, 60, 0, 255) / 255.0f);
    }
}

TEST_F(QBTextureTest, CPUUpdatesAndGPURendersSeeEachOther)
{
    auto texture = QBCachedTexture::createWithMat(cv::Mat(4, 4, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
    cv::Mat view = texture->beginTextureUpdate();
    ASSERT_FALSE(view.empty());
    view.at<cv::Vec4b>(1, 2) = cv::Vec4b(200, 100, 50, 255);
    // The clone below must see the edited texel, so ending the update makes the CPU edit visible
    // to a render pass.
    texture->endTextureUpdate();
    auto copy = texture->clone();  // a render pass reads what the CPU wrote
    EXPECT_EQ(copy->matrix().at<cv::Vec4b>(1, 2), cv::Vec4b(200, 100, 50, 255));

    // Rendering into it afterwards makes the CPU view follow.
    auto red = QBCachedTexture::createWithMat(cv::Mat(4, 4, CV_8UC4, cv::Scalar(255, 0, 0, 255)));
    // Rendering into the texture makes its CPU mirror stale. The next beginTextureUpdate reads the
    // rendered texels, which are the red ones.
    red->cloneToTexture(texture);
    EXPECT_FALSE(texture->hasCurrentMirror());
    EXPECT_EQ(texture->beginTextureUpdate().at<cv::Vec4b>(1, 2), cv::Vec4b(255, 0, 0, 255));
    texture->endTextureUpdate();
}

TEST_F(QBTextureTest, ClonesRenderIntoTheBestPrecisionTheDeviceWrites)
{
    cv::Mat floats(4, 4, CV_32FC4, cv::Scalar(0.25, 0.5, 0.75, 1.0));
    auto source = QBGLTexture::createAndAllocate({4, 4}, QBTexturePrecisionFloat);
    source->loadTextureFromBuffer(floats.data);
    // A float source clones to half float by default.
    EXPECT_EQ(source->clone()->precision(), QBTexturePrecisionHalfFloat);
    // The scoped device lacks half-float render targets, so the clone falls back to bytes.
    QBScopedDevice withoutHalfFloats(4096);
    auto clone = source->clone();
    EXPECT_EQ(clone->precision(), QBTexturePrecisionByte);
    // 0.25, 0.5 and 0.75 times 255 give 63.75, 127.5 and 191.25, which read back as 64, 128 and
    // 191.
    EXPECT_EQ(clone->matrix().at<cv::Vec4b>(0, 0), cv::Vec4b(64, 128, 191, 255));
}

TEST_F(QBTextureTest, CleanupRemovesOnlyTextureCacheFiles)
{
    const auto directory = textureCacheDirectory();
    std::filesystem::create_directories(directory);
    // Only names that start with "texture" and end in .mat or .jpg are removed. The .plist file
    // and "notes.mat" must survive.
    for (const char* name : {"texture_1.mat", "texture_2.jpg", "texture_3.plist", "notes.mat"})
        std::ofstream(directory / name) << "x";
    QBTexture::cleanupCachedTextures();
    EXPECT_FALSE(std::filesystem::exists(directory / "texture_1.mat"));
    EXPECT_FALSE(std::filesystem::exists(directory / "texture_2.jpg"));
    EXPECT_TRUE(std::filesystem::exists(directory / "texture_3.plist"));
    EXPECT_TRUE(std::filesystem::exists(directory / "notes.mat"));
}

}  // namespace

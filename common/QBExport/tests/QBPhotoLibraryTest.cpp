/*
 * Tests QBPhotoLibrary's addPicture, which writes picture bytes into an album directory under a
 * new name. Directory listings check that successful adds leave only the pictures and that failed
 * ones leave nothing. A lowered file-size limit makes a write fail the way a full disk would.
 */
#include "common/QBExport/QBPhotoLibrary.h"

#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBAtomicFile.h"

#include <csignal>
#include <sys/resource.h>

namespace {

// Returns file names only and lists entries of every kind, so leftover temporaries are counted
// too.
std::vector<std::filesystem::path> entries(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        found.push_back(entry.path().filename());
    return found;
}

// Lowers the largest file this process may write, as a full disk would stop it.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the
        // process, and only the soft limit changes, so the saved values can be put back.
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        // Restoring the limit before the handler means no write in between can exceed the lowered
        // limit while the signal is no longer ignored.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace

class QBPhotoLibraryTest : public QBFileTest {};

TEST_F(QBPhotoLibraryTest, AddsUnderNewNamesAndNeverReplacesAPicture)
{
    const QBPhotoLibrary library(scratch() / "Pictures" / "Vellora");  // created on demand
    const std::vector<unsigned char> first {1, 2, 3}, second {4, 5, 6, 7};
    const auto a = library.addPicture(first, "Vellora", "jpg");
    const auto b = library.addPicture(second, "Vellora", "jpg");
    ASSERT_TRUE(a && b);
    // The same base name and extension used twice must give two distinct paths, each holding its
    // own bytes.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(QBAtomicFile::read(*a), first);
    EXPECT_EQ(QBAtomicFile::read(*b), second);
    // Only the two pictures: no temporary is left behind.
    EXPECT_EQ(entries(library.albumDirectory()).size(), 2u);
}

TEST_F(QBPhotoLibraryTest, AWriteThatFailsLeavesNothingBehind)
{
    const QBPhotoLibrary library(scratch() / "album");
    std::filesystem::create_directories(library.albumDirectory());
    std::string error;
    {
        ScopedFileSizeLimit limit(4096);
        // 64 KiB cannot fit under the 4096-byte limit, so the write fails and fills error; the
        // limit ends at the closing brace, before the directory is listed.
        EXPECT_FALSE(library.addPicture(std::vector<unsigned char>(64 * 1024, 7), "Vellora", "jpg", &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(entries(library.albumDirectory()).empty());

    // An album that cannot be made (a file is in the way) is an error too.
    QBAtomicFile::write(scratch() / "file", std::vector<unsigned char> {1});
    // A regular file sits where a parent directory of the album is needed, so the album cannot be
    // created.
    const QBPhotoLibrary blocked(scratch() / "file" / "album");
    EXPECT_FALSE(blocked.addPicture({1, 2}, "Vellora", "jpg", &error));
}

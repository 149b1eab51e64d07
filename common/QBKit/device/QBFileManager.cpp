/*
 * Maps numbered base directories and dotted sub-paths onto XDG locations, and stores and loads
 * files there: raw matrix bytes, JPEG or PNG images, property-list archives and plain data.
 * Name-based paths are built by pathForDirectory, which refuses sub-paths holding '/' or '..' and
 * turns each dot into a directory level, and by isPlainName for the file name. Store methods go
 * through preparedPathForFile, which also creates the directory, and write with QBAtomicFile; load
 * and remove methods only build the path. Apart from a per-process random tag and an atomic
 * counter used for unique file names, nothing is kept between calls.
 */
#include "common/QBKit/device/QBFileManager.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBXDGDirectories.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Each dot becomes a directory level, so "com.quenby.qbkit.texturecache" becomes
// "com/quenby/qbkit/texturecache".
std::string subPathAsPath(const std::string& subPath)
{
    std::string result = subPath;
    std::replace(result.begin(), result.end(), '.', '/');
    return result;
}

// Names and sub-paths come from our own code, but a name that climbs out of
// its directory would still be a fault; refuse it.
bool isPlainName(const std::string& name)
{
    // Empty names are refused too, so a file path can never resolve to the directory itself.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

// Numbers outside the four QBBaseDirectory values give no path, and every caller treats that as
// failure. The state and temporary bases go through the private helpers; the tests expect mode
// 0700 on the temporary one.
std::optional<std::filesystem::path> QBFileManager::pathForBaseDirectory(unsigned long baseDirectory)
{
    switch (baseDirectory) {
    case QBBaseDirectoryDocuments: return QBXDGDirectories::dataDirectory();
    case QBBaseDirectoryCaches: return QBXDGDirectories::cacheDirectory();
    case QBBaseDirectoryTemporary: return QBXDGDirectories::privateTemporaryDirectory();
    case QBBaseDirectoryState: return QBXDGDirectories::privateDirectory(QBXDGDirectories::stateDirectory());
    default: return std::nullopt;
    }
}

std::optional<std::filesystem::path> QBFileManager::pathForDirectory(const std::string& subPath,
    unsigned long baseDirectory)
{
    auto base = pathForBaseDirectory(baseDirectory);
    if (!base) {
        QBLogError("Could not get directory path for directory: %lu", baseDirectory);
        return std::nullopt;
    }
    // Sub-paths use dots, not slashes, so a slash or ".." is refused. The ".." check also refuses
    // a doubled dot such as "a..b". Both refusals log the same message as an unknown base.
    if (subPath.find("..") != std::string::npos || subPath.find('/') != std::string::npos) {
        QBLogError("Could not get directory path for directory: %lu", baseDirectory);
        return std::nullopt;
    }
    // An empty sub-path yields the base directory itself.
    return subPath.empty() ? *base : *base / subPathAsPath(subPath);
}

std::optional<std::filesystem::path> QBFileManager::pathForFileNamed(const std::string& name,
    unsigned long baseDirectory, const std::string& subPath)
{
    // The name is checked first, so an invalid name fails without pathForDirectory logging
    // anything.
    if (!isPlainName(name))
        return std::nullopt;
    auto directory = pathForDirectory(subPath, baseDirectory);
    if (!directory)
        return std::nullopt;
    return *directory / name;
}

bool QBFileManager::createDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    // create_directories also makes every missing parent, and an already existing directory is not
    // an error.
    std::filesystem::create_directories(path, error);
    if (error) {
        QBLogError("Error occurred when creating a directory: %s", error.message().c_str());
        return false;
    }
    return true;
}

bool QBFileManager::createDirectoryIfDoesNotExist(const std::filesystem::path& path)
{
    std::error_code error;
    // A failed is_directory check, such as a missing path, is ignored and falls through to
    // creation, which logs its own error.
    return std::filesystem::is_directory(path, error) || createDirectory(path);
}

std::optional<std::vector<std::string>> QBFileManager::listFilesInBaseDirectory(unsigned long baseDirectory,
    const std::string& subPath, const std::function<bool(const std::string&)>& filter)
{
    auto directory = pathForDirectory(subPath, baseDirectory);
    if (!directory)
        return std::nullopt;
    std::error_code error;
    std::vector<std::string> names;
    // If the directory cannot be opened, the iterator starts at its end, the loop does not run and
    // error is set, so a missing directory gives nullopt rather than an empty list. Every entry,
    // directories included, is offered to the filter; a null filter keeps them all.
    for (const auto& entry : std::filesystem::directory_iterator(*directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!filter || filter(name))
            names.push_back(name);
    }
    if (error)
        return std::nullopt;
    // Directory order is unspecified, so the names are sorted to make the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Unlike pathForFileNamed, this creates the directory. Only the store methods use it, so loads and
// removes never create directories.
std::optional<std::filesystem::path> QBFileManager::preparedPathForFile(const std::string& name,
    unsigned long baseDirectory, const std::string& subPath)
{
    auto directory = pathForDirectory(subPath, baseDirectory);
    if (!directory || !isPlainName(name))
        return std::nullopt;
    if (!createDirectoryIfDoesNotExist(*directory)) {
        QBLogError("Error creating directory: %s", directory->c_str());
        return std::nullopt;
    }
    return *directory / name;
}

bool QBFileManager::storeMatrix(const cv::Mat& matrix, const std::string& name, unsigned long baseDirectory,
    const std::string& subPath, bool doNotBackup)
{
    auto path = preparedPathForFile(name, baseDirectory, subPath);
    if (!path)
        return false;
    // The bytes go out as one block from matrix.data, which holds every element in order only when
    // the matrix is continuous. A 3x5 CV_8UC4 matrix writes 3*5*4 = 60 bytes.
    if (!matrix.isContinuous() || !QBAtomicFile::write(*path, matrix.data, matrix.total() * matrix.elemSize())) {
        QBLogError("Error occurred while trying to save a matrix to %s", path->c_str());
        return false;
    }
    // Failing to set the backup attribute only warns: the file is already written and the call
    // still succeeds.
    if (doNotBackup && !addSkipBackupAttributeToItemAt(*path))
        QBLogWarning("Could not set the do not backup flag to matrix file: %s", path->c_str());
    return true;
}

bool QBFileManager::loadMatrixNamed(const std::string& name, unsigned long baseDirectory, const std::string& subPath,
    cv::Mat* matrix)
{
    // The target must already be allocated with the stored shape and type, because its byte size
    // is what the file length is checked against and the bytes are copied straight into it.
    if (!matrix || matrix->empty()) {
        QBLogError("Error loading matrix, target is nil");
        return false;
    }
    auto path = pathForFileNamed(name, baseDirectory, subPath);
    if (!path) {
        QBLogError("Error getting path for matrix: %s", name.c_str());
        return false;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) {
        QBLogError("Error loading matrix, file not found: %s", path->c_str());
        return false;
    }
    const size_t expected = matrix->total() * matrix->elemSize();
    // A failed file_size is caught through error as well. A 2x5 CV_8UC4 target expects 40 bytes,
    // so a 60-byte file is refused. Continuity is required because a single memcpy fills the
    // target.
    if (std::filesystem::file_size(*path, error) != expected || error || !matrix->isContinuous()) {
        QBLogError("Error loading matrix, target size does not match");
        return false;
    }
    auto bytes = QBAtomicFile::read(*path, expected);
    // A short read is reported the same way as a missing file.
    if (!bytes || bytes->size() != expected) {
        QBLogError("Error loading matrix, file not found: %s", path->c_str());
        return false;
    }
    std::memcpy(matrix->data, bytes->data(), expected);
    return true;
}

bool QBFileManager::storeImage(const QBPlatformImage& image, const std::string& name, unsigned long baseDirectory,
    const std::string& subPath, unsigned long format, double compressionQuality)
{
    // 0 selects JPEG at compressionQuality and 1 selects PNG, which ignores the quality. Any other
    // value raises before a directory is created.
    if (format != 0 && format != 1)
        QBRaiseInternalInconsistency("Invalid file format given: %lu", format);
    auto path = preparedPathForFile(name, baseDirectory, subPath);
    if (!path)
        return false;
    auto bytes = format == 0 ? image.jpegData(compressionQuality) : image.pngData();
    if (!bytes || !QBAtomicFile::write(*path, *bytes)) {
        QBLogError("Error occurred while trying to save an image to %s", path->c_str());
        return false;
    }
    return true;
}

std::shared_ptr<QBPlatformImage> QBFileManager::loadImage(const std::string& name, unsigned long baseDirectory,
    const std::string& subPath)
{
    auto path = pathForFileNamed(name, baseDirectory, subPath);
    if (!path) {
        QBLogError("Error getting path for image: %s", name.c_str());
        return nullptr;
    }
    // Only a path that cannot be built is logged here.
    return QBPlatformImage::imageWithContentsOfFile(*path);
}

bool QBFileManager::storeObject(const nlohmann::json& object, const std::string& name, unsigned long baseDirectory,
    const std::string& subPath)
{
    auto path = preparedPathForFile(name, baseDirectory, subPath);
    if (!path)
        return false;
    std::string error;
    if (!QBPropertyList::writeFile(*path, object, &error)) {
        QBLogError("Error occured when saving '%s' to path: %s", name.c_str(), path->c_str());
        return false;
    }
    return true;
}

std::optional<nlohmann::json> QBFileManager::loadObject(const std::string& name, unsigned long baseDirectory,
    const std::string& subPath)
{
    auto path = pathForFileNamed(name, baseDirectory, subPath);
    if (!path)
        return std::nullopt;
    return QBPropertyList::readFile(*path);
}

bool QBFileManager::storeData(const std::vector<unsigned char>& data, const std::string& name,
    unsigned long baseDirectory, const std::string& subPath)
{
    auto path = preparedPathForFile(name, baseDirectory, subPath);
    if (!path)
        return false;
    if (!QBAtomicFile::write(*path, data)) {
        QBLogError("Error occured when saving '%s' to path: %s", name.c_str(), path->c_str());
        return false;
    }
    return true;
}

bool QBFileManager::removeFileNamed(const std::string& name, unsigned long baseDirectory, const std::string& subPath)
{
    auto path = pathForFileNamed(name, baseDirectory, subPath);
    if (!path)
        return false;
    std::error_code error;
    // remove returns false without setting error when nothing was there, hence the fallback
    // message for that case.
    if (!std::filesystem::remove(*path, error)) {
        QBLogError("Error deleting file at %s. Error: %s", path->c_str(),
            error ? error.message().c_str() : "No such file or directory");
        return false;
    }
    return true;
}

bool QBFileManager::moveItem(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    // symlink_status is used so that a dangling symlink at the destination also counts as existing
    // and is never replaced.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        QBLogError("Could not move %s: %s exists", from.c_str(), to.c_str());
        return false;
    }
    // Missing parents of the destination are created. A failure here is cleared and left to show
    // up through rename.
    std::filesystem::create_directories(to.parent_path(), error);
    error.clear();
    std::filesystem::rename(from, to, error);
    if (!error)
        return true;
    // Another file system (EXDEV), most likely: copy beside the destination,
    // then put the whole copy in place at once.
    const std::filesystem::path partial =
        to.parent_path() / ("." + to.filename().string() + "." + uniqueFilenameWithPrefix("moving", ""));
    // For a destination "photo" the copy goes to a hidden name such as ".photo.moving_<tag>-3" in
    // the same directory, so the final rename stays on one file system and the destination appears
    // only complete. copy_symlinks copies links as links, and recursive brings whole directories
    // along.
    std::error_code copyError;
    std::filesystem::copy(from, partial,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, copyError);
    if (!copyError)
        std::filesystem::rename(partial, to, copyError);
    // The log shows both the rename error and the copy or final-rename error. The partial copy is
    // removed so nothing remains beside or at the destination, and the source has not been
    // touched.
    if (copyError) {
        QBLogError("Could not move %s to %s: %s, then %s", from.c_str(), to.c_str(), error.message().c_str(),
            copyError.message().c_str());
        std::filesystem::remove_all(partial, error);
        return false;
    }
    // The source is removed only after the copy is in place. If that removal fails, both copies
    // remain, but the call still succeeds because the destination is complete.
    std::filesystem::remove_all(from, error);
    if (error)
        QBLogWarning("Moved %s to %s, but could not remove the source: %s", from.c_str(), to.c_str(),
            error.message().c_str());
    return true;
}

namespace {

// Random per process: file names made with it are unique within the
// process and, in practice, across processes sharing a directory.
const std::string& processTag()
{
    static const std::string tag = [] {
        // random_device gives an unsigned int, so the process id shifted left by 32 fills the high
        // half and the random value the low half. For pid 0x4D2 the tag starts with "000004D2".
        const uint64_t salt = std::random_device {}() ^ (uint64_t(::getpid()) << 32);
        char text[24];
        // 16 uppercase hex digits cover the 64-bit value with leading zeros, and the 24-byte
        // buffer leaves room for the terminator.
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(salt));
        return std::string(text);
    }();
    return tag;
}

}  // namespace

std::string QBFileManager::uniqueFilenameWithPrefix(const std::string& prefix, const std::string& extension)
{
    // The atomic counter gives concurrent callers distinct numbers. The first call yields 1, so a
    // name looks like "texture_<tag>-1.mat".
    static std::atomic<uint64_t> counter {0};
    std::string result = prefix + "_" + processTag() + "-" + std::to_string(++counter);
    // An empty extension adds no dot, and an empty prefix gives a name that starts with '_'.
    if (!extension.empty())
        result += "." + extension;
    return result;
}

bool QBFileManager::isUniqueFilenameOfThisProcess(const std::string& name)
{
    // The tag framed by '_' and '-' may appear anywhere in the name, so this also matches the
    // hidden copies that moveItem makes.
    return name.find("_" + processTag() + "-") != std::string::npos;
}

bool QBFileManager::addSkipBackupAttributeToItemAt(const std::filesystem::path& path)
{
    static const char value[] = "false";
    // The value is the five bytes of "false" without the terminator, and flag 0 creates the
    // attribute or replaces an existing one. setxattr fails on file systems without user extended
    // attributes.
    return ::setxattr(path.c_str(), "user.xdg.robots.backup", value, sizeof value - 1, 0) == 0;
}

bool QBFileManager::addSkipBackupAttributeToFileNamed(const std::string& name, unsigned long baseDirectory,
    const std::string& subPath)
{
    auto path = pathForFileNamed(name, baseDirectory, subPath);
    // Fails both when the path cannot be built and when the attribute cannot be set.
    return path && addSkipBackupAttributeToItemAt(*path);
}

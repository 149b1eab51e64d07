#pragma once
// The one way the kit stores files: numbered base directories, dotted
// sub-paths ("com.quenby.qbkit.texturecache" is com/quenby/qbkit/texturecache),
// raw matrices, encoded images, archived values and plain data. Every write is
// atomic. Stateless; usable from any thread.
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBPlatformImage;

enum QBBaseDirectory : unsigned long {
    QBBaseDirectoryDocuments = 9,
    QBBaseDirectoryTemporary = 10,
    QBBaseDirectoryCaches = 13,
    // What outlives a run without being a document or a cache: the stored
    // editing session. Private to the user (0700), like the temporary one.
    QBBaseDirectoryState = 14,
};

class QBFileManager {
public:
    static std::optional<std::filesystem::path> pathForBaseDirectory(unsigned long baseDirectory);
    static std::optional<std::filesystem::path> pathForDirectory(const std::string& subPath, unsigned long baseDirectory);
    static std::optional<std::filesystem::path> pathForFileNamed(const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);

    static bool createDirectory(const std::filesystem::path& path);
    static bool createDirectoryIfDoesNotExist(const std::filesystem::path& path);
    static std::optional<std::vector<std::string>> listFilesInBaseDirectory(unsigned long baseDirectory,
        const std::string& subPath, const std::function<bool(const std::string&)>& filter = nullptr);

    // Raw bytes of a continuous matrix, rows in order, no header.
    static bool storeMatrix(const cv::Mat& matrix, const std::string& name, unsigned long baseDirectory,
        const std::string& subPath, bool doNotBackup);
    // The file's length must equal the target's byte size.
    static bool loadMatrixNamed(const std::string& name, unsigned long baseDirectory, const std::string& subPath,
        cv::Mat* matrix);

    static bool storeImage(const QBPlatformImage& image, const std::string& name, unsigned long baseDirectory,
        const std::string& subPath, unsigned long format, double compressionQuality);
    static std::shared_ptr<QBPlatformImage> loadImage(const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);

    // Archived values are property lists.
    static bool storeObject(const nlohmann::json& object, const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);
    static std::optional<nlohmann::json> loadObject(const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);

    static bool storeData(const std::vector<unsigned char>& data, const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);
    static bool removeFileNamed(const std::string& name, unsigned long baseDirectory, const std::string& subPath);
    // Moves a file or a whole directory to `to`, which must not exist: a
    // rename where the file system allows one, else a copy that appears at
    // `to` only once complete, then the source is removed. When it fails the
    // source is as it was and nothing is left at `to`.
    static bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

    // "<prefix>_<process-unique id>.<extension>" ("<prefix>_<id>" without an extension).
    static std::string uniqueFilenameWithPrefix(const std::string& prefix, const std::string& extension);
    // Whether `name` was made by uniqueFilenameWithPrefix in this process.
    static bool isUniqueFilenameOfThisProcess(const std::string& name);

    // Marks a file as not worth backing up (the user.xdg.robots.backup attribute).
    static bool addSkipBackupAttributeToItemAt(const std::filesystem::path& path);
    static bool addSkipBackupAttributeToFileNamed(const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);

private:
    static std::optional<std::filesystem::path> preparedPathForFile(const std::string& name, unsigned long baseDirectory,
        const std::string& subPath);
};

/*
 * Turns a path into a VelloraPhotograph, checking in turn for an empty path, a missing file, a
 * folder, a non-regular file and an unreadable one before decoding. Each failure returns early
 * with a user-facing sentence in error and no image; the file's name appears in curly quotes.
 */
#include "Vellora/app/VelloraPhotoLoader.h"

#include "QBKit/image/QBImage.h"
#include "platform/image/QBPlatformImage.h"

#include <glib.h>
#include <unistd.h>

#include <exception>
#include <new>

namespace {

std::string inQuotes(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

// g_filename_display_basename turns the file name's bytes into UTF-8 text; the path's own filename
// is the fallback when it returns null.
std::string displayNameFor(const std::filesystem::path& path)
{
    // File names are bytes; show them as text the way the desktop does.
    char* name = g_filename_display_basename(path.c_str());
    std::string result = name ? name : path.filename().string();
    g_free(name);
    return result;
}

}  // namespace

VelloraPhotograph VelloraLoadPhotograph(const std::filesystem::path& path, QBSize fitSize)
{
    VelloraPhotograph result;
    result.path = path;
    result.displayName = path.empty() ? std::string() : displayNameFor(path);
    const std::string name = inQuotes(result.displayName);

    if (path.empty()) {
        result.error = "No photograph was given.";
        return result;
    }
    std::error_code status;
    const auto type = std::filesystem::status(path, status).type();
    // Checked before the error code, so a missing file gets its own sentence whatever the code
    // says.
    if (type == std::filesystem::file_type::not_found) {
        result.error = name + " does not exist.";
        return result;
    }
    if (type == std::filesystem::file_type::directory) {
        result.error = name + " is a folder, not a photograph.";
        return result;
    }
    if (status || type != std::filesystem::file_type::regular) {
        result.error = name + " is not a file that holds a photograph.";
        return result;
    }
    // Tested ahead of decoding so that a permission problem gets its own message instead of a
    // decoder phrase.
    if (::access(path.c_str(), R_OK) != 0) {
        result.error = "You do not have permission to read " + name + ".";
        return result;
    }

    try {
        std::string reason;
        auto picture = QBPlatformImage::imageWithContentsOfFile(path, &reason);
        if (!picture) {
            // The decoder's reasons are phrases; the two common ones read better as sentences of their own.
            if (reason == "not a picture this application can read")
                result.error = name + " is not a picture Vellora can read.";
            else if (reason == "the file is empty")
                result.error = name + " is empty.";
            else
                result.error = name + " cannot be read as a picture: " + (reason.empty() ? "unknown error" : reason) + ".";
            return result;
        }
        // Scales the decoded picture to fitSize; an image without pixels is treated as unreadable.
        auto image = QBImage::createWithImage(*picture, fitSize, true);
        if (!image || image->image.empty()) {
            result.error = name + " cannot be read as a picture: it has no pixels.";
            return result;
        }
        result.originalSize = picture->size();
        result.image = std::move(image);
    } catch (const std::bad_alloc&) {
        result.error = name + " is too large to open on this device.";
    } catch (const std::exception& exception) {
        result.error = name + " cannot be read as a picture: " + exception.what() + ".";
    }
    return result;
}

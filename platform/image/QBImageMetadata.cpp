#include "platform/image/QBImageMetadata.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace QBImageMetadata {

namespace {

void silenceExiv2()
{
    // Exiv2 prints its own warnings about unusual files to stderr; our callers
    // report what matters.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

}  // namespace

int exifOrientation(const unsigned char* bytes, size_t length)
{
    silenceExiv2();
    if (!bytes || length == 0)
        return 1;
    try {
        auto image = Exiv2::ImageFactory::open(bytes, static_cast<long>(length));
        if (!image.get())
            return 1;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == exif.end() || found->count() == 0)
            return 1;
        const long value = found->toLong();
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    } catch (const Exiv2::AnyError&) {
        return 1;
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace QBImageMetadata

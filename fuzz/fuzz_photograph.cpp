// Any bytes as a photograph: the header reader, the decoders (TurboJPEG,
// OpenCV), the orientation from Exiv2 and the conversion to upright RGBA.
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The budget keeps each run small; the reduced JPEG decode and the
    // refusal above it are what is exercised, not the machine's memory.
    auto picture = QBPlatformImage::imageWithData(data, size, nullptr, QBPlatformImage::kDefaultMaxPixels, 4.0e6);
    if (picture)
        picture->uprightRGBA();
    QBImageMetadata::read(data, size);
    return 0;
}

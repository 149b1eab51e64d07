#pragma once
// Reading the metadata of an encoded picture with Exiv2.
#include <cstddef>

namespace QBImageMetadata {

// The EXIF orientation tag (1..8), or 1 when the picture has none or cannot
// be read.
int exifOrientation(const unsigned char* bytes, size_t length);

}  // namespace QBImageMetadata

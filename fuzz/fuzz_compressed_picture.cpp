// Any bytes as a stored compressed picture group: the input is split into
// the index (P.plist), the picture stream (P.data) and the alpha stream
// (P.alpha) by two 16-bit lengths at its start; the group is then read and
// decompressed as the session and the histories do.
#include "common/QBKit/image/QBCompressedImage.h"
#include "fuzz/FuzzScratch.h"
#include "platform/storage/QBAtomicFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t indexLength = std::min<size_t>(size - 4, data[0] | (data[1] << 8));
    const size_t alphaLength = std::min<size_t>(size - 4 - indexLength, data[2] | (data[3] << 8));
    const uint8_t* index = data + 4;
    const uint8_t* alpha = index + indexLength;
    const uint8_t* stream = alpha + alphaLength;
    const size_t streamLength = size - 4 - indexLength - alphaLength;

    const auto base = FuzzScratch::folder() / "picture";
    QBAtomicFile::write(QBCompressedImage::plistNameForPath(base), index, indexLength);
    QBAtomicFile::write(QBCompressedImage::alphaNameForPath(base), alpha, alphaLength);
    QBAtomicFile::write(QBCompressedImage::dataNameForPath(base), stream, streamLength);
    if (auto picture = QBCompressedImage::compressedImageNamed(base))
        picture->decompressMat();
    return 0;
}

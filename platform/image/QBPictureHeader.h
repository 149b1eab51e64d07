#pragma once
// What a photograph file says about itself before any pixel is decoded: its
// format and its pixel size, read from the header alone with every offset
// checked against the length. A decoder is only started on a picture whose
// size is known and acceptable, so a small file that declares a huge picture
// costs nothing.
#include <cstddef>
#include <optional>

enum class QBPictureFormat { JPEG, PNG, TIFF, BMP, WebP };

struct QBPictureHeader {
    QBPictureFormat format;
    int width = 0;
    int height = 0;
    // TIFF only: the first ExtraSamples value (0 none or unspecified, 1
    // associated alpha, 2 unassociated alpha).
    int tiffExtraSample = 0;

    double pixelCount() const { return double(width) * double(height); }

    // Null for a file of another format, or one whose header is cut short or
    // declares a size of zero.
    static std::optional<QBPictureHeader> read(const unsigned char* bytes, size_t length);
    // The format by the file's signature alone (its header may still be damaged).
    static std::optional<QBPictureFormat> formatOf(const unsigned char* bytes, size_t length);
    static const char* nameOf(QBPictureFormat format);
};

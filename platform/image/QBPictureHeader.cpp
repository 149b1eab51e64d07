/*
 * Reads a picture's format and pixel size from its first bytes without decoding anything. formatOf
 * matches the signature, and read then hands the bytes to one parser per format. Each parser reads
 * only fixed header fields through Reader, whose has check guards every offset taken from the
 * file. Every parser ends in sized, so a header comes back only with both sides in 1..INT_MAX.
 * JPEG alone is not parsed by hand: TurboJPEG's header reader does it.
 */
#include "platform/image/QBPictureHeader.h"

#include <turbojpeg.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>

namespace {

// A view of the file with a byte order. u16 and u32 check nothing themselves, so every offset that
// comes from the file is passed through has before it is read.
struct Reader {
    const unsigned char* bytes;
    size_t length;
    bool bigEndian = false;

    // Compares size with length - offset only after offset <= length holds, so a huge offset or
    // size from the file cannot overflow a sum. For example, length 100, offset 96 and size 8 fail
    // because 8 > 4.
    bool has(uint64_t offset, uint64_t size) const { return offset <= length && size <= length - offset; }
    uint32_t u16(uint64_t at) const
    {
        const unsigned char* p = bytes + at;
        // The bytes 0x01 0x02 read as 0x0102 = 258 big-endian and as 0x0201 = 513 little-endian.
        return bigEndian ? (uint32_t(p[0]) << 8 | p[1]) : (uint32_t(p[1]) << 8 | p[0]);
    }
    uint32_t u32(uint64_t at) const
    {
        const unsigned char* p = bytes + at;
        return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                         : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
};

// Takes 64-bit sizes so that unsigned 32-bit fields, or VP8X's 24-bit value + 1, are range-checked
// before narrowing. A width of 0x80000000 is refused instead of wrapping negative.
std::optional<QBPictureHeader> sized(QBPictureFormat format, uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return std::nullopt;
    return QBPictureHeader {format, static_cast<int>(width), static_cast<int>(height)};
}

// Parses only the header markers. The handle is destroyed before either return, and a zero or
// negative size from TurboJPEG yields null before it reaches sized.
std::optional<QBPictureHeader> readJPEG(const unsigned char* bytes, size_t length)
{
    tjhandle decoder = tjInitDecompress();
    if (!decoder)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const bool read = tjDecompressHeader3(decoder, bytes, static_cast<unsigned long>(length), &width, &height,
                          &subsampling, &colorspace) == 0;
    tjDestroy(decoder);
    return read && width > 0 && height > 0 ? sized(QBPictureFormat::JPEG, unsigned(width), unsigned(height)) : std::nullopt;
}

std::optional<QBPictureHeader> readPNG(const Reader& in)
{
    // Signature, then the IHDR chunk first: length, "IHDR", width, height.
    if (!in.has(0, 24) || std::memcmp(in.bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // A copy, so the caller's reader keeps its byte order; PNG numbers are big-endian.
    Reader big = in;
    big.bigEndian = true;
    return sized(QBPictureFormat::PNG, big.u32(16), big.u32(20));
}

// The first image directory, the one the decoder reads: ImageWidth (256) and
// ImageLength (257), each a SHORT or a LONG.
std::optional<QBPictureHeader> readTIFF(Reader in)
{
    // 'M' selects big-endian and anything else little-endian. formatOf has already required 8
    // bytes, so bytes 0..7 are read here without a has check.
    in.bigEndian = in.bytes[0] == 'M';
    if (in.u16(2) != 42 || !in.has(4, 4))
        return std::nullopt;
    // The directory offset comes from the file, so the offset and all its 12-byte entries are
    // bounds-checked before any is read. For example, 10 entries at offset 8 need bytes 8..129.
    const uint64_t directory = in.u32(4);
    if (!in.has(directory, 2))
        return std::nullopt;
    const uint32_t entries = in.u16(directory);
    if (!in.has(directory + 2, uint64_t(entries) * 12))
        return std::nullopt;
    uint64_t width = 0, height = 0;
    // Stays 0 unless an ExtraSamples entry of type SHORT with one or two values is found; its
    // first value sits inline at entry + 8.
    int extraSample = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + 2 + uint64_t(i) * 12;
        const uint32_t tag = in.u16(entry), type = in.u16(entry + 2);
        // ExtraSamples: SHORTs, the first inline when there are at most two.
        if (tag == 338 && type == 3 && in.u32(entry + 4) >= 1 && in.u32(entry + 4) <= 2)
            extraSample = int(in.u16(entry + 8));
        // Only single-value ImageWidth and ImageLength entries count, and a later duplicate
        // overwrites an earlier one. If either tag is missing, that side stays 0 and sized refuses
        // the file.
        if ((tag != 256 && tag != 257) || in.u32(entry + 4) != 1)
            continue;
        uint64_t value = 0;
        if (type == 3)
            value = in.u16(entry + 8);
        else if (type == 4)
            value = in.u32(entry + 8);
        else
            return std::nullopt;
        (tag == 256 ? width : height) = value;
    }
    auto header = sized(QBPictureFormat::TIFF, width, height);
    if (header)
        header->tiffExtraSample = extraSample;
    return header;
}

// The info-header size at offset 14 picks the layout. 12 means 16-bit width and height at 18 and
// 20, and 40 or more means signed 32-bit fields at 18 and 22. Sizes 13..39 are refused.
std::optional<QBPictureHeader> readBMP(const Reader& in)
{
    if (!in.has(14, 4))
        return std::nullopt;
    const uint32_t headerSize = in.u32(14);
    if (headerSize == 12)  // the old OS/2 header: 16-bit sizes
        return in.has(18, 4) ? sized(QBPictureFormat::BMP, in.u16(18), in.u16(20)) : std::nullopt;
    if (headerSize < 40 || !in.has(18, 8))
        return std::nullopt;
    // The height is negative for pictures stored top down.
    const int64_t width = int32_t(in.u32(18)), height = int32_t(in.u32(22));
    // A height of -600 gives 600. A zero height, INT32_MIN or a non-positive width yields null.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;
    return sized(QBPictureFormat::BMP, uint64_t(width), uint64_t(std::llabs(height)));
}

// RIFF "WEBP" with a first chunk "VP8 " (lossy), "VP8L" (lossless) or
// "VP8X" (extended: the canvas size).
std::optional<QBPictureHeader> readWebP(const Reader& in)
{
    // The chunk tag is at 12, its size at 16 and its data at 20. Thirty bytes cover the furthest
    // field read, the lossy height at 28..29.
    if (!in.has(12, 18))
        return std::nullopt;
    const unsigned char* chunk = in.bytes + 12;
    const unsigned char* p = in.bytes + 20;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // Lossy: a 3-byte frame tag, then the start code 9D 01 2A, then 16-bit width and height
        // fields. The & 0x3fff keeps their low 14 bits.
        if (p[3] != 0x9d || p[4] != 0x01 || p[5] != 0x2a)
            return std::nullopt;
        return sized(QBPictureFormat::WebP, in.u16(26) & 0x3fff, in.u16(28) & 0x3fff);
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        // Lossless: the byte 0x2F, then width-1 and height-1 as consecutive 14-bit fields. A width
        // field of 0x3FFF gives 16384.
        if (p[0] != 0x2f)
            return std::nullopt;
        const uint32_t bits = in.u32(21);
        return sized(QBPictureFormat::WebP, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // Canvas width-1 and height-1 are 24-bit little-endian fields at 24 and 27. A field of 0
        // gives 1 pixel.
        const auto u24 = [&](size_t at) { return uint64_t(in.bytes[at]) | uint64_t(in.bytes[at + 1]) << 8 | uint64_t(in.bytes[at + 2]) << 16; };
        return sized(QBPictureFormat::WebP, u24(24) + 1, u24(27) + 1);
    }
    return std::nullopt;
}

}  // namespace

// Each signature is tried in turn and needs only the bytes it spans, except TIFF, which asks for 8
// so readTIFF can take its directory offset. Null bytes give null.
std::optional<QBPictureFormat> QBPictureHeader::formatOf(const unsigned char* bytes, size_t length)
{
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!bytes)
        return std::nullopt;
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return QBPictureFormat::JPEG;
    if (length >= 8 && std::memcmp(bytes, pngSignature, 8) == 0)
        return QBPictureFormat::PNG;
    if (length >= 8 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0))
        return QBPictureFormat::TIFF;
    if (length >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return QBPictureFormat::BMP;
    if (length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return QBPictureFormat::WebP;
    return std::nullopt;
}

const char* QBPictureHeader::nameOf(QBPictureFormat format)
{
    switch (format) {
    case QBPictureFormat::JPEG: return "JPEG";
    case QBPictureFormat::PNG: return "PNG";
    case QBPictureFormat::TIFF: return "TIFF";
    case QBPictureFormat::BMP: return "BMP";
    case QBPictureFormat::WebP: return "WebP";
    }
    // Reached only for a value outside the enumeration.
    return "picture";
}

std::optional<QBPictureHeader> QBPictureHeader::read(const unsigned char* bytes, size_t length)
{
    const auto format = formatOf(bytes, length);
    if (!format)
        return std::nullopt;
    // Starts little-endian; readPNG and readTIFF set their own order.
    const Reader in {bytes, length};
    switch (*format) {
    case QBPictureFormat::JPEG: return readJPEG(bytes, length);
    case QBPictureFormat::PNG: return readPNG(in);
    case QBPictureFormat::TIFF: return readTIFF(in);
    case QBPictureFormat::BMP: return readBMP(in);
    case QBPictureFormat::WebP: return readWebP(in);
    }
    return std::nullopt;
}

#pragma once
// Reading and writing the metadata of an encoded picture with Exiv2.
//
// The whole metadata of a photograph travels as one dictionary (a JSON
// object, so that it can be stored with the session as a property list):
//
//   "Orientation"   number 1..8, only when the EXIF orientation holds one
//   "PixelWidth", "PixelHeight"   added by the importer: the declared size
//   "{TIFF}"        Exif.Image.* (IFD0), keyed by Exiv2 tag name
//   "{Exif}"        Exif.Photo.*
//   "{GPS}"         Exif.GPSInfo.*
//   "{Interop}"     Exif.Iop.*
//   "{MakerNote}"   Exif.MakerNote.* (where and in which byte order the maker
//                   note lies, which Exiv2 needs to write it again)
//   "{Maker<G>}"    the maker-note group G, e.g. "{MakerCanon}", "{MakerApple}"
//   "{Exif.<G>}"    any other Exif group G (further IFDs of TIFF files)
//   "{IPTC}"        [[key, value], ...] in file order, keys repeat
//                   ("Iptc.Application2.Keywords")
//   "{XMP}"         {"Packet": the XMP packet}
//
// Tags Exiv2 does not know are keyed by number ("0x0000").
//
// The embedded preview (Exif.Thumbnail.*, IFD1) is left out: it shows the
// unedited picture. So are the offsets of the Exif, GPS and interoperability
// IFDs, which only say where the parts lay in the file they were read from,
// and the raw bytes of a maker note Exiv2 understood (Exif.Photo.MakerNote):
// its tags are in their group, and Exiv2 writes the maker note from them.
//
// An EXIF value is
//   - a number: one value of an integer type (Byte, Short, Long, SShort,
//     SLong) that is the tag's usual type;
//   - a string: an Ascii value of a tag whose usual type is Ascii, when it is
//     UTF-8 text without NUL characters;
//   - otherwise {"type": Exiv2 type name, "value": Exiv2's text form}, e.g.
//     {"type": "Rational", "value": "48/1 51/1 0/1"}; Byte, SByte and
//     Undefined data longer than 64 bytes, and Ascii values that are not
//     text, have {"type": ..., "base64": the bytes} instead of "value".
//     Float and Double values are written with every digit they need.
// An IPTC value is Exiv2's text form, or {"base64": the bytes} when it is not
// UTF-8 text without NUL characters.
// Written back, every value has its type and value again (Ascii text loses
// only the NUL padding after its end), so reading the written picture gives
// the same dictionary. The dictionary holds only what property lists and JSON
// text keep as they are: no nulls, no binary, UTF-8 strings, 64-bit integers.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace QBImageMetadata {

// The EXIF orientation tag (1..8), or 1 when the picture has none or cannot
// be read.
int exifOrientation(const unsigned char* bytes, size_t length);

// The whole metadata of an encoded picture (JPEG, PNG, TIFF...), or null when
// it has none or cannot be parsed. A damaged block yields what can be read.
// Only the metadata is parsed, never the pixels.
nlohmann::json read(const unsigned char* bytes, size_t length);

// The encoded picture (JPEG or PNG) with `metadata` written into it in place
// of what it had (EXIF, IPTC, XMP). The dictionary is written as it is, except
// that every pixel dimension that is present (Exif.Photo.PixelXDimension and
// PixelYDimension, Exif.Image.ImageWidth and ImageLength, Xmp.exif.PixelXDimension
// and PixelYDimension, Xmp.tiff.ImageWidth and ImageLength) becomes the given
// size, every orientation that is present in EXIF (that of each IFD, not
// the maker notes' own fields) and XMP becomes `orientation` (none is added),
// and XMP's previews (xmp:Thumbnails) are left out, as the EXIF one is on
// reading. The top-level keys are not written. Null
// metadata: the bytes unchanged. nullopt, with the reason in *error, when the
// picture cannot take the metadata.
std::optional<std::vector<unsigned char>> embed(const std::vector<unsigned char>& encoded,
    const nlohmann::json& metadata, int pixelWidth, int pixelHeight, int orientation, std::string* error = nullptr);

}  // namespace QBImageMetadata

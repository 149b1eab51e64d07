/*
 * Turns the EXIF, IPTC and XMP metadata that Exiv2 reads from a picture into a JSON dictionary,
 * and writes such a dictionary back into an encoded picture. read groups EXIF tags under braced
 * group keys, keeps IPTC as an ordered list of key/value pairs and keeps XMP as its packet text.
 * Values JSON cannot hold as plain numbers or text become objects naming their Exiv2 type with a
 * text form, a byte list or base64. embed and embedWhole rebuild Exiv2's data from the dictionary
 * and overwrite its pixel dimensions and orientation with the given ones. Every public entry first
 * calls prepareExiv2.
 */
#include "platform/image/QBImageMetadata.h"

#include "common/QBKit/base/QBLogger.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>

namespace QBImageMetadata {

namespace {

using json = nlohmann::json;

// groupForDictionaryKey rejects these two keys explicitly, so they are never taken for EXIF
// groups.
constexpr const char* kIPTCKey = "{IPTC}";
constexpr const char* kXMPKey = "{XMP}";
// The whole XMP packet is stored as dictionary["{XMP}"]["Packet"].
constexpr const char* kXMPPacketKey = "Packet";
// XMP's own previews of the unedited picture, with their parts.
constexpr const char* kXMPPreviewKey = "Xmp.xmp.Thumbnails";
// Byte data up to this length is kept as Exiv2's list of numbers; longer data
// (maker notes, embedded profiles) as base64, which is a third of the size.
constexpr long kLongestByteList = 64;

// A null text is logged as empty. Trailing newlines and carriage returns are stripped, so each
// message takes one log line.
void routeExiv2Message(int level, const char* text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    // Exiv2 warns about every oddity of a camera's file; none of them stops
    // us, so they are only worth a look while debugging.
    QBLogDebug("Exiv2 %s: %s", level >= Exiv2::LogMsg::error ? "error" : "warning", message.c_str());
}

// Lock callback handed to Exiv2's XMP toolkit, with the mutex as its context pointer. The mutex is
// recursive, so the same thread can take it again without a deadlock.
void lockXMPToolkit(void* mutex, bool lock)
{
    auto* recursive = static_cast<std::recursive_mutex*>(mutex);
    if (lock)
        recursive->lock();
    else
        recursive->unlock();
}

// Exiv2's message handler and its XMP toolkit are process-wide and must be
// set up once, before any thread reads a picture.
void prepareExiv2()
{
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the handler and toolkit are set up.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(routeExiv2Message);
        // Never destroyed: workers may still be reading while the process ends.
        static auto* xmpMutex = new std::recursive_mutex;
        Exiv2::XmpParser::initialize(lockXMPToolkit, xmpMutex);
    });
}

// The picture in memory, copied once (a read() would copy it twice).
std::vector<unsigned char> bytesOf(Exiv2::BasicIo& io)
{
    // Read-only mapping. The copy is taken before munmap, so the mapped pointer is never used
    // after it is released.
    const Exiv2::byte* bytes = io.mmap(false);
    std::vector<unsigned char> copy(bytes, bytes + io.size());
    io.munmap();
    return copy;
}

// Strings in the dictionary must be UTF-8 without NUL, or neither JSON nor
// property lists keep them as they are.
bool isText(const std::string& text)
{
    // The NUL test comes first because JSON would store an escaped NUL without complaint. A strict
    // dump throws on invalid UTF-8, so the dump is only a test and its result is thrown away.
    if (text.find('\0') != std::string::npos)
        return false;
    try {
        (void)json(text).dump(-1, ' ', false, json::error_handler_t::strict);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

std::string toBase64(const unsigned char* bytes, size_t length)
{
    // Four characters for every three bytes, rounded up, plus one for the terminator; for example,
    // 5 bytes give (7 / 3) * 4 + 1 = 9. A result other than 1 gives an empty string, and the
    // resize drops the terminator.
    std::string text(((length + 2) / 3) * 4 + 1, '\0');
    if (Exiv2::base64encode(bytes, length, text.data(), text.size()) != 1)
        return {};
    text.resize(text.find('\0'));
    return text;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text)
{
    // Room for three bytes per four characters plus three spare; for example, 8 characters give 9
    // bytes, of which at most 6 are used. A negative length means the text is not base64.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    const long length = Exiv2::base64decode(text.c_str(), reinterpret_cast<char*>(bytes.data()), bytes.size());
    if (length < 0)
        return std::nullopt;
    bytes.resize(static_cast<size_t>(length));
    return bytes;
}

using ValuePtr = std::unique_ptr<Exiv2::Value>;

ValuePtr createValue(Exiv2::TypeId type)
{
    // Moves the Value out of Exiv2's own smart pointer into a std::unique_ptr.
    return ValuePtr(Exiv2::Value::create(type).release());
}

bool isIntegerType(Exiv2::TypeId type)
{
    // These are the types a single-valued tag of its usual type can store as a plain JSON integer.
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return true;
    default:
        return false;
    }
}

bool isByteData(Exiv2::TypeId type)
{
    // These types are stored as a byte list or base64, never through Exiv2's text form.
    return type == Exiv2::unsignedByte || type == Exiv2::signedByte || type == Exiv2::undefined;
}

// ---- EXIF groups -------------------------------------------------------

struct GroupName {
    const char* exiv2;
    const char* dictionary;
};
// This table is checked first in both directions, so these five groups always map to the same
// keys.
constexpr GroupName kNamedGroups[] = {
    {"Image", "{TIFF}"},
    {"Photo", "{Exif}"},
    {"GPSInfo", "{GPS}"},
    {"Iop", "{Interop}"},
    {"MakerNote", "{MakerNote}"},
};
// The embedded preview shows the unedited picture.
constexpr const char* kDroppedGroup = "Thumbnail";
// Offsets of sub-IFDs in the file read; Exiv2 writes its own.
constexpr const char* kFileOffsetKeys[] = {
    "Exif.Image.ExifTag",
    "Exif.Image.GPSTag",
    "Exif.Photo.InteroperabilityTag",
};
constexpr const char* kRawMakerNoteKey = "Exif.Photo.MakerNote";
constexpr const char* kMakerPrefix = "{Maker";
constexpr const char* kOtherPrefix = "{Exif.";

// For example, "Photo" gives "{Exif}", a maker group X gives "{MakerX}", and any other group Y
// gives "{Exif.Y}".
std::string dictionaryKeyForGroup(const std::string& group)
{
    for (const auto& named : kNamedGroups)
        if (group == named.exiv2)
            return named.dictionary;
    if (Exiv2::ExifTags::isMakerGroup(group))
        return kMakerPrefix + group + "}";
    return kOtherPrefix + group + "}";
}

// The Exiv2 group of a dictionary key, or empty when the key holds no EXIF.
std::string groupForDictionaryKey(const std::string& key)
{
    for (const auto& named : kNamedGroups)
        if (key == named.dictionary)
            return named.exiv2;
    // Keys without braces, such as the top-level "Orientation", return empty here and are skipped.
    if (key.size() < 3 || key.front() != '{' || key.back() != '}' || key == kIPTCKey || key == kXMPKey)
        return {};
    std::string group;
    if (key.rfind(kOtherPrefix, 0) == 0)
        group = key.substr(std::char_traits<char>::length(kOtherPrefix));
    else if (key.rfind(kMakerPrefix, 0) == 0)
        group = key.substr(std::char_traits<char>::length(kMakerPrefix));
    else
        return {};
    // Drops the closing brace. For example, "{Exif.Y}" gives "Y", and "{Exif.Thumbnail}" gives
    // empty, so the preview is never written back.
    group.pop_back();
    return group == kDroppedGroup ? std::string() : group;
}

// ---- EXIF values ------------------------------------------------------

std::string byteList(const std::vector<unsigned char>& bytes)
{
    // Space-separated decimals, for example {1, 2, 255} becomes "1 2 255"; this is the text
    // exifValueFromJson later passes to Value::read.
    std::string list;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            list += ' ';
        list += std::to_string(bytes[i]);
    }
    return list;
}

// Exiv2's own text form rounds floating-point values to six digits, and its
// toFloat() makes floats of doubles.
std::string exactFloatingPointList(const Exiv2::Exifdatum& datum)
{
    const bool isFloat = datum.typeId() == Exiv2::tiffFloat;
    // Copies the raw elements in a fixed byte order, then decodes each 4-byte float or 8-byte
    // double. Printing with max_digits10 gives text that reads back to the same bits. Trailing
    // bytes that make no whole element are ignored.
    std::vector<Exiv2::byte> bytes(static_cast<size_t>(datum.size()));
    if (!bytes.empty())
        datum.copy(bytes.data(), Exiv2::littleEndian);
    std::ostringstream list;
    list.precision(isFloat ? std::numeric_limits<float>::max_digits10 : std::numeric_limits<double>::max_digits10);
    const size_t width = isFloat ? 4 : 8;
    for (size_t at = 0; at + width <= bytes.size(); at += width) {
        list << (at ? " " : "");
        if (isFloat)
            list << Exiv2::getFloat(bytes.data() + at, Exiv2::littleEndian);
        else
            list << Exiv2::getDouble(bytes.data() + at, Exiv2::littleEndian);
    }
    return list.str();
}

json exifValueToJson(const Exiv2::Exifdatum& datum)
{
    const Exiv2::TypeId type = datum.typeId();
    // The plain forms below hold no type, so they are chosen only when the tag's default type will
    // come back on reading. For example, an Orientation stored with its default type and one value
    // gives the integer 6.
    const bool usualType = type == Exiv2::ExifKey(datum.key()).defaultTypeId();
    if (usualType && datum.count() == 1 && isIntegerType(type))
        return static_cast<int64_t>(datum.toLong(0));
    if (usualType && type == Exiv2::asciiString) {
        std::string text = datum.toString();
        if (isText(text))
            return text;
    }
    json value = {{"type", Exiv2::TypeInfo::typeName(type)}};
    // ASCII that is valid text is kept as a string. Other ASCII goes to base64. Byte data of at
    // most 64 bytes becomes a byte list, and longer data, such as a 100-byte block, becomes
    // base64.
    if (isByteData(type) || type == Exiv2::asciiString) {
        std::vector<unsigned char> bytes(static_cast<size_t>(datum.size()));
        if (!bytes.empty())
            datum.copy(bytes.data(), Exiv2::littleEndian);
        if (type == Exiv2::asciiString && isText(datum.toString()))
            value["value"] = datum.toString();
        else if (type != Exiv2::asciiString && datum.size() <= kLongestByteList)
            value["value"] = byteList(bytes);
        else
            value["base64"] = toBase64(bytes.data(), bytes.size());
    } else if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
        value["value"] = exactFloatingPointList(datum);
    } else {
        // Other types, such as rationals, keep Exiv2's text form.
        value["value"] = datum.toString();
    }
    return value;
}

// Null when the dictionary's value cannot be a value of that tag.
ValuePtr exifValueFromJson(const Exiv2::ExifKey& key, const json& stored)
{
    ValuePtr value;
    // A plain integer takes the tag's default type when that type is an integer. Otherwise it
    // takes signedLong for negative numbers and unsignedLong for the rest. A number the type
    // cannot read gives null.
    if (stored.is_number_integer()) {
        Exiv2::TypeId type = key.defaultTypeId();
        if (!isIntegerType(type))
            type = stored.get<int64_t>() < 0 ? Exiv2::signedLong : Exiv2::unsignedLong;
        value = createValue(type);
        if (value->read(std::to_string(stored.get<int64_t>())) != 0)
            return nullptr;
        return value;
    }
    if (stored.is_string()) {
        // A plain string is always written as ASCII.
        value = createValue(Exiv2::asciiString);
        value->read(stored.get<std::string>());
        return value;
    }
    if (!stored.is_object() || !stored.contains("type") || !stored["type"].is_string())
        return nullptr;
    // The name must be one that typeName produces; an unknown name gives invalidTypeId and so
    // null.
    const Exiv2::TypeId type = Exiv2::TypeInfo::typeId(stored["type"].get<std::string>());
    if (type == Exiv2::invalidTypeId)
        return nullptr;
    value = createValue(type);
    // When an object has both, "base64" is used and "value" is ignored. Base64 bytes are read in
    // the same byte order they were copied out in.
    if (auto base64 = stored.find("base64"); base64 != stored.end() && base64->is_string()) {
        auto bytes = fromBase64(base64->get<std::string>());
        if (!bytes || value->read(bytes->data(), static_cast<long>(bytes->size()), Exiv2::littleEndian) != 0)
            return nullptr;
        return value;
    }
    if (auto text = stored.find("value"); text != stored.end() && text->is_string()) {
        if (value->read(text->get<std::string>()) != 0)
            return nullptr;
        return value;
    }
    return nullptr;
}

// Whether Exiv2 understood the maker note: its tags are then in their own
// groups, and Exiv2 writes the maker note from them.
bool makerNoteIsDecoded(const Exiv2::ExifData& exif)
{
    // Any tag in a maker group other than "MakerNote" itself means Exiv2 decoded the note.
    return std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& datum) {
        const std::string group = datum.groupName();
        return group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group);
    });
}

void addExif(json& dictionary, const Exiv2::ExifData& exif)
{
    // The raw bytes of a decoded maker note repeat its tags, with offsets into
    // the file they were read from.
    const bool skipRawMakerNote = makerNoteIsDecoded(exif);
    for (const auto& datum : exif) {
        const std::string group = datum.groupName();
        if (group == kDroppedGroup)
            continue;
        const std::string key = datum.key();
        bool offset = skipRawMakerNote && key == kRawMakerNoteKey;
        for (const char* dropped : kFileOffsetKeys)
            offset = offset || key == dropped;
        if (offset)
            continue;
        // Each tag is tried on its own, so one that fails is logged and the rest are kept.
        try {
            // Two tags with the same name in one group share a JSON key, so the later one replaces
            // the earlier.
            dictionary[dictionaryKeyForGroup(group)][datum.tagName()] = exifValueToJson(datum);
        } catch (const std::exception& exception) {
            QBLogDebug("Metadata tag %s left out: %s", key.c_str(), exception.what());
        }
    }
    // A top-level copy kept only for values 1 to 8. exifFromDictionary ignores it, because the key
    // has no braces.
    auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0) {
        const long value = orientation->toLong(0);
        if (value >= 1 && value <= 8)
            dictionary["Orientation"] = static_cast<int>(value);
    }
}

Exiv2::ExifData exifFromDictionary(const json& dictionary)
{
    Exiv2::ExifData exif;
    // Keys that map to no EXIF group, and groups whose value is not an object, are skipped.
    for (const auto& [dictionaryKey, tags] : dictionary.items()) {
        const std::string group = groupForDictionaryKey(dictionaryKey);
        if (group.empty() || !tags.is_object())
            continue;
        for (const auto& [tagName, stored] : tags.items()) {
            const std::string name = "Exif." + group + "." + tagName;
            try {
                // ExifKey throws on an unknown group or tag; the catch below logs that tag and
                // goes on.
                const Exiv2::ExifKey key(name);
                auto value = exifValueFromJson(key, stored);
                if (value)
                    exif.add(key, value.get());
                else
                    QBLogWarning("Metadata tag %s not written: its value is not one of its type", name.c_str());
            } catch (const std::exception& exception) {
                QBLogWarning("Metadata tag %s not written: %s", name.c_str(), exception.what());
            }
        }
    }
    return exif;
}

bool holds(Exiv2::TypeId type, long number)
{
    // Non-integer types never hold a number, so setInteger moves past them to the next candidate
    // type.
    switch (type) {
    case Exiv2::unsignedByte: return number >= 0 && number <= 0xff;
    case Exiv2::unsignedShort: return number >= 0 && number <= 0xffff;
    case Exiv2::signedShort: return number >= -0x8000 && number <= 0x7fff;
    case Exiv2::unsignedLong: return number >= 0 && number <= 0xffffffffL;
    case Exiv2::signedLong: return number >= -0x80000000L && number <= 0x7fffffffL;
    default: return false;
    }
}

// Keeps the stored type where it holds the number.
void setInteger(Exiv2::Exifdatum& datum, long number)
{
    // Candidates are tried in order: the stored type, then the tag's default, then signedLong or
    // unsignedLong by sign. For example, 70000 in an unsignedShort does not fit (at most 0xffff),
    // so the default is tried next.
    Exiv2::TypeId type = datum.typeId();
    if (!holds(type, number))
        type = Exiv2::ExifKey(datum.key()).defaultTypeId();
    if (!holds(type, number))
        type = number < 0 ? Exiv2::signedLong : Exiv2::unsignedLong;
    auto value = createValue(type);
    value->read(std::to_string(number));
    datum.setValue(value.get());
}

// Only tags already in the dictionary are changed; missing dimension or orientation tags are not
// added.
void updateExif(Exiv2::ExifData& exif, int pixelWidth, int pixelHeight, int orientation)
{
    for (auto& datum : exif) {
        const std::string key = datum.key();
        if (key == "Exif.Photo.PixelXDimension" || key == "Exif.Image.ImageWidth")
            setInteger(datum, pixelWidth);
        else if (key == "Exif.Photo.PixelYDimension" || key == "Exif.Image.ImageLength")
            setInteger(datum, pixelHeight);
        // A maker note's own fields of that name need not mean the same.
        else if (datum.tagName() == "Orientation" && !Exiv2::ExifTags::isMakerGroup(datum.groupName()))
            setInteger(datum, orientation);
    }
}

// ---- IPTC -------------------------------------------------------------

void addIptc(json& dictionary, const Exiv2::IptcData& iptc)
{
    // An array of pairs, not an object, so repeated datasets and their order survive.
    json pairs = json::array();
    for (const auto& datum : iptc) {
        std::string text = datum.toString();
        if (isText(text)) {
            pairs.push_back(json::array({datum.key(), std::move(text)}));
        } else {
            // IPTC bytes are copied big-endian, the order iptcFromDictionary reads them back in.
            std::vector<unsigned char> bytes(static_cast<size_t>(datum.size()));
            if (!bytes.empty())
                datum.copy(bytes.data(), Exiv2::bigEndian);
            pairs.push_back(json::array({datum.key(), {{"base64", toBase64(bytes.data(), bytes.size())}}}));
        }
    }
    if (!pairs.empty())
        dictionary[kIPTCKey] = std::move(pairs);
}

Exiv2::IptcData iptcFromDictionary(const json& dictionary)
{
    Exiv2::IptcData iptc;
    auto pairs = dictionary.find(kIPTCKey);
    if (pairs == dictionary.end() || !pairs->is_array())
        return iptc;
    for (const auto& pair : *pairs) {
        // Malformed entries are skipped without a warning.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string())
            continue;
        const std::string name = pair[0].get<std::string>();
        try {
            const Exiv2::IptcKey key(name);
            // The type comes from the dataset's definition, not from the dictionary.
            const Exiv2::TypeId type = Exiv2::IptcDataSets::dataSetType(key.tag(), key.record());
            auto value = createValue(type);
            // Starts as failed, so a value that is neither a string nor a base64 object gives the
            // warning below.
            int failed = 1;
            if (pair[1].is_string()) {
                failed = value->read(pair[1].get<std::string>());
                if (failed) {
                    // As Exiv2 reads a value that does not parse as its type.
                    value = createValue(Exiv2::string);
                    failed = value->read(pair[1].get<std::string>());
                }
            } else if (pair[1].is_object() && pair[1].contains("base64") && pair[1]["base64"].is_string()) {
                if (auto bytes = fromBase64(pair[1]["base64"].get<std::string>())) {
                    failed = value->read(bytes->data(), static_cast<long>(bytes->size()), Exiv2::bigEndian);
                    if (failed) {
                        value = createValue(Exiv2::string);
                        failed = value->read(bytes->data(), static_cast<long>(bytes->size()), Exiv2::bigEndian);
                    }
                }
            }
            if (failed || iptc.add(key, value.get()) != 0)
                QBLogWarning("Metadata entry %s not written", name.c_str());
        } catch (const std::exception& exception) {
            QBLogWarning("Metadata entry %s not written: %s", name.c_str(), exception.what());
        }
    }
    return iptc;
}

// ---- XMP --------------------------------------------------------------

void addXmp(json& dictionary, const std::string& packet)
{
    // An empty packet adds no "{XMP}" key at all.
    if (packet.empty())
        return;
    if (!isText(packet)) {
        QBLogDebug("XMP packet left out: not UTF-8 text");
        return;
    }
    dictionary[kXMPKey] = {{kXMPPacketKey, packet}};
}

// Exiv2 writes the packet again from its properties, in its own layout.
void setXmp(Exiv2::Image& image, const json& dictionary, int pixelWidth, int pixelHeight, int orientation)
{
    Exiv2::XmpData data;
    auto xmp = dictionary.find(kXMPKey);
    if (xmp != dictionary.end() && xmp->is_object() && xmp->contains(kXMPPacketKey)
        && (*xmp)[kXMPPacketKey].is_string()) {
        const std::string packet = (*xmp)[kXMPPacketKey].get<std::string>();
        // An empty packet leaves the data empty without trying to parse it.
        if (!packet.empty() && Exiv2::XmpParser::decode(data, packet) != 0) {
            // Unreadable, it could hold a wrong orientation: better none.
            QBLogWarning("XMP packet not written: it cannot be parsed");
            // Clearing the data means the picture is written with no XMP properties.
            data.clear();
        }
    }
    // The iterator only moves on when nothing was erased, because erase already returns the next
    // element.
    for (auto datum = data.begin(); datum != data.end();) {
        const std::string key = datum->key();
        if (key.rfind(kXMPPreviewKey, 0) == 0) {
            datum = data.erase(datum);
            continue;
        }
        if (key == "Xmp.exif.PixelXDimension" || key == "Xmp.tiff.ImageWidth")
            datum->setValue(std::to_string(pixelWidth));
        else if (key == "Xmp.exif.PixelYDimension" || key == "Xmp.tiff.ImageLength")
            datum->setValue(std::to_string(pixelHeight));
        else if (datum->tagName() == "Orientation")
            datum->setValue(std::to_string(orientation));
        ++datum;
    }
    image.setXmpData(data);
    // false makes Exiv2 build the packet from the properties set above instead of writing the
    // packet it read.
    image.writeXmpFromPacket(false);
}

}  // namespace

// Every failure path returns 1, as does any value outside 1 to 8.
int exifOrientation(const unsigned char* bytes, size_t length)
{
    prepareExiv2();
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
    } catch (const std::exception&) {
        return 1;
    }
}

// Returns null for empty input, an unknown format, a failure to open, or a picture with no
// metadata that can be kept.
json read(const unsigned char* bytes, size_t length)
{
    prepareExiv2();
    if (!bytes || length == 0)
        return nullptr;
    try {
        auto image = Exiv2::ImageFactory::open(bytes, static_cast<long>(length));
        if (!image.get())
            return nullptr;
        try {
            image->readMetadata();
        } catch (const std::exception& exception) {
            // What was read before the damage is still worth keeping.
            QBLogDebug("Metadata read in part: %s", exception.what());
        }
        json dictionary = json::object();
        addExif(dictionary, image->exifData());
        addIptc(dictionary, image->iptcData());
        addXmp(dictionary, image->xmpPacket());
        // An empty dictionary becomes null, so callers see a single "no metadata" value.
        return dictionary.empty() ? json(nullptr) : dictionary;
    } catch (const std::exception& exception) {
        QBLogDebug("Metadata not read: %s", exception.what());
        return nullptr;
    }
}

// Declared here because embed calls it before its definition.
std::optional<std::vector<unsigned char>> embedWhole(const std::vector<unsigned char>& encoded, const json& metadata,
    int pixelWidth, int pixelHeight, int orientation, std::string* error);

// Where a JPEG's entropy-coded picture starts (its start-of-scan marker), or
// nothing when the bytes are no JPEG or the header is damaged.
std::optional<size_t> jpegScanStart(const std::vector<unsigned char>& bytes)
{
    // The bytes must start with FF D8. After that each segment must start with FF, and a run of FF
    // fill bytes is skipped, with markerAt kept at the first of them.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    size_t position = 2;
    while (position + 1 < bytes.size()) {
        if (bytes[position] != 0xFF)
            return std::nullopt;
        size_t markerAt = position;
        while (position < bytes.size() && bytes[position] == 0xFF)
            ++position;  // fill bytes
        if (position >= bytes.size())
            return std::nullopt;
        const unsigned char marker = bytes[position++];
        if (marker == 0xDA)
            return markerAt;
        if (marker == 0xD9)
            return std::nullopt;
        // These markers carry no length field, so the next marker follows right after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no length
        if (position + 2 > bytes.size())
            return std::nullopt;
        // The length counts its own two bytes. For example, FF E0 00 10 at position 2 leaves
        // position at 4 after the marker, and adding 16 gives 20, the next marker.
        position += (size_t(bytes[position]) << 8) | bytes[position + 1];
    }
    // Running off the end before a start-of-scan marker means the header is damaged.
    return std::nullopt;
}

std::optional<std::vector<unsigned char>> embed(const std::vector<unsigned char>& encoded, const json& metadata,
    int pixelWidth, int pixelHeight, int orientation, std::string* error)
{
    // Exiv2 copies the whole file through memory more than once; for a JPEG
    // only the header segments change. Give it the header (closed with an
    // end-of-image marker) and put the picture's scan back behind its result.
    if (const auto scan = jpegScanStart(encoded); scan && metadata.is_object()) {
        // The header is every byte before the start-of-scan marker, closed with FF D9.
        std::vector<unsigned char> header(encoded.begin(), encoded.begin() + static_cast<long>(*scan));
        header.push_back(0xFF);
        header.push_back(0xD9);
        auto written = embedWhole(header, metadata, pixelWidth, pixelHeight, orientation, error);
        if (!written)
            return std::nullopt;
        // The result must still end with FF D9, so removing two bytes leaves exactly the rewritten
        // header.
        if (written->size() < 2 || (*written)[written->size() - 2] != 0xFF || written->back() != 0xD9) {
            if (error)
                *error = "the metadata writer changed the picture's end";
            return std::nullopt;
        }
        written->resize(written->size() - 2);
        // The scan and everything after it are appended unchanged.
        written->insert(written->end(), encoded.begin() + static_cast<long>(*scan), encoded.end());
        return written;
    }
    // Non-JPEG pictures go here, and so does a JPEG whose metadata is not an object; embedWhole
    // returns it unchanged when the metadata is null and fails otherwise.
    return embedWhole(encoded, metadata, pixelWidth, pixelHeight, orientation, error);
}

std::optional<std::vector<unsigned char>> embedWhole(const std::vector<unsigned char>& encoded, const json& metadata,
    int pixelWidth, int pixelHeight, int orientation, std::string* error)
{
    prepareExiv2();
    // Null metadata returns the picture unchanged, without opening it.
    if (metadata.is_null())
        return encoded;
    const auto fail = [&](const std::string& reason) -> std::optional<std::vector<unsigned char>> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!metadata.is_object())
        return fail("the metadata is not a dictionary");
    if (encoded.empty())
        return fail("there is no picture to write the metadata into");
    try {
        auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
        if (!image.get())
            return fail("the picture is of an unknown type");
        // Read first, so that what is not replaced (colour profile, comment)
        // is written back.
        image->readMetadata();
        Exiv2::ExifData exif = exifFromDictionary(metadata);
        // The dimensions and orientation are applied after the dictionary is read, so the caller's
        // values win over the stored ones.
        updateExif(exif, pixelWidth, pixelHeight, orientation);
        image->setExifData(exif);
        image->setIptcData(iptcFromDictionary(metadata));
        setXmp(*image, metadata, pixelWidth, pixelHeight, orientation);
        image->writeMetadata();
        // writeMetadata rewrote the picture in the image's memory io, and bytesOf copies that
        // result out.
        return bytesOf(image->io());
    } catch (const std::exception& exception) {
        return fail(exception.what());
    } catch (...) {
        return fail("the metadata could not be written");
    }
}

}  // namespace QBImageMetadata

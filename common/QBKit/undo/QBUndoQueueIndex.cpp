/*
 * Converts a history's index between QBUndoQueueIndex and nlohmann JSON, with digests as binary
 * values. encode writes the queue's fields and one fingerprint object per entry. decode accepts
 * only an object of exactly this format and a readable version, and checks every field's type and
 * range. It fills `problem` with the reason for a refusal, so the caller either gets a complete
 * index or none.
 */
#include "common/QBKit/undo/QBUndoQueueIndex.h"

#include "common/QBKit/image/QBCompressedImage.h"

#include <cmath>
#include <cstdio>

namespace {

using json = nlohmann::json;

// The shared reason for refusals that need no detail; only the version, type and name refusals say
// more.
constexpr const char* kDamaged = "the index is damaged or not ours";

// Null when the key is absent, so callers test absence and a wrong type in one condition.
const json* member(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Floats such as 3.0 fail is_number_integer. A negative value such as -1 is refused rather than
// cast to 18446744073709551615.
std::optional<uint64_t> unsignedMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned())
        return value->get<uint64_t>();
    const int64_t signedValue = value->get<int64_t>();
    if (signedValue < 0)
        return std::nullopt;
    return static_cast<uint64_t>(signedValue);
}

std::optional<bool> boolMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// The digest is written as a binary value, which decodeStream requires; a digest written as text
// would be refused.
json encodeStream(const QBUndoQueueStreamFingerprint& stream)
{
    return {{"length", stream.length}, {"sha256", json::binary(stream.sha256)}};
}

// Absent when the key is absent; `valid` false when present but malformed.
std::optional<QBUndoQueueStreamFingerprint> decodeStream(const json& entry, const char* key, bool& valid)
{
    // An absent key leaves `valid` alone, so an entry without alpha differs from one whose alpha
    // is malformed. Only the malformed case clears `valid`.
    const json* stream = member(entry, key);
    if (!stream)
        return std::nullopt;
    const auto length = stream->is_object() ? unsignedMember(*stream, "length") : std::nullopt;
    const json* digest = stream->is_object() ? member(*stream, "sha256") : nullptr;
    // For example, a 31-byte digest or a length of -5 makes the stream malformed.
    if (!length || !digest || !digest->is_binary()
        || digest->get_binary().size() != QBUndoQueueEntryFingerprint::kSHA256Length) {
        valid = false;
        return std::nullopt;
    }
    const auto& bytes = digest->get_binary();
    return QBUndoQueueStreamFingerprint {*length, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

std::optional<QBUndoQueueIndex> refuse(std::string* problem, const std::string& text)
{
    if (problem)
        *problem = text;
    return std::nullopt;
}

}  // namespace

// Refuses "", ".", "..", "a/b" and any name containing a NUL byte.
bool QBUndoQueueIndex::isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

json QBUndoQueueIndex::encode() const
{
    // The type is stored as its integer value; decode accepts only 0 and 1 back.
    json stored = {
        {"format", kFormat},
        {"version", kVersion},
        {"name", name},
        {"type", static_cast<unsigned long>(type)},
        {"size", size},
        {"count", static_cast<uint64_t>(entries.size())},
        {"useDisk", useDisk},
        {"nextIndex", nextIndex},
        {"compressionQuality", compressionQuality},
        {"lossless", lossless},
        {"bottomItemPurgedSinceClear", bottomItemPurgedSinceClear},
    };
    json storedEntries = json::array();
    for (const auto& entry : entries) {
        // The codec is stored by name, which decode maps back with codecNamed. A stream without a
        // value gets no key at all.
        json storedEntry = {{"codec", QBCompressedImage::nameOfCodec(entry.codec)}};
        if (entry.data)
            storedEntry["data"] = encodeStream(*entry.data);
        if (entry.alpha)
            storedEntry["alpha"] = encodeStream(*entry.alpha);
        storedEntries.push_back(std::move(storedEntry));
    }
    stored["entries"] = std::move(storedEntries);
    return stored;
}

std::optional<QBUndoQueueIndex> QBUndoQueueIndex::decode(const json& stored, std::string* problem)
{
    // The format and version are checked before any other field, so a foreign or newer index is
    // refused before its fields are read.
    if (!stored.is_object())
        return refuse(problem, kDamaged);
    const json* format = member(stored, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != kFormat)
        return refuse(problem, kDamaged);
    const json* version = member(stored, "version");
    if (!version || !version->is_number_integer())
        return refuse(problem, kDamaged);
    const int64_t storedVersion = version->get<int64_t>();
    // A history from a newer version is refused outright rather than half-read.
    if (storedVersion < kFirstReadableVersion || storedVersion > kVersion)
        return refuse(problem, "unsupported version: " + std::to_string(storedVersion));

    QBUndoQueueIndex index;
    const auto type = unsignedMember(stored, "type");
    if (!type)
        return refuse(problem, kDamaged);
    if (*type >= 2)
        return refuse(problem, "invalid type: " + std::to_string(*type));
    index.type = static_cast<QBUndoQueueType>(*type);

    const json* name = member(stored, "name");
    if (!name || !name->is_string())
        return refuse(problem, "invalid name (nil)");
    index.name = name->get<std::string>();
    // The name later names a directory of its own, so it must be one plain path component.
    if (!isPlainName(index.name))
        return refuse(problem, "invalid name (not a plain file name)");

    const auto size = unsignedMember(stored, "size");
    const auto count = unsignedMember(stored, "count");
    const auto nextIndex = unsignedMember(stored, "nextIndex");
    const auto useDisk = boolMember(stored, "useDisk");
    const auto purged = boolMember(stored, "bottomItemPurgedSinceClear");
    const json* quality = member(stored, "compressionQuality");
    const json* entries = member(stored, "entries");
    // compressionQuality must be stored as a float and be finite: an integer 1, NaN or infinity is
    // refused.
    if (!size || !count || !nextIndex || !useDisk || !purged || !quality || !quality->is_number_float()
        || !std::isfinite(quality->get<double>()) || !entries || !entries->is_array())
        return refuse(problem, kDamaged);
    // The shape of a history: never more entries than the size, the current
    // picture one of them, one fingerprint per entry.
    if (*count > *size || *nextIndex > *count || entries->size() != *count)
        return refuse(problem, kDamaged);
    index.size = *size;
    index.nextIndex = *nextIndex;
    index.useDisk = *useDisk;
    index.bottomItemPurgedSinceClear = *purged;
    index.compressionQuality = quality->get<double>();
    // Version 1 indexes have no lossless key, so index.lossless keeps its declared default.
    if (storedVersion >= 2) {
        const auto lossless = boolMember(stored, "lossless");
        if (!lossless)
            return refuse(problem, kDamaged);
        index.lossless = *lossless;
    }

    index.entries.reserve(entries->size());
    for (const auto& entry : *entries) {
        if (!entry.is_object())
            return refuse(problem, kDamaged);
        bool valid = true;
        QBUndoQueueEntryFingerprint fingerprint;
        // Version 1 entries have no codec, so the fingerprint keeps its default JPEG, which
        // matches those JPEG-only histories.
        if (storedVersion >= 2) {
            const json* codec = member(entry, "codec");
            const auto known = codec && codec->is_string()
                ? QBCompressedImage::codecNamed(codec->get<std::string>())
                : std::nullopt;
            if (!known)
                return refuse(problem, kDamaged);
            fingerprint.codec = *known;
        }
        // Both streams are decoded before `valid` is tested; either one can clear it.
        fingerprint.data = decodeStream(entry, "data", valid);
        fingerprint.alpha = decodeStream(entry, "alpha", valid);
        if (!valid)
            return refuse(problem, kDamaged);
        index.entries.push_back(std::move(fingerprint));
    }
    // Only an index whose every field and entry passed the checks gets here.
    return index;
}

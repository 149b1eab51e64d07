/*
 * Converts JSON values to and from property lists and stores them as files. encode turns the value
 * into a libplist node tree through the recursive toNode and serialises it in the binary form.
 * decode first has QBPropertyListShape bound the raw bytes' depth, value count and NUL characters,
 * then lets libplist parse them and rebuilds the JSON with fromNode. writeFile and readFile add
 * the atomic, size-capped file access of QBAtomicFile.
 */
#include "platform/storage/QBPropertyList.h"

#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyListShape.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace QBPropertyList {

namespace {

constexpr const char* kNullMarker = "QBNull";
// Matches the depth given to the shape check, so fromNode's own limit is a second guard on the
// same bound.
constexpr int kMaxDepth = 64;

// Lets PlistPtr free the whole tree with plist_free when the root goes out of scope, on every
// return path.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t toNode(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null: {
        // Property lists have no null, so it becomes a one-entry dictionary that fromNode
        // recognises.
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, kNullMarker, plist_new_bool(1));
        return dict;
    }
    case nlohmann::json::value_t::boolean:
        return plist_new_bool(value.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
        // A negative integer is stored as its two's-complement bit pattern: -1 becomes
        // 0xFFFFFFFFFFFFFFFF, and fromNode's cast to int64_t turns it back into -1.
        return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
        return plist_new_uint(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
        return plist_new_real(value.get<double>());
    case nlohmann::json::value_t::string:
        return plist_new_string(value.get_ref<const std::string&>().c_str());
    case nlohmann::json::value_t::binary: {
        const auto& bytes = value.get_binary();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case nlohmann::json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& element : value)
            plist_array_append_item(array, toNode(element));
        return array;
    }
    case nlohmann::json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, element] : value.items())
            plist_dict_set_item(dict, key.c_str(), toNode(element));
        return dict;
    }
    case nlohmann::json::value_t::discarded:
        break;
    }
    // A discarded value has no property-list form and is stored as an empty string.
    return plist_new_string("");
}

bool fromNode(plist_t node, nlohmann::json& out, int depth, std::string* error)
{
    // depth counts the containers above this node, starting at 0 for the root.
    if (depth > kMaxDepth) {
        if (error)
            *error = "property list nested too deeply";
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        out = flag != 0;
        return true;
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        out = static_cast<int64_t>(raw);
        return true;
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        out = real;
        return true;
    }
    case PLIST_STRING: {
        // The pointer accessor, which (unlike the copying one) does not
        // abort on a NUL inside the text.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A NUL inside the text is refused rather than cut off, so a string never comes back
        // shorter than it was stored.
        if (text && std::memchr(text, 0, length)) {
            if (error)
                *error = "property list text holds a NUL character";
            return false;
        }
        out = text ? std::string(text, length) : std::string();
        return true;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // The data accessor hands over a malloc'd copy, which is copied into the JSON buffer and
        // then freed.
        nlohmann::json::binary_t binary(std::vector<std::uint8_t>(bytes, bytes + length));
        std::free(bytes);
        out = nlohmann::json::binary(std::move(binary));
        return true;
    }
    case PLIST_ARRAY: {
        out = nlohmann::json::array();
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            nlohmann::json element;
            if (!fromNode(plist_array_get_item(node, i), element, depth + 1, error))
                return false;
            out.push_back(std::move(element));
        }
        return true;
    }
    case PLIST_DICT: {
        // Any one-entry dictionary whose single key is the marker and holds a boolean reads back
        // as null, whatever the boolean's value.
        if (plist_dict_get_size(node) == 1) {
            plist_t marker = plist_dict_get_item(node, kNullMarker);
            if (marker && plist_get_node_type(marker) == PLIST_BOOLEAN) {
                out = nullptr;
                return true;
            }
        }
        out = nlohmann::json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        bool ok = true;
        while (ok) {
            char* key = nullptr;
            plist_t item = nullptr;
            // At the end of the dictionary the item comes back null; the key is freed on that path
            // too.
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            nlohmann::json element;
            ok = fromNode(item, element, depth + 1, error);
            // On a failure the loop stops with ok false, and the current key and the iterator are
            // still freed.
            if (ok)
                out[key ? key : ""] = std::move(element);
            std::free(key);
        }
        std::free(iterator);
        return ok;
    }
    // Any other node type is refused with a message.
    default:
        if (error)
            *error = "property list holds a value of an unsupported type";
        return false;
    }
}

}  // namespace

std::vector<unsigned char> encode(const nlohmann::json& value)
{
    PlistPtr root(toNode(value));
    char* bytes = nullptr;
    uint32_t length = 0;
    // Serialises to the binary form; after copying, the buffer is released with libplist's
    // matching free call.
    plist_to_bin(root.get(), &bytes, &length);
    std::vector<unsigned char> result(bytes, bytes + length);
    plist_to_bin_free(bytes);
    return result;
}

std::optional<nlohmann::json> decode(const unsigned char* bytes, size_t length, std::string* error)
{
    // kMaxLength is 16 MiB, so casting the length to uint32_t for the parser below cannot truncate
    // it.
    if (length == 0 || length > kMaxLength) {
        if (error)
            *error = "empty or oversized property list";
        return std::nullopt;
    }
    // The parser recurses into nested containers and copies shared ones: a
    // list that is too deep or expands too far is refused before it sees it.
    if (!QBPropertyListShape::isWithinLimits(bytes, length, {static_cast<size_t>(kMaxDepth), kMaxValues}, error))
        return std::nullopt;
    plist_t raw = nullptr;
    // The parser tells binary from XML by the bytes, and raw stays null when neither form parses.
    plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &raw);
    if (!raw) {
        if (error)
            *error = "not a property list";
        return std::nullopt;
    }
    PlistPtr root(raw);
    nlohmann::json value;
    if (!fromNode(root.get(), value, 0, error))
        return std::nullopt;
    return value;
}

bool writeFile(const std::filesystem::path& path, const nlohmann::json& value, std::string* error)
{
    // Uses the default Access::Private, so the file is created with mode 0600 before the umask.
    return QBAtomicFile::write(path, encode(value), error);
}

std::optional<nlohmann::json> readFile(const std::filesystem::path& path, std::string* error)
{
    // The same cap is passed here so an oversized file is refused by its size, before its bytes
    // are read.
    auto bytes = QBAtomicFile::read(path, kMaxLength, error);
    if (!bytes)
        return std::nullopt;
    return decode(bytes->data(), bytes->size(), error);
}

}  // namespace QBPropertyList

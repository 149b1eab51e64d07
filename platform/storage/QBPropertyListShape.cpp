/*
 * Checks, before parsing, that a property list's bytes stay within a nesting depth and a value
 * count and hold no NUL character in text. Binary lists ("bplist00") go through BinaryWalk, which
 * reads the trailer and then follows object references depth-first from the top object, measuring
 * each object once and reusing its recorded height and expanded value count wherever it is
 * referenced again. Any other input is scanned as XML: NUL bytes and NUL character references are
 * refused, then a tag scanner tracks open array and dict elements. Each refusal returns false and,
 * if asked, sets a reason.
 */
#include "platform/storage/QBPropertyListShape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QBPropertyListShape {

namespace {

bool refuse(std::string* problem, const char* why)
{
    if (problem)
        *problem = why;
    return false;
}

// Reads size bytes most significant first, as the binary format stores its integers; every caller
// passes at most 8, so nothing is shifted out.
uint64_t bigEndian(const unsigned char* bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The object graph of a binary property list: a trailer at the end names the
// offset table, each object starts with a marker byte whose high nibble is its
// kind; arrays and sets hold object references, dictionaries keys then values.
class BinaryWalk {
public:
    // The clamps keep stored heights within uint8_t and value counts within uint32_t, the element
    // widths of height_ and values_.
    BinaryWalk(const unsigned char* bytes, size_t length, const Limits& limits) : bytes_(bytes), length_(length), limits_(limits)
    {
        limits_.maxDepth = std::min<size_t>(limits_.maxDepth, 254);
        limits_.maxValues = std::min<size_t>(limits_.maxValues, UINT32_MAX - 1);
    }

    bool run(std::string* problem)
    {
        // The trailer's 32 bytes hold, from byte 6 on: offset width, reference width, object
        // count, top object and offset-table position.
        constexpr size_t kHeader = 8, kTrailer = 32;
        if (length_ < kHeader + kTrailer)
            return refuse(problem, "binary property list too short");
        const unsigned char* trailer = bytes_ + length_ - kTrailer;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        const uint64_t objectCount = bigEndian(trailer + 8, 8);
        const uint64_t top = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        const size_t tableEnd = length_ - kTrailer;
        // Each test is written so it cannot overflow. The top object must exist, and the offset
        // table must fit between its start and the trailer: e.g. 30 bytes with 2-byte offsets
        // allow at most 15 objects.
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 || objectCount == 0
            || top >= objectCount || tableOffset_ < kHeader || tableOffset_ > tableEnd
            || objectCount > (tableEnd - tableOffset_) / offsetSize_)
            return refuse(problem, "binary property list with an impossible layout");
        objectCount_ = objectCount;
        // One slot per object, so each object is measured at most once however often it is
        // referenced.
        state_.assign(objectCount, Unvisited);
        height_.assign(objectCount, 0);
        values_.assign(objectCount, 0);
        return measure(top, 0, problem);
    }

private:
    enum State : unsigned char { Unvisited, InProgress, Done };

    // depth is the number of containers above object, with the top object at 0.
    bool measure(uint64_t object, size_t depth, std::string* problem)
    {
        // An object reached again while its own children are still being measured is a cycle.
        if (state_[object] == InProgress)
            return refuse(problem, "binary property list refers to itself");
        // A shared object is not walked again: its recorded height added to the new depth must
        // still fit. E.g. with maxDepth 64, an object of height 3 may be reused at depth 61 but
        // not at 62.
        if (state_[object] == Done)
            return depth + height_[object] <= limits_.maxDepth ? true
                                                               : refuse(problem, "property list nested too deeply");
        const uint64_t offset = bigEndian(bytes_ + tableOffset_ + object * offsetSize_, offsetSize_);
        // Offsets inside the 8-byte header, the offset table or the trailer are refused, which
        // also keeps the marker read below inside the buffer.
        if (offset < 8 || offset >= tableOffset_)
            return refuse(problem, "binary property list object outside the file");
        const unsigned char marker = bytes_[offset];
        const unsigned kind = marker >> 4;
        const bool isContainer = kind == 0xA || kind == 0xB || kind == 0xC || kind == 0xD;
        const bool isText = kind == 0x5 || kind == 0x6;  // ASCII, UTF-16 (dictionary keys too)
        // Every kind other than text or a container of references counts as one value of height 0,
        // and its bytes are left to the parser.
        if (!isContainer && !isText) {
            state_[object] = Done;
            values_[object] = 1;
            return true;
        }
        // The low nibble is the element count unless it is 0xF; then an integer object follows
        // whose low nibble n gives a 2^n-byte count, e.g. 0xAF 0x11 0x01 0x00 is a container of
        // 256 elements.
        uint64_t count = marker & 0xF;
        uint64_t cursor = offset + 1;
        if (count == 0xF) {
            if (cursor >= tableOffset_ || (bytes_[cursor] >> 4) != 0x1)
                return refuse(problem, "binary property list with a damaged count");
            const size_t countSize = size_t(1) << (bytes_[cursor] & 0xF);
            // n above 3 would mean a count wider than 8 bytes.
            if (countSize > 8 || cursor + 1 + countSize > tableOffset_)
                return refuse(problem, "binary property list with a damaged count");
            count = bigEndian(bytes_ + cursor + 1, countSize);
            cursor += 1 + countSize;
        }
        if (isText)
            return measureText(object, cursor, count, kind == 0x6 ? 2 : 1, problem);
        // Checked before descending, so recursion never goes deeper than maxDepth, at most 254,
        // whatever the file holds.
        if (depth >= limits_.maxDepth)
            return refuse(problem, "property list nested too deeply");
        // A dictionary stores count key references followed by count value references.
        const uint64_t references = kind == 0xD ? 2 : 1;
        // All references must lie before the offset table; dividing instead of multiplying keeps a
        // huge count from overflowing.
        if (count > (tableOffset_ - cursor) / referenceSize_ / references)
            return refuse(problem, "binary property list container larger than the file");
        state_[object] = InProgress;
        size_t height = 0, values = 1;
        // A shared child is counted each time it is referenced, as the parser copies it, and a
        // leaf child adds height 0.
        for (uint64_t i = 0; i < count * references; ++i) {
            const uint64_t child = bigEndian(bytes_ + cursor + i * referenceSize_, referenceSize_);
            if (child >= objectCount_)
                return refuse(problem, "binary property list refers to a missing object");
            if (!measure(child, depth + 1, problem))
                return false;
            height = std::max<size_t>(height, height_[child]);
            values += values_[child];
            // Checked after every child, so the running total passes the limit by at most one
            // child's count before it is refused.
            if (values > limits_.maxValues)
                return refuse(problem, "property list holds too many values");
        }
        state_[object] = Done;
        // Fits in uint8_t: the depth checks keep height + 1 at or below maxDepth - depth, so at
        // most 254.
        height_[object] = static_cast<uint8_t>(height + 1);
        values_[object] = static_cast<uint32_t>(values);
        return true;
    }

    // The parser's string accessors abort on a NUL inside a string: such a
    // text (which no writer of ours makes) is refused here.
    bool measureText(uint64_t object, uint64_t cursor, uint64_t count, size_t unitSize, std::string* problem)
    {
        // unitSize is 2 for UTF-16, whose count is in 2-byte units.
        if (count > (tableOffset_ - cursor) / unitSize)
            return refuse(problem, "binary property list text longer than the file");
        for (uint64_t i = 0; i < count; ++i)
            if (bigEndian(bytes_ + cursor + i * unitSize, unitSize) == 0)
                return refuse(problem, "property list text holds a NUL character");
        state_[object] = Done;
        values_[object] = 1;
        return true;
    }

    const unsigned char* bytes_;
    size_t length_;
    Limits limits_;
    size_t offsetSize_ = 0, referenceSize_ = 0;
    uint64_t tableOffset_ = 0, objectCount_ = 0;
    // Compact: a list may hold millions of objects. Heights stay within the
    // depth limit and counts within the value limit (+1), checked as they grow.
    std::vector<State> state_;
    std::vector<uint8_t> height_;
    std::vector<uint32_t> values_;
};

bool startsWith(const unsigned char* at, const unsigned char* end, const char* text)
{
    const size_t n = std::strlen(text);
    // Bounded by end, so a prefix cut off by the end of the buffer never matches.
    return size_t(end - at) >= n && std::memcmp(at, text, n) == 0;
}

// Where `text` next occurs from `at`, or `end`.
const unsigned char* find(const unsigned char* at, const unsigned char* end, const char* text)
{
    // Returns the position just past the match, so the scanner resumes after the closing
    // delimiter; an unterminated construct yields end and finishes the scan.
    const size_t n = std::strlen(text);
    for (; size_t(end - at) >= n; ++at)
        if (std::memcmp(at, text, n) == 0)
            return at + n;
    return end;
}

bool isContainerTag(const unsigned char* name, const unsigned char* end)
{
    for (const char* tag : {"array", "dict"}) {
        const size_t n = std::strlen(tag);
        // The name must be followed by a delimiter, so tags such as arrayx or dictionary do not
        // count; requiring more than n bytes keeps name[n] inside the buffer.
        if (size_t(end - name) > n && std::memcmp(name, tag, n) == 0
            && (name[n] == '>' || name[n] == '/' || name[n] == ' ' || name[n] == '\t' || name[n] == '\r'
                || name[n] == '\n'))
            return true;
    }
    return false;
}

// A character reference to U+0000 ("&#0;", "&#x00;"...).
bool isNulReference(const unsigned char* at, const unsigned char* end)
{
    if (!startsWith(at, end, "&#"))
        return false;
    at += 2;
    const bool hex = at < end && (*at == 'x' || *at == 'X');
    if (hex)
        ++at;
    const unsigned char* digits = at;
    while (at < end && *at == '0')
        ++at;
    // Needs at least one zero and then a ';': "&#x00;" and "&#0;" match, "&#10;" and "&#;" do not.
    return at > digits && at < end && *at == ';';
}

// The nesting of <array> and <dict> elements; comments, CDATA, processing
// instructions and declarations are skipped whole. The parser's string
// accessors abort on a NUL inside a text, so a NUL byte or a reference to
// one is refused anywhere.
bool xmlWithinLimits(const unsigned char* bytes, size_t length, const Limits& limits, std::string* problem)
{
    const unsigned char* end = bytes + length;
    // Raw NUL bytes are refused before any tag is looked at.
    if (std::memchr(bytes, 0, length))
        return refuse(problem, "property list text holds a NUL character");
    // Every '&' in the file is tested, because a reference anywhere can end up in a string.
    for (const unsigned char* at = bytes; (at = static_cast<const unsigned char*>(std::memchr(at, '&', size_t(end - at))));
         ++at)
        if (isNulReference(at, end))
            return refuse(problem, "property list text holds a NUL character");
    size_t depth = 0;
    for (const unsigned char* at = bytes; at < end;) {
        at = static_cast<const unsigned char*>(std::memchr(at, '<', size_t(end - at)));
        if (!at)
            break;
        if (startsWith(at, end, "<!--")) {
            at = find(at + 4, end, "-->");
        } else if (startsWith(at, end, "<![CDATA[")) {
            at = find(at + 9, end, "]]>");
        } else if (startsWith(at, end, "<?")) {
            at = find(at + 2, end, "?>");
        } else if (startsWith(at, end, "<!")) {
            at = find(at + 2, end, ">");
        } else if (startsWith(at, end, "</")) {
            // An unmatched closing tag never takes the count below zero.
            if (isContainerTag(at + 2, end) && depth > 0)
                --depth;
            at = find(at + 2, end, ">");
        } else {
            const unsigned char* close = find(at + 1, end, ">");
            // find returns the position after '>', so close[-1] is '>' and close[-2] is the '/' of
            // a self-closing tag like <dict/>, which opens nothing.
            const bool selfClosing = close - at >= 2 && close[-2] == '/';
            if (isContainerTag(at + 1, end) && !selfClosing && ++depth > limits.maxDepth)
                return refuse(problem, "property list nested too deeply");
            at = close;
        }
    }
    // Only nesting is bounded here; whether the text is a valid property list is left to the
    // parser.
    return true;
}

}  // namespace

bool isWithinLimits(const unsigned char* bytes, size_t length, const Limits& limits, std::string* problem)
{
    if (!bytes || length == 0)
        return refuse(problem, "empty property list");
    // Anything without the binary magic is treated as XML, even if it is neither.
    if (startsWith(bytes, bytes + length, "bplist00"))
        return BinaryWalk(bytes, length, limits).run(problem);
    return xmlWithinLimits(bytes, length, limits, problem);
}

}  // namespace QBPropertyListShape

#pragma once
// How deep and how big a stored property list is, measured before the
// property-list library parses it. The library parses nested containers by
// recursion and copies every container a binary list refers to more than
// once, so a small damaged or hostile file can overflow the stack or expand
// into billions of values. This walk is bounded by the file itself: no
// recursion deeper than the limit, every object measured once.
#include <cstddef>
#include <string>

namespace QBPropertyListShape {

struct Limits {
    size_t maxDepth = 64;          // containers inside containers (at most 255)
    size_t maxValues = 1u << 20;   // values after shared references are expanded (below 2^32)
};

// True when the bytes, read as a binary ("bplist00") or XML property list,
// stay within the limits and hold no text with a NUL character (the
// library's string accessors abort on one). A binary list whose structure cannot be followed
// (references or offsets outside the file, a reference cycle) is refused too;
// for XML only the nesting is measured (its values cannot be shared, so
// their number is bounded by the length). `problem` tells why on refusal.
bool isWithinLimits(const unsigned char* bytes, size_t length, const Limits& limits, std::string* problem = nullptr);

}  // namespace QBPropertyListShape

// Any bytes as a stored property list (binary or XML): the shape check, the
// parser and the conversion into values.
#include "platform/storage/QBPropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = QBPropertyList::decode(data, size);
    if (value)
        QBPropertyList::encode(*value);
    return 0;
}

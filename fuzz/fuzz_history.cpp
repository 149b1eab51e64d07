// Any bytes as the index of a stored undo history (P.plist), read back as
// the editor reads the histories of a stored session.
#include "common/QBKit/undo/QBUndoQueue.h"
#include "fuzz/FuzzScratch.h"
#include "platform/storage/QBAtomicFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto base = FuzzScratch::folder() / "undoQueue";
    if (!QBAtomicFile::write(QBUndoQueue::plistNameForPath(base), data, size))
        return 0;
    QBUndoQueue::undoQueueNamed(base);
    return 0;
}

// Any bytes as the user defaults file, read as at start-up, then every typed
// accessor on every key found.
#include "fuzz/FuzzScratch.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBUserDefaults.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = FuzzScratch::folder() / "defaults.plist";
    if (!QBAtomicFile::write(file, data, size))
        return 0;
    QBUserDefaults defaults(file);
    for (const char* key : {"Lumiq.featureSettings", "Lumiq.EventStore", "Lumiq.resetEvents", "a", ""}) {
        defaults.objectForKey(key);
        defaults.boolForKey(key);
        defaults.integerForKey(key);
        defaults.doubleForKey(key);
        defaults.stringForKey(key);
    }
    return 0;
}

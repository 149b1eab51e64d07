#include "fuzz/FuzzScratch.h"

#include "common/QBKit/base/QBLogger.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace FuzzScratch {

namespace {

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vellora-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& folder()
{
    static Folder scratch;
    return scratch.path;
}

}  // namespace FuzzScratch

// libFuzzer calls this once before the first input: the readers log every
// refusal, which would only slow the runs down.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QBLogger::sharedLogger().setMinimalLogLevel(QBLogLevelError + 1);
    return 0;
}

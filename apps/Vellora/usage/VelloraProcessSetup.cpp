/*
 * Sets up process-wide failure handling. configureProcess runs four steps once: the crash-reporter
 * log sink, a new-handler, an OpenCV error redirect and a sweep of stale temporary files. Both
 * handlers log callStackDescription before the failure goes on as an exception.
 * callStackDescription captures frames with backtrace and makes each symbol line readable with
 * readableFrame.
 */
#include "apps/Vellora/usage/VelloraProcessSetup.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/usage/VelloraCrashReporter.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBXDGDirectories.h"

#include <opencv2/core.hpp>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace VelloraProcessSetup {

namespace {

// "binary(mangled+0x1f) [0x…]" with the C++ name demangled.
std::string readableFrame(const char* frame)
{
    // Example: "app(_ZN3foo3barEv+0x1f) [0x4005]" becomes "app(foo::bar()+0x1f) [0x4005]".
    std::string text = frame;
    const auto open = text.find('(');
    const auto plus = text.find('+', open);
    // Lines with no "(", no "+" after it, or nothing between the two come back unchanged. An
    // example is "app(+0x1f) [0x4005]".
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
        return text;
    int status = 0;
    // __cxa_demangle gives back a malloc'd buffer, or null with a nonzero status for names that
    // are not mangled C++ (plain C symbols). In that case the text is kept as it is.
    char* demangled = abi::__cxa_demangle(text.substr(open + 1, plus - open - 1).c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled)
        text = text.substr(0, open + 1) + demangled + text.substr(plus);
    std::free(demangled);
    return text;
}

// Set while the allocation handler runs on this thread: when logging needs
// memory that is not there either, the failure goes on at once instead of
// coming back here without end.
thread_local bool handlingAllocationFailure = false;

void onAllocationFailure()
{
    // A second failure during the logging below, on the same thread, skips logging and fails at
    // once.
    if (handlingAllocationFailure)
        throw std::bad_alloc();
    handlingAllocationFailure = true;
    // Logging errors are swallowed so that the caller gets std::bad_alloc and not whatever logging
    // threw. The flag is cleared before throwing so that the next failure is logged again.
    try {
        QBLogError("Failed to allocate memory using new with stack trace: %s", callStackDescription().c_str());
    } catch (...) {
    }
    handlingAllocationFailure = false;
    throw std::bad_alloc();
}

int onOpenCVError(int status, const char* functionName, const char* message, const char* fileName, int line, void*)
{
    QBLogError("OpenCV error with stack trace: %s", callStackDescription().c_str());
    QBLogError("OpenCV error with status: %d, func_name: %s, err_msg: %s, file_name: %s, line: %d", status,
        functionName ? functionName : "", message ? message : "", fileName ? fileName : "", line);
    // Unregisters itself, so only the first OpenCV error is logged with a stack.
    cv::redirectError(nullptr);
    return 0;
}

}  // namespace

void configureProcess()
{
    static std::once_flag once;
    // The log sink goes first so that anything the later steps log reaches the crash report.
    std::call_once(once, [] {
        VelloraCrashReporter::installLoggerSink();
        installAllocationFailureHandler();
        installOpenCVErrorHandler();
        removeStaleTemporaryFiles();
    });
}

size_t removeStaleTemporaryFiles()
{
    size_t removed = 0;
    // The counts from the three folders add up: for example, 2 + 0 + 1 gives 3 and one info line.
    for (const auto& directory : {QBXDGDirectories::configDirectory(), QBXDGDirectories::stateDirectory(),
             QBXDGDirectories::dataDirectory()})
        removed += QBAtomicFile::removeStaleTemporaries(directory, std::chrono::seconds(kStaleTemporaryAgeSeconds));
    if (removed > 0)
        QBLogInfo("Removed %zu temporary files left by an earlier run", removed);
    return removed;
}

void installAllocationFailureHandler()
{
    std::set_new_handler(onAllocationFailure);
}

void installOpenCVErrorHandler()
{
    cv::redirectError(onOpenCVError);
}

std::string callStackDescription()
{
    // Stacks deeper than 64 frames are cut off at the outermost end.
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    std::string description;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        if (!description.empty())
            description += '\n';
        // Numbering starts at 0 for the caller. If backtrace_symbols returned null, every frame
        // prints as "?".
        description += std::to_string(i - 1) + "  " + (symbols ? readableFrame(symbols[i]) : std::string("?"));
    }
    std::free(symbols);
    return description;
}

}  // namespace VelloraProcessSetup

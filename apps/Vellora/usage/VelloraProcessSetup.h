#pragma once
// What the application sets up for the whole process before anything else
// runs: its log goes into the crash report, and a failed allocation or an
// OpenCV error is logged with the call stack before it takes its usual
// course (std::bad_alloc, cv::Exception), so that the report of a crash
// that follows says what went wrong first.
#include <cstddef>
#include <string>

class VelloraCrashReporter;

namespace VelloraProcessSetup {

// The logger's crash-reporter target into the shared crash reporter, both
// handlers, and the removal of stale temporary files. Once per process;
// later calls do nothing.
void configureProcess();

// The process-wide handler for a failed `new`: logs the error "Failed to
// allocate memory using new with stack trace: …" and throws std::bad_alloc.
void installAllocationFailureHandler();

// OpenCV's error handler: on the first OpenCV error it logs the call stack
// and the error's status, function, message, file and line, then removes
// itself (later errors get OpenCV's own handling). The failing call throws
// cv::Exception either way.
void installOpenCVErrorHandler();

// Removes the temporary files an atomic write left behind when a run ended
// during it (QBAtomicFile::removeStaleTemporaries) from the folders the
// application writes its own files into: user defaults, stored state,
// documents. Only files older than kStaleTemporaryAgeSeconds: another running
// instance may be writing right now.
constexpr int kStaleTemporaryAgeSeconds = 600;
size_t removeStaleTemporaryFiles();

// The calling thread's stack, one frame a line, innermost first.
std::string callStackDescription();

}  // namespace VelloraProcessSetup

#pragma once
// The one exception type for programming errors: abstract operations,
// unsupported matrix types, bad orientations, GL names of 0 and the like.
// Operational failures (files, GL framebuffers, compression, network) are
// never thrown; they are logged and reported through results.
#include <stdexcept>
#include <string>

class QBInternalInconsistency : public std::logic_error {
public:
    explicit QBInternalInconsistency(const std::string& message) : std::logic_error(message) {}
};

[[noreturn]] void QBRaiseInternalInconsistency(const char* format, ...) __attribute__((format(printf, 1, 2)));

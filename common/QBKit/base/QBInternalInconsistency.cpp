/*
 * Formats a printf-style message and throws it as a QBInternalInconsistency, so the call never
 * returns.
 */
#include "common/QBKit/base/QBInternalInconsistency.h"

#include "common/QBKit/base/QBFormat.h"

#include <cstdarg>

void QBRaiseInternalInconsistency(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = QBFormatV(format, args);
    va_end(args);
    throw QBInternalInconsistency(message);
}

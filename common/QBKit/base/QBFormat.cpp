/*
 * Formats printf-style text into a std::string. It tries a 512-byte stack buffer first and, when
 * that overflows, sizes a heap string from the length vsnprintf reports.
 */
#include "common/QBKit/base/QBFormat.h"

#include <cstdarg>
#include <cstdio>

std::string QBFormatV(const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf consumes its list, so it works on a copy and args stays intact for the
    // second pass.
    va_copy(copy, args);
    char stackBuffer[512];
    const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
    va_end(copy);
    // On a formatting error the format text itself is returned.
    if (needed < 0)
        return format;
    if (static_cast<size_t>(needed) < sizeof stackBuffer)
        return std::string(stackBuffer, static_cast<size_t>(needed));
    std::string result(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(needed));
    return result;
}

std::string QBFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = QBFormatV(format, args);
    va_end(args);
    return result;
}

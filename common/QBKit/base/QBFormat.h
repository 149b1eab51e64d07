#pragma once
// printf-style formatting into std::string. Log and error texts in this code
// base are printf format strings so that their wording stays exactly as written.
#include <cstdarg>
#include <string>

std::string QBFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string QBFormatV(const char* format, va_list args);

/*
 * Expands printf-style arguments through a fixed stack buffer; the variadic form only wraps the
 * va_list one.
 */
#include "Runtime/Utilities/Format.h"

#include <cstdio>

namespace
{
constexpr size_t kFormatBufferSize = 10240;
}

std::string VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    // A negative count means formatting failed, which yields an empty string.
    if (written < 0)
        return std::string();
    return std::string(buffer);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

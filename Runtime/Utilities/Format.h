#pragma once
#include <cstdarg>
#include <string>

// printf-style text. Results are cut at 10239 characters (a 10240-byte buffer).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);

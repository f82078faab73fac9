/*
 * Keeps the error list sorted on insertion, so a binary search finds both the place of a new
 * record and any duplicate of it.
 */
#include "Runtime/GfxDevice/ShaderErrors.h"

#include <algorithm>

namespace
{
bool ComesBefore(const ShaderErrors::ShaderError& a, const ShaderErrors::ShaderError& b)
{
    if (a.line != b.line)
        return a.line < b.line;
    return a.message < b.message;
}
} // namespace

void ShaderErrors::AddShaderError(const std::string& message, int line, bool warning, bool keep)
{
    ShaderError record;
    record.message = message;
    record.line = line;
    record.warning = warning;
    record.keep = keep;
    std::vector<ShaderError>::iterator place = std::lower_bound(errors.begin(), errors.end(), record, ComesBefore);
    // lower_bound gives the first record not ordered before the new one, so a duplicate can only
    // be here. The listed record keeps its own flags.
    if (place != errors.end() && place->line == line && place->message == message)
        return;
    errors.insert(place, std::move(record));
}

void ShaderErrors::RemoveUnkeptShaderErrors()
{
    errors.erase(std::remove_if(errors.begin(), errors.end(), [](const ShaderError& error) { return !error.keep; }), errors.end());
}

bool ShaderErrors::HasErrors() const
{
    return std::any_of(errors.begin(), errors.end(), [](const ShaderError& error) { return !error.warning; });
}

#include "Runtime/GfxDevice/ShaderErrors.h"

void ShaderErrors::AddShaderError(const std::string& message, int line, bool warning)
{
    errors.push_back({message, line, warning});
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : errors)
    {
        if (!error.warning)
            return true;
    }
    return false;
}

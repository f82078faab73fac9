#pragma once
// The error list of one shader compilation. Errors make the shader fail to load; warnings do not.

#include <string>
#include <vector>

class ShaderErrors
{
public:
    struct ShaderError
    {
        std::string message;
        int line = 0;
        bool warning = false;
    };

    void AddShaderError(const std::string& message, int line, bool warning);
    bool HasErrors() const;
    const std::vector<ShaderError>& GetErrors() const { return errors; }
    void Clear() { errors.clear(); }

private:
    std::vector<ShaderError> errors;
};

#pragma once
// The error list of one shader compilation: an ordered set of records, by line and then by message
// (byte-wise, a prefix first). A record equal to one already listed in line and message is not added
// again. Errors make the shader fail to load; warnings do not. Owned by whoever compiles the shader;
// not thread-safe.

#include <string>
#include <vector>

class ShaderErrors
{
public:
    struct ShaderError
    {
        std::string message;
        // Every writer leaves it empty.
        std::string secondText;
        int line = 0; // -1: the message belongs to no line
        bool warning = false;
        // Kept over a recompilation (RemoveUnkeptShaderErrors); false from every writer here.
        bool keep = false;
    };

    void AddShaderError(const std::string& message, int line, bool warning, bool keep = false);
    // Drops every record whose keep flag is clear.
    void RemoveUnkeptShaderErrors();
    // True when any record is not a warning.
    bool HasErrors() const;
    bool HasShaderErrors() const { return HasErrors(); }
    // In set order.
    const std::vector<ShaderError>& GetErrors() const { return errors; }
    void Clear() { errors.clear(); }

private:
    std::vector<ShaderError> errors;
};

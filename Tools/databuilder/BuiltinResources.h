#pragma once
// The content of the built-in resources file ("Library/ilvar default resources"): the engine's own
// shader library, compiled from the sources under Tools/databuilder/builtin by the engine's Quorsel
// parser, the default materials, the default textures and the primitive meshes, each at the local ID
// the resource table gives it. Main thread, with the object model started.

#include "Runtime/Serialize/SerializeTypes.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace databuilder
{
// Variables of a template expansion: a key that is present is set (its value may be empty).
typedef std::map<std::string, std::string> TemplateVariables;

// Expands a shader source: "{{KEY}}" is the value of a set key, "{{#KEY}}...{{/KEY}}" is kept when
// the key is set and "{{^KEY}}...{{/KEY}}" when it is not, "{{>file +A -B C=text}}" is the named file
// of templateFolder expanded with A set, B unset and C set to "text". A source whose first lines are
// "#set KEY value" and "#template NAME" (after any "//" comment lines) is the named template expanded
// with those keys. False with the reason.
bool ExpandShaderSource(const std::string& text, const std::string& templateFolder, const TemplateVariables& variables,
                        std::string& out, std::string& error);

// Expands a shader source and parses the text with the Quorsel parser (every SubProgram, whichever
// device it is for): the text, the shader's name and the names it looks up (its fallback, the
// shaders of its used passes). False with the reason: the expansion's, or the parser's error lines.
bool CompileShaderSource(const std::string& fileName, const std::string& source, const std::string& templateFolder, std::string& text,
                         std::string& shaderName, std::vector<std::string>& lookups, std::string& error);

// The object entries of the built-in resources file, in the description's form ({"class", "local",
// "fields", "mesh"}); made once per process. Null with the reason when a source is missing, does not
// expand or does not parse (the parser's error lines are quoted), or names a fallback that is not a
// built-in shader.
const nlohmann::json* BuiltinResourceObjects(std::string& error);

// The built-in shaders' names (as their texts give them) and local IDs, for the name map; made with
// the objects (null and the reason as BuiltinResourceObjects).
const std::vector<std::pair<std::string, SInt32>>* BuiltinShaderNames(std::string& error);

// The folder the shader sources are read from.
const std::string& BuiltinSourceFolder();
} // namespace databuilder

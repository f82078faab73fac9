#pragma once
// One parse of a Quorsel text: the root render state every shader starts from (its fog values read
// the global fog properties), which SubProgram variants belong to the running device, and the name of
// the shader being parsed, which messages about fallbacks and dependencies quote.
//
// Process-wide and unguarded: one parse at a time, on the thread that loads or creates shaders.

#include <cstddef>
#include <memory>
#include <string>

class ShaderErrors;

namespace Quorsel
{
struct ParserShader;
struct ParserState;

// The name of the shader being parsed, or of the last one parsed; empty at the start of every parse
// until the parser has read the name. Outlives the parse.
const std::string& GetCurrentShaderName();
void SetCurrentShaderName(const std::string& name);

// Whether the SubProgram of that name is for another device than the one of renderer code
// `platform`. A null name is never skipped.
bool IsSubProgramPlatformSkipped(int platform, const char* name);

// The state at the bottom of every parse's state stack.
void InitRootParserState(ParserState& state);

// The parse tree of the text, or null when it does not parse (the messages are in `errors`).
std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int platform, ShaderErrors& errors);
} // namespace Quorsel

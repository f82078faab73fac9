#pragma once
// The Quorsel grammar: reads the scanner's tokens (QuorselLexer) into the parse tree of one shader.
// Hand-written recursive descent with one token of look-ahead: it accepts exactly the grammar, runs
// each construct's action as soon as the construct has been read, and stops at the first syntax
// error. Render state is kept on a stack of ParserStates: every category, subshader, pass, material
// and fog block starts from a copy of the enclosing state. Nested categories are read iteratively
// against a budget of 10000 parse-stack entries, so no text can exhaust the thread's stack.
//
// One parse at a time (the scanner and the error-list global are process-wide); no lock.

class ShaderErrors;

namespace Quorsel
{
struct ParserShader;
struct ParserState;

enum ParseResult
{
    kParseOK = 0,
    kParseSyntaxError = 1,
    kParseStackExhausted = 2,
};

// Parses the scanner's current input into `shader`, with `rootState` (left unchanged) at the bottom
// of the state stack. `platform` is the renderer code the SubProgram platform test uses.
int ParseQuorsel(ParserShader& shader, const ParserState& rootState, int platform);

// The error list that the parser and the scanner report into; null outside a parse (nothing is
// recorded then).
void SetParseErrorList(ShaderErrors* errors);
ShaderErrors* GetParseErrorList();
// Records "Parse error: %s" at the scanner's current line, as an error; answers 0.
int ReportParseError(const char* message);
} // namespace Quorsel

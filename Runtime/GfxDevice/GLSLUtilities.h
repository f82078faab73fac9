#pragma once
// Text operations on GLSL ES program sources: splitting one "!!GLES" text into its vertex and
// fragment blocks, and patching fixed-function fog into a program that lacks it. Pure string work
// (no library calls); any thread, though only the main thread uses them.

#include <string>

// Removes the block "#ifdef <name>" ... its matching "#endif" from `text` (the character after the
// "#endif", normally the line break, goes too) and answers the block's content, starting with the
// rest of the marker's line. Nested "#if"/"#endif" pairs stay inside the block. Without the marker,
// or without a matching "#endif", answers an empty section and leaves `text` unchanged.
std::string ExtractSection(const std::string& name, std::string& text);

// Adds fog of a mode (1 linear, 2 exponential, 3 exponential squared) to a program: the vertex stage
// computes the fog factor into a varying after its gl_Position statement, and the fragment stage
// writes its colour through a temporary that is fogged before the output. With room for two extra
// varyings the fog colour is premultiplied in the vertex stage. True when both sources were patched;
// on false both are left as they were.
bool PatchGLSLFog(std::string& vertexSource, std::string& fragmentSource, int fogMode, bool roomForVertexFog);

// Whether the device's varying vectors hold the source's varyings plus the two the premultiplied
// fog form adds (counted by occurrences of "varying ").
bool HasRoomForFogVaryings(const std::string& vertexSource);

// A uniform name as the library lists it: `outEndsWithIndex0` when it is at least 4 characters
// and ends in "[0]"; true when the size is above 1 or the name ends so.
bool IsUniformArrayName(const char* name, int length, int arraySize, bool& outEndsWithIndex0);

// Replaces every occurrence, left to right, continuing after each inserted replacement; an empty
// `find` changes nothing.
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);

// How often `find` occurs in `text` (non-overlapping, left to right); 0 for an empty `find`.
int CountOccurrences(const std::string& text, const std::string& find);

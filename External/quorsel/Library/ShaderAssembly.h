#pragma once
// Parse trees to runtime shaders: the default property sheet from the declared properties, each
// subshader with its passes (render state, programs and this device's program variants, texture
// stages; grab passes; passes borrowed by UsePass), then the fallback's subshaders and the pruning of
// what the device cannot run. ParseShader is what the shader asset compiles its text with.
//
// Runs on the thread that loads or creates the shader, one compilation at a time. Without an
// installed device (tools, the fuzz target) passes get no device state objects and no programs.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/IntShader.h"

#include <cstddef>
#include <memory>
#include <vector>

class ShaderErrors;

namespace Quorsel
{
struct ParserShader;
struct ParserSubShader;
class ParserPass;
class ParserGrabPass;
struct ParserProgram;
struct ParserSubProgram;
class Program;
class SubProgram;

// The runtime shader of the text, or null (errors, or no subshader left: then, unless the text says
// Fallback Off, the warning "No subshaders can run on this graphics card"). Records without the
// keep flag from earlier compilations are dropped first. With `listOnly`, names are looked up only
// among `dependencies` and the list is kept. `outParsed` receives the parse tree whenever there is
// one. `platform` is the renderer code the SubProgram platform test uses.
IntShader* ParseShader(const char* text, size_t length, ShaderDependencyList& dependencies, bool listOnly,
                       std::unique_ptr<ParserShader>& outParsed, ShaderErrors& errors, int platform);

IntShader* BuildShader(const ParserShader& parsed, ShaderDependencyList& dependencies, bool listOnly, ShaderErrors& errors);
// Null when a UsePass of it appends no pass (the whole subshader is dropped).
SubShader* BuildSubShader(const ParserSubShader& parsed, ShaderDependencyList& dependencies, bool listOnly, ShaderErrors& errors);
// `usedProperties` collects, once each and in order of first use, the property names the pass state
// and the texture stages read.
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<FastPropertyName>& usedProperties);
Pass* BuildGrabPass(const ParserGrabPass& parsed);
Program* BuildProgram(const ParserProgram& parsed, ShaderErrors& errors);
// Null when the device does not take the program text. With `deferBuild` the GPU program's stages
// are compiled now and linked when the variant is first chosen.
SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, bool deferBuild = false);
} // namespace Quorsel

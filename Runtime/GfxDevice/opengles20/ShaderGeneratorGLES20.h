#pragma once
// GLSL ES texts that emulate the fixed-function pipeline for one fixed-function key: per-vertex
// lighting, vertex colour or constant colour, texture-coordinate generation and transforms, fog,
// the texture combiners and the alpha test. Uniform names resolve to the device's built-in values.
// Main thread only (messages are logged).

#include <string>

struct FixedFunctionStateGLES20;

std::string GenerateVertexShader(const FixedFunctionStateGLES20& state);
std::string GenerateFragmentShader(const FixedFunctionStateGLES20& state);

#pragma once
// Pass options of the quality level and the shader warm-up: every loaded shader's program variants
// drawn once into a dummy triangle so the device compiles them before gameplay. Main thread.

class Material;

// The available options mask: bit 0 soft vegetation.
unsigned GetSoftVegetationOption();
// Whether the pass of the material shader's active subshader needs no option that is unavailable.
bool ShouldRenderPass(int passIndex, Material& material);
// Prints "Shader warmup: <shaders> shaders <combinations> combinations <seconds>s".
void WarmupAllShaders();

#pragma once
// Internal calls of Material (creation, shader properties by name, shader, keywords, render queue,
// blending two materials and activating a pass for immediate drawing) and of MaterialPropertyBlock
// (per-draw property overrides). Main thread, except MaterialPropertyBlock's DestroyBlock, which the
// collector's finalizer thread runs.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <atomic>

InternalCallTable GetMaterialBindings();

// The native block behind a managed MaterialPropertyBlock (its only field points here): the
// property list first, then the reference count (1 when made; freed at 0).
struct ScriptPropertyBlock
{
    MaterialPropertyBlock block;
    std::atomic<int> referenceCount{1};
};

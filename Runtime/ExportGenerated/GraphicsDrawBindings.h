#pragma once
// Internal calls of the scripts' drawing outside the scene's renderers: Graphics (meshes queued for
// this frame's cameras or drawn at once, textures, blits, render targets, procedural draws,
// random-write targets, vertex lights) and GL (immediate mode, the device matrices and their save
// stacks, viewport, clears). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

// The argument records the managed overloads fill and pass by reference (read in place).
struct DrawMeshTRRecord
{
    int32_t layer;
    int32_t submeshIndex;
    Quaternionf rotation;
    Vector3f position;
    int32_t castShadows;
    int32_t receiveShadows;
};
static_assert(sizeof(DrawMeshTRRecord) == 44 && offsetof(DrawMeshTRRecord, position) == 24 && offsetof(DrawMeshTRRecord, receiveShadows) == 40,
              "managed layout");

struct DrawMeshMatrixRecord
{
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
};
static_assert(sizeof(DrawMeshMatrixRecord) == 80 && offsetof(DrawMeshMatrixRecord, castShadows) == 72, "managed layout");

// Holds two managed references: the runtime aligns them to 8 bytes.
struct DrawTextureRecord
{
    Rectf screenRect;
    ScriptingObjectPtr texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    ScriptingObjectPtr material;
};
static_assert(sizeof(DrawTextureRecord) == 72 && offsetof(DrawTextureRecord, texture) == 16 && offsetof(DrawTextureRecord, sourceRect) == 24 &&
                  offsetof(DrawTextureRecord, leftBorder) == 40 && offsetof(DrawTextureRecord, color) == 56 &&
                  offsetof(DrawTextureRecord, material) == 64,
              "managed layout");

InternalCallTable GetGraphicsDrawBindings();
InternalCallTable GetGLBindings();

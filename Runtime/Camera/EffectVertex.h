#pragma once
// The vertex the camera-facing effects (lines, trails, flares, halos) write into the device's
// dynamic buffer: camera-space position, colour, one texture coordinate (channel mask 13).

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u;
    float v;
};
static_assert(sizeof(LineVertex) == 24, "effect vertices are 24 bytes");

const UInt32 kLineVertexChannels = 13;

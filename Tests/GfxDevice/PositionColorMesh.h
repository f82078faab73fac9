#pragma once
// The vertex layout the buffer and batching tests draw with: position and colour in one stream.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VBO.h"

#include <vector>

// A vertex of position and colour, as a mesh with one stream would hold it (16 bytes).
struct PositionColor
{
    float x, y, z;
    unsigned char r, g, b, a;
};

// One stream of position (float3) and colour (4 bytes), reading the vector's memory.
inline VertexUploadData PositionColorUpload(std::vector<PositionColor>& vertices)
{
    VertexUploadData upload;
    upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    upload.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 1};
    upload.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    upload.streams[0].stride = sizeof(PositionColor);
    upload.buffer = reinterpret_cast<UInt8*>(vertices.data());
    upload.bufferSize = static_cast<UInt32>(vertices.size() * sizeof(PositionColor));
    upload.vertexCount = static_cast<UInt32>(vertices.size());
    return upload;
}

inline ChannelAssigns PositionColorChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    return channels;
}

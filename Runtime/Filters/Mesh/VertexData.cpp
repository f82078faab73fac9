#include "Runtime/Filters/Mesh/VertexData.h"

#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>

namespace
{
// Packed output sizes in channel order: position, normal, colour, texture 0, texture 1, tangent.
const UInt32 kTransformedChannelSize[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};

// The upper three rows of a matrix. Sums run column by column, the order the vector kernels use,
// so that every path gives the same floats.
struct Affine
{
    float m00, m10, m20, m01, m11, m21, m02, m12, m22, m03, m13, m23;

    explicit Affine(const float* m)
        : m00(m[0]), m10(m[1]), m20(m[2]), m01(m[4]), m11(m[5]), m21(m[6]), m02(m[8]), m12(m[9]), m22(m[10]), m03(m[12]),
          m13(m[13]), m23(m[14])
    {
    }

    void Point(const UInt8* source, UInt8* out) const
    {
        float p[3];
        memcpy(p, source, 12);
        const float r[3] = {((m00 * p[0] + m01 * p[1]) + m02 * p[2]) + m03, ((m10 * p[0] + m11 * p[1]) + m12 * p[2]) + m13,
                            ((m20 * p[0] + m21 * p[1]) + m22 * p[2]) + m23};
        memcpy(out, r, 12);
    }

    void Direction(const UInt8* source, float scale, UInt8* out) const
    {
        float d[3];
        memcpy(d, source, 12);
        const float r[3] = {((m00 * d[0] + m01 * d[1]) + m02 * d[2]) * scale, ((m10 * d[0] + m11 * d[1]) + m12 * d[2]) * scale,
                            ((m20 * d[0] + m21 * d[1]) + m22 * d[2]) * scale};
        memcpy(out, r, 12);
    }
};
} // namespace

UInt32 GetTransformedVertexSize(const StridedVertexChannel sources[kShaderChannelCount])
{
    UInt32 size = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (sources[channel].data != nullptr)
            size += kTransformedChannelSize[channel];
    return size;
}

void TransformVertices(const StridedVertexChannel sources[kShaderChannelCount], void* output, const Matrix4x4f& matrix,
                       UInt32 vertexCount, bool)
{
    const float* m = matrix.GetPtr();
    const Affine affine(m);
    // Normals keep the length the matrix's uniform scale would give them back at unit length.
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float normalScale = columnLength > 0.000001f ? 1.0f / columnLength : 1.0f;

    const UInt8* position = static_cast<const UInt8*>(sources[kShaderChannelVertex].data);
    const UInt8* normal = static_cast<const UInt8*>(sources[kShaderChannelNormal].data);
    const UInt8* color = static_cast<const UInt8*>(sources[kShaderChannelColor].data);
    const UInt8* uv0 = static_cast<const UInt8*>(sources[kShaderChannelTexCoord0].data);
    const UInt8* uv1 = static_cast<const UInt8*>(sources[kShaderChannelTexCoord1].data);
    const UInt8* tangent = static_cast<const UInt8*>(sources[kShaderChannelTangent].data);
    UInt8* out = static_cast<UInt8*>(output);
    // Sources need 4-byte alignment only: every value goes through memcpy.
    for (UInt32 vertex = 0; vertex < vertexCount; ++vertex)
    {
        affine.Point(position, out);
        out += 12;
        position += sources[kShaderChannelVertex].stride;
        if (normal != nullptr)
        {
            affine.Direction(normal, normalScale, out);
            out += 12;
            normal += sources[kShaderChannelNormal].stride;
        }
        if (color != nullptr)
        {
            memcpy(out, color, 4);
            out += 4;
            color += sources[kShaderChannelColor].stride;
        }
        if (uv0 != nullptr)
        {
            memcpy(out, uv0, 8);
            out += 8;
            uv0 += sources[kShaderChannelTexCoord0].stride;
        }
        if (uv1 != nullptr)
        {
            memcpy(out, uv1, 8);
            out += 8;
            uv1 += sources[kShaderChannelTexCoord1].stride;
        }
        if (tangent != nullptr)
        {
            affine.Direction(tangent, normalScale, out);
            memcpy(out + 12, tangent + 12, 4);
            out += 16;
            tangent += sources[kShaderChannelTangent].stride;
        }
    }
}

/*
 * Extends the two-dimensional texture to six faces and hides the seams between them. Creation, mip
 * rebuilding and upload check the cube's rules and then hand the faces on, to Texture2D or to the
 * device. SmoothEdges copies all six faces of one mip level into float buffers, lets
 * SmoothCubemapFaces average and blend them through the tables of shared corners and edges, and
 * writes them back before the next level. It works on the CPU pixels, which an upload may free, so
 * it has to come before the upload of an unreadable cubemap.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <vector>

namespace
{
const int kFaceCount = 6;
const int kChannels = 4;

void LogCubemapError(const char* message, int instanceID)
{
    LogMessage(message, 0, "", 0, kError, instanceID, 0);
}

bool IsPowerOfTwoSide(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The cube corner each face corner belongs to; corners per face in the order first and last texel
// of the first row, then of the last row.
const int kCornerOfFace[kFaceCount][4] = {
    {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
};

// Sides: 0 first column, 1 last column, 2 first row, 3 last row. The neighbouring (face, side) of
// each (face, side).
const int kNeighbour[kFaceCount][4][2] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}}, {{5, 1}, {4, 0}, {2, 0}, {3, 0}}, {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}}, {{1, 1}, {0, 0}, {2, 3}, {3, 2}}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};

// The twelve cube edges, each visited once from one of its faces.
const int kEdges[12][2] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3},
};

// The texel k steps inward from position p along a side.
float* TexelOnSide(float* face, int side, int n, int p, int k)
{
    // For n = 4, side 1, p = 2 and k = 1 this is column 2 of row 2: texel 10, float 40.
    int x = 0, y = 0;
    switch (side)
    {
    case 0: x = k; y = p; break;
    case 1: x = n - 1 - k; y = p; break;
    case 2: x = p; y = k; break;
    default: x = p; y = n - 1 - k; break;
    }
    return face + (size_t(y) * size_t(n) + size_t(x)) * kChannels;
}
} // namespace

void SmoothCubemapFaces(float* faces[6], int side, int width)
{
    if (width <= 0 || side <= 0)
        return;
    const int n = side;
    if (n == 1)
    {
        // At side 1 each face is a single texel that touches four corners at once, so all six take
        // one common average.
        for (int c = 0; c < kChannels; ++c)
        {
            float sum = 0.0f;
            for (int f = 0; f < kFaceCount; ++f)
                sum += faces[f][c];
            for (int f = 0; f < kFaceCount; ++f)
                faces[f][c] = sum / float(kFaceCount);
        }
        return;
    }
    // Half the side at most keeps blends from opposite edges apart: with n = 8, columns 0 to 3 and
    // 4 to 7. With n = 2 only the corners change.
    const int w = std::min(width, n / 2);
    // Corners: each cube corner's three texels take their average.
    float* cornerTexels[8][3];
    // kCornerOfFace must name every corner exactly three times; a fourth would write past the
    // corner's row.
    int cornerCounts[8] = {};
    for (int f = 0; f < kFaceCount; ++f)
    {
        const int positions[4][2] = {{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}};
        for (int i = 0; i < 4; ++i)
        {
            const int corner = kCornerOfFace[f][i];
            cornerTexels[corner][cornerCounts[corner]++] = faces[f] + (size_t(positions[i][1]) * size_t(n) + size_t(positions[i][0])) * kChannels;
        }
    }
    for (int corner = 0; corner < 8; ++corner)
    {
        for (int c = 0; c < kChannels; ++c)
        {
            const float average = (cornerTexels[corner][0][c] + cornerTexels[corner][1][c] + cornerTexels[corner][2][c]) / 3.0f;
            for (int i = 0; i < 3; ++i)
                cornerTexels[corner][i][c] = average;
        }
    }
    // Edges, corners excluded: both edge texels take their mean, and the texels inward blend
    // towards it with a smooth step.
    for (const auto& edge : kEdges)
    {
        const int face = edge[0];
        const int edgeSide = edge[1];
        const int otherFace = kNeighbour[face][edgeSide][0];
        const int otherSide = kNeighbour[face][edgeSide][1];
        // Some neighbours run in opposite directions along their shared edge. Face 0's first row
        // meets face 2's last column (2 + 1 = 3), so with n = 8 its texel 1 joins row 6; face 0's
        // last row meets face 3's last column in the same direction.
        const bool reversed = edgeSide == otherSide || edgeSide + otherSide == 3;
        // Both ends are corners and already hold a three-face average, which a mean of two would
        // break.
        for (int p = 1; p <= n - 2; ++p)
        {
            const int q = reversed ? n - 1 - p : p;
            float* a = TexelOnSide(faces[face], edgeSide, n, p, 0);
            float* b = TexelOnSide(faces[otherFace], otherSide, n, q, 0);
            for (int c = 0; c < kChannels; ++c)
            {
                const float m = (a[c] + b[c]) / 2.0f;
                a[c] = m;
                b[c] = m;
                // k stays below n / 2 and p skips the ends, so blending never alters a border
                // texel. Texels near a corner can be blended from two edges in turn, which makes
                // the order of kEdges matter.
                for (int k = 1; k < w; ++k)
                {
                    const float t = float(w - k) / float(w);
                    // The pull towards m falls smoothly inward: for w = 4, s is about 0.84, 0.5
                    // and 0.16 at k = 1, 2 and 3, and this edge leaves the texel at k = 4 alone.
                    const float s = t * t * (3.0f - 2.0f * t);
                    float& va = TexelOnSide(faces[face], edgeSide, n, p, k)[c];
                    float& vb = TexelOnSide(faces[otherFace], otherSide, n, q, k)[c];
                    va = va - s * (va - m);
                    vb = vb - s * (vb - m);
                }
            }
        }
    }
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_CLASS(Cubemap)
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kFaceCount)
{
}

long long Cubemap::ExpectedImageSize() const
{
    if (m_Width != m_Height || !IsPowerOfTwoSide(m_Width))
        return -1;
    return Texture2D::ExpectedImageSize();
}

bool Cubemap::InitTexture(int width, int height, int format, int flags, int)
{
    // Both sides are tested before they are compared, so 4 x 6 reports the power of two and 4 x 8
    // the square. The image count passed in is ignored.
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height))
    {
        LogCubemapError("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        LogCubemapError("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount);
}

void Cubemap::UploadTexture(bool dontUseSubImage)
{
    if (!gGraphicsCaps.hasCubeTextures || !IsGfxDevice())
        return;
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != kFaceCount)
    {
        AssertString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        // Fewer than six faces of data would be read past.
        if (m_ImageCount != kFaceCount)
            return;
    }
    if (m_ImageData == nullptr)
    {
        LogCubemapError("No Texture memory available to upload", GetInstanceID());
        return;
    }
    GetGfxDevice().UploadTextureCube(m_TexID, m_ImageData, kFaceCount * m_CompleteImageSize, m_CompleteImageSize, GetGLWidth(),
                                     m_TextureFormat, CountMipmaps(), UploadFlags(dontUseSubImage || !m_TextureUploaded),
                                     GetUploadColorSpace());
    // Forced on each upload, over any wrap mode set before, so that filtering at a face's border
    // does not reach round to its opposite side.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
    if (!m_IsReadable)
    {
        FreeImageData();
        m_CompleteImageSize = 0;
    }
}

void Cubemap::RebuildMipMap()
{
    // Missing data or no mip chain is a silent no-op; a compressed format or a wrong face count is
    // logged.
    if (m_ImageData == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        LogCubemapError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_ImageCount != kFaceCount)
    {
        LogCubemapError("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    Texture2D::RebuildMipMap();
}

void Cubemap::SmoothEdges(int width)
{
    if (m_ImageData == nullptr || !m_MipMap || m_ImageCount != kFaceCount)
        return;
    const size_t texels = size_t(m_Width) * size_t(m_Width);
    std::vector<float> storage(texels * kChannels * kFaceCount);
    float* faces[kFaceCount];
    for (int f = 0; f < kFaceCount; ++f)
        faces[f] = storage.data() + size_t(f) * texels * kChannels;

    const int levels = CountMipmaps();
    int side = m_Width;
    // width counts texels at every level, so it covers a growing share of the face as the side
    // halves, up to the limit of half a side.
    for (int level = 0; level < levels; ++level, side = std::max(1, side / 2))
    {
        ImageReference views[kFaceCount];
        for (int f = 0; f < kFaceCount; ++f)
        {
            // Levels finished earlier stay smoothed when this fails and returns.
            if (!GetImageReference(&views[f], f, level))
            {
                LogCubemapError("Can't draw into cubemap", GetInstanceID());
                return;
            }
            float* out = faces[f];
            for (int y = 0; y < side; ++y)
            {
                for (int x = 0; x < side; ++x, out += kChannels)
                {
                    // Pixels are read as 8 bits per channel whatever the format, so a level passes
                    // through steps of 1/255.
                    const ColorRGBA32 c = GetImagePixel32(views[f].GetImageData(), side, side, m_TextureFormat, true, x, y);
                    out[0] = c.r / 255.0f;
                    out[1] = c.g / 255.0f;
                    out[2] = c.b / 255.0f;
                    out[3] = c.a / 255.0f;
                }
            }
        }
        SmoothCubemapFaces(faces, side, width);
        // Nothing is written back until all six faces are read and smoothed, as each edge mixes
        // two faces.
        for (int f = 0; f < kFaceCount; ++f)
        {
            const float* in = faces[f];
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x, in += kChannels)
                    SetImagePixel(views[f], x, y, true, ColorRGBAf(in[0], in[1], in[2], in[3]));
        }
    }
}

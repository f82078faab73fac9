#pragma once
// A two-dimensional texture with six square faces (class 89), stored as six images of the texture
// data in the order +X, -X, +Y, -Y, +Z, -Z, each with its own mip chain, uploaded as one cube
// texture. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"

#include <vector>

class Cubemap : public Texture2D
{
    REGISTER_DERIVED_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);

    int GetDimension() const override { return kTexDimCUBE; }
    // Faces as stored: no scaling or padding.
    void UploadTexture(bool dontUseSubImage) override;
    // Power-of-two square faces only; imageCount is always 6.
    bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 6) override;
    void RebuildMipMap() override;

    // Makes the faces meet without visible seams, level by level: edge and corner texels take the
    // average of the faces they join, and texels up to `width` pixels inward blend towards it. The
    // device texture is not updated (Apply does that). Needs image data and mip maps.
    void SmoothEdges(int width);

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

protected:
    // Square power-of-two faces.
    long long ExpectedImageSize() const override;
    bool IsValidImageCount(int count) const override { return count == 6; }

private:
    // Kept and serialized only.
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

// Seam smoothing of six side x side face buffers of 4 float channels (row by row, +X first) with
// the requested width (nothing for 0); texels blend at most side / 2 inward.
void SmoothCubemapFaces(float* faces[6], int side, int width);

int RegisterClass_Cubemap();

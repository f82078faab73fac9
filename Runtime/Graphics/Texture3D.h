#pragma once
// A volume texture (class 117): width x height x depth texels of an uncompressed format (1 to 9),
// with an optional mip chain. Level i has max(1, side >> i) on each axis; a level stores its slices
// one after the other, levels follow each other without padding. Neither OpenGL ES device takes
// volume textures, so uploads do nothing here. Main thread only.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

class Texture3D : public Texture
{
    REGISTER_DERIVED_CLASS(Texture3D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Sides of this many texels and more are refused.
    static const int kMaxVolumeSide = 1025;

    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture3D() override;

    bool ReleaseEngineResources() override;
    void CompleteLoad(int mode) override;
    void Reset() override;
    int GetRuntimeMemorySize() const override { return m_DataSize; }

    int GetDimension() const override { return kTexDim3D; }
    // The first slice of level 0, scaled into the view.
    bool ExtractImage(ImageReference* image, int imageIndex) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void ReloadToGfxDevice() override {}

    // Power-of-two sides below 1025 (0 counts as a power of two), formats 1 to 9.
    bool Init(int width, int height, int depth, int format, bool mipMap);
    void UploadTexture(bool full);
    void Apply(bool updateMipMaps);
    // A level as one two-dimensional image of width x (height x depth) texels, read or written whole.
    bool GetPixels(ColorRGBAf* colors, int mip) const;
    void SetPixels(int count, const ColorRGBAf* colors, int mip);

    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return m_Format; }
    int GetDataSize() const { return m_DataSize; }
    UInt8* GetImageData() { return m_ImageData; }
    bool IsUploaded() const { return m_TextureUploaded; }

private:
    // Bytes of levels 0 to levelCount - 1.
    long long LevelsSize(int levelCount) const;
    // The start of level `mip`, and its texel counts.
    UInt8* LevelData(int mip, int& width, int& height, int& depth) const;
    void FreeData();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    int m_Format = 5; // ARGB32
    UInt8* m_ImageData = nullptr;
    int m_DataSize = 0;
    bool m_MipMap = false;
    bool m_TextureUploaded = false;
};

int RegisterClass_Texture3D();

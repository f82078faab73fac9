#pragma once
// The engine's image texture (class 28): it keeps its image data in memory (one or more images,
// each a full mip chain), creates and re-creates the device textures from it, scales or pads images
// whose size the device cannot take, frees the CPU copy after upload when it is not readable, and
// serializes itself. Cube maps derive from it.
//
// Main thread only, except PrepareOnLoadingThread (the loading thread appends to the upload queue
// under its mutex).

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

#include <vector>

class Mutex;

class Texture2D : public Texture
{
    REGISTER_DERIVED_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    // InitTexture flags.
    enum
    {
        kMipmapMask = 1,
        kKeepPreviousData = 4, // the caller keeps ownership of the previous data and device textures
        kUploadFlagsFromInit = 8,
    };
    // Sides above this are refused by InitTexture.
    static const int kMaxTextureSide = 10000;

    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    // Frees the image data, then releases the device textures; leaves the upload queue.
    ~Texture2D() override;

    bool ReleaseEngineResources() override;
    // Nothing for mode 0 or 4 without data, nor for a threaded read (bit 2) already uploaded;
    // otherwise the upload.
    void CompleteLoad(int mode) override;
    // Queues the texture for the main thread's next IntegratePendingUploads, then sleeps 1 ms.
    void PrepareOnLoadingThread() override;
    void Reset() override;
    // The object record itself, without image data.
    int GetRuntimeMemorySize() const override { return int(sizeof(*this)); }

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference* image, int imageIndex) const override;
    TextureID GetUnscaledTextureID() const override { return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void ApplySettings() override;
    void ReloadToGfxDevice() override;

    virtual void UploadTexture(bool dontUseSubImage);
    // Allocates empty image data for a new size and format (contents undefined); false, with the
    // previous image untouched, on refusal.
    virtual bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 1);
    void UpdateImageData();
    void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    // A view over level `mip` of image `frame`; false for compressed formats, without data, or for a
    // frame or level that does not exist.
    bool GetImageReference(ImageReference* image, int frame = 0, int mip = 0) const;
    // The mip count of the stored size.
    int GetMipmapCount() const;
    // Uploads what the loading thread queued. Main thread, once per frame and in level loads.
    static void IntegratePendingUploads();
    // The queue's mutex, held for a whole batch above 512 KiB.
    static Mutex& GetUploadQueueMutex();
    static size_t GetPendingUploadCount();

    // ---- Pixel access (Texture2DPixelAccess.cpp); coordinates of the stored image, row 0 first ----
    bool CheckReadable() const;
    void SetPixel(int frame, int x, int y, const ColorRGBAf& color);
    // White on failure.
    ColorRGBAf GetPixel(int frame, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int frame, float u, float v) const;
    void SetPixels(int x, int y, int blockWidth, int blockHeight, int colorCount, const ColorRGBAf* colors, int mip, int frame);
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, int frame, ColorRGBAf* colors) const;
    // count must be the level's width x height.
    void SetPixels32(int mip, const ColorRGBA32* colors, int count);
    // Exactly the level's width x height pixels; compressed levels are decoded.
    bool GetPixels32(int mip, ColorRGBA32* colors) const;
    // Copies a rectangle of the current frame buffer into image `frame` at (destX, destY).
    bool ReadPixels(int frame, int x, int y, int width, int height, int destX, int destY, bool flip, bool recalculateMipMaps);
    bool EncodeToPNG(std::vector<UInt8>& buffer);
    // A new empty image of that size; the old pixels are not kept.
    bool Resize(int width, int height, int format, bool mipMap);
    void Apply(bool updateMipMaps, bool makeNoLongerReadable);
    // No compression runs on this platform.
    void Compress(bool highQuality);

    UInt8* GetRawImageData() { return m_ImageData; }
    const UInt8* GetRawImageData() const { return m_ImageData; }
    int GetTextureFormat() const { return m_TextureFormat; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetInitFlags() const { return m_InitFlags; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledTextureUploaded; }
    TextureID GetUnscaledTextureIDRaw() const { return m_UnscaledTexID; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }

protected:
    // The image data and its upload.
    void FreeImageData();
    // Deletes the device textures that exist and clears the uploaded flags (the IDs stay).
    void DeleteDeviceTextures();
    // Steps 7 to 9 of InitTexture: the power-of-two status (forcing clamp where the device asks),
    // the device size and the texel size.
    void UpdateDeviceSize();
    // The upload flags: 1 for a full upload, 2 from the initialisation flags.
    UInt32 UploadFlags(bool fullUpload) const;
    // Reads the serialized image data: validates the fields against the block and keeps the block
    // only when they agree.
    template<class TransferFunction>
    void TransferImageData(TransferFunction& transfer);
    // The bytes the fields imply for one image; -1 for fields a texture cannot have.
    virtual long long ExpectedImageSize() const;
    // Whether a texture of this class holds that many images of data.
    virtual bool IsValidImageCount(int count) const { return count >= 0; }

    UInt8* m_ImageData = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_TextureFormat = 5; // ARGB32
    int m_CompleteImageSize = 0;
    TextureID m_UnscaledTexID;
    int m_ImageCount = 0;
    int m_TextureDimension = 0;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_InitFlags = 0;
    bool m_MipMap = false;
    bool m_PowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;

private:
    void RemoveFromUploadQueue();
};

int RegisterClass_Texture2D();

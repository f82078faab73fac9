#pragma once
// The abstract texture whose pixels come from a moving picture (the host's camera texture derives
// from it). The base owns a CPU buffer of 32-bit pixels that the subclass fills frame by frame, the
// device texture it uploads that buffer into, the padding of that texture to a size the device
// accepts, the play state and the per-frame "updated" flag; every video texture is listed, and the
// player loop updates the list once per frame. It also builds, once, the integer tables with which
// subclasses convert video-range YCbCr frames to RGB.
// Main thread only.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    // Releases the buffer, leaves the list and deletes the device texture.
    ~BaseVideoTexture() override;

    // Padded width x padded height x 4.
    int GetRuntimeMemorySize() const override { return m_PaddedWidth * m_PaddedHeight * 4; }
    int GetDimension() const override { return kTexDim2D; }
    // The picture (video width x height of the buffer) blitted into the caller's image; false
    // without a buffer.
    bool ExtractImage(ImageReference* image, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void ReloadToGfxDevice() override {}

    // The subclass fetches a new frame, writes it into the buffer and calls UploadTextureData.
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    // Degrees the picture is turned (0, 90, 180 or 270).
    virtual int GetVideoRotationAngle() const { return 0; }
    // The texture format of the buffer's pixels (ARGB32 here).
    virtual int GetBufferTextureFormat() const;

    // Sizes the buffer and the device texture for a picture of width x height pixels: the texture
    // is padded to powers of two unless the device takes other sizes, and the buffer keeps one
    // extra column and row (repeating the picture's last ones) where the texture has room, so that
    // filtering at the edges does not blend in padding. Logs "integer overflow in multiplication"
    // and allocates nothing when the buffer would not fit in 32 bits.
    void InitVideoMemory(int width, int height);
    void ReleaseVideoMemory();
    // Repeats the last column and row into the spare ones and uploads the buffer.
    void UploadTextureData();
    bool DidUpdateThisFrame() const { return m_UpdatedThisFrame; }

    // Once per frame: clears every listed texture's updated flag and updates the playing ones
    // (textures made during an update are visited too).
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    // Stop, then ReloadToGfxDevice, on every listed texture.
    static void StopVideoTextures();
    static int GetVideoTextureCount();

    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }
    int GetPaddedWidth() const { return m_PaddedWidth; }
    int GetPaddedHeight() const { return m_PaddedHeight; }
    int GetRowLength() const { return m_RowLength; }
    int GetRowCount() const { return m_RowCount; }
    // Row r of the picture starts at r x row length; null without a buffer.
    uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    // Pixels the buffer holds (row length x (row count + 1): one spare row before the picture).
    int64_t GetAllocatedPixels() const { return m_ImageBuffer != nullptr ? int64_t(m_RowLength) * (m_RowCount + 1) : 0; }

protected:
    void SetUpdatedThisFrame(bool updated) { m_UpdatedThisFrame = updated; }

private:
    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    int m_PaddedWidth = 16;
    int m_PaddedHeight = 16;
    int m_RowLength = 0;
    int m_RowCount = 0;
    uint32_t* m_ImageBuffer = nullptr;
    bool m_IsPlaying = false;
    bool m_UpdatedThisFrame = false;
};

// The BT.601 video-range YCbCr to RGB tables in 8-bit fixed point, 256 entries by sample value
// (built by the first video texture): red from Cr, green from Cr, green from Cb, blue from Cb, luma.
// The clamp table is indexed by a channel value + 384 and answers it clamped to 0..255.
struct VideoYCbCrTables
{
    int32_t redFromCr[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];
    int32_t blueFromCb[256];
    int32_t luma[256];
    uint8_t clamp[1024];
};
const VideoYCbCrTables& GetVideoYCbCrTables();

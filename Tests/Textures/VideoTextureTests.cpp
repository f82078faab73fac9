/*
 * Tests video textures fed by a camera: how their memory is padded, how a frame reaches the OpenGL
 * ES 1 device, and which textures an update pass reads. A scripted backend stands where the host's
 * cameras would, so a playing texture gets frames of the size and value the test sets. The fixture
 * installs that backend once the device is up and removes it only after its textures are
 * destroyed. Tests make their textures through NewCamera, which lists them for that teardown.
 */
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/WebCamTexture.h"
#include "Tests/GfxDevice/GLES1TestSupport.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

// The host's cameras as the tests script them: one camera whose frames are frameWidth x
// frameHeight pixels of one value; a hook may run inside each frame read.
class ScriptedCameras : public CameraCaptureBackend
{
public:
    class Session : public CameraCaptureSession
    {
    public:
        explicit Session(ScriptedCameras& owner) : m_Owner(owner) {}
        void Start() override {}
        void Pause() override {}
        bool ReadFrame(int& width, int& height, std::vector<uint32_t>& pixels) override
        {
            // The hook runs before the size and value are read, so what it changes in them already
            // applies to this frame.
            if (m_Owner.onRead)
                m_Owner.onRead();
            width = m_Owner.frameWidth;
            height = m_Owner.frameHeight;
            // The size is multiplied as size_t, so large frame sizes do not overflow int.
            pixels.assign(size_t(width) * size_t(height), m_Owner.frameValue);
            return true;
        }

    private:
        // A reference, not a copy: the backend must outlive its sessions, and changes a test makes
        // between frames are seen by sessions already open.
        ScriptedCameras& m_Owner;
    };

    std::vector<CameraDeviceInfo> ListDevices() override { return {CameraDeviceInfo{"Scripted", 0}}; }
    // The requested size and rate are ignored; a frame's size comes from frameWidth and
    // frameHeight alone, so a test must set them to match its texture.
    std::unique_ptr<CameraCaptureSession> Open(const CameraDeviceInfo&, int, int, float) override { return std::make_unique<Session>(*this); }

    int frameWidth = 16;
    int frameHeight = 16;
    uint32_t frameValue = 0xFF0000FFu; // ARGB bytes 255, 0, 0, 255: opaque blue
    std::function<void()> onRead;
};

namespace
{
class VideoTextureTest : public GLES1DeviceTest
{
protected:
    void SetUp() override
    {
        GLES1DeviceTest::SetUp();
        // A null console ends the setup before the backend is installed. TearDown still runs then,
        // with an empty list.
        if (console == nullptr)
            return;
        // SetUp runs for each test, but the static's initialiser runs once per process, so the
        // classes are registered a single time.
        static const bool registered = [] {
            EnsureTextureClasses();
            WebCamTexture::InternalRegisterClass();
            return true;
        }();
        (void)registered;
        CameraCapture::SetBackend(&cameras);
    }

    void TearDown() override
    {
        // Destroyed while the backend and the device are still in place, because an open session
        // refers to the backend.
        for (WebCamTexture* texture : made)
            DestroySingleObject(texture);
        made.clear();
        CameraCapture::SetBackend(nullptr);
        GLES1DeviceTest::TearDown();
    }

    // The fixture owns the texture. A test that destroys one itself must also take it out of the
    // list, or TearDown destroys it a second time.
    WebCamTexture* NewCamera()
    {
        WebCamTexture* texture = static_cast<WebCamTexture*>(Object::CreateByClassID(ClassID(WebCamTexture)));
        made.push_back(texture);
        return texture;
    }

    std::vector<WebCamTexture*> made;
    ScriptedCameras cameras;
};
} // namespace

TEST_F(VideoTextureTest, VideoMemoryIsPaddedForTheDeviceWithARepeatedEdge)
{
    // At level 0 each side grows to a power of two, 640 x 480 to 1024 x 512, and one column and
    // row are added for the repeated edge: 641 x 481. At level 2, or when the size is a power of
    // two already, nothing is padded and nothing added.
    const struct
    {
        int npot;
        int width, height;
        int paddedWidth, paddedHeight, rowLength, rowCount;
    } cases[] = {
        {0, 640, 480, 1024, 512, 641, 481},
        {2, 640, 480, 640, 480, 640, 480},
        {0, 1024, 512, 1024, 512, 1024, 512},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.npotLevel = c.npot;
        WebCamTexture* texture = NewCamera();
        texture->InitVideoMemory(c.width, c.height);
        EXPECT_EQ(texture->GetPaddedWidth(), c.paddedWidth);
        EXPECT_EQ(texture->GetPaddedHeight(), c.paddedHeight);
        EXPECT_EQ(texture->GetRowLength(), c.rowLength);
        EXPECT_EQ(texture->GetRowCount(), c.rowCount);
        // One row more is allocated than the row count: 641 * 482 = 308962 pixels in the first
        // case.
        EXPECT_EQ(texture->GetAllocatedPixels(), int64_t(c.rowLength) * (c.rowCount + 1));
        EXPECT_FLOAT_EQ(texture->GetUVScaleX(), float(c.width) / float(c.paddedWidth));
        EXPECT_FLOAT_EQ(texture->GetUVScaleY(), float(c.height) / float(c.paddedHeight));
        EXPECT_TRUE(texture->DidUpdateThisFrame());
    }
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));

    WebCamTexture* huge = NewCamera();
    // 40000 x 40000 is 1.6 billion pixels, or 6.4 billion bytes at four bytes each, more than 32
    // bits can count. The texture is left without a buffer, and ExtractImage has to answer false.
    huge->InitVideoMemory(40000, 40000);
    EXPECT_NE(console->Text().find("integer overflow in multiplication"), std::string::npos);
    EXPECT_EQ(huge->GetImageBuffer(), nullptr);
    Image image(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(huge->ExtractImage(&image, 0));
}

TEST_F(VideoTextureTest, FramesUploadWithTheEdgeRepeatedAndDrawOnTheDevice)
{
    gGraphicsCaps.npotLevel = 0;
    WebCamTexture* texture = NewCamera();
    texture->InitVideoMemory(6, 3);
    cameras.frameWidth = 6;
    cameras.frameHeight = 3;
    texture->Play();
    hooks->StartRecording();
    BaseVideoTexture::UpdateVideoTextures();
    hooks->StopRecording();
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    // The extra column and row repeat the picture's last ones.
    const uint32_t* buffer = texture->GetImageBuffer();
    // With a row length of 7, index 6 is the extra column of the first row, and 3 * 7 + 6 = 27 is
    // the corner of the extra row.
    EXPECT_EQ(buffer[6], cameras.frameValue);
    EXPECT_EQ(buffer[3 * 7 + 6], cameras.frameValue);
    std::vector<RecordedGLCall> uploads = hooks->CallsTo("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    // Arguments 4 and 5 of glTexSubImage2D are width and height: the 6 x 3 picture goes up as 7 x
    // 4, edge included.
    EXPECT_EQ(uploads[0].args[4], 7);
    EXPECT_EQ(uploads[0].args[5], 4);

    Image extracted(6, 3, kTexFormatRGBA32);
    ASSERT_TRUE(texture->ExtractImage(&extracted, 0));
    EXPECT_EQ(extracted.GetImageData()[2], 255); // blue

    // Drawn through unit 0 with the UV scale as the texture matrix: blue over the viewport.
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    device.SetTexture(kShaderFragment, 0, 0, texture->GetTextureID(), kTexDim2D, 0.0f);
    Matrix4x4f uvScale = Matrix4x4f::identity;
    uvScale[0] = texture->GetUVScaleX();
    uvScale[5] = texture->GetUVScaleY();
    device.SetTextureTransform(0, kTexDim2D, kTexGenDisabled, false, uvScale);
    device.ImmediateColor(1, 1, 1, 1);
    DrawQuad();
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{0, 0, 255, 255}));
    SavePNG("gles1_video_texture.png");
    device.EndFrame();
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VideoTextureTest, StoppedTexturesAreSkippedAndTexturesMadeDuringAnUpdateAreVisited)
{
    WebCamTexture* stopped = NewCamera();
    stopped->InitVideoMemory(4, 4);
    stopped->Play();
    stopped->Stop();
    WebCamTexture* playing = NewCamera();
    playing->Play();
    WebCamTexture* madeLater = nullptr;
    // Adds a texture while the update is under way. The null check stops the new texture's own
    // read from making yet another.
    cameras.onRead = [&] {
        if (madeLater == nullptr)
        {
            madeLater = NewCamera();
            madeLater->Play();
        }
    };
    BaseVideoTexture::UpdateVideoTextures();
    cameras.onRead = nullptr;
    EXPECT_FALSE(stopped->IsCaptureRunning());
    // InitVideoMemory by itself marks a texture as updated, so false here shows that the mark was
    // cleared and no frame replaced it.
    EXPECT_FALSE(stopped->DidUpdateThisFrame());
    EXPECT_TRUE(playing->DidUpdateThisFrame());
    ASSERT_NE(madeLater, nullptr);
    EXPECT_TRUE(madeLater->DidUpdateThisFrame());

    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    const int count = BaseVideoTexture::GetVideoTextureCount();
    DestroySingleObject(madeLater);
    // madeLater was the last one listed, so pop_back removes exactly the pointer just destroyed.
    made.pop_back();
    EXPECT_EQ(BaseVideoTexture::GetVideoTextureCount(), count - 1);

    const VideoYCbCrTables& tables = GetVideoYCbCrTables();
    EXPECT_EQ(tables.luma[16], 0);
    EXPECT_EQ(tables.luma[235], 254);
    EXPECT_EQ(tables.clamp[0], 0);
    EXPECT_EQ(tables.clamp[384 + 300], 255);
}

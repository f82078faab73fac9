// The temporary render texture pool: naming, reuse by exact match with reset sampling, ageing out,
// foreign releases and sizes from the current camera.
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Tests/GfxDevice/FixedCamera.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class TempPoolTest : public RecordingDeviceTest
{
protected:
    TempRenderTexturePool& Pool() { return *GetTempRenderTexturePool(); }
    RenderTexture* Get(int width, int height, int depth = kDepthFormat24, UInt32 flags = 0, int readWrite = 0)
    {
        // The default format is a request, not a real format: the pool resolves it to the device's
        // own, as the first test checks.
        return Pool().GetTempBuffer(width, height, depth, kRTFormatDefault, flags, readWrite);
    }
    // Each Update moves the pool on by one frame, so this stands in for that many rendered frames.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Pool().Update();
    }
    void TearDown() override
    {
        SetCurrentCamera(nullptr);
        // The colour space is global state and would otherwise leak into later tests.
        SetActiveColorSpace(kUninitializedColorSpace);
        RecordingDeviceTest::TearDown();
    }
};
} // namespace

TEST_F(TempPoolTest, RequestsWithoutReleaseGetNewTexturesNamedInOrder)
{
    RenderTexture* first = Get(256, 256);
    // The first texture is still handed out, so an identical request must not share it.
    RenderTexture* second = Get(256, 256);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1");
    EXPECT_STREQ(second->GetName(), "TempBuffer 2");
    EXPECT_EQ(first->GetHideFlags(), 4);
    EXPECT_EQ(first->GetColorFormat(), Recorder().GetDefaultRTFormat());
    EXPECT_EQ(Pool().GetUsedCount(), 2);
    // Made lazily: the surfaces come with the first binding.
    EXPECT_FALSE(first->IsCreated());
}

TEST_F(TempPoolTest, AReleasedTextureIsReusedOnlyByAnExactMatchWithItsSamplingReset)
{
    RenderTexture* texture = Get(256, 256);
    // Textures are compared by instance id, which stays usable even after the pool has destroyed
    // the object.
    const SInt32 id = texture->GetInstanceID();
    // All three settings differ from what a fresh request gets, nearest against bilinear, repeat
    // against clamp and 4 against 1, so a missed reset shows.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapRepeat);
    texture->SetAnisoLevel(4);
    Pool().ReleaseTempBuffer(texture);

    // Another size or another depth hint makes a new texture.
    RenderTexture* smaller = Get(128, 128);
    EXPECT_NE(smaller->GetInstanceID(), id);
    RenderTexture* hinted = Get(256, 256, kDepthFormat24, TempRenderTexturePool::kDepthHint);
    EXPECT_NE(hinted->GetInstanceID(), id);
    EXPECT_TRUE(hinted->GetDepthHint());
    // In gamma space no pooled texture is sRGB, so an sRGB request never matches.
    RenderTexture* srgb = Get(256, 256, kDepthFormat24, 0, TempRenderTexturePool::kReadWriteSRGB);
    EXPECT_NE(srgb->GetInstanceID(), id);

    // The three requests that did not match left the released texture free, so this one finds it
    // and empties the free list.
    RenderTexture* again = Get(256, 256);
    EXPECT_EQ(again->GetInstanceID(), id);
    EXPECT_EQ(again->GetFilterMode(), kTexFilterBilinear);
    EXPECT_EQ(again->GetWrapMode(), kTexWrapClamp);
    EXPECT_EQ(again->GetAnisoLevel(), 1);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
}

TEST_F(TempPoolTest, IdleTexturesAgeOutAfterSixteenFramesUnlessTakenBack)
{
    // Released in frame 10, taken back in frame 20.
    Frames(10);
    RenderTexture* kept = Get(32, 32);
    const SInt32 keptID = kept->GetInstanceID();
    Pool().ReleaseTempBuffer(kept);
    Frames(10);
    EXPECT_EQ(Pool().GetFrame(), 20);
    // Ten idle frames are below the limit of sixteen, so the texture survives and is handed out
    // again, which ends its ageing.
    EXPECT_EQ(Get(32, 32)->GetInstanceID(), keptID);

    RenderTexture* idle = Get(64, 64);
    const SInt32 idleID = idle->GetInstanceID();
    Pool().ReleaseTempBuffer(idle);
    // Fifteen idle frames keep the texture and the sixteenth destroys it. From then on the pointer
    // is dead and only the id may be used.
    Frames(15);
    EXPECT_NE(Object::IDToPointer(idleID), nullptr);
    Frames(1);
    EXPECT_EQ(Object::IDToPointer(idleID), nullptr);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
    // Handed out, it stays however long.
    EXPECT_NE(Object::IDToPointer(keptID), nullptr);

    // Unlike ageing, ReleaseAll destroys textures that are still handed out, so callers must drop
    // their pointers.
    Pool().ReleaseAll();
    EXPECT_EQ(Object::IDToPointer(keptID), nullptr);
    EXPECT_EQ(Pool().GetUsedCount(), 0);
}

TEST_F(TempPoolTest, ReleasingATextureNotFromThePoolIsReported)
{
    // Created directly, this texture is unknown to the pool, which reports the release and does
    // not adopt it. The test still owns it and destroys it at the end.
    RenderTexture* foreign = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
    Pool().ReleaseTempBuffer(foreign);
    EXPECT_NE(console->Text().find("Attempting to release RenderTexture that were not gotten as a temp buffer"), std::string::npos);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
    RenderTexture* pooled = Get(16, 16);
    Pool().ReleaseTempBuffer(pooled);
    // A second release must not list the texture twice, or two later requests could be given the
    // same one.
    Pool().ReleaseTempBuffer(pooled);
    EXPECT_EQ(Pool().GetFreeCount(), 1);
    DestroySingleObject(foreign);
}

TEST_F(TempPoolTest, UnsizedRequestsTakeTheCurrentCamerasPixelRectangle)
{
    // A size of -1 needs a current camera, and with none set the result is null.
    EXPECT_EQ(Get(-1, -1), nullptr);
    // A cube map needs equal sides, so 64 × 32 is refused.
    EXPECT_EQ(Get(64, 32, kDepthFormat24, TempRenderTexturePool::kCubemap), nullptr);
    FixedCamera camera(Rectf(10, 20, 99.6f, 50.2f), Rectf(0, 0, 100, 50));
    SetCurrentCamera(&camera);
    RenderTexture* sized = Get(-1, -1);
    ASSERT_NE(sized, nullptr);
    // 100 × 50 agrees with 99.6 and 50.2 rounded to the nearest whole pixel.
    EXPECT_EQ(sized->GetDataWidth(), 100);
    EXPECT_EQ(sized->GetDataHeight(), 50);
    // Each side is resolved by itself: the width comes from the camera and the given height of 8
    // is kept.
    RenderTexture* half = Get(-1, 8);
    EXPECT_EQ(half->GetDataWidth(), 100);
    EXPECT_EQ(half->GetDataHeight(), 8);
}

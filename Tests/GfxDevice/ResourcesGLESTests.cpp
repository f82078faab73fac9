/*
 * Checks the OpenGL ES 1 device by the GL calls it issues and the pixels it leaves behind. A test
 * drives the device while hooks records the calls made between StartRecording and StopRecording,
 * then compares their counts and arguments with values worked out by hand. The recording and the
 * captured console text build up across steps, so a step that counts afresh clears them first. The
 * tests that draw to or read from the main framebuffer begin a plain frame first and end it after
 * their last check.
 */
#include "Tests/GfxDevice/GLES1TestSupport.h"
#include "Tests/GfxDevice/PositionColorMesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
// Returns eight separate vertices, the same four counter-clockwise corners twice, so that indices
// 0 to 7 form two complete quads without sharing a vertex.
std::vector<PositionColor> RedSquare()
{
    // Two quads' worth of corners covering the viewport, red.
    std::vector<PositionColor> vertices;
    for (int q = 0; q < 2; ++q)
    {
        vertices.push_back({-1, -1, 0, 255, 0, 0, 255});
        vertices.push_back({1, -1, 0, 255, 0, 0, 255});
        vertices.push_back({1, 1, 0, 255, 0, 0, 255});
        vertices.push_back({-1, 1, 0, 255, 0, 0, 255});
    }
    return vertices;
}
} // namespace

TEST_F(GLES1DeviceTest, MeshBuffersKeepDynamicDataOnTheCPUAndDrawQuadsAsTriangles)
{
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    std::vector<PositionColor> vertices = RedSquare();
    const std::vector<UInt16> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    const ChannelAssigns channels = PositionColorChannels();

    GLESVBO* dynamicMesh = static_cast<GLESVBO*>(device.CreateVBO());
    // The stream mode has to be set before the data arrives: a dynamic stream gets no GL buffer,
    // hence the name 0 below, and without a buffer there is nothing to lose.
    dynamicMesh->SetVertexStreamMode(0, kStreamModeDynamic);
    dynamicMesh->SetVertexData(PositionColorUpload(vertices));
    EXPECT_EQ(dynamicMesh->GetBufferName(), 0u);
    EXPECT_FALSE(dynamicMesh->IsVertexBufferLost());

    GLESVBO* staticMesh = static_cast<GLESVBO*>(device.CreateVBO());
    staticMesh->SetVertexData(PositionColorUpload(vertices));
    // The last field is a mask of primitive types, one bit per type, so it must include the type
    // that DrawIndexed is given later.
    staticMesh->SetIndexData(IndexUploadData{indices.data(), 8, 1u << kPrimitiveQuads});
    EXPECT_NE(staticMesh->GetBufferName(), 0u);
    EXPECT_FALSE(staticMesh->IsVertexBufferLost());

    // Resetting the statistics here makes the triangle count below that of this one draw.
    device.ResetFrameStats();
    hooks->StartRecording();
    staticMesh->DrawIndexed(channels, 0, 8, kPrimitiveQuads, 0, 8);
    hooks->StopRecording();
    std::vector<RecordedGLCall> draws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // Argument 1 of glDrawElements is the index count. Eight quad indices make 2 quads, each split
    // into 2 triangles of 3 indices: 2 * 2 * 3 = 12 indices, or 4 triangles.
    EXPECT_EQ(draws[0].args[1], 12);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().tris, 4);
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{255, 0, 0, 255}));

    // Once its buffers are released, the static mesh reports its vertex buffer as lost, whereas
    // before this call it did not.
    staticMesh->ReleaseBuffers();
    EXPECT_TRUE(staticMesh->IsVertexBufferLost());
    // Indices past the CPU copy's vertices are not drawn from client arrays.
    const UInt16 outside[3] = {0, 1, 200};
    // The recording still holds the static mesh's glDrawElements, which would spoil the count of
    // zero expected below.
    hooks->Clear();
    hooks->StartRecording();
    dynamicMesh->DrawCustomIndexed(channels, outside, 3, kPrimitiveTriangles, 0, 200, 201);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glDrawElements"), 0);
    device.DeleteVBO(dynamicMesh);
    device.DeleteVBO(staticMesh);
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}

TEST_F(GLES1DeviceTest, DynamicChunksSizeTheirBlocksAndDrawByMode)
{
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    DynamicGLESVBO& dynamic = static_cast<DynamicGLESVBO&>(device.GetDynamicVBO());
    const UInt32 positionColor = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    // Position and colour take 16 bytes a vertex, so 3 vertices need 48 bytes and 5 need 80.
    // Position alone takes 12, and 3 * 12 = 36 comes out as 40, which fits rounding up to a
    // multiple of 8. A request for no vertices still gets a block of 128 bytes.
    const struct
    {
        UInt32 mask;
        UInt32 vertices;
        UInt32 bytes;
    } sizes[] = {{positionColor, 3, 48}, {positionColor, 5, 80}, {1u << kShaderChannelVertex, 3, 40}, {positionColor, 0, 128}};
    for (const auto& c : sizes)
    {
        void* vertexMemory = nullptr;
        void* indexMemory = nullptr;
        ASSERT_TRUE(dynamic.AcquireChunk(c.mask, c.vertices, 0, kDrawTriangleStrip, &vertexMemory, &indexMemory));
        EXPECT_EQ(dynamic.GetRequestedVertexBytes(), c.bytes);
        // Each acquired chunk is released before the next is acquired, even when nothing was
        // written to it.
        dynamic.ReleaseChunk(0, 0);
    }

    const ChannelAssigns channels = PositionColorChannels();
    // Strip order runs bottom left, bottom right, top left, top right, so the two triangles share
    // the diagonal and fill the viewport.
    std::vector<PositionColor> strip = {{-1, -1, 0, 0, 255, 0, 255}, {1, -1, 0, 0, 255, 0, 255}, {-1, 1, 0, 0, 255, 0, 255},
                                        {1, 1, 0, 0, 255, 0, 255}};
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    hooks->StartRecording();
    // Mode 0 with no indices draws nothing.
    ASSERT_TRUE(dynamic.AcquireChunk(positionColor, 4, 6, kDrawIndexedTriangles, &vertexMemory, &indexMemory));
    memcpy(vertexMemory, strip.data(), 64);
    // Six indices were reserved, but the counts given at release decide what is drawn: 4 vertices
    // and 0 indices leave an indexed mode with nothing to draw.
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(channels);
    // Both draw calls are summed so that the check holds whichever path a draw might have taken.
    EXPECT_EQ(hooks->Count("glDrawElements") + hooks->Count("glDrawArrays"), 0);
    // Mode 1 needs none: a strip over the viewport.
    ASSERT_TRUE(dynamic.AcquireChunk(positionColor, 4, 0, kDrawTriangleStrip, &vertexMemory, &indexMemory));
    memcpy(vertexMemory, strip.data(), 64);
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(channels);
    // Mode 2 draws quads through the shared quad indices, never more quads than they hold.
    const UInt32 manyQuads = 16381;
    ASSERT_TRUE(dynamic.AcquireChunk(positionColor, manyQuads * 4, 0, kDrawQuads, &vertexMemory, &indexMemory));
    // With every vertex at the origin the quads have no area and cover no pixels, so the green
    // strip drawn before them is still there for ReadPixel below.
    memset(vertexMemory, 0, size_t(manyQuads) * 4 * sizeof(PositionColor));
    dynamic.ReleaseChunk(manyQuads * 4, 0);
    dynamic.DrawChunk(channels);
    hooks->StopRecording();
    std::vector<RecordedGLCall> quadDraws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(quadDraws.size(), 1u);
    EXPECT_EQ(quadDraws[0].args[0], GL_TRIANGLES);
    // The count is capped at 16380 quads of 6 indices, 98280 in all; the extra quad is left out
    // and the rest are still drawn.
    EXPECT_EQ(quadDraws[0].args[1], 16380.0 * 6);
    std::vector<RecordedGLCall> draws = hooks->CallsTo("glDrawArrays");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], GL_TRIANGLE_STRIP);
    EXPECT_EQ(ReadPixel(10, 50), (std::vector<unsigned char>{0, 255, 0, 255}));
    SavePNG("gles1_strip_chunk.png");
    device.EndFrame();
}

TEST_F(GLES1DeviceTest, RenderTargetsSwitchOnceAndTheMainFormatComesFromItsBits)
{
    GfxDeviceGLES& device = Device();
    const TextureID texture = device.CreateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 16, 16, 1, kTexDim2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), 16, 16, kTexDim2D, kDepthFormat24, 0);
    ASSERT_TRUE(color.IsValid());
    ASSERT_TRUE(depth.IsValid());
    // A depth format is refused for a colour surface, and the refusal shows as a handle with a
    // null object.
    EXPECT_EQ(device.CreateRenderColorSurface(texture, 16, 16, 1, kTexDim2D, kRTFormatDepth, 0).object, nullptr);

    // The result tells whether the targets changed: true for this first bind, false when the same
    // pair is bound again below.
    EXPECT_TRUE(device.BindRenderTargets(color, depth, 0));
    EXPECT_EQ(gGLES1.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(ReadPixel(4, 4), (std::vector<unsigned char>{0, 0, 255, 255}));
    hooks->StartRecording();
    EXPECT_FALSE(device.BindRenderTargets(color, depth, 0));
    // Count without a name covers every recorded call, so a repeated bind must not reach GL at
    // all.
    EXPECT_EQ(hooks->Count(), 0) << hooks->Describe();
    hooks->StopRecording();
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, color.object);
    EXPECT_EQ(device.GetDefaultRTFormat(), kRTFormatARGB32);

    // Destroying the active target goes back to the main framebuffer.
    device.DestroyRenderSurface(color);
    EXPECT_NE(console->Text().find("RenderTexture warning: Destroying active render texture. Switching to main context."), std::string::npos);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, nullptr);
    device.DestroyRenderSurface(depth);

    // Switching away from a mip-mapped colour surface rebuilds its mip maps.
    RenderSurfaceHandle mipped = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, kTexDim2D, kRTFormatARGB32, 2);
    RenderSurfaceHandle depth2 = device.CreateRenderDepthSurface(TextureID(), 16, 16, kTexDim2D, kDepthFormat16, 0);
    device.SetRenderTargets(1, &mipped, depth2, 0, 0);
    // Cleared after the mip-mapped surface was bound, so that only calls made by switching away
    // from it are counted.
    hooks->Clear();
    hooks->StartRecording();
    // A default handle names no surface, so passing it for both colour and depth returns to the
    // main framebuffer.
    RenderSurfaceHandle none;
    device.SetRenderTargets(1, &none, none, 0, 0);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glGenerateMipmapOES"), 1);
    device.DestroyRenderSurface(mipped);
    device.DestroyRenderSurface(depth2);

    // The host's own buffers: 5/6/5 colour is format 4, 24-bit depth format 2; filled in place.
    RenderSurfaceGLES* hostColor = CreateHostColorSurfaceGLES(nullptr, 7, 64, 64, false);
    ASSERT_NE(hostColor, nullptr);
    EXPECT_EQ(hostColor->format, kRTFormatRGB565);
    // Given an existing surface, the function overwrites it and returns the same pointer. Nothing
    // new is allocated, which is why hostColor is destroyed only once below.
    EXPECT_EQ(CreateHostColorSurfaceGLES(hostColor, 8, 32, 32, true), hostColor);
    EXPECT_EQ(hostColor->format, kRTFormatARGB32);
    EXPECT_EQ(hostColor->renderbuffer, 8u);
    RenderSurfaceGLES* hostDepth = CreateHostDepthSurfaceGLES(nullptr, 9, 64, 64, true);
    EXPECT_EQ(hostDepth->format, kDepthFormat24);
    DestroyHostSurfaceGLES(hostColor);
    DestroyHostSurfaceGLES(hostDepth);

    const struct
    {
        int r, g, b, a;
        int format;
    } mains[] = {{5, 6, 5, 0, kRTFormatRGB565}, {8, 8, 8, 8, kRTFormatARGB32}, {4, 4, 4, 4, kRTFormatARGB4444}};
    // No render surface is bound by now, so the format has to come from the channel sizes that GL
    // reports. The hooks fake those sizes: 5, 6, 5 and 0 bits, for example, must give RGB565.
    for (const auto& c : mains)
    {
        hooks->FakeInteger(GL_RED_BITS, c.r);
        hooks->FakeInteger(GL_GREEN_BITS, c.g);
        hooks->FakeInteger(GL_BLUE_BITS, c.b);
        hooks->FakeInteger(GL_ALPHA_BITS, c.a);
        EXPECT_EQ(device.GetActiveRenderTargetFormat(), c.format) << c.r << c.g << c.b << c.a;
    }
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLES1DeviceTest, UploadsDecompressOrConvertWhatTheDriverLacks)
{
    GfxDeviceGLES& device = Device();
    // 8 x 8 with one level; DXT blocks of zero decode to black.
    std::vector<UInt8> data(8 * 8 * 4 * 2, 0);
    // DXT1 is passed on compressed because its capability is switched on below. DXT3 and DXT5 are
    // unpacked to RGBA with a warning, and ARGB32 is converted without one.
    const struct
    {
        int format;
        bool warns;
        const char* call;
    } cases[] = {{kTexFormatDXT1, false, "glCompressedTexImage2D"}, {kTexFormatDXT3, true, "glTexImage2D"},
                 {kTexFormatDXT5, true, "glTexImage2D"}, {kTexFormatARGB32, false, "glTexImage2D"}};
    // A driver with DXT1 (llvmpipe refuses the enum for this API, so its error is drained below).
    gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1] = true;
    for (const auto& c : cases)
    {
        const TextureID texture = device.CreateTextureID();
        // A fresh capture for each case keeps a warning from an earlier format out of the text
        // searched below.
        delete console;
        console = new ConsoleCapture();
        hooks->Clear();
        hooks->StartRecording();
        device.UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 8, 8, c.format, 1, 1, 0, 0, 0);
        hooks->StopRecording();
        // Reading the error also clears it, so the one DXT1 may raise does not reach the next case
        // or the final check.
        const GLenum error = gGLES1.GetError();
        if (c.format != kTexFormatDXT1)
        {
            EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << c.format << hooks->Describe();
        }
        const std::string text = console->Text();
        EXPECT_EQ(text.find("WARNING: DXT texture format is not supported, decompressing texture\n") != std::string::npos, c.warns) << c.format;
        EXPECT_EQ(text.find("swapping DXT channels"), std::string::npos);
        std::vector<RecordedGLCall> uploads = hooks->CallsTo(c.call);
        ASSERT_EQ(uploads.size(), 1u) << c.format;
        if (std::string(c.call) == "glTexImage2D")
        {
            // Arguments 6 and 7 of glTexImage2D are the pixel format and type. ARGB32 data must
            // arrive as RGBA bytes too.
            EXPECT_EQ(uploads[0].args[6], GL_RGBA);
            EXPECT_EQ(uploads[0].args[7], GL_UNSIGNED_BYTE);
        }
        device.DeleteTexture(texture);
    }

    // Skipped levels: source level 2 of 16 x 16 becomes GL level 0 (4 x 4). A level larger than the
    // maximum size is left out and the later ones move down.
    std::vector<UInt8> chain(size_t(CalculateMipMapOffset(16, 16, kTexFormatRGBA32, 5)), 128);
    const TextureID texture = device.CreateTextureID();
    hooks->Clear();
    hooks->StartRecording();
    // Of the five levels 16, 8, 4, 2 and 1, skipping two leaves 4, 2 and 1, hence three uploads.
    // Argument 1 is the GL level and argument 3 the width.
    device.UploadTexture2D(texture, kTexDim2D, chain.data(), int(chain.size()), 16, 16, kTexFormatRGBA32, 5, 1, 2, 0, 0);
    std::vector<RecordedGLCall> levels = hooks->CallsTo("glTexImage2D");
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].args[1], 0);
    EXPECT_EQ(levels[0].args[3], 4);
    hooks->Clear();
    // With a limit of 8 only the 16 x 16 level is too large, so four uploads remain and the 8 x 8
    // level becomes GL level 0.
    gGraphicsCaps.maxTextureSize = 8;
    device.UploadTexture2D(texture, kTexDim2D, chain.data(), int(chain.size()), 16, 16, kTexFormatRGBA32, 5, 1, 0, 0, 0);
    hooks->StopRecording();
    levels = hooks->CallsTo("glTexImage2D");
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0].args[1], 0);
    EXPECT_EQ(levels[0].args[3], 8);
    device.DeleteTexture(texture);
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLES1DeviceTest, ReadbackIntoAWiderRGB24ImageConverts)
{
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    device.Clear(kGfxClearColor, ColorRGBAf(1, 0.5f, 0, 1), 1.0f, 0);
    Image image(8, 4, kTexFormatRGB24);
    memset(image.GetImageData(), 0, 8 * 4 * 3);
    hooks->StartRecording();
    // Copies a 4 x 4 area to column 2 of an image 8 pixels wide. GL is read as RGBA, so each pixel
    // has to be narrowed to 3 bytes and placed by the image's own row length.
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, 4, 4, 2, 0));
    hooks->StopRecording();
    std::vector<RecordedGLCall> reads = hooks->CallsTo("glReadPixels");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].args[4], GL_RGBA);
    const UInt8* row = image.GetImageData();
    // Column 0 lies left of the copied area and must keep the zero written beforehand; the first
    // copied pixel starts at byte 2 * 3 = 6.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[2 * 3 + 0], 255);
    // Half intensity is 127.5 of 255, so either neighbouring value is accepted.
    EXPECT_NEAR(row[2 * 3 + 1], 128, 1);
    EXPECT_EQ(row[2 * 3 + 2], 0);
    Image unsupported(4, 4, kTexFormatARGB4444);
    EXPECT_FALSE(device.ReadbackImage(unsupported, 0, 0, 4, 4, 0, 0));
    device.EndFrame();
}

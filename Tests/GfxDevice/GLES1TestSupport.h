#pragma once
// The OpenGL ES 1.1 side of the GL call recorder (GLHooks) and a fixture with a fresh OpenGL ES 1.1
// device on a headless level-1 host context (64 x 64). This header does not include GL headers.

#include "Tests/GfxDevice/GLTestSupport.h"

class GfxDeviceGLES;

// Called by GLHooks: the recording wrapper of an OpenGL ES 1.1 function the OpenGL ES 2.0 table
// lacks (null for other names); the real entry points the wrappers call; and reloading gGLES1
// through the lookup in force when the current context is a level-1 one.
GLFunctionPointer HookedLookupGLES1(const char* name);
void CaptureRealGLES1Functions();
void ReloadGLES1FunctionsForHooks();

class GLES1DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GfxDeviceGLES& Device();
    // RGBA bytes of the pixel at (x, y) of the current framebuffer.
    std::vector<unsigned char> ReadPixel(int x, int y);
    // BeginPlainFrameOn and DrawFullViewportQuad on this device.
    void BeginPlainFrame();
    void DrawQuad(float z = 0.0f);
    // A 2 x 2 GL texture of one colour (nearest filtering).
    unsigned MakeTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    // Writes the 64 x 64 read-back as a PNG when ILVAR_TEST_PNG_DIR is set.
    void SavePNG(const std::string& name);

    ConsoleCapture* console = nullptr;
    std::unique_ptr<GLHooks> hooks;
    std::vector<unsigned> textures;
};

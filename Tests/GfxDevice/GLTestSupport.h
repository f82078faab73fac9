#pragma once
// Test support for the graphics device: console capture, a headless device on the host's main
// context, and GL call recording or faking through the context layer's entry-point lookup.

#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GfxDevice;
class GfxDeviceGLES20;

// Plain drawing on any device: viewport 64 x 64, no culling, depth test always, opaque blending,
// cleared to black; a quad over the whole viewport through immediate mode (texture coordinates
// (0, 0) to (1, 1), normal +z, colour as set through ImmediateColor before); and a 64 x 64 RGBA
// read-back (bottom row first) written as a PNG.
void BeginPlainFrameOn(GfxDevice& device);
void DrawFullViewportQuad(GfxDevice& device, float z);
void WriteFramePNG(const std::string& path, const std::vector<unsigned char>& pixels);

struct RecordedGLCall
{
    std::string name;
    std::vector<double> args; // integers, floats and pointers, widened; uniform uploads add their floats
    std::string text;         // the name of glBindAttribLocation, the source of glShaderSource
};

// Records a call while GLHooks records (for wrappers kept elsewhere).
void NoteGLCall(const char* name, std::vector<double> args);

// While alive, gGL calls go through recording wrappers (for the functions the recorder knows) and
// may return faked strings and integers; names in the missing set are not found at all. The
// constructor reloads gGL through the hooks; the destructor restores the real entry points.
class GLHooks
{
public:
    GLHooks();
    ~GLHooks();

    void FakeString(GLenum name, const std::string& value);
    void FakeInteger(GLenum name, int value);
    // Every program then lists one more active uniform after its own (at that location).
    void FakeActiveUniform(const std::string& name, int size, GLenum type, int location);
    void MakeMissing(const std::string& functionName);
    void ClearMissing();
    // Reloads gGL through the hooks (after changing the missing set).
    void Reload();

    void StartRecording();
    void StopRecording();
    void Clear();
    const std::vector<RecordedGLCall>& Calls() const;
    // Recorded calls of one function, or of all when the name is empty.
    int Count(const std::string& name = std::string()) const;
    std::vector<RecordedGLCall> CallsTo(const std::string& name) const;
    std::string Describe() const;
};

// Each test gets a fresh OpenGL ES 2.0 device on a new headless host context (64 x 64), with the
// console captured. Skips when EGL cannot make any context on this machine.
class GLES20DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GfxDeviceGLES20& Device();
    // RGBA bytes of the pixel at (x, y) of the current framebuffer.
    std::vector<unsigned char> ReadPixel(int x, int y);

    ConsoleCapture* console = nullptr;
};

// A device test with GLHooks installed after the device is made (recording off until started).
class GLES20HookedDeviceTest : public GLES20DeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<GLHooks> hooks;
};

// A hooked device test with the shader runtime started, and helpers to draw: a frame set up for
// plain drawing (viewport 64 x 64, no culling, depth test always, opaque blending, cleared to
// black), a quad over the whole viewport through immediate mode, and 2 x 2 GL textures of one colour.
class GLES20DrawTest : public GLES20HookedDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void BeginPlainFrame();
    // Texture coordinates (0, 0) to (1, 1), colour as set through ImmediateColor before.
    void DrawQuad(float z = 0.0f);
    unsigned MakeTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    // Writes the 64 x 64 read-back as a PNG (for looking at what a test drew).
    void SavePNG(const std::string& path);

    std::vector<unsigned> textures;
};

// The same for tests that need only a current context and loaded entry points (no device).
class GLContextTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

#pragma once
// Test support for the texture suites: a device on the headless context that draws textures over
// its 64 x 64 viewport and reads the frame back, texture objects made through the class registry,
// and PNG and JPEG fixtures written in memory with libpng and libjpeg.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

class Texture;

class TextureDrawTest : public GLES20DrawTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Made through the class registry and reset; destroyed by TearDown.
    template<class T>
    T* NewTexture()
    {
        T* texture = static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic()));
        texture->Reset();
        made.push_back(texture);
        return texture;
    }
    // Draws the texture's device texture over the whole viewport (nearest sampling, one texel per
    // pixel for a 64 x 64 texture) and answers the frame: 64 x 64 RGBA, bottom row first.
    std::vector<uint8_t> DrawTexture(Texture& texture);
    // The same for any device texture (the unscaled copy of a texture, say).
    std::vector<uint8_t> DrawDeviceTexture(TextureID texture, int dimension);
    std::vector<uint8_t> ReadFrame();
    // RGBA of pixel (x, y) of a frame.
    static std::vector<uint8_t> PixelOf(const std::vector<uint8_t>& frame, int x, int y);

    std::vector<Object*> made;

private:
    Quorsel::PropertySheet sheet;
    Quorsel::TextureBinding stage;
    TextureCombiners* combiners = nullptr;
};

// Rows top row first (as files store them), pixels of `channels` bytes.
struct PNGFixture
{
    int width = 0;
    int height = 0;
    int colorType = 2; // PNG_COLOR_TYPE_RGB
    int bitDepth = 8;
    std::vector<uint8_t> pixels;             // rows of width x bytes per pixel (16-bit samples big-endian)
    std::vector<uint8_t> palette;            // RGB triples for colour type 3
    std::vector<uint8_t> transparency;       // tRNS alpha per palette entry
    double gamma = 0.0;                      // a gAMA chunk when above 0
    bool interlaced = false;
};
std::vector<uint8_t> EncodePNG(const PNGFixture& fixture);
// Decodes to RGBA 8-bit, top row first; the colour type read.
bool DecodePNG(const std::vector<uint8_t>& bytes, int& width, int& height, int& colorType, std::vector<uint8_t>& rgba);

// components 1 (grey), 3 (RGB) or 4 (CMYK); rows top row first.
std::vector<uint8_t> EncodeJPEG(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality = 100);

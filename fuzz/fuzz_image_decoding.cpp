// DEPS: ilvar_graphics ilvar_baseclasses
// PNG and JPEG bytes from outside into a texture: the decoders drive libpng and libjpeg over
// arbitrary data, re-initialise the texture from the file's header and write its rows, and fall
// back to the placeholder picture. No read past the input, no write past the texture's image.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        RegisterAllClasses();
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        InitializeAllClasses();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    // The first byte picks the texture's state before the load: its size, format and mip chain.
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    texture->Reset();
    const int shapes[4][3] = {{8, 8, 3}, {4, 2, 5}, {16, 16, 10}, {1, 1, 4}};
    const int* shape = shapes[data[0] & 3];
    texture->InitTexture(shape[0], shape[1], shape[2], (data[0] & 4) != 0 ? Texture2D::kMipmapMask : 0, 1);
    // The compression path decodes into a scratch image and refuses the texture it initialised.
    const bool compress = (data[0] & 8) != 0;
    gGraphicsCaps.canCompressImages = compress;
    // An exact copy, so that the sanitizer sees any read past the input's end.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const bool loaded = LoadMemoryBufferIntoTexture(*texture, bytes.data(), bytes.size(), compress ? 2 : 0, (data[0] & 16) != 0);
    if ((!loaded && !compress) || (loaded && texture->GetRawImageData() == nullptr && texture->IsReadable()))
        abort();
    DestroySingleObject(texture);
    return 0;
}

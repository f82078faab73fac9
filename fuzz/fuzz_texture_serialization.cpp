// DEPS: ilvar_graphics ilvar_serialize ilvar_baseclasses
// Textures read from arbitrary object data, inline or with their image data in a resource image:
// sizes, formats and byte counts come from the input, so the image data is kept only when the
// fields describe it, and nothing is allocated or read on the input's word.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/File.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string imagePath = [] {
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        RegisterAllClasses();
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        RegisterClass_Cubemap();
        RegisterClass_Texture3D();
        InitializeAllClasses();
        char path[] = "/tmp/ilvar_fuzz_resG_XXXXXX";
        close(mkstemp(path));
        return std::string(path);
    }();
    if (size < 2)
        return 0;
    // First byte: the class and whether a resource image is attached; second: where the object
    // data ends and the resource image's bytes begin.
    const int classIDs[3] = {ClassID(Texture2D), ClassID(Cubemap), ClassID(Texture3D)};
    const int classID = classIDs[data[0] % 3];
    const bool withImage = (data[0] & 4) != 0;
    const size_t split = size - 2 == 0 ? 0 : (size_t(data[1]) * (size - 2)) / 255;
    const std::vector<UInt8> bytes(data + 2, data + 2 + split);
    std::unique_ptr<ResourceImage> image;
    if (withImage)
    {
        WriteBytesToFile(data + 2 + split, size - 2 - split, imagePath);
        image.reset(new ResourceImage(imagePath, false));
    }
    const ResourceImage* images[ResourceImage::kSlotCount] = {image.get(), nullptr, nullptr};

    Object* object = Object::CreateByClassID(classID);
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    reader.GetCache().SetResourceImages(images);
    object->TransferRead(reader);
    reader.GetCache().EndRead();
    if (cacher.GetLockCount() != 0)
        abort();
    // Kept image data is exactly what the fields describe.
    if (Texture2D* texture = dynamic_cast<Texture2D*>(object))
    {
        if (texture->GetRawImageData() != nullptr && (texture->GetCompleteImageSize() < 0 || texture->GetImageCount() < 0 ||
                                                      size_t(texture->GetCompleteImageSize()) * size_t(texture->GetImageCount()) > size))
            abort();
    }
    else if (Texture3D* volume = dynamic_cast<Texture3D*>(object))
    {
        if (volume->GetImageData() != nullptr && size_t(volume->GetDataSize()) > size)
            abort();
    }
    DestroySingleObject(object);
    return 0;
}

#include "Runtime/Graphics/TempRenderTexturePool.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/LogAssert.h"

#include <set>

namespace
{
std::set<SInt32> gUsed;
}

namespace TempRenderTexturePool
{
RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, UInt32 flags, int)
{
    if (!RenderTexture::IsEnabled() || width <= 0 || height <= 0 || (flags & 1) != 0)
        return nullptr;
    Object* object = Object::CreateByClassID(ClassID(RenderTexture));
    if (object == nullptr)
        return nullptr;
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetDepthFormat(depthFormat);
    texture->SetColorFormat(colorFormat);
    texture->SetHideFlags(4);
    gUsed.insert(texture->GetInstanceID());
    return texture;
}

void ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (gUsed.erase(texture->GetInstanceID()) == 0)
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", texture->GetInstanceID());
        return;
    }
    DestroySingleObject(texture);
}

int GetUsedCount()
{
    return static_cast<int>(gUsed.size());
}
} // namespace TempRenderTexturePool

#include "Tests/Camera/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/RenderTexture.h"

void RegisterRenderTextureForTests()
{
    RegisterClass_RenderTexture();
}

RenderTexture* MakeRenderTextureForTests()
{
    return static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
}

void DestroyRenderTextureForTests(RenderTexture* texture)
{
    DestroySingleObject(texture);
}

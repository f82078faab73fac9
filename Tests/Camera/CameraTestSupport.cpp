/*
 * Makes and destroys render textures for tests that know the type only by name, and starts the
 * object model once per process.
 */
#include "Tests/Camera/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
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

void StartClassesForCameraTests(void (*registerTestClasses)())
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterAllClasses();
    // Must come before InitializeAllClasses, so that the test's classes are initialized with the
    // rest. Only the first caller's classes are registered.
    registerTestClasses();
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    CallInitializeClass();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
}

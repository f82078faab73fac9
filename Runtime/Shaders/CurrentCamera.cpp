/*
 * Holds one borrowed camera pointer that other shader code reads back.
 */
#include "Runtime/Shaders/CurrentCamera.h"

namespace
{
RenderCamera* gCurrentCamera = nullptr;
}

RenderCamera* GetCurrentCamera()
{
    return gCurrentCamera;
}

void SetCurrentCamera(RenderCamera* camera)
{
    gCurrentCamera = camera;
}

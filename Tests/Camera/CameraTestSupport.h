#pragma once
// What the camera tests reach of render textures and transforms, apart from each other's headers
// (the device types and the transform name their scale kinds alike).

#include "Runtime/Math/Vector3.h"

class GameObject;
class RenderTexture;

void RegisterRenderTextureForTests();
RenderTexture* MakeRenderTextureForTests();
void DestroyRenderTextureForTests(RenderTexture* texture);
void SetWorldPositionForTests(GameObject* gameObject, const Vector3f& position);

// Registers the object model's classes and then the test's own, and runs the class start-up
// passes; once per process (later calls do nothing).
void StartClassesForCameraTests(void (*registerTestClasses)());

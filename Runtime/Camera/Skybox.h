#pragma once
// The skybox component (class 45): a camera's own skybox material in place of the scene's; and the
// skybox drawer, a cube around the camera drawn either as six textured faces, one pass each, or as
// one cube whose every pass takes the cube position as cube-map coordinate. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"

class Camera;
class Material;

class Skybox : public Behaviour
{
    REGISTER_DERIVED_CLASS(Skybox, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

private:
    PPtr<Material> m_CustomSkybox;
};

int RegisterClass_Skybox();

// Draws the skybox of the material around the camera with the camera's view; nothing without a
// material. The device matrices are as before afterwards.
void DrawSkybox(Material* material, const Camera& camera);

// The built-in cube: face i (+z, -z, +x, -x, +y, -y) has vertices 4i .. 4i + 3 of x, y, z, u, v.
const float* GetSkyboxCubeVertices();

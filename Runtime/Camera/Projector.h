#pragma once
// A projector (class 119): draws its material again on every renderer its frustum touches, with the
// matrices that map world positions into its texture space, distance and clip range (blob shadows,
// decals). A renderable of the render manager at its material's queue while enabled. Main thread
// only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Matrix4x4.h"

class Material;

class Projector : public Behaviour, public Renderable
{
    REGISTER_DERIVED_CLASS(Projector, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Projector() override;

    static void InitializeClass();
    void Reset() override;
    // Corrects degenerate planes, field of view, aspect and size.
    void CheckConsistency() override;
    // Joins the renderables at its material's queue (2000 and none give 2501).
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    void Render(bool hasReplacementShader) override;

    Matrix4x4f GetProjectionMatrix() const;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }
    UInt32 GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(UInt32 layers) { m_IgnoreLayers = layers; }
    // The queue it was registered at (-1 while not registered).
    int GetRegisteredQueue() const { return m_RegisteredQueue; }

private:
    struct DrawContext;
    static int DrawRenderer(void* userData, const struct RendererSceneNode& node, const class AABB& bounds);

    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    PPtr<Material> m_Material;
    UInt32 m_IgnoreLayers = 0;
    int m_RegisteredQueue = -1;
};

int RegisterClass_Projector();

#pragma once
// The component that names the mesh a game object shows (class 33). It hands the mesh to the game
// object's mesh renderer and mesh particle emitter; it draws nothing itself. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

class GameObject;
class Mesh;

class MeshFilter : public Component
{
    REGISTER_DERIVED_CLASS(MeshFilter, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    static void InitializeClass();

    // The component's own load step, then AssignMeshToRenderer.
    void CompleteLoad(int mode) override;

    // Stores the mesh and hands it to the renderer and the mesh particle emitter.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // The script's "mesh": the filter's own copy of its mesh (made on first use), stored when it
    // is a new one.
    Mesh* GetInstantiatedMesh();
    void SetInstantiatedMesh(Mesh* mesh);
    // Hands "m_Mesh" to the renderer and the emitter when theirs differs; nothing without a game
    // object.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

int RegisterClass_MeshFilter();

// Hands the filter's mesh to the mesh particle emitter of the game object, when it has one (always,
// or only when the emitter's mesh differs). Installed by the particle area; none by default.
typedef void (*MeshEmitterHandOverFunction)(GameObject& gameObject, PPtr<Mesh> mesh, bool onlyWhenDifferent);
void SetMeshEmitterHandOverFunction(MeshEmitterHandOverFunction function);

#pragma once
// The component that names a game object's mesh (class 33): "m_Mesh", the shared mesh. The mesh
// renderer and the mesh particle emitter it hands the mesh to are not in this build: the filter
// only stores the reference, which the mesh collider and primitive set-up read. Main thread.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;

class MeshFilter : public Component
{
    REGISTER_DERIVED_CLASS(MeshFilter, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode);

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

private:
    PPtr<Mesh> m_Mesh;
};

int RegisterClass_MeshFilter();

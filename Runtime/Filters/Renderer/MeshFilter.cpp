/*
 * Holds a game object's mesh reference and passes it on to the mesh renderer beside it and to an
 * optional mesh-emitter callback. Loading and component-added messages go through
 * AssignMeshToRenderer, while explicit changes go through SetSharedMesh. It also supplies mesh
 * bounds for objects that no renderer shows and registers older serialized names.
 */
#include "Runtime/Filters/Renderer/MeshFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
// The reference's type-tree flag: the field is shown as an object slot of a mesh asset.
const UInt32 kMeshSlotMetaFlag = 0x800;

void MeshFilterDidAddComponent(Object* receiver, int, MessageData&)
{
    // Repeats the hand-over when a component is added, so that the order in which filter and
    // renderer are added does not matter.
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

// A single slot: a later registration replaces the earlier one, and null turns the hand-over off.
MeshEmitterHandOverFunction gMeshEmitterHandOver = nullptr;

// What game-object bounds fall back to when no renderer shows the object.
bool MeshFilterBounds(GameObject& gameObject, AABB& meshBounds)
{
    const MeshFilter* filter = static_cast<const MeshFilter*>(gameObject.FindComponentDerivedFrom(ClassID(MeshFilter)));
    const Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    // meshBounds is left untouched on failure; on success it receives the mesh's own box, with no
    // transform applied here.
    if (mesh == nullptr)
        return false;
    meshBounds = mesh->GetBounds();
    return true;
}
} // namespace

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshSlotMetaFlag);
}

void MeshFilter::InitializeClass()
{
    // Both the field and its type have older names, so data stored under them needs the two
    // renames to reach m_Mesh.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterTypeRename("PPtr<LodMesh>", "PPtr<Mesh>");
    GameObject::RegisterMessageHandler(ClassID(MeshFilter), kOnDidAddComponent, &MeshFilterDidAddComponent, ClassID(Component));
    SetMeshFilterBoundsFunction(&MeshFilterBounds);
}

void MeshFilter::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Stored before the game-object test, so a filter without an object keeps the mesh for a later
    // AssignMeshToRenderer.
    m_Mesh = mesh;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    if (Component* renderer = gameObject->FindComponentByClassID(ClassID(MeshRenderer)))
        static_cast<MeshRenderer*>(renderer)->SetSharedMesh(m_Mesh);
    // Passes false, whereas AssignMeshToRenderer passes true, which lets the callback tell an
    // explicit change from a repeated hand-over.
    if (gMeshEmitterHandOver != nullptr)
        gMeshEmitterHandOver(*gameObject, m_Mesh, false);
}

void SetMeshEmitterHandOverFunction(MeshEmitterHandOverFunction function)
{
    gMeshEmitterHandOver = function;
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    // The leading :: selects the free function; without it the name would resolve to this member.
    // If the mesh returned is not the one referenced, it is stored through SetSharedMesh so that
    // renderer and emitter switch to it too. A null result leaves the reference alone.
    Mesh* mesh = ::GetInstantiatedMesh(m_Mesh, *this);
    if (mesh != nullptr && mesh->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(mesh));
    return mesh;
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    if (Component* found = gameObject->FindComponentByClassID(ClassID(MeshRenderer)))
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(found);
        // Skips the call when the renderer already has this mesh, since this runs on loads and
        // component messages that often change nothing. An empty reference is passed on as well
        // and clears a differing mesh.
        if (renderer->GetSharedMesh() != m_Mesh)
            renderer->SetSharedMesh(m_Mesh);
    }
    // Reached with or without a mesh renderer, because the emitter does not depend on one.
    if (gMeshEmitterHandOver != nullptr)
        gMeshEmitterHandOver(*gameObject, m_Mesh, true);
}

IMPLEMENT_CLASS_WITH_INIT(MeshFilter, &MeshFilter::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

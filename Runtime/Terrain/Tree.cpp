/*
 * Hands wind and bend values to a tree's mesh renderer just before it draws. The class registers a
 * handler for the will-render message, and that handler calls OnWillRenderObject, which computes
 * the values from the renderer's world bounds and the level time and writes them to its property
 * block.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
// The cast relies on the handler being registered for the Tree class alone.
void OnWillRenderObjectMessage(Object* receiver, int, MessageData&)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}
} // namespace

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void Tree::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(Tree), kOnWillRenderObject, &OnWillRenderObjectMessage, 0);
}

IMPLEMENT_CLASS_WITH_INIT(Tree, &Tree::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Tree)

void Tree::OnWillRenderObject()
{
    GameObject* gameObject = GetGameObject();
    // Without a mesh renderer on the same game object there is nothing to set.
    Renderer* renderer = gameObject != nullptr ? static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(ClassID(MeshRenderer))) : nullptr;
    if (renderer == nullptr)
        return;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    // The built-in tree shaders bend by "_TerrainEngineBendTree": a tree outside a terrain gets
    // the bend a terrain tree of bend factor 1 gets, besides the wind itself.
    TimeManager* timeManager = GetTimeManagerPtr();
    // Without a time manager the time stands at 0.
    const float time = timeManager != nullptr ? float(timeManager->GetTimeSinceLevelLoad()) : 0.0f;
    Vector4f wind;
    // TreeBend also yields the wind, so it must run before wind is copied below.
    const Matrix4x4f bend = TreeRenderer::TreeBend(bounds, 1.0f, time, wind);
    MaterialPropertyBlock& block = renderer->GetPropertyBlockRef();
    // Cleared first, so the block ends up with just the two properties added here.
    block.Clear();
    const float value[4] = {wind.x, wind.y, wind.z, wind.w};
    const FastPropertyName kWind("_Wind");
    const FastPropertyName kBend("_TerrainEngineBendTree");
    block.AddVector(kWind, value);
    block.AddMatrix(kBend, bend.GetPtr());
}

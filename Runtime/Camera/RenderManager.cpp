/*
 * Keeps the cameras in depth order, split into on-screen and off-screen lists, and runs culling
 * and rendering for each. Cameras are stored as instance IDs and resolved when needed. While a
 * render loop walks a list, m_InsideRenderOrCull makes AddCamera and RemoveCamera queue their
 * changes, and ApplyQueuedChanges carries them out after the loop. The manager also holds
 * renderables sorted by queue and calls optional hooks, which are skipped while null.
 */
#include "Runtime/Camera/RenderManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

namespace
{
RenderManagerHook gUpdateRenderersOnList = nullptr;
RenderManagerHook gSyncParticleJobs = nullptr;
RenderManagerHook gInvokeOnRenderObject = nullptr;

// Gives null when the ID doesn't lead to a Camera, so every caller has to test the result.
Camera* ResolveCamera(int instanceID)
{
    return dynamic_cast<Camera*>(Object::IDToPointer(instanceID));
}
} // namespace

void SetUpdateRenderersOnListFunction(RenderManagerHook function)
{
    gUpdateRenderersOnList = function;
}

void SetInvokeOnRenderObjectFunction(RenderManagerHook function)
{
    gInvokeOnRenderObject = function;
}

void SetSyncParticleJobsFunction(RenderManagerHook function)
{
    gSyncParticleJobs = function;
}

RenderManager* GetRenderManagerPtr()
{
    return dynamic_cast<RenderManager*>(GetManagerSlot(ManagerContext::kRenderManager));
}

// Dereferences without a test: call it only where the manager is known to exist, and use
// GetRenderManagerPtr elsewhere.
RenderManager& GetRenderManager()
{
    return *GetRenderManagerPtr();
}

RenderManager::RenderManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template<class TransferFunction>
void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(RenderManager)
IMPLEMENT_OBJECT_SERIALIZE(RenderManager)

bool RenderManager::IsCameraListed(const Camera* camera) const
{
    const int id = camera->GetInstanceID();
    return std::find(m_Cameras.begin(), m_Cameras.end(), id) != m_Cameras.end() ||
           std::find(m_OffScreenCameras.begin(), m_OffScreenCameras.end(), id) != m_OffScreenCameras.end();
}

void RenderManager::AddCamera(Camera* camera)
{
    const int id = camera->GetInstanceID();
    // Changing a list during its loop could invalidate the loop's iterator. The latest request
    // wins, so a pending removal is cancelled. An ID queued twice does no harm, because the later
    // AddCamera first takes out the earlier entry.
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.remove(id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    // Clearing every list first means that adding a camera again re-sorts it after a depth change,
    // or moves it to the other list after a target texture change.
    m_CamerasToAdd.remove(id);
    m_CamerasToRemove.remove(id);
    m_Cameras.remove(id);
    m_OffScreenCameras.remove(id);

    std::list<int>& list = camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras;
    // Before the first camera of greater depth: equal depths keep the order they were added in.
    auto at = list.begin();
    // With depths 0, 1, 1, 2 in the list, a new camera of depth 1 goes just before the 2. IDs that
    // no longer resolve are stepped over.
    for (; at != list.end(); ++at)
    {
        Camera* other = ResolveCamera(*at);
        if (other != nullptr && other->GetDepth() > camera->GetDepth())
            break;
    }
    list.insert(at, id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int id = camera->GetInstanceID();
    m_CamerasToAdd.remove(id);
    m_CamerasToRemove.remove(id);
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(id);
    else
    {
        m_Cameras.remove(id);
        m_OffScreenCameras.remove(id);
    }
    // The current camera must not stay on a removed one. The first other on-screen camera that
    // resolves takes over, or null if there is none; the ID is compared because a queued removal
    // leaves it in the list.
    if (m_CurrentCamera == camera)
    {
        Camera* first = nullptr;
        for (int other : m_Cameras)
            if (other != id && (first = ResolveCamera(other)) != nullptr)
                break;
        SetCurrentCamera(first);
    }
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
    ::SetCurrentCamera(camera);
}

// Needs m_InsideRenderOrCull to be false, or the calls below would only queue the changes again.
// Each queue is swapped into a local list because AddCamera and RemoveCamera edit the member
// queues while it is walked.
void RenderManager::ApplyQueuedChanges()
{
    std::list<int> removals;
    removals.swap(m_CamerasToRemove);
    for (int id : removals)
        if (Camera* camera = ResolveCamera(id))
            RemoveCamera(camera);
        else
        {
            // The camera object is gone, so RemoveCamera can't be called; its ID is erased from
            // both lists directly.
            m_Cameras.remove(id);
            m_OffScreenCameras.remove(id);
        }
    std::list<int> additions;
    additions.swap(m_CamerasToAdd);
    for (int id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(camera);
}

void RenderManager::CullAndRender(int instanceID)
{
    Camera* camera = ResolveCamera(instanceID);
    // Set even when the ID resolves to null or the camera is disabled, so the previous camera
    // doesn't remain current.
    SetCurrentCamera(camera);
    if (camera == nullptr || !camera->GetEnabled())
        return;
    camera->Cull(false, camera->GetUseOcclusionCulling());
    // A camera may disable itself in OnPreCull.
    if (camera->GetEnabled())
        camera->RenderCulled(2, nullptr, std::string());
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    // Saved so that rendering into textures leaves the viewport as it was for what follows.
    const RectIntViewport savedViewport = m_CurrentViewport;
    RendererScene& scene = GetRendererScene();
    // Removals a script asked for during an off-screen camera wait no longer than its render.
    for (int id : m_OffScreenCameras)
    {
        CullAndRender(id);
        scene.ApplyPendingRemovals();
    }
    m_CurrentViewport = savedViewport;
    m_InsideRenderOrCull = false;
    ApplyQueuedChanges();
}

void RenderManager::RenderCameras()
{
    m_InsideRenderOrCull = true;
    RendererScene& scene = GetRendererScene();
    for (int id : m_Cameras)
    {
        scene.PrepareOcclusionIfNeeded();
        CullAndRender(id);
        scene.ApplyPendingRemovals();
    }
    // Cleared before the queued changes are applied, so that they take effect at once.
    m_InsideRenderOrCull = false;
    ApplyQueuedChanges();
}

void RenderManager::UpdateAllRenderers()
{
    if (gSyncParticleJobs != nullptr)
        gSyncParticleJobs();
    if (gUpdateRenderersOnList != nullptr)
        gUpdateRenderersOnList();
}

void RenderManager::InvokeOnRenderObject()
{
    if (gInvokeOnRenderObject != nullptr)
        gInvokeOnRenderObject();
}

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    // Only on-screen cameras without an aspect of their own follow the window; an explicitly set
    // aspect is kept.
    for (int id : m_Cameras)
        if (Camera* camera = ResolveCamera(id))
            if (camera->IsImplicitAspect())
                camera->ResetAspect();
}

void RenderManager::AddRenderable(int queue, Renderable* renderable)
{
    // Equal keys go after the existing ones.
    m_Renderables.insert(m_Renderables.upper_bound(queue), std::make_pair(queue, renderable));
}

void RenderManager::RemoveRenderable(Renderable* renderable)
{
    // Erases every entry of the renderable, whatever its queue, and does nothing if there is none.
    // The iterator returned by erase continues the walk, as the erased one is no longer valid.
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
        it = it->second == renderable ? m_Renderables.erase(it) : std::next(it);
}

#pragma once
// The frame's camera order (class 30, manager slot 6): cameras drawing into textures and cameras
// drawing on screen, each by increasing depth; the current camera; the window rectangle; the
// objects drawn at a render queue position. Lists hold instance IDs: an ID that no longer resolves
// is skipped. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Rect.h"

#include <list>
#include <map>

class Camera;

// An object that draws itself when a render loop's queue walk passes its key.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void Render(bool hasReplacementShader) = 0;
};

struct RectIntViewport
{
    int x = 0;
    int y = 0;
    int width = 128;
    int height = 128;
};

class RenderManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(RenderManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // Inside a camera loop the change waits until the loop ends.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    bool IsCameraListed(const Camera* camera) const;

    void RenderOffscreenCameras();
    void RenderCameras();
    // Before culling: every renderer on the update list joins or leaves the renderer scene.
    void UpdateAllRenderers();

    Camera* GetCurrentCameraPtr() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);

    const Rectf& GetWindowRect() const { return m_WindowRect; }
    // Resets the aspect of every on-screen camera whose aspect is implicit.
    void SetWindowRect(const Rectf& rect);
    const RectIntViewport& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectIntViewport& viewport) { m_CurrentViewport = viewport; }

    // After a camera's scene draw: every behaviour whose script has OnRenderObject, through the
    // hook the scripting side installs (none: nothing).
    void InvokeOnRenderObject();

    void AddRenderable(int queue, Renderable* renderable);
    void RemoveRenderable(Renderable* renderable);
    const std::multimap<int, Renderable*>& GetRenderables() const { return m_Renderables; }

    // Instance IDs in draw order.
    const std::list<int>& GetOnscreenCameras() const { return m_Cameras; }
    const std::list<int>& GetOffscreenCameras() const { return m_OffScreenCameras; }

private:
    void ApplyQueuedChanges();
    void CullAndRender(int instanceID);

    Camera* m_CurrentCamera = nullptr;
    std::list<int> m_Cameras;
    std::list<int> m_OffScreenCameras;
    std::list<int> m_CamerasToAdd;
    std::list<int> m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    Rectf m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f};
    RectIntViewport m_CurrentViewport;
    std::multimap<int, Renderable*> m_Renderables;
};

// Null before the global managers exist.
RenderManager* GetRenderManagerPtr();
RenderManager& GetRenderManager();

int RegisterClass_RenderManager();

// The renderer update list's walk (set by the renderer component) and the particle jobs' wait.
typedef void (*RenderManagerHook)();
void SetUpdateRenderersOnListFunction(RenderManagerHook function);
void SetSyncParticleJobsFunction(RenderManagerHook function);
void SetInvokeOnRenderObjectFunction(RenderManagerHook function);

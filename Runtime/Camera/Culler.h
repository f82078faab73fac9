#pragma once
// A camera's cull pass: turns the scene nodes that survive its culling set-up into visible items
// with a snapshot of their transform data, and dispatches "OnWillRenderObject". Main thread only.

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Geometry/AABB.h"

#include <vector>

class BaseRenderer;
class IntermediateRenderer;

struct VisibleItem
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    float invScale = 1.0f;
    int transformType = 0;
    BaseRenderer* renderer = nullptr; // null once the renderer was destroyed during the frame
    float lodFade = 0.999f;
};
typedef std::vector<VisibleItem> VisibleList;

class Culler
{
public:
    Culler();
    ~Culler();
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    void Cull(CullingSetup& setup, const std::vector<IntermediateRenderer*>* cameraIntermediate, VisibleList& output);
    // Empties the last output (logs when a cull or render is under way).
    void Flush();
    // A renderer is being destroyed: items and will-render entries naming it are nulled in place.
    void ForgetRenderer(const BaseRenderer* renderer);

private:
    static int NodeCallback(void* userData, const RendererSceneNode& node, const AABB& bounds);

    VisibleList* m_Output = nullptr;
    std::vector<BaseRenderer*> m_WillRender;
    bool m_Busy = false;
};

// Raised by every cull, camera render and depth-texture render for its duration.
void SetRenderingInProgress(bool inProgress);
bool IsRenderingInProgress();
// Every live culler flushes; then the scene's visibility ages and resets (level teardown).
void FlushAllCullers();
// Nulls a destroyed renderer in every live culler's output and will-render list.
void ForgetRendererInAllCullers(const BaseRenderer* renderer);

// Sends "OnWillRenderObject" to the game object of the renderer; installed by the renderer
// component (an intermediate renderer never receives it).
typedef void (*WillRenderObjectSender)(BaseRenderer* renderer);
void SetWillRenderObjectSender(WillRenderObjectSender sender);

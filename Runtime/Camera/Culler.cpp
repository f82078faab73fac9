/*
 * Runs a cull in three stages: the scene traversal appends items through NodeCallback, will-render
 * messages go out with the scene locked, and transforms are then copied into the items. The copy
 * comes last so that it includes what the message handlers moved. A culler keeps pointing at the
 * caller's list after Cull returns, so that list must stay alive until the culler is destroyed or
 * culls into another one. The global set lets flushing and renderer destruction reach each live
 * culler.
 */
#include "Runtime/Camera/Culler.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Utilities/LogAssert.h"

#include <set>

namespace
{
std::set<Culler*> gCullers;
// A count rather than a flag, because a cull can run inside a render and its end must not clear
// the outer state. Each raise needs a matching lower, also on early returns.
int gRenderingDepth = 0;
WillRenderObjectSender gWillRenderSender = nullptr;

const char* kFlushWhileRendering =
    "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";
} // namespace

void SetRenderingInProgress(bool inProgress)
{
    gRenderingDepth += inProgress ? 1 : -1;
}

bool IsRenderingInProgress()
{
    return gRenderingDepth != 0;
}

void SetWillRenderObjectSender(WillRenderObjectSender sender)
{
    gWillRenderSender = sender;
}

Culler::Culler()
{
    gCullers.insert(this);
}

Culler::~Culler()
{
    Flush();
    gCullers.erase(this);
}

int Culler::NodeCallback(void* userData, const RendererSceneNode& node, const AABB&)
{
    Culler& culler = *static_cast<Culler*>(userData);
    if (node.isIntermediate == 0 && node.wantsWillRender != 0)
        culler.m_WillRender.push_back(node.renderer);
    // Copied from a default item: a default-constructed one is cleared with a slow string store.
    static const VisibleItem kDefaultItem;
    // Matrix, bounds, scale and transform type keep their defaults until the last loop of Cull
    // fills them.
    VisibleItem& item = culler.m_Output->emplace_back(kDefaultItem);
    item.renderer = node.renderer;
    item.lodFade = GetLODManager().GetLODFade(node.lodGroupIndex, node.lodMask);
    return 1;
}

void Culler::Cull(CullingSetup& setup, const std::vector<IntermediateRenderer*>* cameraIntermediate, VisibleList& output)
{
    SetRenderingInProgress(true);
    // A will-render handler may cull with this same culler. Going on would clear m_WillRender and
    // redirect m_Output under the loop that is still running, so the nested call leaves its output
    // untouched.
    if (m_Busy)
    {
        ErrorString("Recursive culling with the same camera is not possible");
        SetRenderingInProgress(false);
        return;
    }
    m_Busy = true;
    m_Output = &output;
    m_WillRender.clear();

    if (setup.cullingMask != 0)
        CullRendererScene(setup, &Culler::NodeCallback, this, cameraIntermediate);

    RendererScene& scene = GetRendererScene();
    scene.SetLocked(true);
    // Indexed: a script may destroy a renderer, which nulls its entry in place.
    for (size_t i = 0; i < m_WillRender.size(); ++i)
        if (m_WillRender[i] != nullptr && gWillRenderSender != nullptr)
            gWillRenderSender(m_WillRender[i]);
    scene.SetLocked(false);

    // Here each renderer is read for the first time in the frame, and queue building and drawing
    // read it again: its memory is fetched ahead in steps, each once the memory it reads has had
    // time to arrive (the line with its vtable pointer, the rest of the object, what it points to).
    VisibleList& items = *m_Output;
    const size_t count = items.size();
    // Item 16 passes the three fetch stages at i = 0, 8 and 12 and is read at i = 16. The
    // distances must stay in descending order, since each stage relies on what the one before it
    // fetched.
    const size_t kVtableAhead = 16;
    const size_t kObjectAhead = 8;
    const size_t kReferencesAhead = 4;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kVtableAhead < count && items[i + kVtableAhead].renderer != nullptr)
            __builtin_prefetch(items[i + kVtableAhead].renderer);
        if (i + kObjectAhead < count && items[i + kObjectAhead].renderer != nullptr)
            items[i + kObjectAhead].renderer->PrefetchDrawingData();
        if (i + kReferencesAhead < count && items[i + kReferencesAhead].renderer != nullptr)
            items[i + kReferencesAhead].renderer->PrefetchDrawingReferences();
        VisibleItem& item = items[i];
        BaseRenderer* renderer = item.renderer;
        if (renderer == nullptr)
            continue;
        // Has to come before the getters, so that the snapshot is taken from refreshed data.
        renderer->RefreshTransformInfoIfDirty();
        item.worldMatrix = renderer->GetWorldMatrix();
        renderer->GetWorldAABB(item.worldAABB);
        item.localAABB = renderer->GetLocalAABB();
        item.invScale = renderer->GetInverseScale();
        item.transformType = renderer->GetTransformType();
    }
    m_Busy = false;
    SetRenderingInProgress(false);
}

void Culler::Flush()
{
    // Null until the first Cull.
    if (m_Output == nullptr)
        return;
    // The error is only logged: the list is emptied all the same. An empty list loses nothing and
    // stays silent.
    if (gRenderingDepth != 0 && !m_Output->empty())
        ErrorString(kFlushWhileRendering);
    m_Output->clear();
}

void Culler::ForgetRenderer(const BaseRenderer* renderer)
{
    // Neither scan stops at the first match, so repeated entries are nulled too.
    for (BaseRenderer*& entry : m_WillRender)
        if (entry == renderer)
            entry = nullptr;
    if (m_Output != nullptr)
        for (VisibleItem& item : *m_Output)
            if (item.renderer == renderer)
                item.renderer = nullptr;
}

void FlushAllCullers()
{
    if (gRenderingDepth != 0)
        ErrorString(kFlushWhileRendering);
    for (Culler* culler : gCullers)
        culler->Flush();
    GetRendererScene().AgeVisibility();
    GetRendererScene().ResetVisibility();
}

void ForgetRendererInAllCullers(const BaseRenderer* renderer)
{
    for (Culler* culler : gCullers)
        culler->ForgetRenderer(renderer);
}

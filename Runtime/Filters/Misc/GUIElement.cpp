/*
 * Keeps a registry of GUI element instance IDs and draws or hit-tests those elements for a
 * camera's GUI layer. Entering or leaving the update list only queues a change; Render replays the
 * queue into the ID set, then resolves, sorts and draws, while HitTest reads the set as the last
 * replay left it. IDs become pointers at each use, and those that yield no GUIElement are skipped.
 * The matrix helpers let an element switch the device to screen space and back.
 */
#include "Runtime/Filters/Misc/GUIElement.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace
{
struct GUIElementRegistry
{
    std::set<SInt32> elements;
    // Adds (true) and removes (false) in order of arrival, which decides the outcome when an ID
    // appears more than once.
    std::vector<std::pair<bool, SInt32>> pending;
};
GUIElementRegistry* gRegistry = nullptr;

// Built on first use, so an element that queues a change before the class initializer has run
// still finds a registry.
GUIElementRegistry& Registry()
{
    if (gRegistry == nullptr)
        gRegistry = new GUIElementRegistry();
    return *gRegistry;
}

void InitializeGUILayerClass()
{
    Registry();
}

void CleanupGUILayerClass()
{
    delete gRegistry;
    gRegistry = nullptr;
}

float LocalZ(const GUIElement& element)
{
    Transform* transform = element.GetTransform();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

Camera* CameraOf(const Behaviour& layer)
{
    GameObject* gameObject = layer.GetGameObject();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentByClassID(ClassID(Camera))) : nullptr;
}
} // namespace

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

Transform* GUIElement::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// Right and top edges are excluded: x 10 with width 5 takes 10 but not 15, so adjacent rectangles
// never share a point. A negative width or height matches nothing, so GetScreenRect must return
// positive sizes.
bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf rect = GetScreenRect(cameraRect);
    return rect.x <= point.x && point.x < rect.x + rect.width && rect.y <= point.y && point.y < rect.y + rect.height;
}

// Queued instead of applied, because a removal made while HitTest walks the set could invalidate
// its iterator.
void GUIElement::EnterUpdateList()
{
    Registry().pending.emplace_back(true, GetInstanceID());
}

void GUIElement::LeaveUpdateList()
{
    Registry().pending.emplace_back(false, GetInstanceID());
}

void ApplyPendingGUIElementChanges()
{
    GUIElementRegistry& registry = Registry();
    // Replayed oldest first: add, then remove of one ID leaves it out. Inserting a present ID or
    // erasing an absent one changes nothing.
    for (const auto& change : registry.pending)
    {
        if (change.first)
            registry.elements.insert(change.second);
        else
            registry.elements.erase(change.second);
    }
    registry.pending.clear();
}

size_t GetRegisteredGUIElementCount()
{
    return Registry().elements.size();
}

void GUILayer::Render()
{
    ApplyPendingGUIElementChanges();
    GUIElementRegistry& registry = Registry();
    if (registry.elements.empty())
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(registry.elements.size());
    for (SInt32 id : registry.elements)
    {
        if (GUIElement* element = dynamic_cast<GUIElement*>(Object::IDToPointer(id)))
            elements.push_back(element);
    }
    // Higher elements paint over lower ones. std::sort is not stable, so elements of equal z have
    // no guaranteed order.
    std::sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    Camera* camera = CameraOf(*this);
    if (camera == nullptr)
        return;
    const UInt32 mask = camera->GetCullingMask();
    const Rectf rect = camera->GetPixelRect(true);
    for (GUIElement* element : elements)
    {
        GameObject* gameObject = element->GetGameObject();
        if (gameObject != nullptr && (mask & gameObject->GetLayerMask()) != 0)
            element->Draw(rect);
    }
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    Camera* camera = CameraOf(*this);
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
    // The negated test also rejects NaN coordinates.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf rect = camera->GetPixelRect(true);
    const Rectf& window = GetRenderManager().GetWindowRect();
    // Scaled by the window, as in GUIText::GetScreenRect: viewport x 0.5 in a window 800 wide
    // gives 400.
    const Vector2f point(viewport.x * window.width, viewport.y * window.height);
    // Layer 2 is drawn but never hit.
    const UInt32 mask = camera->GetCullingMask() & ~4u;
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (SInt32 id : Registry().elements)
    {
        GUIElement* element = dynamic_cast<GUIElement*>(Object::IDToPointer(id));
        if (element == nullptr)
            continue;
        GameObject* gameObject = element->GetGameObject();
        if (gameObject == nullptr || (mask & gameObject->GetLayerMask()) == 0)
            continue;
        if (!element->HitTest(point, rect))
            continue;
        const float z = LocalZ(*element);
        // Strictly greater, so on equal z the first one found stays: the lowest instance ID, since
        // the set is ascending.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

// True means an enabled layer was found, even if it drew nothing.
bool RenderCameraGUILayer(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    GUILayer* layer = gameObject != nullptr ? static_cast<GUILayer*>(gameObject->FindComponentByClassID(ClassID(GUILayer))) : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return false;
    layer->Render();
    return true;
}

void InstallGUILayerRendering()
{
    SetGUILayerRenderFunction([](Camera& camera) { RenderCameraGUILayer(camera); });
}

SavedDeviceMatrices SaveDeviceMatrices()
{
    GfxDevice& device = GetGfxDevice();
    SavedDeviceMatrices saved;
    saved.world = Matrix4x4f(device.GetWorldMatrix());
    saved.view = Matrix4x4f(device.GetViewMatrix());
    saved.projection = Matrix4x4f(device.GetProjectionMatrix());
    return saved;
}

void RestoreDeviceMatrices(const SavedDeviceMatrices& saved)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
}

void LoadPixelMatrix(const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    // Takes edges, not sizes: x 10 and width 200 give left 10 and right 210. Geometry at z 0 lies
    // inside the -1 to 100 depth range.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

// GUILayer's callbacks also create and delete the registry that GUIElement uses.
IMPLEMENT_ABSTRACT_CLASS(GUIElement)
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)
IMPLEMENT_CLASS_WITH_INIT(GUILayer, &InitializeGUILayerClass, nullptr, &CleanupGUILayerClass)
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

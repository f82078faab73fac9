/*
 * Draws lens flares as quads in camera space and fades them by visibility. A LensFlare takes a
 * handle from the FlareManager when it enters the update list and pushes its changes through it,
 * while a FlareLayer registers the camera beside it. Rendering first updates the current camera's
 * brightness values with viewport tests and physics rays, then draws one quad per element of each
 * flare that is still lit. A handle indexes both m_Flares and each camera's brightness vector, so
 * these must keep the same length.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/EffectVertex.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
const TransferMetaFlags kSimpleFieldMetaFlag = 0x800;
const int kFlareMaterialHideFlags = 13;
const float kDirectionalRayLength = 10000.0f;

Material* gFlareMaterial = nullptr;
std::unique_ptr<FlareManager> gFlareManager;

// Wraps a layer mask so that it is serialized as a "BitField" holding m_Bits rather than as a bare
// integer.
struct FlareBitField
{
    UInt32 bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits");
    }
};

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// Whether the physics world reports a hit on the layers of the mask.
bool RayHitsSomething(const Vector3f& origin, const Vector3f& direction, float length, int layerMask)
{
    // Without a physics manager nothing can block the ray, so the flare counts as unobstructed.
    GameManager* physics = static_cast<GameManager*>(GetManagerSlot(ManagerContext::kPhysicsManager));
    if (physics == nullptr)
        return false;
    const Ray ray(origin, direction);
    // The query points at the local ray and must not be kept beyond this call.
    PhysicsRaycastQuery query{&ray, length, layerMask};
    return physics->RaycastQuery(&query);
}
} // namespace

// ---- Flare ----

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Position, "m_Position", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Size, "m_Size", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kSimpleFieldMetaFlag);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", kSimpleFieldMetaFlag);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Elements, "m_Elements", kSimpleFieldMetaFlag);
    transfer.Transfer(m_UseFog, "m_UseFog");
    // Pads after the bool, so that whatever follows in the stream starts aligned.
    transfer.Align();
}

void Flare::Reset()
{
    Super::Reset();
    m_Elements.assign(1, FlareElement());
    m_TextureLayout = 0;
    m_UseFog = true;
}

void Flare::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // A negative x marks the value as not computed. The loaded texture may have another size, so
    // GetHalfTexel works it out again on its next call.
    m_HalfTexel = Vector2f(-1.0f, -1.0f);
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture;
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = PPtr<Texture>(texture);
    m_HalfTexel = Vector2f(-1.0f, -1.0f);
}

Vector2f Flare::GetHalfTexel()
{
    // A 256 x 128 texture gives (0.001953125, 0.00390625). Without a texture, zero is cached and
    // stays until SetTexture or CompleteLoad resets it.
    if (m_HalfTexel.x < 0.0f)
    {
        Texture* texture = m_FlareTexture;
        m_HalfTexel = texture != nullptr ? Vector2f(0.5f / float(texture->GetDataWidth()), 0.5f / float(texture->GetDataHeight()))
                                         : Vector2f(0.0f, 0.0f);
    }
    return m_HalfTexel;
}

// Finds the UV rectangle of an image in the flare texture. v counts from the top here, and
// DrawFlare flips it. The half texel h pulls edges inward so that filtering does not pick up
// neighbouring images. Layout 0 has one large image above smaller ones, layout 1 mixes three
// sizes, and higher layouts are square grids.
void Flare::GetImageCell(int layout, UInt32 image, const Vector2f& h, float& uMin, float& uMax, float& vMin, float& vMax)
{
    const float i = float(image);
    if (layout == 0)
    {
        if (image == 0)
        {
            uMin = h.x, uMax = 1.0f - h.x, vMin = h.y, vMax = 0.5f - h.y;
            return;
        }
        // Images from 1 on fill the lower half, two per row. Image 4 has c = 1 and r = 1, so
        // before the inset it spans u 0.5 to 1 and v 0.75 to 1.
        const float c = float((image - 1) % 2), r = float((image - 1) / 2);
        uMin = c / 2.0f + h.x, uMax = (c + 1.0f) / 2.0f - h.x;
        vMin = 0.5f + r / 4.0f + h.y, vMax = 0.5f + (r + 1.0f) / 4.0f - h.y;
        return;
    }
    if (layout == 1)
    {
        switch (image)
        {
            case 0: uMin = 0.0f, uMax = 1.0f - h.x, vMin = 0.0f, vMax = 0.5f - h.y; return;
            case 1: uMin = 0.0f, uMax = 0.5f - h.x, vMin = 0.5f, vMax = 0.75f - h.y; return;
            case 2: uMin = 0.0f, uMax = 0.5f - h.x, vMin = 0.75f, vMax = 1.0f - h.y; return;
            default: break;
        }
        // Images from 3 on fill the lower right quarter, two per row. Image 6 has c = 1 and r = 1:
        // u 0.75 to 1, v 0.625 to 0.75 before the inset.
        const float c = float((image - 3) % 2), r = float((image - 3) / 2);
        uMin = 0.5f + c / 4.0f + h.x, uMax = 0.5f + (c + 1.0f) / 4.0f - h.x;
        vMin = 0.5f + r / 8.0f + h.y, vMax = 0.5f + (r + 1.0f) / 8.0f - h.y;
        return;
    }
    // Layout 5 is a grid of 4 x 4, where image 6 falls in column 2 of row 1: u 0.5 to 0.75, v 0.25
    // to 0.5 before the inset.
    const UInt32 n = UInt32(layout - 1);
    const float fn = float(n), c = float(image % n), r = float(image / n);
    (void)i;
    uMin = c / fn + h.x, uMax = (c + 1.0f) / fn - h.x;
    vMin = r / fn + h.y, vMax = (r + 1.0f) / fn - h.y;
}

// ---- FlareManager ----

Material* GetFlareMaterial()
{
    // Created on first use and owned by this file until ResetFlareManager destroys it. If the
    // shader is not found the result is null, and the next call tries again.
    if (gFlareMaterial == nullptr)
        if (Shader* shader = static_cast<Shader*>(FindBuiltinResource(ClassID(Shader), "Internal-Flare.shader")))
            gFlareMaterial = Material::CreateMaterial(*shader, kFlareMaterialHideFlags);
    return gFlareMaterial;
}

FlareManager& GetFlareManager()
{
    if (!gFlareManager)
        gFlareManager = std::make_unique<FlareManager>();
    // Called only for its side effect, so that the material is created along with the manager.
    GetFlareMaterial();
    return *gFlareManager;
}

void ResetFlareManager()
{
    // Handles given out earlier mean nothing after this, because the next GetFlareManager call
    // starts with empty tables.
    gFlareManager.reset();
    if (gFlareMaterial != nullptr)
        DestroySingleObject(gFlareMaterial);
    // Cleared so that GetFlareMaterial creates a new material instead of returning the destroyed
    // one.
    gFlareMaterial = nullptr;
}

int FlareManager::AddFlare()
{
    // Handles are indices, so entries are never moved or erased; a freed slot is reused before the
    // table grows. Its brightness is zeroed for each camera, so the new flare fades in from dark.
    // The rest of a reused entry keeps its old values until UpdateFlare overwrites them.
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            for (auto& camera : m_Cameras)
                camera.second[i] = 0.0f;
            return int(i);
        }
    m_Flares.push_back(Entry());
    // Grows together with m_Flares, because UpdateVisibility and RenderFlares use one index for
    // both.
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int handle, Flare* flare, const Vector3f& position, bool directional, float brightness,
                               const ColorRGBAf& color, UInt32 layerBit, UInt32 ignoreMask)
{
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    Entry& entry = m_Flares[size_t(handle)];
    // Kept as an instance ID rather than a pointer: RenderFlares looks it up each time and skips a
    // flare that no longer exists.
    entry.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.layerBit = layerBit;
    entry.ignoreMask = ignoreMask;
}

void FlareManager::RemoveFlare(int handle)
{
    // Only frees the slot; AddFlare resets the brightness on reuse. A handle of -1 is ignored.
    if (handle >= 0 && size_t(handle) < m_Flares.size())
        m_Flares[size_t(handle)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Starts all flares dark for this camera, also when it was registered already. The key is the
    // camera's address, so the camera must be removed before it is destroyed.
    m_Cameras[&camera].assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

const std::vector<float>* FlareManager::GetBrightness(const Camera& camera) const
{
    auto found = m_Cameras.find(&camera);
    return found != m_Cameras.end() ? &found->second : nullptr;
}

// Moves each flare's brightness for this camera one step toward 1 when its source is seen, or
// toward 0 when it is not. RenderFlares calls it before reading the values. A camera without an
// entry is left alone.
void FlareManager::UpdateVisibility(Camera& camera)
{
    auto found = m_Cameras.find(&camera);
    if (found == m_Cameras.end())
        return;
    std::vector<float>& brightness = found->second;
    TimeManager* time = GetTimeManagerPtr();
    // With a delta time of 0.02 a flare gains 0.06 or loses 0.03 per call, about a third of a
    // second to light up and twice that to go dark. While the world is not running, the steps of 3
    // and 1.5 exceed the whole range, so flares switch at once.
    const float fadeIn = IsWorldRunning() ? 3.0f * (time != nullptr ? time->GetDeltaTime() : 0.0f) : 3.0f;
    const float fadeOut = fadeIn * 0.5f;
    const Vector3f cameraPosition = camera.GetPosition();
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const Entry& entry = m_Flares[i];
        if (!entry.used || (entry.layerBit & entry.ignoreMask) != 0)
            continue;
        bool visible;
        // The ignore mask names layers that do not block the flare, while the ray query wants the
        // layers it may hit, hence the inversion.
        const int rayMask = int(~entry.ignoreMask);
        if (entry.directional)
        {
            const Vector3f viewport = camera.WorldToViewportPoint(cameraPosition + entry.position);
            visible = viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f;
            // For a directional flare, position holds the direction the light travels. The source
            // lies the other way, so the ray runs along -position for a fixed length.
            if (visible)
                visible = !RayHitsSomething(cameraPosition, -entry.position, kDirectionalRayLength, rayMask);
        }
        else
        {
            const Vector3f viewport = camera.WorldToViewportPoint(entry.position);
            visible = viewport.z < camera.GetFar() && viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f;
            if (visible)
            {
                const Vector3f toSource = entry.position - cameraPosition;
                // The ray ends at the source, so that objects behind it do not hide the flare. A
                // distance of zero would make the division below fail; the flare then stays
                // visible without a ray.
                const float distance = Magnitude(toSource);
                if (distance > 0.0f)
                    visible = !RayHitsSomething(cameraPosition, toSource / distance, distance, rayMask);
            }
        }
        const float target = visible ? 1.0f : 0.0f;
        float& b = brightness[i];
        // Clamping stops a step from overshooting: 0.98 + 0.06 ends at 1.
        if (b < target)
            b = std::min(b + fadeIn, 1.0f);
        else if (b > target)
            b = std::max(b - fadeOut, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    Material* material = GetFlareMaterial();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (material == nullptr || material->GetShader() == nullptr || camera == nullptr)
        return;
    UpdateVisibility(*camera);
    auto found = m_Cameras.find(camera);
    // A camera without a registered FlareLayer has no entry and draws no flares. Leaving here is
    // still free of clean-up, since no device state has changed yet.
    if (found == m_Cameras.end())
        return;
    const std::vector<float>& brightness = found->second;
    GfxDevice& device = GetGfxDevice();
    // The quads are built in camera space, so the view matrix is set to identity while drawing. A
    // return added between here and the restoring calls at the end would leave the device in that
    // state.
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedWorld(device.GetWorldMatrix());
    device.SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f toCamera = camera->GetWorldToCameraMatrix();
    const float nearPlane = camera->GetNear();
    const FastPropertyName flareTexture("_FlareTexture");
    Texture* currentTexture = nullptr;
    const ChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const Entry& entry = m_Flares[i];
        const float b = brightness[i];
        // Dark flares skip the lookup. The cast gives null for an ID that resolves to nothing or
        // to an object of another type.
        Flare* flare = entry.used && b > 0.0f ? dynamic_cast<Flare*>(Object::IDToPointer(entry.flare)) : nullptr;
        if (flare == nullptr)
            continue;
        // A directional source has no place in the world, so it is put at twice the near distance
        // from the camera, against the light's direction. Only the rotation applies to it, because
        // it is an offset from the camera. The size in DrawFlare grows with depth, so this short
        // distance does not shrink the quads.
        const Vector3f P = entry.directional ? toCamera.MultiplyVector3(-entry.position * (2.0f * nearPlane))
                                             : toCamera.MultiplyPoint3(entry.position);
        Texture* texture = flare->GetTexture();
        if (texture == nullptr)
            continue;
        // The texture goes into the global properties before SetPass, so that the pass is set up
        // with it. Successive flares sharing a texture reuse the pass, and null channels make the
        // next flare try again.
        if (texture != currentTexture || channels == nullptr)
        {
            if (Quorsel::PropertySheet* globals = GetGlobalProperties())
                globals->SetTexture(flareTexture, texture);
            channels = material->SetPass(0);
            currentTexture = texture;
        }
        if (channels != nullptr)
            DrawFlare(*flare, P, b * entry.brightness, entry, *channels);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Draws the elements of one flare along the line from its source through the centre of the view. P
// is the source in camera space, and b is the faded visibility times the flare's own brightness.
void FlareManager::DrawFlare(Flare& flare, const Vector3f& P, float b, const Entry& entry, const ChannelAssigns& channels)
{
    const Vector2f half = flare.GetHalfTexel();
    float c = 1.0f, s = 0.0f;
    const float lengthSquared = P.x * P.x + P.y * P.y;
    // (c, s) is the unit direction from the view's centre to the source, used by rotating
    // elements. Close to the centre it has no stable value, so the default (1, 0) stays and a
    // division by nearly zero is avoided.
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        c = P.x / length;
        s = P.y / length;
    }
    // A fog factor of 0.25 leaves three quarters of b.
    if (flare.GetUseFog())
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            b *= 1.0f - settings->CalcFogFactor(P.z);
    const std::vector<FlareElement>& elements = flare.GetElements();
    if (elements.empty())
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const UInt32 vertexCount = UInt32(elements.size() * 4);
    // Quads need four vertices per element and no indices. If no chunk can be acquired, the flare
    // is not drawn this time.
    if (!vbo.AcquireChunk(kLineVertexChannels, vertexCount, 0, kDrawQuads, &vertices, &indices))
        return;
    LineVertex* out = static_cast<LineVertex*>(vertices);
    for (const FlareElement& element : elements)
    {
        float uMin, uMax, vMin, vMax;
        Flare::GetImageCell(flare.GetTextureLayout(), element.m_ImageIndex, half, uMin, uMax, vMin, vMax);
        // Position 0 lies on the source, 1 at the view's centre and 2 mirrored beyond it. For P =
        // (4, 2, -10), position 1.5 gives C = (-2, -1).
        const Vector3f C((1.0f - element.m_Position) * P.x, (1.0f - element.m_Position) * P.y, P.z);
        // Scaling by depth cancels the perspective division, so the size on screen does not depend
        // on distance. P.z is negative in front of the camera, and S with it: size 10 at -5 gives
        // -0.5. That is why out[0], at C minus the extents, is the upper right corner and takes
        // uMax.
        float S = element.m_Size * P.z * 0.01f;
        if (element.m_Zoom)
            S *= b;
        float a = S, e = S;
        // The four corners are (e, a) turned in steps of 90 degrees. Here one corner points along
        // the line through the centre, and 1.4, close to the square root of 2, keeps the diagonal
        // about as long as in the unrotated quad.
        if (element.m_Rotate)
        {
            a = s * S * 1.4f;
            e = c * S * 1.4f;
        }
        ColorRGBAf color = element.m_Color * b;
        // m_Fade matters only together with the light's colour; without that, b always scales the
        // element's colour.
        if (element.m_UseLightColor)
        {
            color = element.m_Color * entry.color;
            if (element.m_Fade)
                color = color * b;
        }
        const ColorRGBA32 packed(color);
        out[0] = LineVertex{Vector3f(C.x - e, C.y - a, P.z), packed, uMax, 1.0f - vMin};
        out[1] = LineVertex{Vector3f(C.x + a, C.y - e, P.z), packed, uMin, 1.0f - vMin};
        out[2] = LineVertex{Vector3f(C.x + e, C.y + a, P.z), packed, uMin, 1.0f - vMax};
        out[3] = LineVertex{Vector3f(C.x - a, C.y + e, P.z), packed, uMax, 1.0f - vMax};
        out += 4;
    }
    // The count must match the vertices written above, and the chunk is released before it is
    // drawn.
    vbo.ReleaseChunk(vertexCount, 0);
    vbo.DrawChunk(channels);
}

// ---- LensFlare ----

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Brightness, "m_Brightness");
    // The mask is copied into the wrapper for writing and back out afterwards for reading, so one
    // function serves both directions.
    FlareBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    m_IgnoreLayers = ignore.bits;
    transfer.Transfer(m_Directional, "m_Directional");
    transfer.Align();
}

void LensFlare::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(LensFlare), kOnTransformChanged, &LensFlare::TransformChangedMessage, kMessageParameterInt);
}

void LensFlare::TransformChangedMessage(Object* receiver, int, MessageData&)
{
    LensFlare& flare = *static_cast<LensFlare*>(receiver);
    // A handle of -1 means the flare is not in the update list and has no entry to refresh.
    if (flare.m_Handle != -1)
        flare.UpdateFlareData();
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    // The value 6 sets bits 1 and 2, so objects on layers 1 and 2 do not block the flare.
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Loaded values reach the manager only through UpdateFlareData. A flare without a handle sends
    // them when it enters the update list.
    if ((mode & 1) == 0 && m_Handle != -1)
        UpdateFlareData();
}

void LensFlare::EnterUpdateList()
{
    // The handle must be stored first, because UpdateFlareData does nothing while it is -1.
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlareData();
}

void LensFlare::LeaveUpdateList()
{
    GetFlareManager().RemoveFlare(m_Handle);
    // Stops later setters and transform messages from writing into a slot that another flare may
    // have taken over.
    m_Handle = -1;
}

void LensFlare::UpdateFlareData()
{
    Transform* transform = TransformOf(*this);
    if (m_Handle == -1 || transform == nullptr)
        return;
    // One field serves two meanings: the world forward direction for a directional flare, the
    // world position otherwise. UpdateVisibility and RenderFlares tell them apart by the
    // directional flag.
    const Vector3f position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    // The layer is passed as a single bit, layer 3 as 8, so that it can be tested against the
    // ignore mask.
    GetFlareManager().UpdateFlare(m_Handle, GetFlare(), position, m_Directional, m_Brightness, m_Color,
                                  1u << GetGameObject()->GetLayer(), m_IgnoreLayers);
}

Flare* LensFlare::GetFlare() const
{
    return m_Flare;
}

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare = PPtr<Flare>(flare);
    // Like the other setters, this stores the value first and then pushes the whole entry, but
    // only while registered.
    if (m_Handle != -1)
        UpdateFlareData();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    if (m_Handle != -1)
        UpdateFlareData();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_Handle != -1)
        UpdateFlareData();
}

// ---- FlareLayer ----

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void FlareLayer::EnterUpdateList()
{
    GameObject* gameObject = GetGameObject();
    // The camera has to be on the same game object; without one the layer does nothing.
    if (Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr)
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::LeaveUpdateList()
{
    GameObject* gameObject = GetGameObject();
    if (Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr)
        GetFlareManager().RemoveCamera(*camera);
}

// LensFlare alone passes an initializer, which it needs to register its handler for transform
// changes.
IMPLEMENT_CLASS(Flare)
IMPLEMENT_OBJECT_SERIALIZE(Flare)
IMPLEMENT_CLASS_WITH_INIT(LensFlare, &LensFlare::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)
IMPLEMENT_CLASS(FlareLayer)
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

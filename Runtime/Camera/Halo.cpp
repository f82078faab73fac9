/*
 * Draws glowing discs by turning each stored halo into a small triangle fan in camera space and
 * submitting them together as one strip. A Halo component owns an integer handle to an entry in
 * HaloManager and copies its position, colour, size and layer there whenever one of them changes.
 * The manager's Render reads only those entries, never the components, so a change that is not
 * pushed through UpdateHaloData stays invisible. Handle 0 means no entry.
 */
#include "Runtime/Camera/Halo.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/EffectVertex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
const TransferMetaFlags kHaloSimpleFieldMetaFlag = 0x800;
const int kHaloMaterialHideFlags = 13;
const int kVerticesPerHalo = 21;

Material* gHaloMaterial = nullptr;

// Fixed-point scale in which a factor of 256 leaves the colour unchanged; factors must stay within
// 0 to 256 to fit the bytes.
ColorRGBA32 ScaleColor(const ColorRGBA32& c, int factor)
{
    return ColorRGBA32(UInt8((c.r * factor) >> 8), UInt8((c.g * factor) >> 8), UInt8((c.b * factor) >> 8), UInt8((c.a * factor) >> 8));
}
} // namespace

Material* GetHaloMaterial()
{
    // A failed shader lookup is not remembered, so the next call tries again.
    if (gHaloMaterial == nullptr)
        if (Shader* shader = static_cast<Shader*>(FindBuiltinResource(ClassID(Shader), "Internal-Halo.shader")))
            gHaloMaterial = Material::CreateMaterial(*shader, kHaloMaterialHideFlags);
    return gHaloMaterial;
}

void ResetHaloMaterial()
{
    if (gHaloMaterial != nullptr)
        DestroySingleObject(gHaloMaterial);
    gHaloMaterial = nullptr;
}

// ---- HaloManager ----

HaloManager* GetHaloManagerPtr()
{
    return static_cast<HaloManager*>(GetManagerSlot(ManagerContext::kHaloManager));
}

template<class TransferFunction>
void HaloManager::Transfer(TransferFunction& transfer)
{
    // Entries are not serialized; each Halo adds its own again in EnterUpdateList.
    Super::Transfer(transfer);
}

HaloManager::~HaloManager()
{
    // The render manager holds a plain pointer to this object, which would dangle if it stayed
    // registered.
    if (m_Registered)
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RemoveRenderable(this);
}

void HaloManager::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    RenderManager* manager = GetRenderManagerPtr();
    // The flag stops a repeated load from registering twice, which would draw every halo twice.
    if (!m_Registered && manager != nullptr)
    {
        manager->AddRenderable(kHaloRenderQueue, this);
        m_Registered = true;
    }
}

int HaloManager::AddHalo()
{
    Entry entry;
    // Removal keeps the order, so handles ascend and the last is the largest, which makes the new
    // one unique among live entries. A removed last handle is given out again: with 1 and 2
    // present, removing 2 makes the next one 2.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, UInt32 layerBit)
{
    for (Entry& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layerBit = layerBit;
            return;
        }
}

void HaloManager::RemoveHalo(int handle)
{
    m_Halos.erase(std::remove_if(m_Halos.begin(), m_Halos.end(), [handle](const Entry& e) { return e.handle == handle; }), m_Halos.end());
}

void HaloManager::Render(bool hasReplacementShader)
{
    // The material is looked up only once there is a halo to draw.
    if (m_Halos.empty() || hasReplacementShader)
        return;
    Material* material = GetHaloMaterial();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (material == nullptr || camera == nullptr)
        return;
    // The limit applies before culling, so entries past it are not drawn even when earlier ones
    // are skipped.
    const int count = std::min(int(m_Halos.size()), kMaxHalos);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.AcquireChunk(kLineVertexChannels, UInt32(count * kVerticesPerHalo), 0, kDrawTriangleStrip, &vertices, &indices))
        return;
    const UInt32 cullingMask = camera->GetCullingMask();
    const Matrix4x4f toCamera = camera->GetWorldToCameraMatrix();
    LineVertex* out = static_cast<LineVertex*>(vertices);
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Entry& entry = m_Halos[size_t(i)];
        const float s = entry.size;
        const Vector3f P = toCamera.MultiplyPoint3(entry.position);
        // The camera looks down negative z, so this drops halos behind it or nearer than their own
        // size. The negated comparison also rejects a NaN depth.
        if (!(P.z <= -s) || (entry.layerBit & cullingMask) == 0)
            continue;
        ColorRGBA32 color = entry.color;
        // Fades the halo out between a distance of twice its size and its size. With size 2 and z
        // -3, k is 128 and the factor 129, so a channel of 128 becomes 64. A size of 0 never gets
        // here, as z is then at most 0, so the division is safe from zero.
        if (P.z > -2.0f * s)
        {
            const int k = int(std::floor(255.0f * (-P.z / s - 1.0f) + 0.5f));
            color = ScaleColor(color, k + 1);
        }
        // The centre is pulled towards the camera, making the disc a shallow cone.
        const Vector3f center(P.x, P.y, P.z + 0.333f * s);
        const auto rim = [&](float dx, float dy, float u, float v) {
            return LineVertex{Vector3f(P.x + dx * s, P.y + dy * s, P.z), color, u, v};
        };
        const LineVertex c{center, color, 0.5f, 0.5f};
        // Eight rim points, the first repeated to close the ring, alternate with the centre,
        // giving eight visible triangles. The doubled centre at both ends makes the triangles
        // joining two halos degenerate, so they cover no pixels.
        const LineVertex strip[kVerticesPerHalo] = {
            c, c, rim(-1, 0, 0, 0.5f), c, rim(-1, -1, 0, 0), c, rim(0, -1, 0.5f, 0), c, rim(1, -1, 1, 0), c, rim(1, 0, 1, 0.5f),
            c, rim(1, 1, 1, 1), c, rim(0, 1, 0.5f, 1), c, rim(-1, 1, 0, 1), c, rim(-1, 0, 0, 0.5f), c, c};
        std::copy(strip, strip + kVerticesPerHalo, out);
        out += kVerticesPerHalo;
        ++written;
    }
    vbo.ReleaseChunk(UInt32(written * kVerticesPerHalo), 0);
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedWorld(device.GetWorldMatrix());
    // The vertices are already in camera space, so the view transform must not be applied again.
    device.SetViewMatrix(Matrix4x4f::identity);
    if (const ChannelAssigns* channels = material->SetPass(0))
        vbo.DrawChunk(*channels);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---- Halo ----

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color", kHaloSimpleFieldMetaFlag);
    transfer.Transfer(m_Size, "m_Size", kHaloSimpleFieldMetaFlag);
}

void Halo::InitializeClass()
{
    // The manager holds a copy of the position, so without this message a moved halo would stay
    // where it was.
    GameObject::RegisterMessageHandler(ClassID(Halo), kOnTransformChanged, &Halo::TransformChangedMessage, kMessageParameterInt);
}

void Halo::TransformChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Halo*>(receiver)->UpdateHaloData();
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Passes loaded values on to an existing entry; without one, EnterUpdateList does so later.
    if ((mode & 1) == 0 && m_Handle != 0)
        UpdateHaloData();
    // Called for its side effect of creating the material before the first draw.
    GetHaloMaterial();
}

void Halo::EnterUpdateList()
{
    if (HaloManager* manager = GetHaloManagerPtr())
    {
        // The handle must be set first, since UpdateHaloData returns early while it is 0.
        m_Handle = manager->AddHalo();
        UpdateHaloData();
    }
}

void Halo::LeaveUpdateList()
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->RemoveHalo(m_Handle);
    // Clearing it turns later setters and transform messages into no-ops; a stale handle could
    // match an entry since given to another halo.
    m_Handle = 0;
}

void Halo::UpdateHaloData()
{
    HaloManager* manager = GetHaloManagerPtr();
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (m_Handle == 0 || manager == nullptr || transform == nullptr)
        return;
    // The layer becomes a single bit for the culling mask test in Render: layer 5 gives 32.
    manager->UpdateHalo(m_Handle, transform->GetPosition(), m_Color, m_Size, 1u << gameObject->GetLayer());
}

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(HaloManager)
IMPLEMENT_OBJECT_SERIALIZE(HaloManager)
IMPLEMENT_CLASS_WITH_INIT(Halo, &Halo::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Halo)
IMPLEMENT_CLASS(HaloLayer)
IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)

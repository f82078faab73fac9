/*
 * Draws a material over the renderers inside a box or perspective frustum attached to a game
 * object. While enabled, the projector sits in the render manager's queue, which calls for Render
 * with a current camera set. Render builds world-space matrices and frustum planes, then hands the
 * scene culling a DrawContext and the DrawRenderer callback. DrawRenderer completes the matrices
 * with each renderer's world matrix and draws its subsets once per material pass. The device's
 * view and world matrices are put back afterwards.
 */
#include "Runtime/Camera/Projector.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTransform.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
const TransferMetaFlags kProjectorSimpleFieldMetaFlag = 0x800;
const int kOpaqueGeometryQueue = 2000;
const int kAfterOpaqueQueue = 2501;

// Gives the plain layer mask the nested form it has in serialized data: a "BitField" with its own
// version and one "m_Bits" member.
struct ProjectorBitField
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

// Keeps a value usable as a divisor without changing its sign: 0 becomes 1e-8 and -1e-9 becomes
// -1e-8, while 0.5 is returned as it is.
float AwayFromZero(float value)
{
    if (std::fabs(value) < 1e-8f)
        return value < 0.0f ? -1e-8f : 1e-8f;
    return value;
}

void SetMatrixParam(const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsMatrixBuiltinParam(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, value);
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The identity with its first row (0, 0, 1, 0): the result's x is the input's z.
Matrix4x4f ZToX()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

// A null material, or one without a parsed shader, counts as not ignoring projectors, so its slot
// is still drawn.
bool IgnoresProjectors(const Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr && parsed->GetIgnoreProjector();
}
} // namespace

// The data Render passes to DrawRenderer through the callback's void pointer. It lives on Render's
// stack and points to the CullingSetup there, so it must not be kept beyond the CullRendererScene
// call.
struct Projector::DrawContext
{
    Plane planes[6];
    Matrix4x4f texture;
    Matrix4x4f distance;
    Matrix4x4f clip;
    Material* material;
    Shader* shader;
    int passCount;
    const CullingSetup* setup;
};

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", kProjectorSimpleFieldMetaFlag);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", kProjectorSimpleFieldMetaFlag);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", kProjectorSimpleFieldMetaFlag);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", kProjectorSimpleFieldMetaFlag);
    // The mask travels through a temporary, which serves both directions: writing stores the
    // current value, and reading changes the temporary, which is then copied back.
    ProjectorBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    m_IgnoreLayers = ignore.bits;
}

void Projector::InitializeClass()
{
    // Data saved under the older spellings still loads into the present fields.
    RegisterFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

Projector::~Projector()
{
    // The manager holds a raw pointer to this object, so a projector still registered must be
    // taken out before it is destroyed.
    if (m_RegisteredQueue != -1)
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RemoveRenderable(this);
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        // Orthographic planes may be negative or in reverse order but must differ by 0.01, since
        // Render divides by their difference. Near 5 and far 5 give far 5.01; near 5 and far 4.995
        // give far 4.99.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane - m_NearClipPlane >= 0.0f ? m_NearClipPlane + 0.01f : m_NearClipPlane - 0.01f;
    }
    else
    {
        // A perspective frustum needs a positive near plane with the far plane beyond it: near 0
        // and far 0 become 0.01 and 0.02.
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        if (m_FarClipPlane < m_NearClipPlane + 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

void Projector::EnterUpdateList()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Drops any earlier entry first, so entering again moves the projector to its material's
    // present queue instead of registering it twice.
    manager->RemoveRenderable(this);
    Material* material = m_Material;
    int queue = material != nullptr ? material->GetActualRenderQueue() : kAfterOpaqueQueue;
    if (queue == kOpaqueGeometryQueue)
        queue = kAfterOpaqueQueue;
    manager->AddRenderable(queue, this);
    m_RegisteredQueue = queue;
}

void Projector::LeaveUpdateList()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(this);
    m_RegisteredQueue = -1;
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * m_AspectRatio, m_OrthographicSize * m_AspectRatio, -m_OrthographicSize, m_OrthographicSize,
                            m_NearClipPlane, m_FarClipPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

void Projector::Render(bool hasReplacementShader)
{
    Material* material = m_Material;
    if (material == nullptr || hasReplacementShader)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    GameObject* gameObject = GetGameObject();
    // The projector's own layer must be in the camera's mask: on layer 8, bit 8 has to be set.
    if (camera == nullptr || gameObject == nullptr || (camera->GetCullingMask() & (1u << gameObject->GetLayer())) == 0)
        return;
    Shader* shader = material->GetShader();
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaders().empty())
        return;

    const Matrix4x4f P = GetProjectionMatrix();
    const Matrix4x4f W = GetWorldToLocalNoScale(gameObject);
    const Matrix4x4f Z = Scale(1.0f, 1.0f, -1.0f);
    DrawContext context;
    // Applied from right to left: world to local, x and y halved, z flipped for the projection,
    // then 0.5 added. Halving first turns the projected range -1..1 into -0.5..0.5, which the
    // shift makes 0..1. In an orthographic projector of size 10 and aspect 1, local x = 10 goes to
    // 5, 0.5 and finally 1.
    context.texture = Translate(0.5f, 0.5f, 0.0f) * P * Z * Scale(0.5f, 0.5f, 1.0f) * W;
    const float far = m_FarClipPlane, near = m_NearClipPlane;
    // Leaves local depth divided by the far distance in x: depth 25 with far 100 gives 0.25.
    context.distance = ZToX() * Scale(1.0f / far, 1.0f / far, 1.0f / far) * W;
    const float range = 1.0f / (far - near);
    // Leaves 0 at the near plane and 1 at the far plane in x. With near 10 and far 110, depth 60
    // gives (60 - 10) / 100 = 0.5.
    context.clip = ZToX() * Scale(range, range, range) * Translate(-near, -near, -near) * W;
    context.material = material;
    context.shader = shader;
    context.passCount = parsed->GetSubShaders()[0]->GetPassCount();

    GfxDevice& device = GetGfxDevice();
    // Taken as copies, because drawing overwrites the device's own matrices before these are
    // restored.
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedWorld(device.GetWorldMatrix());
    CullingSetup setup;
    camera->CalculateCullingSetup(setup, false);
    // The setup comes from the camera, but its planes are replaced with the projector's frustum,
    // so culling finds what the projector touches rather than what the camera sees. The matrix
    // leaves out the halving used for the texture, which would double the frustum's width and
    // height.
    ExtractProjectionPlanes(P * Z * W, setup.planes);
    setup.planeCount = 6;
    std::copy(setup.planes, setup.planes + 6, context.planes);
    // Ignored layers are set bits, whereas the culling mask wants the visible ones; an ignore mask
    // of 0 therefore lets every layer through.
    setup.cullingMask = ~m_IgnoreLayers;
    context.setup = &setup;
    CullRendererScene(setup, &Projector::DrawRenderer, &context, &camera->GetIntermediateRenderers());
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

int Projector::DrawRenderer(void* userData, const RendererSceneNode& node, const AABB& bounds)
{
    DrawContext& context = *static_cast<DrawContext*>(userData);
    // Rejects renderers outside the projector's six planes, and those beyond the camera setup's
    // distance for their layer.
    if (!TestPlanesAABB6(context.planes, bounds) || IsCulledByLayerDistance(node.layer, bounds, *context.setup))
        return 0;
    BaseRenderer& renderer = *node.renderer;
    // Must come before the world matrix is read, or a renderer that has moved would be drawn with
    // its old transform.
    renderer.RefreshTransformInfoIfDirty();
    const Matrix4x4f& world = renderer.GetWorldMatrix();
    // With the world matrix multiplied in, the shader can apply these directly to object-space
    // vertices.
    SetMatrixParam("_Projector", context.texture * world);
    SetMatrixParam("_ProjectorDistance", context.distance * world);
    SetMatrixParam("_ProjectorClip", context.clip * world);
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixWithType(world, renderer.GetTransformType());
    for (int pass = 0; pass < context.passCount; ++pass)
    {
        // Pass state is set once and shared by all material slots: 2 passes over 3 slots make 2
        // set-ups and up to 6 draws. A pass that yields no channels is skipped.
        const ChannelAssigns* channels = context.material->SetPassWithShader(pass, context.shader, 0);
        if (channels == nullptr)
            continue;
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        {
            // The test looks at the renderer's own material in the slot, not the projector's, so
            // one object can take the projection on some subsets only.
            if (IgnoresProjectors(renderer.GetMaterial(slot)))
                continue;
            renderer.Render(renderer.GetSubsetIndex(slot), *channels);
        }
    }
    return 0;
}

IMPLEMENT_CLASS_WITH_INIT(Projector, &Projector::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Projector)

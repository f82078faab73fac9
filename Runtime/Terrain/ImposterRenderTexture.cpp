/*
 * Draws each tree prototype into its own cell of one shared texture and redraws it when the
 * viewing angle changes. The constructor lays out the cells, then creates the texture and a
 * disabled camera, both held by instance ID so that their destruction elsewhere shows up as a
 * failed lookup. UpdateImposters compares the viewer's pitch and yaw with the stored ones, turns
 * the camera and calls Render. Render clears the atlas, draws the prototypes cell by cell and
 * makes the previous camera current again. GetBillboardParams derives its weights from the stored
 * pitch, so it needs a rendering to have happened first.
 */
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShaderWarmup.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainDatabases.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kImposterCameraHideFlags = 13;
constexpr int kImposterTextureHideFlags = 4;
// 0.1 degrees in radians.
constexpr float kImposterTurnThreshold = 0.0017453292f;
constexpr float kImposterPi = 3.14159265358979f;

// The difference of two angles wrapped into (-pi, pi].
float WrappedAngleDifference(float a, float b)
{
    // The remainder lies strictly between -2 pi and 2 pi, so one correction by a full turn is
    // enough. For a = 0.001 and b = 6.282 it is -6.281, which becomes about 0.002.
    float d = std::fmod(a - b, 2.0f * kImposterPi);
    if (d > kImposterPi)
        d -= 2.0f * kImposterPi;
    else if (d <= -kImposterPi)
        d += 2.0f * kImposterPi;
    return d;
}
} // namespace

bool ImposterRenderTexture::IsSupportedByDevice()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.hasVertexPrograms;
}

int ImposterRenderTexture::AtlasWidth(const std::vector<float>& aspects, std::vector<Rectf>* cells)
{
    float sum = 0.0f;
    for (float aspect : aspects)
        sum += float(kCellHeight) * std::min(aspect, 1.0f) + 1.0f;
    const int w = int(std::floor(sum + 0.5f));
    int p = 1;
    while (p < w)
        p *= 2;
    // Here p is the smallest power of two not below w. A w of 300 lies 44 above 256 and 212 below
    // 512, so 256 wins; 386 goes to 512, and a tie such as 384 takes the larger one.
    int width = w - p / 2 < p - w ? p / 2 : p;
    width = std::min(width, int(kMaxWidth));
    // An empty list would otherwise come out of the rounding as a width of 1; the constructor
    // relies on 0 to create no atlas.
    if (w <= 0)
        width = 0;
    if (cells != nullptr)
    {
        cells->clear();
        // Cells are fractions of the atlas, so they still fit when the width was rounded down or
        // capped.
        const float px = width > 0 ? 1.0f / float(width) : 0.0f;
        float x0 = 0.0f;
        for (float aspect : aspects)
        {
            const float e = sum > 0.0f ? float(kCellHeight) * std::min(aspect, 1.0f) / sum : 0.0f;
            // The cell is inset by one texel on both sides, so neighbours stay two texels apart.
            // With aspects 0.5 and 1 in 512 texels, the first cell starts at 1/512 and is 128/386
            // - 2/512 wide, about 0.328.
            cells->push_back(Rectf(x0 + px, 0.0f, e - 2.0f * px, 1.0f));
            x0 += e;
        }
    }
    return width;
}

// Infinite angles make the first UpdateImposters render. An early return leaves the remaining IDs
// at 0, for which GetTexture and GetCamera return null and UpdateImposters does nothing.
ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& database)
    : m_Database(database), m_CameraPitch(std::numeric_limits<float>::infinity()), m_CameraYaw(std::numeric_limits<float>::infinity())
{
    if (!IsSupportedByDevice())
        return;
    m_Supported = true;
    std::vector<float> aspects;
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        aspects.push_back(prototype.treeAspectRatio);
    const int width = AtlasWidth(aspects, &m_Rects);
    // No prototypes: no cells to render into, so no atlas either.
    if (width <= 0)
        return;

    RenderTexture* texture = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
    texture->Reset();
    texture->SetHideFlags(kImposterTextureHideFlags);
    texture->SetWidth(width);
    texture->SetHeight(kCellHeight);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetMipMap(true);
    // A negative bias picks sharper mip levels than the default choice.
    texture->SetMipMapBias(-1.0f);
    texture->SetName("Tree Imposter Texture");
    texture->CompleteLoad(4);
    m_TextureID = texture->GetInstanceID();

    GameObject* holder = CreateGameObjectWithHideFlags("Imposter Camera", false, kImposterCameraHideFlags, {"Transform", "Camera"});
    Camera* camera = holder != nullptr ? holder->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    m_CameraHolderID = holder->GetInstanceID();
    m_CameraID = camera->GetInstanceID();
    camera->SetHideFlags(kImposterCameraHideFlags);
    camera->SetTargetTexture(texture);
    camera->SetClearFlags(2);
    // Alpha 0 marks the texels that no tree covers.
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    camera->SetOrthographic(true);
    camera->SetCullingMask(0);
    // Renders only when asked.
    camera->SetEnabled(false);
    holder->Activate();
}

// The holder goes before the texture, because its camera still has that texture as its target.
ImposterRenderTexture::~ImposterRenderTexture()
{
    // The scene may have been torn down first: only what still lives is destroyed.
    if (Object* holder = m_CameraHolderID != 0 ? Object::IDToPointer(m_CameraHolderID) : nullptr)
        DestroyObjectChecked(holder);
    if (Object* texture = m_TextureID != 0 ? Object::IDToPointer(m_TextureID) : nullptr)
        DestroySingleObject(texture);
}

RenderTexture* ImposterRenderTexture::GetTexture() const
{
    // The cast also gives null when the ID belongs to an object of another type.
    return m_TextureID != 0 ? dynamic_cast<RenderTexture*>(Object::IDToPointer(m_TextureID)) : nullptr;
}

Camera* ImposterRenderTexture::GetCamera() const
{
    return m_CameraID != 0 ? dynamic_cast<Camera*>(Object::IDToPointer(m_CameraID)) : nullptr;
}

void ImposterRenderTexture::Invalidate()
{
    m_CameraPitch = std::numeric_limits<float>::infinity();
    m_CameraYaw = std::numeric_limits<float>::infinity();
}

void ImposterRenderTexture::GetBillboardParams(float& pitchWeight, float& upWeight) const
{
    float p = Rad2Deg(m_CameraPitch);
    // Angles above 90 degrees are read as negative pitch: 350 becomes -10. An infinite pitch stays
    // infinite and has no cosine, hence the need for an earlier rendering.
    if (p > 90.0f)
        p -= 360.0f;
    pitchWeight = 1.0f - std::cos(Deg2Rad(p));
    const float a = std::fabs(p);
    if (a < 40.0f)
    {
        upWeight = 0.1f;
        return;
    }
    // A smoothstep from 40 to 90 degrees: at 65, t is 0.5 and the weight 0.5; at 90 it is 1. Just
    // above 40 the curve is still below 0.1, so the lower bound joins it to the constant branch
    // without a jump.
    const float t = std::min(1.0f, (a - 40.0f) / 50.0f);
    upWeight = std::max(3.0f * t * t - 2.0f * t * t * t, 0.1f);
}

void ImposterRenderTexture::UpdateImposters(const Camera& viewer)
{
    Camera* camera = GetCamera();
    RenderTexture* texture = GetTexture();
    if (!m_Supported || camera == nullptr || texture == nullptr)
        return;
    GameObject* viewerObject = viewer.GetGameObject();
    Transform* viewerTransform = viewerObject != nullptr ? viewerObject->QueryComponent<Transform>() : nullptr;
    if (viewerTransform == nullptr)
        return;
    const Vector3f euler = QuaternionToEuler(viewerTransform->GetRotation());
    const float pitch = euler.x;
    const float yaw = euler.y;
    // The comparison is with the angles of the last rendering, not of the last call, so slow turns
    // add up: at 0.04 degrees per call the third call renders. Both angles are set and invalidated
    // together, so testing the pitch for infinity covers the yaw too.
    if (texture->IsCreated() && std::isfinite(m_CameraPitch) && std::fabs(WrappedAngleDifference(pitch, m_CameraPitch)) < kImposterTurnThreshold &&
        std::fabs(WrappedAngleDifference(yaw, m_CameraYaw)) < kImposterTurnThreshold)
        return;
    m_CameraPitch = pitch;
    m_CameraYaw = yaw;
    Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
    // The viewer's roll is dropped; the atlas depends on pitch and yaw alone.
    transform->SetLocalEulerAngles(Vector3f(Rad2Deg(pitch), Rad2Deg(yaw), 0.0f));
    // Taken after the rotation is set and before Render, which moves the camera for every
    // prototype it draws.
    m_CameraToWorld = camera->GetCameraToWorldMatrix();
    Render();
}

// Expects a live camera, which UpdateImposters has checked.
void ImposterRenderTexture::Render()
{
    Camera* camera = GetCamera();
    Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* previous = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    // Kept as an ID, so that a camera destroyed during the rendering is noticed when it is looked
    // up at the end.
    const SInt32 previousID = previous != nullptr ? previous->GetInstanceID() : 0;
    const int flags = Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagDontRestoreState;

    // Culling nothing, this only clears the whole atlas to the background colour.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetClearFlags(2);
    camera->Render(flags, nullptr, std::string());
    ++m_RenderCount;

    // Looked up per rendering: the shader runtime's name table can be rebuilt between uses.
    const FastPropertyName kColor("_Color");
    const FastPropertyName kHalfOverCutoff("_HalfOverCutoff");
    const FastPropertyName kBend("_TerrainEngineBendTree");
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database.GetPrototypes();
    // The cells were laid out at construction but the prototypes are read now, so both sizes bound
    // the loop; a prototype added since has no cell.
    for (size_t index = 0; index < prototypes.size() && index < m_Rects.size(); ++index)
    {
        const TreeDatabase::Prototype& prototype = prototypes[index];
        if (prototype.materials.empty())
            continue;
        Mesh* mesh = prototype.mesh.Deref();
        const Vector3f forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        // With a height of 12 and a visible height of 10 the centre is at 4, so a level view spans
        // -2 to 10 and its upper edge meets the visible top.
        const Vector3f middle(0.0f, prototype.treeVisibleHeight - prototype.treeHeight * 0.5f, 0.0f);
        // The projection is orthographic, so the distance does not change the size; backing off by
        // twice height plus width only keeps the tree in front of the camera.
        transform->SetPosition(middle - forward * (2.0f * (prototype.treeHeight + prototype.treeWidth)));
        // Clearing nothing: this sets up the cell's viewport and matrices.
        camera->SetClearFlags(4);
        camera->SetNormalizedViewportRect(m_Rects[index]);
        // Set explicitly because rounding the atlas width stretches the cells, so their texel
        // proportions differ from the tree's.
        camera->SetAspect(std::min(prototype.treeAspectRatio, 1.0f));
        // Half the larger side: a tree 12 wide and 6 high gets size 6 at aspect 1, enough for its
        // width.
        camera->SetOrthographicSize(std::max(prototype.treeHeight, prototype.treeWidth) * 0.5f);
        camera->Render(flags, nullptr, std::string());
        if (mesh == nullptr)
            continue;
        MeshDrawing drawing(*mesh);
        for (size_t i = 0; i < prototype.materials.size(); ++i)
        {
            Material* material = prototype.materials[i].Deref();
            if (material == nullptr)
                continue;
            // Puts back the prototype's own colour, whatever was last set on the shared material.
            // The colour and cutoff lists are indexed like the materials and must be as long.
            material->SetColor(kColor, prototype.originalMaterialColors[i]);
            material->SetFloat(kHalfOverCutoff, prototype.halfOverCutoff[i]);
            material->SetMatrix(kBend, Matrix4x4f::identity);
            const int passes = material->GetPassCount();
            for (int pass = 0; pass < passes; ++pass)
            {
                if (!ShouldRenderPass(pass, *material))
                    continue;
                if (const ChannelAssigns* channels = material->SetPass(pass))
                    DrawMeshNow(*channels, drawing, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity, int(i));
            }
        }
    }

    // The viewing camera is current again, its target and viewport bound.
    Camera* restored = previousID != 0 ? dynamic_cast<Camera*>(Object::IDToPointer(previousID)) : nullptr;
    // With no previous camera, or one that is gone, the active target is reset so that later
    // drawing does not land in the atlas.
    if (restored != nullptr)
        restored->SetupCurrent();
    else
    {
        if (manager != nullptr)
            manager->SetCurrentCamera(nullptr);
        RenderTexture::SetActive(nullptr);
    }
}

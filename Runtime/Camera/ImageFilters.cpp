/*
 * Runs a camera's image filters as a chain of full-screen draws and supplies the blits that such
 * filters draw with. Filters are kept in two lists in component order; Prepare takes the
 * intermediate targets from the temporary pool before the camera draws, and DoRender then walks
 * one list, each filter's output becoming the next one's source. The opaque pass has to come
 * before the final pass, which gives the targets back when it ends. While a chain runs, file-level
 * pointers hold its current source and last destination, and SetBlitTarget consults them whenever
 * a blit binds its target.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <utility>

namespace
{
const int kBlitMaterialHideFlags = 13;
const int kDepthBits = 24;

// The running chain, for SetBlitTarget.
bool gInsideFilterCall = false;
// Moves on with each filter, while gChainDestination stays the last output of the chain. DoRender
// saves and restores both, so a chain started from inside a callback leaves the outer one intact.
RenderTexture* gChainSource = nullptr;
RenderTexture* gChainDestination = nullptr;
bool gImageFilterErrorLogged = false;

Material* gBlitCopyMaterial = nullptr;
Shader* gBlitCopyShader = nullptr;
// Set even when the lookup finds nothing, so a missing shader is not searched for again on every
// blit.
bool gBlitCopyLookedUp = false;

// Looked up on every use: the shader runtime's clean-up forgets interned names, and a new table
// numbers them afresh.
FastPropertyName MainTexName()
{
    return FastPropertyName("_MainTex");
}

// Gives -1 for null, for an object that is not a component and for a component without a game
// object; such filters sort ahead of those with a real index.
int ComponentIndex(const Object* behaviour)
{
    const Component* component = dynamic_cast<const Component*>(behaviour);
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

// Scans the whole list and inserts after the last entry whose index is not larger, so equal
// indices keep the order in which they were added. With indices 0, 2, 2 in the list, a new 1 goes
// to position 1 and a new 2 to position 3.
void InsertByComponentOrder(std::vector<ImageFilter>& list, const ImageFilter& filter)
{
    const int index = ComponentIndex(filter.behaviour);
    size_t position = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (ComponentIndex(list[i].behaviour) <= index)
            position = i + 1;
    list.insert(list.begin() + std::ptrdiff_t(position), filter);
}

// The result is null without a pool, so callers have to cope with a missing target.
RenderTexture* GetScreenSizedTemporary(bool depth, bool hdr)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const int format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    // The sRGB conversion is asked for only for a non-HDR texture in linear colour space; an HDR
    // texture is requested as linear in either colour space.
    const int readWrite = GetActiveColorSpace() == kLinearColorSpace && !hdr ? TempRenderTexturePool::kReadWriteSRGB
                                                                             : TempRenderTexturePool::kReadWriteLinear;
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, depth ? kDepthBits : 0, format, 0, readWrite);
    if (texture != nullptr)
        texture->CorrectVerticalTexelSize(true);
    return texture;
}

// Accepts null, and does nothing once the pool itself is gone.
void ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

// The device matrices around a nested draw.
struct SavedMatrices
{
    // Takes copies by value, because SetUnitOrtho overwrites the device's matrices while this
    // object is alive.
    SavedMatrices()
    {
        GfxDevice& device = GetGfxDevice();
        world = Matrix4x4f(device.GetWorldMatrix());
        view = Matrix4x4f(device.GetViewMatrix());
        projection = Matrix4x4f(device.GetProjectionMatrix());
    }
    // Restoring in the destructor covers every way out of a blit, so a blit issued in the middle
    // of other rendering does not disturb its matrices.
    ~SavedMatrices()
    {
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
    SavedMatrices(const SavedMatrices&) = delete;
    SavedMatrices& operator=(const SavedMatrices&) = delete;
    Matrix4x4f world, view, projection;
};

// Maps x and y from 0 to 1 onto the whole target, which lets the quads use the same numbers for
// positions and texture coordinates. The near value of -1 keeps their z of 0.1 inside the view.
void SetUnitOrtho()
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

// A null source, or a material without the property, leaves the material's textures as they were.
void SetSourceTexture(Material& material, Texture* source)
{
    if (source != nullptr && material.HasProperty(MainTexName()))
        material.SetTexture(MainTexName(), source);
}
} // namespace

// The non-power-of-two support matters because the targets follow the screen's size, which need
// not be a power of two.
bool CanUseImageFilters()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.npotRenderTextureLevel > 0;
}

void ResetImageFilterErrorForTests()
{
    gImageFilterErrorLogged = false;
}

ImageFilters::~ImageFilters()
{
    ReleaseTargets();
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    InsertByComponentOrder(filter.opaque ? m_Opaque : m_Final, filter);
}

void ImageFilters::RemoveImageFilter(Object* component, ImageFilter::Callback* callback)
{
    // Component and callback both have to match, and the remaining entries keep their order.
    for (std::vector<ImageFilter>* list : {&m_Opaque, &m_Final})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const ImageFilter& f) { return f.behaviour == component && f.callback == callback; }),
                    list->end());
}

void ImageFilters::ReleaseTargets()
{
    // Compared before the two pointers are cleared. A current target that is about to go back to
    // the pool must not stay reachable, since the pool may hand that texture to someone else.
    if (m_CurrentTarget == m_SecondTarget || m_CurrentTarget == m_FirstTarget)
        m_CurrentTarget = nullptr;
    ReleaseTemporary(m_FirstTarget);
    ReleaseTemporary(m_SecondTarget);
    m_FirstTarget = nullptr;
    m_SecondTarget = nullptr;
}

void ImageFilters::Prepare(bool force, bool hdr)
{
    // Targets a render left behind (its final pass did not run) go back first.
    ReleaseTargets();
    if (!HasFilters() && !force)
        return;
    // Returns with both targets null; DoRender makes the same check and does nothing in that case.
    if (!CanUseImageFilters())
    {
        if (!gImageFilterErrorLogged)
        {
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
            gImageFilterErrorLogged = true;
        }
        return;
    }
    // Only the first target gets a depth buffer, as the camera draws its geometry into it.
    m_FirstTarget = GetScreenSizedTemporary(true, hdr);
    // The second target receives the result of the opaque chain, so one opaque filter that
    // converts to LDR is enough to make it LDR. The first target is already allocated by then and
    // keeps the camera's HDR setting.
    for (const ImageFilter& filter : m_Opaque)
        if (filter.transformsToLDR)
            hdr = false;
    m_SecondTarget = GetScreenSizedTemporary(false, hdr);
}

RenderTexture* ImageFilters::GetTargetTexture(bool usesTarget, bool intoTarget) const
{
    // For a non-empty opaque list this comes to usesTarget || (final filters && !intoTarget), the
    // same test by which the opaque pass of DoRender picks the second target. The two must stay in
    // step, or the final pass would read a texture that the opaque pass did not write.
    if (!m_Opaque.empty() && (!m_Final.empty() || usesTarget) && (usesTarget || !intoTarget))
        return m_SecondTarget;
    return m_FirstTarget;
}

// Alternates between two textures: with three final filters reading the first target F and one
// temporary T, the image goes F to T, T to F, then F to the destination. Only the last filter
// writes the destination.
void ImageFilters::DoRender(RenderTexture* destination, bool usesTarget, bool opaquePass, bool intoTarget, bool hdr)
{
    if (!CanUseImageFilters())
        return;
    m_CurrentTarget = RenderTexture::GetActive();
    const std::vector<ImageFilter>& list = opaquePass ? m_Opaque : m_Final;
    RenderTexture* source;
    if (opaquePass)
    {
        source = m_FirstTarget;
        if ((!m_Final.empty() && !intoTarget) || usesTarget)
            destination = m_SecondTarget;
    }
    else
        source = GetTargetTexture(usesTarget, intoTarget);

    // A callback may start another chain, so the outer chain's state is kept on the stack and put
    // back at the end.
    const bool savedInside = gInsideFilterCall;
    RenderTexture* const savedSource = gChainSource;
    RenderTexture* const savedDestination = gChainDestination;
    gChainSource = source;
    gChainDestination = destination;

    // The two targets belong to this object until ReleaseTargets, so the chain may reuse them but
    // must not return them to the pool itself.
    const auto isIntermediate = [&](RenderTexture* texture) { return texture == m_FirstTarget || texture == m_SecondTarget; };
    RenderTexture* temporary = nullptr;
    bool chainHDR = hdr;
    // A copy: a callback may add or remove filters.
    const std::vector<ImageFilter> filters = list;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        // True at most once per chain, because chainHDR drops to false at the first converting
        // filter and stays there.
        const bool toLDR = filter.transformsToLDR && chainHDR;
        RenderTexture* output;
        if (i + 1 == filters.size())
            output = destination;
        else
        {
            // The spare texture is still HDR at the switch and cannot take LDR output, so it is
            // dropped and a new one is requested below.
            if (toLDR && temporary != nullptr)
            {
                if (!isIntermediate(temporary))
                    ReleaseTemporary(temporary);
                temporary = nullptr;
            }
            if (temporary == nullptr)
                temporary = GetScreenSizedTemporary(false, chainHDR && !toLDR);
            output = temporary;
        }
        if (toLDR)
            chainHDR = false;
        gChainSource = source;
        // An earlier filter of the chain may have removed this one (disabled or destroyed it):
        // only a filter still on the list is called; the image of one gone passes on unchanged.
        const bool listed = std::any_of(list.begin(), list.end(), [&](const ImageFilter& f) {
            return f.behaviour == filter.behaviour && f.callback == filter.callback;
        });
        gInsideFilterCall = true;
        if (listed && filter.callback != nullptr)
            filter.callback(filter.behaviour, source, output);
        else if (!listed)
            Graphics::Blit(source, output);
        gInsideFilterCall = false;
        if (source != nullptr)
            source->CorrectVerticalTexelSize(true);
        RenderTexture* next = source;
        if (toLDR)
        {
            // The HDR source is not used again.
            if (!isIntermediate(source))
                ReleaseTemporary(source);
            // Without a spare texture, the next filter that needs one allocates it, now in LDR.
            next = nullptr;
        }
        source = output;
        temporary = next;
    }

    // Without final filters the image still sits in the intermediate target, so it is copied out
    // to the destination here.
    if (!opaquePass && usesTarget && filters.empty())
        Graphics::Blit(source, destination);
    if (!filters.empty() || (!opaquePass && usesTarget))
        m_CurrentTarget = destination;
    if (temporary != nullptr && !isIntermediate(temporary) && temporary != destination)
        ReleaseTemporary(temporary);

    gInsideFilterCall = savedInside;
    gChainSource = savedSource;
    gChainDestination = savedDestination;
    // The opaque pass keeps the targets, because the final pass still reads from one of them.
    if (!opaquePass)
        ReleaseTargets();
}

// ---- Blits ----

void SetBlitTarget(RenderTexture* destination)
{
    RenderTexture* source = gChainSource;
    // A null destination, one that is not the end of the chain or one of another size takes the
    // plain path. The sizes are compared because the destination's colour surface is paired with
    // the source's depth surface.
    if (gInsideFilterCall && destination != nullptr && destination == gChainDestination && source != nullptr &&
        destination->GetDataWidth() == source->GetDataWidth() && destination->GetDataHeight() == source->GetDataHeight())
    {
        // The colour surface is requested right after this, so the texture has to be created
        // first.
        if (!destination->IsCreated())
            destination->Create();
        RenderSurfaceHandle color = destination->GetColorSurfaceHandle();
        SetRenderTargets(1, &color, source->GetDepthSurfaceHandle(), destination, destination->GetDataWidth(),
                         destination->GetDataHeight(), 0, 0);
    }
    else
        RenderTexture::SetActive(destination);
    RenderTexture::SetSRGBWrite(destination);
}

// Draws with whatever pass and matrices are current, so both must be set beforehand. When flipped,
// the corner at y 0 samples v 1 and the corner at y 1 samples v 0.
void DrawBlitQuad(bool flipped)
{
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], flipped ? 1.0f - corner[1] : corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();
}

Material* GetBlitCopyMaterial()
{
    if (gBlitCopyMaterial != nullptr)
        return gBlitCopyMaterial;
    if (!gBlitCopyLookedUp)
    {
        gBlitCopyLookedUp = true;
        ScriptMapper* mapper = GetScriptMapperPtr();
        gBlitCopyShader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    }
    if (gBlitCopyShader != nullptr)
        gBlitCopyMaterial = Material::CreateMaterial(*gBlitCopyShader, kBlitMaterialHideFlags);
    return gBlitCopyMaterial;
}

void SetBlitCopyShader(Shader* shader)
{
    // The cached material was built from the previous shader, so it is destroyed and the next blit
    // creates one from the new shader.
    if (gBlitCopyMaterial != nullptr)
        DestroySingleObject(gBlitCopyMaterial);
    gBlitCopyMaterial = nullptr;
    gBlitCopyShader = shader;
    gBlitCopyLookedUp = shader != nullptr;
}

namespace Graphics
{
void Blit(Texture* source, RenderTexture* destination)
{
    Material* material = GetBlitCopyMaterial();
    // The destination is bound even when there is nothing to draw with, so later draws still land
    // in it.
    if (material == nullptr)
    {
        SetBlitTarget(destination);
        return;
    }
    BlitMaterial(source, destination, material, -1, true);
}

// The target is bound before the material and the pass are checked, so a rejected call also leaves
// it bound. Without setTarget the quad goes to whatever is bound already.
void BlitMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget)
{
    if (setTarget)
        SetBlitTarget(destination);
    if (material == nullptr)
        return;
    SetSourceTexture(*material, source);
    const bool flipped = source != nullptr && source->GetTexelSizeY() < 0.0f;
    const int passCount = material->GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ErrorString("Invalid pass number for Graphics.Blit");
        return;
    }
    SavedMatrices saved;
    SetUnitOrtho();
    // With three passes, -1 gives the range 0 to 3 (end excluded), and pass 2 gives 2 to 3.
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? passCount : pass + 1;
    for (int p = first; p < end; ++p)
    {
        if (material->SetPass(p) == nullptr)
            continue;
        DrawBlitQuad(flipped);
    }
}

// The offsets array must hold count entries. Offsets are scaled from texels to texture
// coordinates: x = 2 on a source 256 wide shifts u by 2/256. A null source makes the scale 0, so
// all taps of a corner coincide.
void BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, const Vector2f* offsets, int count)
{
    SetBlitTarget(destination);
    if (material == nullptr)
        return;
    SetSourceTexture(*material, source);
    const bool flipped = source != nullptr && source->GetTexelSizeY() < 0.0f;
    const float texelWidth = source != nullptr ? 1.0f / float(source->GetDataWidth()) : 0.0f;
    const float texelHeight = source != nullptr ? 1.0f / float(source->GetDataHeight()) : 0.0f;
    const FastPropertyName blurOffsets("_BlurOffsets");
    SavedMatrices saved;
    SetUnitOrtho();
    GfxDevice& device = GetGfxDevice();
    const int passCount = material->GetPassCount();
    for (int p = 0; p < passCount; ++p)
    {
        const Vector2f first = count > 0 ? offsets[0] : Vector2f(0.0f, 0.0f);
        // Set before SetPass so that the pass sees it; x and y carry the first offset, and w is 1
        // when the source is flipped.
        material->SetColor(blurOffsets, ColorRGBAf(first.x, first.y, 0.0f, flipped ? 1.0f : 0.0f));
        if (material->SetPass(p) == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads);
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& corner : corners)
        {
            const float v = flipped ? 1.0f - corner[1] : corner[1];
            for (int i = 0; i < count; ++i)
            {
                // With v reversed, the offset's y is negated too, so a tap moves in the same
                // direction within the image.
                const float y = flipped ? -offsets[i].y : offsets[i].y;
                device.ImmediateTexCoord(i, corner[0] + offsets[i].x * texelWidth, v + y * texelHeight, 0.0f);
            }
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
}
} // namespace Graphics

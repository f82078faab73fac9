/*
 * Implements the script calls of Graphics and GL on top of the graphics device. Each entry
 * function converts its managed arguments, refuses bad ones with a logged error or an exception,
 * and forwards the rest to the device or a drawing helper. Meshes take one of two paths: QueueMesh
 * leaves a renderer for the cameras to draw later, while the DrawMeshNow calls draw at once with
 * the channels of the last pass a script set. The GL half works on device state, so its calls
 * depend on the order in which the script makes them. Two tables at the end of each half pair
 * managed names with these functions.
 */
#include "Runtime/ExportGenerated/GraphicsDrawBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/ExportGenerated/MaterialBindings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace GraphicsDrawBindings
{
// Each line defines a nullable and a throwing conversion for one class. They stand after the
// includes because the cast needs the complete class, and in the unnamed namespace so that other
// units can define their own.
ILVAR_GRAPHICS_CONVERSION(Camera)
ILVAR_GRAPHICS_CONVERSION(Light)
ILVAR_GRAPHICS_CONVERSION(Material)
ILVAR_GRAPHICS_CONVERSION(Mesh)
ILVAR_GRAPHICS_CONVERSION(RenderTexture)
ILVAR_GRAPHICS_CONVERSION(Texture)

// ---- Graphics: meshes queued for the cameras of this frame ----

// One renderer for the cameras of this frame: in the camera's own list when one is given.
void QueueMesh(const Matrix4x4f& matrix, int layer, int submeshIndex, bool castShadows, bool receiveShadows, ScriptingObjectPtr properties,
               ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    // The camera and mesh use the nullable conversion, so a destroyed one does not raise an
    // exception. Without a camera the renderer goes to AddIntermediateRenderer with a null list.
    Camera* target = ManagedObjectToCamera(camera);
    Mesh* drawn = ManagedObjectToMesh(mesh);
    PPtr<Material> materialReference;
    // Only the instance ID is kept, and it is not checked here that the material still exists.
    materialReference.SetInstanceID(material != nullptr ? GetInstanceIDFromManagedObject(material) : 0);
    // A null mesh still produces a renderer, with an empty box at the origin as its bounds.
    const AABB bounds = drawn != nullptr ? drawn->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // The renderer shifts by its layer: anything outside 0..31 draws on layer 0.
    if (layer < 0)
        layer = 0;
    IntermediateRenderer* renderer =
        IntermediateRenderer::Create(matrix, drawn, bounds, materialReference, layer, castShadows, receiveShadows, submeshIndex);
    // The properties go on before the renderer is handed over to a list in the next step.
    if (const ScriptPropertyBlock* block = ManagedPropertyBlock(properties))
        renderer->SetPropertyBlock(block->block);
    AddIntermediateRenderer(renderer, target != nullptr ? &target->GetIntermediateRenderers() : nullptr);
}

void Graphics_CUSTOM_Internal_DrawMeshTR(const DrawMeshTRRecord* record, ScriptingObjectPtr properties, ScriptingObjectPtr material,
                                         ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    Matrix4x4f matrix;
    // This form carries only position and rotation, so the scale is fixed at 1. A scaled mesh has
    // to come through the matrix form, which passes its matrix on unchanged.
    matrix.SetTRS(record->position, record->rotation, Vector3f(1.0f, 1.0f, 1.0f));
    QueueMesh(matrix, record->layer, record->submeshIndex, record->castShadows != 0, record->receiveShadows != 0, properties, material, mesh, camera);
}

void Graphics_CUSTOM_Internal_DrawMeshMatrix(const DrawMeshMatrixRecord* record, ScriptingObjectPtr properties, ScriptingObjectPtr material,
                                             ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    QueueMesh(record->matrix, record->layer, record->submeshIndex, record->castShadows != 0, record->receiveShadows != 0, properties, material, mesh,
              camera);
}

// ---- Graphics: meshes drawn at once ----

// The channels of the pass a script set, while the shader it came from still exists.
const ChannelAssigns* SetPassChannels()
{
    const LastSetPassRecord& last = LastSetPass();
    // The channels pointer does not keep its shader alive, so the shader is looked up by ID before
    // the pointer is given out. A null result means the error is already logged, and callers
    // simply draw nothing.
    if (last.shaderInstanceID == 0 || last.channels == nullptr || dynamic_cast<Shader*>(Object::IDToPointer(last.shaderInstanceID)) == nullptr)
    {
        ScriptError("DrawMesh requires material.SetPass before!");
        return nullptr;
    }
    return last.channels;
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, const Vector3f* position, const Quaternionf* rotation,
                                                         int materialIndex)
{
    // The mesh is converted first, so a null or destroyed mesh raises an exception even when no
    // pass was set. A missing pass only logs.
    Mesh& drawn = ManagedObjectToMeshOrThrow(mesh);
    if (const ChannelAssigns* channels = SetPassChannels())
    {
        MeshDrawing drawing(drawn);
        // Negative indices are folded into the single value -1: -5 and -1 draw the same, while 0
        // and above pass through unchanged.
        DrawMeshNow(*channels, drawing, *position, *rotation, materialIndex < 0 ? -1 : materialIndex);
    }
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, const Matrix4x4f* matrix, int materialIndex)
{
    Mesh& drawn = ManagedObjectToMeshOrThrow(mesh);
    if (const ChannelAssigns* channels = SetPassChannels())
    {
        // The same sequence as the position and rotation form, except that the caller's matrix is
        // used as it is and may therefore carry scale.
        MeshDrawing drawing(drawn);
        DrawMeshNowMatrix(*channels, drawing, *matrix, materialIndex < 0 ? -1 : materialIndex);
    }
}

// The device's primitive codes only.
bool IsPrimitiveCode(int topology)
{
    // A range test replaces a list of cases, which relies on the enum values between triangles and
    // points being contiguous. The callers cast the number to the enum only after this test.
    return topology >= kPrimitiveTriangles && topology <= kPrimitivePoints;
}

void Graphics_CUSTOM_DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    if (!IsPrimitiveCode(topology))
    {
        ScriptError("Invalid topology for Graphics.DrawProcedural");
        return;
    }
    DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

void Graphics_CUSTOM_DrawProceduralIndirect(int topology, ScriptingObjectPtr buffer, int argsOffset)
{
    if (!IsPrimitiveCode(topology))
    {
        ScriptError("Invalid topology for Graphics.DrawProcedural");
        return;
    }
    // The nullable conversion is used here, so a null or released buffer reaches
    // DrawProceduralIndirect as a null pointer rather than raising an exception. The offset is
    // reinterpreted as unsigned.
    DrawProceduralIndirect(GfxPrimitiveType(topology), ManagedComputeBuffer(buffer), UInt32(argsOffset));
}

// ---- Graphics: textures, blits and render targets ----

void Graphics_CUSTOM_DrawTexture(const DrawTextureRecord* record)
{
    // Texture and material are both converted in the nullable form, so a missing one is passed to
    // DrawGUITexture as null.
    DrawGUITexture(record->screenRect, ManagedObjectToTexture(record->texture), record->sourceRect, record->leftBorder, record->rightBorder,
                   record->topBorder, record->bottomBorder, record->color, ManagedObjectToMaterial(record->material));
}

void Graphics_CUSTOM_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    Graphics::Blit(ManagedObjectToTexture(source), ManagedObjectToRenderTexture(destination));
}

void Graphics_CUSTOM_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int pass,
                                           ManagedBoolArgument setTarget)
{
    Material* blitMaterial = ManagedObjectToMaterial(material);
    // A material is required here, unlike in the plain Blit. The test also catches a destroyed
    // material, since the conversion gives null for it, and the call ends before any target is
    // touched.
    if (blitMaterial == nullptr)
    {
        ScriptError("Graphics.Blit: material is null");
        return;
    }
    Graphics::BlitMaterial(ManagedObjectToTexture(source), ManagedObjectToRenderTexture(destination), blitMaterial, pass, IsManagedTrue(setTarget));
}

void Graphics_CUSTOM_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material,
                                           ScriptingArrayPtr offsets)
{
    Material* blitMaterial = ManagedObjectToMaterial(material);
    if (blitMaterial == nullptr)
    {
        ScriptError("Graphics.BlitMultiTap: material is null");
        return;
    }
    // A null array counts as empty, and the array start is requested only when there is at least
    // one element. With 10 offsets the first 8 are used and the last 2 ignored.
    const size_t count = offsets != nullptr ? GetScriptingArrayLength(offsets) : 0;
    const Vector2f* taps = count != 0 ? static_cast<const Vector2f*>(GetScriptingArrayStart(offsets, sizeof(Vector2f))) : nullptr;
    // One texture coordinate set per tap: the device has eight.
    Graphics::BlitMultiTap(ManagedObjectToTexture(source), ManagedObjectToRenderTexture(destination), blitMaterial, taps, int(std::min<size_t>(count, 8)));
}

void Graphics_CUSTOM_Internal_SetRT(ScriptingObjectPtr texture)
{
    // A null or destroyed texture becomes SetActive(nullptr), the same call SetTargetBuffers makes
    // to select the screen.
    RenderTexture::SetActive(ManagedObjectToRenderTexture(texture));
}

// Binds one to four colour buffers and a depth buffer, or returns to the screen. Everything is
// resolved and checked before the first device call, so a refused request leaves the previous
// targets in place. Colour buffer 0 speaks for the set: it decides between screen and texture, and
// its owner gives the size.
void SetTargetBuffers(const ManagedRenderBuffer* colorBuffers, size_t count, const ManagedRenderBuffer& depthBuffer)
{
    // The upper bound matches the fixed array below. It also stops an empty list before
    // colorBuffers[0] is read, which matters because Internal_SetRTBuffers passes a null pointer
    // for one.
    if (count < 1 || count > 4)
    {
        ScriptError("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderSurfaceHandle colors[4];
    RenderTexture* colorOwner = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        RenderTexture* owner = nullptr;
        // The reason has already been logged by the resolve step, so no second message is given.
        if (!ResolveManagedRenderBuffer(colorBuffers[i], colors[i], owner))
            return;
        if (i == 0)
            colorOwner = owner;
    }
    RenderSurfaceHandle depth;
    RenderTexture* depthOwner = nullptr;
    if (!ResolveManagedRenderBuffer(depthBuffer, depth, depthOwner))
        return;
    // The instance ID is tested rather than the owner, because the owner is also null for a
    // texture that no longer exists. With colour from texture 12 and depth ID 0, the request is a
    // mix and is refused.
    const bool colorFromScreen = colorBuffers[0].renderTextureInstanceID == 0;
    const bool depthFromScreen = depthBuffer.renderTextureInstanceID == 0;
    if (!colorFromScreen && depthFromScreen)
    {
        ScriptError("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set depth buffer from the screen.");
        return;
    }
    if (colorFromScreen && !depthFromScreen)
    {
        ScriptError("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set color buffer from the screen.");
        return;
    }
    // Both buffers are the screen's at this point. The resolved surface handles are not used;
    // clearing the active render texture is enough.
    if (colorFromScreen)
    {
        RenderTexture::SetActive(nullptr);
        return;
    }
    // Reached when the colour buffer names a texture that is gone and carries surface ID 0, which
    // resolves successfully but without an owner. The size below could not be read from it.
    if (colorOwner == nullptr)
        return;
    SetRenderTargets(int(count), colors, depth, colorOwner, colorOwner->GetDataWidth(), colorOwner->GetDataHeight(), 0, 0);
}

void Graphics_CUSTOM_Internal_SetRTBuffer(const ManagedRenderBuffer* color, const ManagedRenderBuffer* depth)
{
    SetTargetBuffers(color, 1, *depth);
}

void Graphics_CUSTOM_Internal_SetRTBuffers(ScriptingArrayPtr colors, const ManagedRenderBuffer* depth)
{
    // A null array becomes count 0, which SetTargetBuffers reports as an invalid count instead of
    // raising an exception.
    const size_t count = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    const ManagedRenderBuffer* buffers = count != 0 ? static_cast<const ManagedRenderBuffer*>(GetScriptingArrayStart(colors, sizeof(ManagedRenderBuffer))) : nullptr;
    SetTargetBuffers(buffers, count, *depth);
}

// With no active render texture the result is (0, null), which resolves back to the main screen. A
// script can therefore save the active buffers and later restore them through
// Internal_SetRTBuffer.
void Graphics_CUSTOM_GetActiveColorBuffer(ManagedRenderBuffer* buffer)
{
    *buffer = MakeManagedRenderBuffer(GetGfxDevice().GetActiveRenderTexture(), false);
}

void Graphics_CUSTOM_GetActiveDepthBuffer(ManagedRenderBuffer* buffer)
{
    *buffer = MakeManagedRenderBuffer(GetGfxDevice().GetActiveRenderTexture(), true);
}

void Graphics_CUSTOM_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

void Graphics_CUSTOM_Internal_SetRandomWriteTargetRT(int index, ScriptingObjectPtr texture)
{
    RenderTexture* target = ManagedObjectToRenderTexture(texture);
    // A null texture sends a default TextureID for this index. The buffer form below differs: it
    // raises an exception for a null or released buffer.
    GetGfxDevice().SetRandomWriteTargetTexture(index, target != nullptr ? target->GetTextureID() : TextureID());
}

void Graphics_CUSTOM_Internal_SetRandomWriteTargetBuffer(int index, ScriptingObjectPtr buffer)
{
    GetGfxDevice().SetRandomWriteTargetBuffer(index, ManagedComputeBufferOrThrow(buffer).GetBufferID());
}

void Graphics_CUSTOM_SetupVertexLights(ScriptingArrayPtr lights)
{
    std::vector<Light*> list;
    const size_t count = lights != nullptr ? GetScriptingArrayLength(lights) : 0;
    list.reserve(count);
    // Null and destroyed lights are kept as null entries, so the list has the same length and
    // order as the script's array, and SetupVertexLightsFromList has to cope with them.
    for (size_t i = 0; i < count; ++i)
        list.push_back(ManagedObjectToLight(GetScriptingArrayObject(lights, i)));
    SetupVertexLightsFromList(list);
}

#define ILVAR_GRAPHICS_CALL(NAME, FUNCTION) {"IlvarEngine.Graphics::" NAME, InternalCallEntry<&FUNCTION>()}

// Each row joins the class prefix to a method name, so "Blit" is registered as
// "IlvarEngine.Graphics::Blit". The string is what identifies the managed method: renaming the C++
// function is harmless, changing the string breaks the link.
const InternalCall kGraphicsBindings[] = {
    ILVAR_GRAPHICS_CALL("Internal_DrawMeshTR", Graphics_CUSTOM_Internal_DrawMeshTR),
    ILVAR_GRAPHICS_CALL("Internal_DrawMeshMatrix", Graphics_CUSTOM_Internal_DrawMeshMatrix),
    ILVAR_GRAPHICS_CALL("INTERNAL_CALL_Internal_DrawMeshNow1", Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow1),
    ILVAR_GRAPHICS_CALL("INTERNAL_CALL_Internal_DrawMeshNow2", Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2),
    ILVAR_GRAPHICS_CALL("DrawProcedural", Graphics_CUSTOM_DrawProcedural),
    ILVAR_GRAPHICS_CALL("DrawProceduralIndirect", Graphics_CUSTOM_DrawProceduralIndirect),
    ILVAR_GRAPHICS_CALL("DrawTexture", Graphics_CUSTOM_DrawTexture),
    ILVAR_GRAPHICS_CALL("Blit", Graphics_CUSTOM_Blit),
    ILVAR_GRAPHICS_CALL("Internal_BlitMaterial", Graphics_CUSTOM_Internal_BlitMaterial),
    ILVAR_GRAPHICS_CALL("Internal_BlitMultiTap", Graphics_CUSTOM_Internal_BlitMultiTap),
    ILVAR_GRAPHICS_CALL("Internal_SetRT", Graphics_CUSTOM_Internal_SetRT),
    ILVAR_GRAPHICS_CALL("Internal_SetRTBuffer", Graphics_CUSTOM_Internal_SetRTBuffer),
    ILVAR_GRAPHICS_CALL("Internal_SetRTBuffers", Graphics_CUSTOM_Internal_SetRTBuffers),
    ILVAR_GRAPHICS_CALL("GetActiveColorBuffer", Graphics_CUSTOM_GetActiveColorBuffer),
    ILVAR_GRAPHICS_CALL("GetActiveDepthBuffer", Graphics_CUSTOM_GetActiveDepthBuffer),
    ILVAR_GRAPHICS_CALL("ClearRandomWriteTargets", Graphics_CUSTOM_ClearRandomWriteTargets),
    ILVAR_GRAPHICS_CALL("Internal_SetRandomWriteTargetRT", Graphics_CUSTOM_Internal_SetRandomWriteTargetRT),
    ILVAR_GRAPHICS_CALL("Internal_SetRandomWriteTargetBuffer", Graphics_CUSTOM_Internal_SetRandomWriteTargetBuffer),
    ILVAR_GRAPHICS_CALL("SetupVertexLights", Graphics_CUSTOM_SetupVertexLights),
};

#undef ILVAR_GRAPHICS_CALL

// ---- GL ----

void GL_CUSTOM_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}
void GL_CUSTOM_INTERNAL_CALL_Vertex(const Vector3f* v)
{
    GetGfxDevice().ImmediateVertex(v->x, v->y, v->z);
}
void GL_CUSTOM_INTERNAL_CALL_Color(const ColorRGBAf* c)
{
    GetGfxDevice().ImmediateColor(c->r, c->g, c->b, c->a);
}
void GL_CUSTOM_INTERNAL_CALL_TexCoord(const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoordAll(v->x, v->y, v->z);
}
// The two-component forms fill in z as 0. TexCoord calls write the coordinate to all texture
// units, whereas the MultiTexCoord calls write to one.
void GL_CUSTOM_TexCoord2(float x, float y)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}
void GL_CUSTOM_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}
// Units 0 to 7; any other logs and stores nothing.
void MultiTexCoord(int unit, float x, float y, float z)
{
    // The check sits in this helper so that the three MultiTexCoord entries share it. Units 0 and
    // 7 pass, while -1 and 8 are refused before they reach the device.
    if (unit < 0 || unit >= 8)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}
void GL_CUSTOM_MultiTexCoord2(int unit, float x, float y)
{
    MultiTexCoord(unit, x, y, 0.0f);
}
void GL_CUSTOM_MultiTexCoord3(int unit, float x, float y, float z)
{
    MultiTexCoord(unit, x, y, z);
}
void GL_CUSTOM_INTERNAL_CALL_MultiTexCoord(int unit, const Vector3f* v)
{
    MultiTexCoord(unit, v->x, v->y, v->z);
}

// Translates the script's mode numbers into the device's own primitive codes; the two numberings
// are separate, so a plain cast would not do. The default case relies on the throw never
// returning, because kind has no value there. Vertices follow between this call and GL.End.
void GL_CUSTOM_Begin(int mode)
{
    GfxPrimitiveType kind;
    switch (mode)
    {
    case 4: kind = kPrimitiveTriangles; break;
    case 5: kind = kPrimitiveTriangleStripDeprecated; break;
    case 7: kind = kPrimitiveQuads; break;
    case 1: kind = kPrimitiveLines; break;
    default: ThrowEngineException("Invalid mode for GL.Begin");
    }
    GetGfxDevice().ImmediateBegin(kind);
}
void GL_CUSTOM_End()
{
    GetGfxDevice().ImmediateEnd();
}

void GL_CUSTOM_LoadOrtho()
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    // Makes x and y from 0 to 1 span the whole viewport, with (0, 0) at the bottom left. The view
    // is reset as well, since an old camera view would shift the coordinates. The world matrix is
    // left alone.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}
void GL_CUSTOM_LoadPixelMatrix()
{
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    // Without a current camera there is no pixel size to use, and the matrices stay as they were.
    if (camera == nullptr)
        return;
    const Rectf rect = camera->GetPixelRect(false);
    // Only the size of the camera's rectangle counts. For one of 800 by 600 placed at (100, 50),
    // pixels run from 0 to 800 and 0 to 600, relative to the camera's own corner.
    LoadPixelMatrix(Rectf(0.0f, 0.0f, rect.width, rect.height));
}
void GL_CUSTOM_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    // The edges become an origin and a size, and the size may be negative. Left 0, right 800,
    // bottom 600, top 0 gives (0, 600, 800, -600), which makes y grow downwards.
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom));
}
// Pixels far outside any screen are held to 2^28 either way: the conversions to int were undefined
// past the int range, and the flip for a top-left origin adds two of them.
int ViewportPixel(float value)
{
    constexpr float kLimit = 268435456.0f;
    // The clamp must come before the conversion. It lets NaN through, so callers have to turn away
    // non-finite values first, as the viewport call does.
    return int(std::clamp(value, -kLimit, kLimit));
}

void GL_CUSTOM_INTERNAL_CALL_Viewport(const Rectf* rect)
{
    if (!AcceptFiniteScriptValues("GL.Viewport", {rect->x, rect->y, rect->width, rect->height}))
        return;
    RectInt viewport;
    // Floor is needed because the conversion to int cuts towards zero: -1.2 becomes -0.7 after
    // adding the half, which must give -1 and not 0. Likewise 10.5 gives 11.
    viewport.x = ViewportPixel(std::floor(rect->x + 0.5f));
    viewport.y = ViewportPixel(std::floor(rect->y + 0.5f));
    // Negative sizes are raised to 0 before the unsigned conversion, where they would turn into
    // huge values. A width of 99.6 becomes 100, and one of -3 becomes 0.
    viewport.width = unsigned(std::max(ViewportPixel(rect->width + 0.5f), 0));
    viewport.height = unsigned(std::max(ViewportPixel(rect->height + 0.5f), 0));
    GfxDevice& device = GetGfxDevice();
    if (!device.UsesBottomLeftOrigin())
    {
        // Scripts count y from the bottom, so a device with a top-left origin needs the rectangle
        // flipped. The height for this is the far edge of the viewport now set: y 0 and height 600
        // give 600. It has to be read before the new viewport replaces it.
        int current[4] = {};
        device.GetViewport(current);
        FlipRectForScreen(viewport, current[1] + current[3]);
    }
    device.SetViewport(viewport.x, viewport.y, int(viewport.width), int(viewport.height));
}
void GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    GetGfxDevice().SetProjectionMatrix(*matrix);
}
void GL_CUSTOM_LoadIdentity()
{
    // Resets the view matrix only; a world matrix set through MultMatrix stays in effect.
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
}
// The product applies the world matrix first and the view second. The setter writes only the view,
// so reading back gives the value that was set only while the world matrix is identity.
void GL_CUSTOM_INTERNAL_get_modelview(Matrix4x4f* value)
{
    const GfxDevice& device = GetGfxDevice();
    *value = Matrix4x4f(device.GetViewMatrix()) * Matrix4x4f(device.GetWorldMatrix());
}
void GL_CUSTOM_INTERNAL_set_modelview(const Matrix4x4f* value)
{
    GetGfxDevice().SetViewMatrix(*value);
}
void GL_CUSTOM_INTERNAL_CALL_MultMatrix(const Matrix4x4f* value)
{
    // Replaces the world matrix instead of multiplying onto it, so two calls in a row leave just
    // the second matrix.
    GetGfxDevice().SetWorldMatrix(*value);
}
void GL_CUSTOM_PushMatrix()
{
    GL::PushMatrix();
}
void GL_CUSTOM_PopMatrix()
{
    GL::PopMatrix();
}
Matrix4x4f GL_CUSTOM_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, ManagedBoolArgument renderIntoTexture)
{
    // The result depends on the device's origin convention as well as on whether the script
    // renders into a texture, so it should not be carried over between the two cases.
    return GetGPUProjectionMatrix(*projection, GetGfxDevice().UsesBottomLeftOrigin(), IsManagedTrue(renderIntoTexture));
}
// The OpenGL ES devices draw no wireframes.
ManagedBoolResult GL_Get_Custom_PropWireframe()
{
    return ToManagedBool(false);
}
void GL_Set_Custom_PropWireframe(ManagedBoolArgument) {}
void GL_CUSTOM_SetRevertBackfacing(ManagedBoolArgument revert)
{
    GetGfxDevice().SetInvertedFrontFace(IsManagedTrue(revert));
}
void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(ManagedBoolArgument clearDepth, ManagedBoolArgument clearColor, const ColorRGBAf* color, float depth)
{
    // Depth and stencil are cleared together, with stencil going to 0. If the script asks for
    // neither colour nor depth, the device still gets the call, with no flags.
    UInt32 flags = 0;
    if (IsManagedTrue(clearColor))
        flags |= kGfxClearColor;
    if (IsManagedTrue(clearDepth))
        flags |= kGfxClearDepth | kGfxClearStencil;
    GetGfxDevice().Clear(flags, *color, depth, 0);
}
void GL_CUSTOM_ClearWithSkybox(ManagedBoolArgument clearDepth, ScriptingObjectPtr managedCamera)
{
    Camera* camera = ManagedObjectToCamera(managedCamera);
    if (camera == nullptr)
        return;
    // A camera without a skybox material ends the call before anything changes, so the depth clear
    // is skipped too, even if it was requested.
    Material* skybox = camera->GetSkyboxMaterial();
    if (skybox == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The camera's matrices are loaded before the sky is drawn, and they are not restored
    // afterwards: later GL drawing uses them until the script sets its own or pops a saved state.
    device.SetProjectionMatrix(camera->GetProjectionMatrix());
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    if (IsManagedTrue(clearDepth))
        device.Clear(kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawSkybox(skybox, *camera);
}
void GL_CUSTOM_InvalidateState()
{
    // The push and pop enclose the invalidation so that the script's matrices are put back once
    // the device has dropped its state.
    GL::PushMatrix();
    GetGfxDevice().InvalidateState();
    GL::PopMatrix();
}
void GL_CUSTOM_IssuePluginEvent(int eventID)
{
    GetGfxDevice().IssuePluginEvent(eventID);
}

#define ILVAR_GL_CALL(NAME, FUNCTION) {"IlvarEngine.GL::" NAME, InternalCallEntry<&FUNCTION>()}

// Property accessors appear under their get_ and set_ names, the form in which .NET names the
// methods behind a property.
const InternalCall kGLBindings[] = {
    ILVAR_GL_CALL("Vertex3", GL_CUSTOM_Vertex3),
    ILVAR_GL_CALL("INTERNAL_CALL_Vertex", GL_CUSTOM_INTERNAL_CALL_Vertex),
    ILVAR_GL_CALL("INTERNAL_CALL_Color", GL_CUSTOM_INTERNAL_CALL_Color),
    ILVAR_GL_CALL("INTERNAL_CALL_TexCoord", GL_CUSTOM_INTERNAL_CALL_TexCoord),
    ILVAR_GL_CALL("TexCoord2", GL_CUSTOM_TexCoord2),
    ILVAR_GL_CALL("TexCoord3", GL_CUSTOM_TexCoord3),
    ILVAR_GL_CALL("MultiTexCoord2", GL_CUSTOM_MultiTexCoord2),
    ILVAR_GL_CALL("MultiTexCoord3", GL_CUSTOM_MultiTexCoord3),
    ILVAR_GL_CALL("INTERNAL_CALL_MultiTexCoord", GL_CUSTOM_INTERNAL_CALL_MultiTexCoord),
    ILVAR_GL_CALL("Begin", GL_CUSTOM_Begin),
    ILVAR_GL_CALL("End", GL_CUSTOM_End),
    ILVAR_GL_CALL("LoadOrtho", GL_CUSTOM_LoadOrtho),
    ILVAR_GL_CALL("LoadPixelMatrix", GL_CUSTOM_LoadPixelMatrix),
    ILVAR_GL_CALL("LoadPixelMatrixArgs", GL_CUSTOM_LoadPixelMatrixArgs),
    ILVAR_GL_CALL("INTERNAL_CALL_Viewport", GL_CUSTOM_INTERNAL_CALL_Viewport),
    ILVAR_GL_CALL("INTERNAL_CALL_LoadProjectionMatrix", GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix),
    ILVAR_GL_CALL("LoadIdentity", GL_CUSTOM_LoadIdentity),
    ILVAR_GL_CALL("INTERNAL_get_modelview", GL_CUSTOM_INTERNAL_get_modelview),
    ILVAR_GL_CALL("INTERNAL_set_modelview", GL_CUSTOM_INTERNAL_set_modelview),
    ILVAR_GL_CALL("INTERNAL_CALL_MultMatrix", GL_CUSTOM_INTERNAL_CALL_MultMatrix),
    ILVAR_GL_CALL("PushMatrix", GL_CUSTOM_PushMatrix),
    ILVAR_GL_CALL("PopMatrix", GL_CUSTOM_PopMatrix),
    ILVAR_GL_CALL("INTERNAL_CALL_GetGPUProjectionMatrix", GL_CUSTOM_INTERNAL_CALL_GetGPUProjectionMatrix),
    ILVAR_GL_CALL("get_wireframe", GL_Get_Custom_PropWireframe),
    ILVAR_GL_CALL("set_wireframe", GL_Set_Custom_PropWireframe),
    ILVAR_GL_CALL("SetRevertBackfacing", GL_CUSTOM_SetRevertBackfacing),
    ILVAR_GL_CALL("INTERNAL_CALL_Internal_Clear", GL_CUSTOM_INTERNAL_CALL_Internal_Clear),
    ILVAR_GL_CALL("ClearWithSkybox", GL_CUSTOM_ClearWithSkybox),
    ILVAR_GL_CALL("InvalidateState", GL_CUSTOM_InvalidateState),
    ILVAR_GL_CALL("IssuePluginEvent", GL_CUSTOM_IssuePluginEvent),
};

#undef ILVAR_GL_CALL
} // namespace GraphicsDrawBindings
} // namespace

// The tables have internal linkage, so this function and GetGLBindings are how other units reach
// them.
InternalCallTable GetGraphicsDrawBindings()
{
    return InternalCallTable(GraphicsDrawBindings::kGraphicsBindings);
}

InternalCallTable GetGLBindings()
{
    return InternalCallTable(GraphicsDrawBindings::kGLBindings);
}

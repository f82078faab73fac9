// Scripts drawing outside the scene's renderers, in the embedded runtime over real engine objects:
// meshes queued for cameras or drawn at once, textures, blits, render targets and immediate mode on
// an OpenGL ES 2.0 device of Mesa's (64 x 64, headless) that also records what compute buffers are
// sent; the GUI elements and fonts; frustum planes, occlusion portals over a baked fixture and the
// compute classes.

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/ExportGenerated/GraphicsDrawBindings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Filters/Misc/GUIText.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Shaders/ShaderTestSupport.h"
#include "Tests/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

// Declared by hand at global scope because the fixture calls it from inside an unnamed namespace.
// Moved in there, the declaration would name a different function with internal linkage, and the
// link would fail.
void RegisterDefaultTagsAndLayers();

namespace
{
// Set by the fixture's SetUp and deleted in its TearDown, so code that reads it may run only
// inside a GraphicsDraw test. It is the same object as the current device during that time.
RecordingDevice* gRecorder = nullptr;

// A unit quad in the xy plane facing -z, one sub-mesh; made once per group.
Mesh* gQuad = nullptr;
// Builds the mesh on first use and hands out the same object afterwards. TearDown destroys it and
// nulls the pointer, so the next group builds its own; a reference must not be kept across groups.
Mesh& Quad()
{
    if (gQuad == nullptr)
    {
        gQuad = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        gQuad->Reset();
        const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        gQuad->SetVertices(positions, 4);
        gQuad->SetNormals(normals, 4);
        // The two triangles share the diagonal from corner 0 to corner 2. With x to the right and
        // y up both run clockwise: bottom left, top right, bottom right, then bottom left, top
        // left, top right. Changing the order of one of them alone would leave half the quad
        // facing the other way.
        const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
        gQuad->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    }
    return *gQuad;
}

ScriptingObjectPtr Probe_QuadMesh()
{
    return GetManagedWrapper(&Quad());
}

// The frame loop's end: the scene's one-frame renderers go.
void Probe_EndSceneFrame()
{
    GetRendererScene().ClearIntermediateRenderers();
}

int Probe_SceneOneFrameRenderers()
{
    return int(GetRendererScene().GetIntermediateRenderers().size());
}

// No material pass set up yet, as at the start of a run.
void Probe_ForgetSetPass()
{
    LastSetPass() = LastSetPassRecord();
}

// Depth testing always passes, culling is off and depth is not written, so a copy covers its
// target whatever depth is already there and whichever way its geometry is wound, and leaves the
// depth values alone.
const char kCopyShader[] =
    "Shader \"Hidden/BlitCopy\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { ZTest Always Cull Off "
    "ZWrite Off BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", texcoord } SetTexture [_MainTex] { combine texture } } } }";
Shader* gCopyShader = nullptr;

// The built-in copy shader as the data builder ships it, found by the blits under its name.
void Probe_InstallBlitCopy()
{
    // The shader is compiled once per group, but it is installed on every call, so a repeated call
    // puts it back in place without making a second one. TearDown clears the installed pointer
    // before it destroys the shader.
    if (gCopyShader == nullptr)
    {
        gCopyShader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        gCopyShader->Reset();
        gCopyShader->SetScript(kCopyShader);
    }
    SetBlitCopyShader(gCopyShader);
}

int Probe_DrawCalls()
{
    // The counter is only read here, not reset, so a script measures one operation by the
    // difference between a reading before it and a reading after it.
    return GetGfxDevice().GetFrameStats().GetDrawStats().calls;
}

void Probe_INTERNAL_DeviceProjection(Matrix4x4f* value)
{
    *value = Matrix4x4f(GetGfxDevice().GetProjectionMatrix());
}

// The device's viewport: x, y, width, height.
ScriptingArrayPtr Probe_DeviceViewport()
{
    int viewport[4] = {};
    GetGfxDevice().GetViewport(viewport);
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemInt32), 4);
    // The four native ints are copied straight into the storage of the managed Int32 array, which
    // works because both element types are four bytes wide. The array length and the copied range
    // must stay equal.
    std::copy(viewport, viewport + 4, static_cast<int*>(GetScriptingArrayStart(array, sizeof(int))));
    return array;
}

// The byte counts compute buffers were sent since the last take.
ScriptingArrayPtr Probe_TakeComputeBytesSent()
{
    // The list is copied before it is cleared, so that the array can still be sized and filled
    // from it. After sends of 16 and 64 bytes one call returns {16, 64}, and a second call
    // straight after it returns an empty array.
    const std::vector<size_t> sent = gRecorder->computeBytesSent;
    gRecorder->computeBytesSent.clear();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemInt32), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        static_cast<int*>(GetScriptingArrayStart(array, sizeof(int)))[i] = int(sent[i]);
    return array;
}

ScriptingObjectPtr Probe_MakeComputeShader()
{
    ComputeShader* shader = static_cast<ComputeShader*>(Object::CreateByClassID(ClassID(ComputeShader)));
    shader->Reset();
    shader->CompleteLoad(0);
    return GetManagedWrapper(shader);
}

// ---- The occlusion fixture: two rooms along +z, joined by one gate at z = 10 ----

SceneSettings* gSettings = nullptr;
// Instance ids rather than pointers, because a script may destroy one of these objects before the
// fixture is unloaded. A stale id can be looked up and skipped, while a stale pointer could not be
// told from a good one.
std::vector<SInt32> gMade;

// The quad stands across the z axis at x = y = 0, so with z 5 or 15 it lies in the middle of the
// matching object box given to the baker. Its id is recorded at once for Probe_UnloadTwoRooms.
GameObject& MakeQuadObject(float z)
{
    GameObject* gameObject = CreateGameObject("quad", {"Transform", "MeshFilter", "MeshRenderer"});
    gMade.push_back(gameObject->GetInstanceID());
    gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, z));
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&Quad()));
    return *gameObject;
}

// Object 0 (z 5) in the camera's room A, object 1 (z 15) in room B behind the gate of the portal.
ScriptingArrayPtr Probe_LoadTwoRooms(ScriptingObjectPtr managedPortal)
{
    OcclusionPortal& portal = ScriptingObjectToReference<OcclusionPortal>(managedPortal);
    occlusion::Baker baker;
    // Both rooms are 20 by 20 across and meet in the plane z = 10: A spans z -1 to 10 and B spans
    // z 10 to 20. The gate box is 2 by 2 and reaches 0.1 to either side of that plane, so it
    // touches both rooms.
    const float aMin[3] = {-10, -10, -1}, aMax[3] = {10, 10, 10}, bMin[3] = {-10, -10, 10}, bMax[3] = {10, 10, 20};
    const float gMin[3] = {-1, -1, 9.9f}, gMax[3] = {1, 1, 10.1f};
    const int roomA = baker.AddCell(aMin, aMax);
    const int roomB = baker.AddCell(bMin, bMax);
    // Gate user ids follow the renderer table: the first portal is user 2.
    baker.AddGate(roomA, roomB, 2, gMin, gMax);
    // The boxes surround the quads with room to spare: the quad at z 5 lies within 4 to 6, the one
    // at z 15 within 14 to 16. Moving a quad in the scene means moving its baked box as well.
    const float nearMin[3] = {-1, -1, 4}, nearMax[3] = {1, 1, 6}, farMin[3] = {-1, -1, 14}, farMax[3] = {1, 1, 16};
    baker.AddObject(roomA, 0, nearMin, nearMax);
    baker.AddObject(roomB, 1, farMin, farMax);
    const std::vector<uint8_t> block = baker.Bake();

    GameObject& near = MakeQuadObject(5);
    GameObject& behind = MakeQuadObject(15);
    gSettings = static_cast<SceneSettings*>(Object::CreateByClassID(ClassID(SceneSettings)));
    gSettings->SetOcclusionData(std::vector<UInt8>(block.begin(), block.end()));
    // The order here must agree with the baked numbers: the near renderer is entry 0 and the far
    // one entry 1, as passed to AddObject. With two renderers the first portal becomes user 2 + 0
    // = 2, the id given to the gate. A third renderer would move that id to 3.
    gSettings->GetRenderers().push_back(PPtr<Renderer>(near.QueryComponent<MeshRenderer>()));
    gSettings->GetRenderers().push_back(PPtr<Renderer>(behind.QueryComponent<MeshRenderer>()));
    gSettings->GetPortals().push_back(PPtr<OcclusionPortal>(&portal));
    // The settings take the manager slot before they finish loading, then the new renderers are
    // put on the scene's list, and occlusion is prepared last, when the baked block and both
    // renderers are in place.
    SetManagerSlot(ManagerContext::kSceneSettings, gSettings);
    gSettings->CompleteLoad(0);
    Renderer::UpdateRenderersOnList();
    GetRendererScene().PrepareOcclusionIfNeeded();

    // The returned array keeps the baked numbering, so a script can take element 0 as the object
    // in the camera's room and element 1 as the one behind the gate.
    ScriptingArrayPtr objects = CreateManagedArray(GetScriptingManager().ClassIDToScriptingClass(ClassID(GameObject)), 2);
    SetScriptingArrayObject(objects, 0, GetManagedWrapper(&near));
    SetScriptingArrayObject(objects, 1, GetManagedWrapper(&behind));
    return objects;
}

// Whether the camera's next occlusion cull keeps the object's renderer.
ManagedBoolResult Probe_Sees(ScriptingObjectPtr managedCamera, ScriptingObjectPtr managedObject)
{
    Camera& camera = ScriptingObjectToReference<Camera>(managedCamera);
    const BaseRenderer* renderer = ScriptingObjectToReference<GameObject>(managedObject).QueryComponent<MeshRenderer>();
    // Pending renderer changes are applied first, then a cull is really run instead of reading the
    // result of an earlier one. That way a portal opened or closed by the script just before the
    // call can show in the answer, which is found by comparing renderer pointers in the visible
    // list.
    Renderer::UpdateRenderersOnList();
    camera.Cull(true, true);
    for (const VisibleItem& item : camera.GetVisibleList())
        if (item.renderer == renderer)
            return ToManagedBool(true);
    return ToManagedBool(false);
}

// Can be called twice or without a load: the id list is emptied, and the settings are touched only
// while their pointer is set.
void Probe_UnloadTwoRooms()
{
    for (SInt32 id : gMade)
        if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
            DestroyGameObjectHierarchy(*gameObject);
    gMade.clear();
    if (gSettings != nullptr)
    {
        // The slot is emptied before the object dies, so the manager table does not hold a pointer
        // to destroyed settings. The scene's occlusion data is then invalidated and prepared again
        // without them.
        SetManagerSlot(ManagerContext::kSceneSettings, nullptr);
        DestroySingleObject(gSettings);
        gSettings = nullptr;
    }
    GetRendererScene().InvalidateOcclusion();
    GetRendererScene().PrepareOcclusionIfNeeded();
}

// ---- Fonts and GUI elements ----

std::vector<Font*> gFonts;
// One material shared by the fonts, created by the first call to Keep and destroyed by
// DestroyFonts after the fonts that refer to it.
Material* gFontMaterial = nullptr;

// Fonts made here, with a material each; destroyed with the group.
Font& Keep(Font* font)
{
    if (gFontMaterial == nullptr)
        gFontMaterial = Material::CreateMaterialFromText("Shader \"Test/Font\" { SubShader { Pass { Color (1, 1, 1, 1) } } }", 0);
    // Returning the same font lets a probe wrap the call around its creation. From here on the
    // font belongs to gFonts, and a probe must not destroy it itself, or DestroyFonts would do so
    // a second time.
    font->SetMaterial(PPtr<Material>(gFontMaterial));
    gFonts.push_back(font);
    return *font;
}

// The static font of fixed advances: every printable character advances 10 pixels ('W' 20).
ScriptingObjectPtr Probe_MakeFixedFont()
{
    return GetManagedWrapper(&Keep(texttest::MakeFixedFont()));
}

// A dynamic font over DejaVu Sans (font size 16).
ScriptingObjectPtr Probe_MakeDejaVuFont()
{
    return GetManagedWrapper(&Keep(texttest::MakeDynamicFont(texttest::kDejaVuSans)));
}

// The built-in font the resources would give: a fixed font named "Arial.ttf".
ScriptingObjectPtr Probe_InstallBuiltinFont()
{
    // The name is set before the font is installed, and the default font lookup of GUI text is
    // reset after it, so the next lookup runs with this font in place. A font installed earlier
    // stays alive in gFonts until the group ends.
    Font& font = Keep(texttest::MakeFixedFont());
    font.SetName("Arial.ttf");
    SetBuiltinFontForTests(&font);
    ResetGUITextDefaultFontLookup();
    return GetManagedWrapper(&font);
}

// The built-in font is uninstalled first, because it is one of the fonts about to be destroyed.
// The material goes last, since the fonts hold references to it.
void DestroyFonts()
{
    SetBuiltinFontForTests(nullptr);
    for (Font* font : gFonts)
        texttest::DestroyFont(font);
    gFonts.clear();
    if (gFontMaterial != nullptr)
        DestroySingleObject(gFontMaterial);
    gFontMaterial = nullptr;
}

// The GUI element registry takes its pending changes, as the next layer draw does.
void Probe_ApplyGUIElementChanges()
{
    ApplyPendingGUIElementChanges();
}

// Ties each managed declaration in IlvarTests.Probe to its native function by full name. A new
// probe needs a row here as well as its managed declaration, with matching parameter types, since
// the string alone connects the two.
const InternalCall kProbeCalls[] = {
    {"IlvarTests.Probe::MakeFixedFont", InternalCallEntry<&Probe_MakeFixedFont>()},
    {"IlvarTests.Probe::MakeDejaVuFont", InternalCallEntry<&Probe_MakeDejaVuFont>()},
    {"IlvarTests.Probe::InstallBuiltinFont", InternalCallEntry<&Probe_InstallBuiltinFont>()},
    {"IlvarTests.Probe::ApplyGUIElementChanges", InternalCallEntry<&Probe_ApplyGUIElementChanges>()},
    {"IlvarTests.Probe::QuadMesh", InternalCallEntry<&Probe_QuadMesh>()},
    {"IlvarTests.Probe::EndSceneFrame", InternalCallEntry<&Probe_EndSceneFrame>()},
    {"IlvarTests.Probe::SceneOneFrameRenderers", InternalCallEntry<&Probe_SceneOneFrameRenderers>()},
    {"IlvarTests.Probe::ForgetSetPass", InternalCallEntry<&Probe_ForgetSetPass>()},
    {"IlvarTests.Probe::InstallBlitCopy", InternalCallEntry<&Probe_InstallBlitCopy>()},
    {"IlvarTests.Probe::DrawCalls", InternalCallEntry<&Probe_DrawCalls>()},
    {"IlvarTests.Probe::INTERNAL_DeviceProjection", InternalCallEntry<&Probe_INTERNAL_DeviceProjection>()},
    {"IlvarTests.Probe::DeviceViewport", InternalCallEntry<&Probe_DeviceViewport>()},
    {"IlvarTests.Probe::TakeComputeBytesSent", InternalCallEntry<&Probe_TakeComputeBytesSent>()},
    {"IlvarTests.Probe::MakeComputeShader", InternalCallEntry<&Probe_MakeComputeShader>()},
    {"IlvarTests.Probe::LoadTwoRooms", InternalCallEntry<&Probe_LoadTwoRooms>()},
    {"IlvarTests.Probe::Sees", InternalCallEntry<&Probe_Sees>()},
    {"IlvarTests.Probe::UnloadTwoRooms", InternalCallEntry<&Probe_UnloadTwoRooms>()},
};

void RegisterGraphicsDrawTestClasses()
{
    RegisterEngineModuleClasses();
    RegisterMeshRendererClasses();
    RegisterTextRenderingClasses();
}

// The comma expression runs the installation while static objects are initialised, before any test
// starts, and then yields true merely to give the constant a value. The table and the registration
// function must therefore be usable without a device or a fixture.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarGraphicsDrawTests.dll", {InternalCallTable(kProbeCalls)}, &RegisterGraphicsDrawTestClasses), true);

// A fresh recording device, render manager (window 64 x 64), quality settings and light manager for
// each group.
class GraphicsDraw : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        // The base class may skip the test during its own set-up. Nothing below is created then,
        // and TearDown makes the same check so that it does not take down what was never made.
        if (IsSkipped())
            return;
        // The base fixture's device is remembered, not owned. The recorder replaces it before the
        // managers, the light manager and the texture pool are created, so whatever device
        // resources they make belong to the recorder.
        m_RealDevice = &GetGfxDevice();
        gRecorder = new RecordingDevice();
        SetGfxDevice(gRecorder);
        InitializeQuorsel();
        RegisterDefaultTagsAndLayers();
        m_RenderManager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, m_RenderManager);
        m_RenderManager->SetWindowRect(Rectf(0, 0, 64, 64));
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(ClassID(QualitySettings)));
        m_Quality->Reset();
        SetManagerSlot(ManagerContext::kQualitySettings, m_Quality);
        CreateLightManager();
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // Objects go before the systems they use: fonts, shader and mesh first, then the pools
            // and managers, then the shader runtime. All of this has to happen while the recorder
            // is still the current device.
            DestroyFonts();
            SetBlitCopyShader(nullptr);
            if (gCopyShader != nullptr)
                DestroySingleObject(gCopyShader);
            gCopyShader = nullptr;
            if (gQuad != nullptr)
                DestroySingleObject(gQuad);
            gQuad = nullptr;
            GetRendererScene().ClearIntermediateRenderers();
            DestroyTempRenderTexturePool();
            DestroyLightManager();
            SetManagerSlot(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(m_Quality);
            // As with the quality settings, the slot is cleared before the object is destroyed, so
            // a lookup made during destruction finds no dead manager.
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(m_RenderManager);
            RenderTexture::ReleaseAll();
            Shader::CleanupShaderRuntime();
            CleanupQuorsel();
            // The original device is current again before the recorder is deleted, and the base
            // TearDown then finds the device that it set up.
            SetGfxDevice(m_RealDevice);
            delete gRecorder;
            gRecorder = nullptr;
        }
        GLES20DeviceTest::TearDown();
    }

    GfxDevice* m_RealDevice = nullptr;
    RenderManager* m_RenderManager = nullptr;
    QualitySettings* m_Quality = nullptr;
};

// Each of these cases only starts a managed test class by name; the checks themselves are in the
// scripts, which look into the engine through the probes. The fixture is rebuilt around each case,
// so the quad, fonts and copy shader are not carried from one class to the next.
TEST_F(GraphicsDraw, MeshesTexturesBlitsAndTargets) { MonoTestHost::RunManagedTests("DrawingTests"); }
TEST_F(GraphicsDraw, ImmediateModeAndMatrices) { MonoTestHost::RunManagedTests("GLTests"); }
TEST_F(GraphicsDraw, GeometryOcclusionAndCompute) { MonoTestHost::RunManagedTests("UtilityTests"); }
TEST_F(GraphicsDraw, GUIElementsAndFonts) { MonoTestHost::RunManagedTests("GUIElementTests"); }
TEST_F(GraphicsDraw, StructResultsReadThroughReflection) { MonoTestHost::RunManagedTests("StructResultTests"); }

// Records read in place by the bindings mirror the runtime's layout.
TEST(GraphicsDrawRecords, NativeMirrorsMatchTheManagedLayout)
{
    // Total sizes catch a field added or removed on one side, and offsets catch fields that were
    // reordered without changing the size. Both are needed, because the bindings read the managed
    // record through the native struct without converting it.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Internal_DrawMeshTRArguments"), long(sizeof(DrawMeshTRRecord)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Internal_DrawMeshTRArguments", "position"), long(offsetof(DrawMeshTRRecord, position)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Internal_DrawMeshTRArguments", "receiveShadows"), long(offsetof(DrawMeshTRRecord, receiveShadows)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Internal_DrawMeshMatrixArguments"), long(sizeof(DrawMeshMatrixRecord)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Internal_DrawMeshMatrixArguments", "castShadows"), long(offsetof(DrawMeshMatrixRecord, castShadows)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Internal_DrawTextureArguments"), long(sizeof(DrawTextureRecord)));
    const std::pair<const char*, size_t> kTextureFields[] = {{"texture", offsetof(DrawTextureRecord, texture)},
        {"sourceRect", offsetof(DrawTextureRecord, sourceRect)}, {"leftBorder", offsetof(DrawTextureRecord, leftBorder)},
        {"bottomBorder", offsetof(DrawTextureRecord, bottomBorder)}, {"color", offsetof(DrawTextureRecord, color)},
        {"mat", offsetof(DrawTextureRecord, material)}};
    for (const auto& [field, offset] : kTextureFields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Internal_DrawTextureArguments", field), long(offset)) << field;
    // An offset equal to the object header size means that the pointer is the first field of the
    // managed class. A field placed before it would shift it and break this check.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("ComputeBuffer", "m_Ptr"), long(kManagedObjectHeaderSize));
    // The character record keeps its own offsets (the engine's flag sits further on).
    const std::pair<const char*, long> kCharacterFields[] = {{"index", 0}, {"uv", 4}, {"vert", 20}, {"width", 36}, {"size", 40}, {"style", 44}, {"flipped", 48}};
    for (const auto& [field, offset] : kCharacterFields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset("CharacterInfo", field), offset) << field;
    // The offsets above add up to this size: uv and vert take 16 bytes each (4 to 20 and 20 to
    // 36), width, size and style take 4 each, and the last field starts at 48 and fills the final
    // 4 bytes with its padding.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("CharacterInfo"), 52);
}

TEST(GraphicsDrawRegistration, EachClassDeclaresItsInternalCallsAndEachIsBoundOnce)
{
    // Counts how often each name is registered over all tables. A declared call that is bound
    // nowhere reads as 0 through the map's operator[], and one bound twice reads as 2, so the
    // comparison with 1 below reports both.
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            ++bound[call.name];
    const std::pair<const char*, size_t> kCounts[] = {{"GUIElement", 2}, {"GUITexture", 8}, {"GUIText", 22}, {"Font", 9}, {"GUILayer", 1}, {"Graphics", 19}, {"GL", 30}, {"Gizmos", 12}, {"OcclusionArea", 4}, {"OcclusionPortal", 2},
        {"GeometryUtility", 2}, {"LightProbeGroup", 2}, {"ComputeShader", 9}, {"ComputeBuffer", 7}};
    // The family total repeats the first five entries of the table above: 2 + 8 + 22 + 9 + 1 = 42.
    // When a call is added to one of these classes, both its own count and this sum must change.
    size_t guiFamily = 0;
    for (const char* className : {"GUIElement", "GUITexture", "GUIText", "Font", "GUILayer"})
        guiFamily += MonoTestHost::ManagedInternalCallNames(className).size();
    EXPECT_EQ(guiFamily, 42u) << "the GUI element family";
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        for (const std::string& name : declared)
            EXPECT_EQ(bound[name], 1) << name;
    }
}
} // namespace

namespace
{
// ---- Bool parameters: each reads only the low byte of its word ----

template<class Function>
Function* Binding(const std::string& name)
{
    // Returns the first entry with the exact full name, or null if there is none. The cast checks
    // nothing: the caller must spell out the binding's real signature, because calling through a
    // different one is undefined behaviour. Asking for void() is fine as long as the result is
    // only compared with null.
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            if (name == call.name)
                return reinterpret_cast<Function*>(call.function);
    return nullptr;
}

// The call with the word; the state the engine then holds, or none where the flag changes nothing
// observable here (the call still runs).
struct BoolCase
{
    std::string name;
    // Counted from 0 over the managed parameters, leaving out the instance: the flag of set_open
    // is 0 although the native function takes the object first, and the flag of
    // Internal_BlitMaterial is 4.
    int position;
    // An empty result means that only the call itself is exercised. The expected value is passed
    // in so that a case can first put the engine into the opposite state.
    std::function<std::optional<bool>(ManagedBoolArgument word, bool expected)> run;
};

// Fills the other flag of a call with two of them, so that a change in the outcome can come only
// from the word being tested.
const ManagedBoolArgument kFalse{0};

// The prefixes end in "::" so that a class name matches as a whole; without it
// "IlvarEngine.GUIText" would also accept the members of GUITexture. Searching backwards from
// position 0 can match only at the start of the name.
bool IsDrawClass(const std::string& name)
{
    for (const char* prefix : {"IlvarEngine.Graphics::", "IlvarEngine.GL::", "IlvarEngine.Gizmos::", "IlvarEngine.OcclusionArea::",
                               "IlvarEngine.OcclusionPortal::", "IlvarEngine.GeometryUtility::", "IlvarEngine.LightProbeGroup::",
                               "IlvarEngine.ComputeShader::", "IlvarEngine.ComputeBuffer::", "IlvarEngine.GUIElement::", "IlvarEngine.GUITexture::",
                               "IlvarEngine.GUIText::", "IlvarEngine.Font::", "IlvarEngine.GUILayer::"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST_F(GraphicsDraw, EveryBoolParameterOfTheDrawingBindingsReadsOnlyTheLowByteOfItsWord)
{
    RenderTexture* target = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
    target->Reset();
    target->SetWidth(4);
    target->SetHeight(4);
    target->Create();
    Material* material = Material::CreateMaterialFromText("Shader \"Test/Bools\" { SubShader { Pass { ZTest Always Color (1, 1, 1, 1) } } }", 0);
    GameObject* holder = CreateGameObject("holder", {"Transform", "OcclusionPortal", "GUIText"});
    OcclusionPortal& portal = *holder->QueryComponent<OcclusionPortal>();
    GUIText& text = *holder->QueryComponent<GUIText>();
    // Builds the case for a plain property. The property is first set to the opposite of what is
    // expected, so a setter that did nothing would fail: for word 0x100 it starts as true and must
    // read false afterwards. The inner lambda copies its captures, because it runs long after this
    // helper has returned.
    auto flag = [](const char* name, std::function<void(bool)> set, std::function<bool()> get, ScriptingObjectPtr self) {
        return BoolCase{name, 0, [=](ManagedBoolArgument word, bool expected) {
                            set(!expected);
                            Binding<void(ScriptingObjectPtr, ManagedBoolArgument)>(name)(self, word);
                            return std::optional<bool>(get());
                        }};
    };
    const Matrix4x4f identity = Matrix4x4f::identity;
    const ColorRGBAf green(0, 1, 0, 1);
    std::vector<BoolCase> cases = {
        {"IlvarEngine.Graphics::Internal_BlitMaterial", 4,
         [&](ManagedBoolArgument word, bool) {
             // With no target active beforehand, finding the destination active after the blit
             // shows that the flag was taken as true. Without this reset the result of the
             // previous word would still be there.
             RenderTexture::SetActive(nullptr);
             Binding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int, ManagedBoolArgument)>("IlvarEngine.Graphics::Internal_BlitMaterial")(
                 nullptr, GetManagedWrapper(target), GetManagedWrapper(material), 0, word);
             return std::optional<bool>(GetGfxDevice().GetActiveRenderTexture() == target);
         }},
        {"IlvarEngine.GL::INTERNAL_CALL_GetGPUProjectionMatrix", 1,
         [&](ManagedBoolArgument word, bool) {
             Matrix4x4f result;
             Binding<void(const Matrix4x4f*, ManagedBoolArgument, Matrix4x4f*)>("IlvarEngine.GL::INTERNAL_CALL_GetGPUProjectionMatrix")(&identity, word, &result);
             return std::optional<bool>();
         }},
        {"IlvarEngine.GL::set_wireframe", 0,
         [](ManagedBoolArgument word, bool) {
             Binding<void(ManagedBoolArgument)>("IlvarEngine.GL::set_wireframe")(word);
             return std::optional<bool>();
         }},
        {"IlvarEngine.GL::SetRevertBackfacing", 0,
         [](ManagedBoolArgument word, bool) {
             Binding<void(ManagedBoolArgument)>("IlvarEngine.GL::SetRevertBackfacing")(word);
             // The setting is switched back off after each word, so that reversed facing does not
             // carry over into the cases that follow.
             Binding<void(ManagedBoolArgument)>("IlvarEngine.GL::SetRevertBackfacing")(kFalse);
             return std::optional<bool>();
         }},
        // Clearing colour: the target turns green only when asked to.
        {"IlvarEngine.GL::INTERNAL_CALL_Internal_Clear", 1,
         [&](ManagedBoolArgument word, bool) {
             RenderTexture::SetActive(target);
             // The target is made black through the device itself, so its green channel starts at
             // 0. One pixel is enough to decide: 255 means that the binding cleared the colour,
             // and anything else means that it did not.
             GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
             Binding<void(ManagedBoolArgument, ManagedBoolArgument, const ColorRGBAf*, float)>("IlvarEngine.GL::INTERNAL_CALL_Internal_Clear")(
                 kFalse, word, &green, 1.0f);
             const bool cleared = ReadPixel(1, 1)[1] == 255;
             RenderTexture::SetActive(nullptr);
             return std::optional<bool>(cleared);
         }},
        {"IlvarEngine.GL::INTERNAL_CALL_Internal_Clear", 0,
         [&](ManagedBoolArgument word, bool) {
             RenderTexture::SetActive(target);
             Binding<void(ManagedBoolArgument, ManagedBoolArgument, const ColorRGBAf*, float)>("IlvarEngine.GL::INTERNAL_CALL_Internal_Clear")(
                 word, kFalse, &green, 1.0f);
             // Both clear cases end with no active target, so the texture is no longer bound for
             // drawing when it is destroyed at the end of the test.
             RenderTexture::SetActive(nullptr);
             return std::optional<bool>();
         }},
        {"IlvarEngine.GL::ClearWithSkybox", 0,
         [](ManagedBoolArgument word, bool) {
             Binding<void(ManagedBoolArgument, ScriptingObjectPtr)>("IlvarEngine.GL::ClearWithSkybox")(word, nullptr);
             return std::optional<bool>();
         }},
        {"IlvarEngine.Gizmos::INTERNAL_CALL_DrawIcon", 2,
         [](ManagedBoolArgument word, bool) {
             const Vector3f centre(0, 0, 0);
             Binding<void(const Vector3f*, ScriptingStringPtr, ManagedBoolArgument)>("IlvarEngine.Gizmos::INTERNAL_CALL_DrawIcon")(&centre, nullptr, word);
             return std::optional<bool>();
         }},
        flag("IlvarEngine.OcclusionPortal::set_open", [&](bool v) { portal.SetOpen(v); }, [&] { return portal.GetOpen(); }, GetManagedWrapper(&portal)),
        flag("IlvarEngine.GUIText::set_richText", [&](bool v) { text.SetRichText(v); }, [&] { return text.GetRichText(); }, GetManagedWrapper(&text)),
    };

    // Collects the parameters that the cases cover. Internal_Clear is listed with position 1
    // before position 0, so the positions are sorted to {0, 1} before they are compared.
    std::map<std::string, std::vector<int>> covered;
    for (const BoolCase& c : cases)
        covered[c.name].push_back(c.position);
    for (auto& [name, positions] : covered)
        std::sort(positions.begin(), positions.end());
    // The other side comes from the managed declarations, limited to the drawing classes and to
    // calls that have a native function. Comparing the two maps makes the test fail when a bool
    // parameter is added without a case here, or when a case names one that no longer exists.
    std::map<std::string, std::vector<int>> bound;
    for (const auto& [name, positions] : MonoTestHost::EngineInternalCallBoolParameters())
        if (IsDrawClass(name) && Binding<void()>(name) != nullptr)
            bound[name] = positions;
    EXPECT_EQ(covered, bound);

    // Words whose low byte disagrees with the whole value matter most: 0x100, 0xFFFFFF00 and
    // 0x80000000 are nonzero but must read as false, and a binding that tested the full word would
    // fail on them. 0xFF shows that a low byte other than 1 is true as well, and 0xABCDEF01 that
    // the upper bytes are ignored.
    const unsigned int kWords[] = {0x00000000u, 0x00000001u, 0x000000FFu, 0x00000100u, 0xFFFFFF00u, 0xABCDEF01u, 0x80000000u};
    for (const BoolCase& c : cases)
        for (unsigned int word : kWords)
        {
            const bool expected = (word & 0xFFu) != 0;
            const std::optional<bool> observed = c.run(ManagedBoolArgument{word}, expected);
            if (observed.has_value())
            {
                EXPECT_EQ(*observed, expected) << c.name << " parameter " << c.position << " word 0x" << std::hex << word;
            }
        }
    // These three were made inside the test and the fixture does not know them, so they are
    // destroyed here while the device still exists. The portal and text references, and the cases
    // that capture them, must not be used after this line.
    DestroyGameObjectHierarchy(*holder);
    DestroySingleObject(material);
    DestroySingleObject(target);
}
} // namespace

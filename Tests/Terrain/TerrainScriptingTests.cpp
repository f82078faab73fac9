// The terrain's internal calls reached from scripts: registration, the value layouts shared with
// the engine, and the managed group's cases in the embedded runtime.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainDatabases.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
void RegisterTerrainTestClasses()
{
    RegisterEngineModuleClasses();
    RegisterTerrainClasses();
}

// The scripts make a camera current as the render loop does before it culls.
void MakeCameraCurrent(ScriptingObjectPtr camera)
{
    // The manager is created on first use and put in its slot, so later calls reuse it and only
    // change the current camera.
    if (GetRenderManagerPtr() == nullptr)
        SetManagerSlot(ManagerContext::kRenderManager, Object::CreateByClassID(ClassID(RenderManager)));
    GetRenderManagerPtr()->SetCurrentCamera(ScriptingObjectToObject<Camera>(camera));
}
// Frames pass as the player loop counts them.
void AdvanceFrames(int count)
{
    for (int i = 0; i < count; ++i)
        GetTimeManager().Update();
}
// What the native renderers behind the managed ones did last.
int TreeRendererLightCount(const TreeRenderer* renderer) { return renderer->GetLastLightCount(); }
// These helpers dereference the pointer they are given without a check, so a script must pass the
// native pointer of a renderer that is still alive.
int DetailRendererFrameCount(const DetailRenderer* renderer) { return renderer->GetFrameCounter(); }
// Patch renders are kept in a separate list for each of the three modes, and scripts get their sum
// as an int.
int DetailRendererPatchCount(const DetailRenderer* renderer)
{
    size_t count = 0;
    for (int mode = 0; mode < 3; ++mode)
        count += renderer->GetPatchRenders(mode).size();
    return int(count);
}
float TerrainRendererBaseMapDistanceSqr(const TerrainRenderer* renderer) { return renderer->GetBaseMapDistanceSqr(); }
// Each string joins a function to a managed declaration by namespace, class and method, so a
// rename or signature change on one side must be repeated on the other.
const InternalCall kTerrainTestCalls[] = {
    {"IlvarTests.TerrainTestHost::MakeCameraCurrent", InternalCallEntry<&MakeCameraCurrent>()},
    {"IlvarTests.TerrainTestHost::AdvanceFrames", InternalCallEntry<&AdvanceFrames>()},
    {"IlvarTests.TerrainTestHost::TreeRendererLightCount", InternalCallEntry<&TreeRendererLightCount>()},
    {"IlvarTests.TerrainTestHost::DetailRendererFrameCount", InternalCallEntry<&DetailRendererFrameCount>()},
    {"IlvarTests.TerrainTestHost::DetailRendererPatchCount", InternalCallEntry<&DetailRendererPatchCount>()},
    {"IlvarTests.TerrainTestHost::TerrainRendererBaseMapDistanceSqr", InternalCallEntry<&TerrainRendererBaseMapDistanceSqr>()}};

// The comma expression runs the installation during static initialisation, before any test starts,
// and yields true merely to give the constant a value. It must stay below the call table, since
// objects in one source file are initialised from top to bottom.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarTerrainTests.dll", {InternalCallTable(kTerrainTestCalls)}, &RegisterTerrainTestClasses), true);

TEST(TerrainScripting, EachClassDeclaresItsCallsInRegistrationOrderAndEachIsBoundOnce)
{
    // One list keeps the order of registration and the map counts how often each name occurs. The
    // order alone would not reveal a second binding elsewhere in the tables.
    std::vector<std::string> registered;
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
        {
            ++bound[call.name];
            registered.push_back(call.name);
        }
    // The rows stand in the expected registration order, because the declared names are joined in
    // this order and compared as one sequence. A new internal call needs its count raised here;
    // the present total is 112.
    const std::pair<const char*, size_t> kCounts[] = {{"TerrainRenderer", 14}, {"DetailRenderer", 7}, {"TerrainData", 65}, {"TreeRenderer", 10},
                                                      {"WindZone", 12},        {"Tree", 2},            {"TerrainCollider", 2}};
    std::vector<std::string> declared;
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> names = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(names.size(), count) << className;
        declared.insert(declared.end(), names.begin(), names.end());
    }
    // Looking up an unknown name in the map inserts a zero, so a missing binding fails as 0 and a
    // repeated one as 2 or more.
    for (const std::string& name : declared)
        EXPECT_EQ(bound[name], 1) << name;
    // The classes register one after the other, each in its managed declaration order.
    auto first = std::find(registered.begin(), registered.end(), declared.front());
    ASSERT_NE(first, registered.end());
    ASSERT_LE(size_t(registered.end() - first), registered.size());
    // The declared names must form one unbroken run, so a foreign call registered in between fails
    // the test. The length is cut to what remains after the first match, which keeps the range
    // inside the list; a run that is too short then compares unequal.
    EXPECT_EQ(std::vector<std::string>(first, first + std::ptrdiff_t(std::min(declared.size(), size_t(registered.end() - first)))), declared);
}

TEST(TerrainScripting, TreeInstanceMatchesTheEngineRecord)
{
    // The size reveals a field added at the end on one side, and the offsets below reveal fields
    // that were swapped or shifted while the size stayed the same.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("TreeInstance"), long(sizeof(TreeInstance)));
    const std::pair<const char*, size_t> kFields[] = {
        {"m_Position", offsetof(TreeInstance, position)},   {"m_WidthScale", offsetof(TreeInstance, widthScale)},
        {"m_HeightScale", offsetof(TreeInstance, heightScale)}, {"m_Color", offsetof(TreeInstance, color)},
        {"m_LightmapColor", offsetof(TreeInstance, lightmapColor)}, {"m_Index", offsetof(TreeInstance, index)},
        {"m_TemporaryDistance", offsetof(TreeInstance, temporaryDistance)}};
    for (const auto& [field, offset] : kFields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset("TreeInstance", field), long(offset)) << field;
}

TEST(TerrainScripting, PrototypeClassesHaveTheLayoutTheBindingsRead)
{
    // After the 16-byte object header: references first, then the values in declaration order.
    const std::tuple<const char*, const char*, long> kFields[] = {
        {"TreePrototype", "m_Prefab", 16},           {"TreePrototype", "m_BendFactor", 24},
        {"DetailPrototype", "m_Prototype", 16},      {"DetailPrototype", "m_PrototypeTexture", 24},
        {"DetailPrototype", "m_HealthyColor", 32},   {"DetailPrototype", "m_DryColor", 48},
        {"DetailPrototype", "m_MinWidth", 64},       {"DetailPrototype", "m_NoiseSpread", 80},
        {"DetailPrototype", "m_RenderMode", 88},     {"DetailPrototype", "m_UsePrototypeMesh", 92},
        {"SplatPrototype", "m_Texture", 16},         {"SplatPrototype", "m_NormalMap", 24},
        {"SplatPrototype", "m_TileSize", 32},        {"SplatPrototype", "m_TileOffset", 40},
        {"TerrainRenderer", "m_TerrainRenderer", 16}, {"DetailRenderer", "m_DetailRenderer", 16},
        {"TreeRenderer", "m_TreeRenderer", 16}};
    // Offsets here count from the start of the object, header included. Fields left out of the
    // table are still held in place by those around them: m_MinWidth at 64 and m_NoiseSpread at 80
    // leave exactly 16 bytes between them.
    for (const auto& [className, field, offset] : kFields)
        EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset(className, field), offset) << className << "." << field;
}

TEST(TerrainScripting, ScriptsReachTheTerrainData)
{
    // The string selects the managed group to run, so renaming that group means changing it here
    // too.
    MonoTestHost::RunManagedTests("TerrainScriptingTests");
}
} // namespace

namespace
{
TEST(TerrainScripting, TheComponentTracksItsDataAndSettings)
{
    MonoTestHost::RunManagedTests("TerrainComponentTests");
}
} // namespace

namespace
{
// A managed bool arrives as a word whose low byte alone holds the value.
TEST(TerrainScripting, BoolArgumentsReadTheLowByteOnly)
{
    const void* function = nullptr;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            if (std::string(call.name) == "IlvarEngine.TerrainData::SetBasemapDirty")
                function = call.function;
    ASSERT_NE(function, nullptr);
    // The function is called through its word-sized argument type instead of a C++ bool, which
    // could not carry the upper bytes this test needs to send.
    auto setDirty = reinterpret_cast<void (*)(ScriptingObjectPtr, ManagedBoolArgument)>(const_cast<void*>(function));
    TerrainData* data = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
    data->GetHeightmap().SetResolution(33);
    data->CompleteLoad(4);
    ScriptingObjectPtr managed = GetManagedWrapper(data);
    // The fourth and fifth words are nonzero but have an empty low byte, so they must read as
    // false, while 0xFF must read as true although it is not 1. The expected results go false,
    // true, true, false, false, true, so the flag has to be cleared as well as set.
    const unsigned int kWords[] = {0x00000000u, 0x00000001u, 0x000000FFu, 0x00000100u, 0xFFFFFF00u, 0xABCDEF01u};
    for (unsigned int word : kWords)
    {
        setDirty(managed, ManagedBoolArgument{word});
        EXPECT_EQ(data->GetSplatDatabase().IsBasemapDirty(), (word & 0xFFu) != 0) << std::hex << word;
    }
    // No fixture owns this object, so the test destroys it itself. It is created only after the
    // assertion on the function pointer, so an early exit there leaves nothing behind.
    DestroySingleObject(data);
}
} // namespace

namespace
{
TEST(TerrainScripting, CamerasCullTheTerrainsTheySee)
{
    MonoTestHost::RunManagedTests("TerrainCullTests");
}
} // namespace

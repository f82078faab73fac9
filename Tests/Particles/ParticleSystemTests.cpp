// The particle system component: its serialized form (type tree, a data-builder file read back and
// written again, clamps after reading), control operations and the active list, context defaults,
// and particle birth through the emission, initial and shape modules.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using objectmodeltest::DestroyGameObject;
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

namespace
{
// A quiet NaN for feeding clamps and rates. NaN compares false with every number, so code that
// orders its comparisons carelessly would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kDegToRad = 3.14159265358979f / 180.0f;

// Fixture that remembers each object a test makes by instance ID, not by pointer. A test may
// therefore destroy an object itself: the ID then resolves to null at tear-down and is skipped.
class ParticleSystemTest : public ::testing::Test
{
protected:
    // Runs once before the first test, so the tests share one object model and have to clean up
    // their own objects.
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }

    void TearDown() override
    {
        // Newest first, so an object goes before the ones made ahead of it, which it may refer to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        {
            Object* object = Object::IDToPointer(*it);
            // A game object goes through DestroyGameObject so that its components go with it. The
            // cast of a null pointer is null as well, which leaves the null check to the branch
            // below.
            if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                DestroyGameObject(gameObject);
            else if (object != nullptr)
                DestroySingleObject(object);
        }
        m_Objects.clear();
    }

    // A bare system without a game object, enough for reading, writing and module tests. Play has
    // no effect on it, because playing needs an active game object.
    ParticleSystem* NewSystem()
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(Object::CreateByClassID(ClassID(ParticleSystem)));
        m_Objects.push_back(system->GetInstanceID());
        return system;
    }
    // An active game object with a particle system (and the renderer it adds).
    ParticleSystem* NewSystemObject(bool activate = true)
    {
        GameObject* gameObject = MakeGameObject("Particles");
        // The game object's ID is enough here: the particle system and its renderer are destroyed
        // together with their owner.
        m_Objects.push_back(gameObject->GetInstanceID());
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
        // Activation comes after the component is in place, so that play-on-awake finds the
        // system. Pass false to look at what adding the component did by itself.
        if (activate)
            gameObject->Activate();
        return system;
    }
    Mesh* NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        m_Objects.push_back(mesh->GetInstanceID());
        return mesh;
    }

    // Instance IDs in order of creation. TearDown walks them backwards and empties the list.
    std::vector<SInt32> m_Objects;
};

// Names and types of a node's children, one "name:type" per child.
std::string Children(const TypeTree& node)
{
    // Each child adds a trailing space, the last one too, so the expected strings in the tests
    // must also end in a space.
    std::string text;
    for (const TypeTree& child : node.m_Children)
        text += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    return text;
}

// Finds a direct child by name, first match wins. A miss records a non-fatal failure and returns
// the node itself, so nested calls such as Child(Child(tree, a), b) still have a valid reference
// to work on.
const TypeTree& Child(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
        if (child.m_Name == name)
            return child;
    ADD_FAILURE() << "no child " << name;
    return node;
}

// Reads the bytes into a fresh system, as loading does.
ParticleSystem* ReadBack(ParticleSystem& source, ParticleSystem& target)
{
    // Write and read must agree on the length: a field handled on one side alone would leave the
    // number of bytes consumed different from the number written.
    const std::vector<UInt8> bytes = WriteObjectBytes(source);
    EXPECT_EQ(ReadObjectBytes(target, bytes), bytes.size());
    return &target;
}

// Generators with chosen next draws. With x = y = 0 the first output is w ^ (w >> 19) and the
// second that of the first output.
Rand MakeDraws(UInt32 w)
{
    Rand random;
    random.x = random.y = 0;
    // z does not enter the first two outputs, which depend on w alone, so its value is free as
    // long as no test relies on a third draw.
    random.z = 12345;
    random.w = w;
    return random;
}
// First float 1.
Rand FirstDrawOne()
{
    // 0x7FFFF0 >> 19 is 0xF, so the first output is 0x7FFFF0 ^ 0xF = 0x7FFFFF. Its low 23 bits are
    // all set, which is the top of the float range, 1.
    return MakeDraws(0x7FFFF0u);
}
// Second float 1 (the first just below it), or both 0.
Rand NextTwoDraws(bool ones)
{
    // For ones, 0x7FFFFF ^ 0xF gives 0x7FFFF0, slightly under 1, and the next step turns that into
    // 0x7FFFFF, exactly 1. A w of 0 stays 0 through both steps.
    return MakeDraws(ones ? 0x7FFFFFu : 0u);
}

// Sets the count and gives the particles a known position, velocity and colour. Other arrays of
// the store are not touched here. The start speed matters to the shape tests, since the shape
// module keeps the speed and replaces the direction.
void MakeParticles(ParticleStore& particles, size_t count, const Vector3f& velocity = Vector3f(0.0f, 0.0f, 1.0f))
{
    particles.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        particles.position[i] = Vector3f::zero;
        particles.velocity[i] = velocity;
        // Three different colour channels, so that a later multiplication by a mesh colour can be
        // told apart channel by channel.
        particles.color[i] = ColorRGBA32(200, 100, 50, 255);
    }
}
} // namespace

// ---- Serialized form ----

TEST_F(ParticleSystemTest, TypeTreeListsTheSettingsAndSixteenModules)
{
    TypeTree tree;
    GenerateTypeTree(*NewSystem(), tree);
    EXPECT_TRUE(tree.m_Name == "Base");
    EXPECT_TRUE(tree.m_Type == "ParticleSystem");
    // The order is part of the check: children are written one after another, so swapping two
    // fields would change the layout of stored data even if both names survived.
    EXPECT_EQ(Children(tree),
              "m_GameObject:PPtr<GameObject> lengthInSec:float startDelay:float speed:float randomSeed:UInt32 looping:bool "
              "prewarm:bool playOnAwake:bool moveWithTransform:bool InitialModule:InitialModule ShapeModule:ShapeModule "
              "EmissionModule:EmissionModule SizeModule:SizeModule RotationModule:RotationModule ColorModule:ColorModule "
              "UVModule:UVModule VelocityModule:VelocityModule ForceModule:ForceModule ExternalForcesModule:ExternalForcesModule "
              "ClampVelocityModule:ClampVelocityModule SizeBySpeedModule:SizeBySpeedModule RotationBySpeedModule:RotationBySpeedModule "
              "ColorBySpeedModule:ColorBySpeedModule CollisionModule:CollisionModule SubModule:SubModule ");
    // The four bools fill one word: nothing aligns after them.
    EXPECT_EQ(Child(tree, "moveWithTransform").m_MetaFlag & MetaFlagAlignAfter, 0u);

    // Expected children of each module without the leading "enabled" flag, which the loop below
    // puts in front of each row.
    const struct
    {
        const char* module;
        const char* fields;
    } modules[] = {
        {"InitialModule", "startLifetime:MinMaxCurve startSpeed:MinMaxCurve startColor:MinMaxGradient startSize:MinMaxCurve "
                          "startRotation:MinMaxCurve gravityModifier:float inheritVelocity:float maxNumParticles:int "},
        {"ShapeModule", "type:int radius:float angle:float length:float boxX:float boxY:float boxZ:float placementMode:int "
                        "m_Mesh:PPtr<Mesh> randomDirection:bool "},
        {"EmissionModule", "m_Type:int rate:MinMaxCurve cnt0:UInt16 cnt1:UInt16 cnt2:UInt16 cnt3:UInt16 time0:float time1:float "
                           "time2:float time3:float m_BurstCount:UInt8 "},
        {"SizeModule", "curve:MinMaxCurve "},
        {"RotationModule", "curve:MinMaxCurve "},
        {"ColorModule", "gradient:MinMaxGradient "},
        {"UVModule", "frameOverTime:MinMaxCurve tilesX:int tilesY:int animationType:int rowIndex:int cycles:float randomRow:bool "},
        {"VelocityModule", "x:MinMaxCurve y:MinMaxCurve z:MinMaxCurve inWorldSpace:bool "},
        {"ForceModule", "x:MinMaxCurve y:MinMaxCurve z:MinMaxCurve inWorldSpace:bool randomizePerFrame:bool "},
        {"ExternalForcesModule", "multiplier:float "},
        {"ClampVelocityModule", "x:MinMaxCurve y:MinMaxCurve z:MinMaxCurve magnitude:MinMaxCurve separateAxis:bool inWorldSpace:bool "
                                "dampen:float "},
        {"SizeBySpeedModule", "curve:MinMaxCurve range:Vector2f "},
        {"RotationBySpeedModule", "curve:MinMaxCurve range:Vector2f "},
        {"ColorBySpeedModule", "gradient:MinMaxGradient range:Vector2f "},
        {"CollisionModule", "type:int plane0:PPtr<Transform> plane1:PPtr<Transform> plane2:PPtr<Transform> plane3:PPtr<Transform> "
                            "plane4:PPtr<Transform> plane5:PPtr<Transform> dampen:float bounce:float energyLossOnCollision:float "
                            "minKillSpeed:float particleRadius:float collidesWith:BitField quality:int voxelSize:float "},
        {"SubModule", "subEmitterBirth:PPtr<ParticleSystem> subEmitterBirth1:PPtr<ParticleSystem> "
                      "subEmitterCollision:PPtr<ParticleSystem> subEmitterCollision1:PPtr<ParticleSystem> "
                      "subEmitterDeath:PPtr<ParticleSystem> subEmitterDeath1:PPtr<ParticleSystem> "},
    };
    for (const auto& entry : modules)
    {
        const TypeTree& module = Child(tree, entry.module);
        // Every module starts with its own "enabled" flag, so the shared prefix is added here
        // instead of being repeated in sixteen rows.
        EXPECT_EQ(Children(module), std::string("enabled:bool ") + entry.fields) << entry.module;
        // The flag is one byte. Aligning after it moves the next field to a word boundary: with
        // the flag at offset 0, the first real field sits at offset 4.
        EXPECT_NE(module.m_Children.front().m_MetaFlag & MetaFlagAlignAfter, 0u) << entry.module;
        // The shape module alone carries version 2. The version tells a reader which layout the
        // stored data has, so it has to change together with the fields.
        EXPECT_EQ(module.m_Version, std::string(entry.module) == "ShapeModule" ? 2 : 1) << entry.module;
    }
    const TypeTree& shape = Child(tree, "ShapeModule");
    // The shape module ends in a single byte, so without this alignment the module after it would
    // start off a word boundary.
    EXPECT_NE(Child(shape, "randomDirection").m_MetaFlag & MetaFlagAlignAfter, 0u);
    const TypeTree& collision = Child(tree, "CollisionModule");
    EXPECT_NE(Child(collision, "particleRadius").m_MetaFlag & MetaFlagAlignAfter, 0u);
    EXPECT_NE(Child(collision, "quality").m_MetaFlag & MetaFlagAlignAfter, 0u);
    // The mask is a node of its own with one child, so a description has to spell it as {"m_Bits":
    // 5} and not as a plain number.
    EXPECT_EQ(Children(Child(collision, "collidesWith")), "m_Bits:UInt32 ");
    // separateAxis and inWorldSpace are stored as two neighbouring bytes. The alignment after the
    // second brings the float "dampen" back to a word boundary.
    EXPECT_NE(Child(Child(tree, "ClampVelocityModule"), "inWorldSpace").m_MetaFlag & MetaFlagAlignAfter, 0u);

    const TypeTree& curve = Child(Child(tree, "InitialModule"), "startLifetime");
    EXPECT_EQ(Children(curve), "scalar:float maxCurve:AnimationCurve minCurve:AnimationCurve minMaxState:SInt16 ");
    // A two-byte state ends the curve, and the padding after it keeps whatever follows the curve
    // on a word boundary.
    EXPECT_NE(Child(curve, "minMaxState").m_MetaFlag & MetaFlagAlignAfter, 0u);
    const TypeTree& gradient = Child(Child(tree, "InitialModule"), "startColor");
    EXPECT_EQ(Children(gradient), "maxGradient:GradientNEW minGradient:GradientNEW minColor:ColorRGBA maxColor:ColorRGBA minMaxState:SInt16 ");
    // A colour is stored as one 32-bit number under "rgba", not as four channels.
    EXPECT_EQ(Children(Child(gradient, "minColor")), "rgba:UInt32 ");
    EXPECT_EQ(Child(gradient, "maxGradient").m_Children.size(), 26u);
    EXPECT_EQ(Children(Child(Child(tree, "SizeBySpeedModule"), "range")), "x:float y:float ");
}

TEST_F(ParticleSystemTest, ADataBuilderSystemReadsBackFieldByFieldAndWritesTheSameBytes)
{
    // Sets some fields and leaves the rest to their defaults. Ranges appear in both accepted
    // spellings, as an object with x and y and as a two-element array, and both are checked after
    // loading.
    const char* description = R"({"files": [{"path": "mainData", "objects": [
      {"class": "ParticleSystem", "local": 2, "fields": {
        "lengthInSec": 3.0, "startDelay": 0.25, "speed": 2.0, "randomSeed": 99, "looping": false, "prewarm": true,
        "playOnAwake": false, "moveWithTransform": false,
        "InitialModule": {"startLifetime": {"scalar": 3.5, "minMaxState": 3,
                                            "minCurve": {"m_Curve": [{"time": 0, "value": 2, "inSlope": 0, "outSlope": 0}]}},
                          "startColor": {"maxColor": {"rgba": 4278190335}, "minMaxState": 2},
                          "gravityModifier": 0.5, "inheritVelocity": 0.125, "maxNumParticles": 77},
        "ShapeModule": {"type": 5, "radius": 2.0, "angle": 40.0, "boxX": 2.5, "placementMode": 2, "randomDirection": true},
        "EmissionModule": {"m_Type": 1, "rate": {"scalar": 12.0}, "cnt1": 7, "time1": 0.5, "m_BurstCount": 2},
        "SizeModule": {"enabled": true, "curve": {"scalar": 2.0}},
        "RotationModule": {"enabled": true, "curve": {"minMaxState": 1}},
        "ColorModule": {"gradient": {"minMaxState": 1}},
        "UVModule": {"tilesX": 4, "tilesY": 2, "cycles": 3.0, "randomRow": false},
        "VelocityModule": {"inWorldSpace": true},
        "ForceModule": {"randomizePerFrame": true},
        "ExternalForcesModule": {"multiplier": 0.25},
        "ClampVelocityModule": {"dampen": 0.5, "separateAxis": true},
        "SizeBySpeedModule": {"range": {"x": 1.0, "y": 3.0}},
        "RotationBySpeedModule": {"range": [2.0, 5.0]},
        "ColorBySpeedModule": {"enabled": true, "range": [0.5, 2.0]},
        "CollisionModule": {"bounce": 0.75, "quality": 2, "collidesWith": {"m_Bits": 5}},
        "SubModule": {"enabled": true}
      }}]}]})";
    // The files are built in memory first and written out afterwards, because the last check needs
    // the builder's own bytes to compare with.
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(description, "", files, error)) << error;
    DataFolder data;
    ASSERT_TRUE(databuilder::WriteFiles(files, data.Folder(), error)) << error;
    // The folder is opened after the files are on disk. The load below then finds "mainData" and
    // picks the object by its local ID 2.
    data.Open();
    ParticleSystem* system = data.LoadAs<ParticleSystem>("mainData", 2);
    ASSERT_NE(system, nullptr);

    const ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    EXPECT_EQ(settings.lengthInSec, 3.0f);
    EXPECT_EQ(settings.startDelay, 0.25f);
    EXPECT_EQ(settings.speed, 2.0f);
    EXPECT_EQ(settings.randomSeed, 99u);
    EXPECT_FALSE(settings.looping);
    EXPECT_TRUE(settings.prewarm);
    EXPECT_FALSE(settings.playOnAwake);
    // The stored name is "moveWithTransform" while the member is useLocalSpace. Both have the same
    // sense, so a stored false means simulation in world space.
    EXPECT_FALSE(settings.useLocalSpace);

    InitialModule& initial = system->GetInitialModule();
    EXPECT_EQ(initial.GetLifeTimeCurve().GetScalar(), 3.5f);
    EXPECT_EQ(initial.GetLifeTimeCurve().GetMinMaxState(), 3);
    // The random factor 0 selects the minimum curve. Its single key holds 2 at any time, and the
    // scalar 3.5 multiplies it: 2 × 3.5 = 7.
    EXPECT_EQ(initial.GetLifeTimeCurve().Evaluate(0.5f, 0.0f), 7.0f);
    EXPECT_TRUE(initial.GetLifeTimeCurve().IsBaked());
    // 4278190335 is 0xFF0000FF. The low byte is red and the high byte alpha, which gives opaque
    // red.
    EXPECT_EQ(initial.GetColor().GetMaxColor(), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(initial.GetColor().GetMinMaxState(), 2);
    EXPECT_EQ(initial.GetGravityModifier(), 0.5f);
    EXPECT_EQ(initial.GetInheritVelocity(), 0.125f);
    EXPECT_EQ(initial.GetMaxNumParticles(), 77);
    ShapeModule& shape = system->GetShapeModule();
    EXPECT_EQ(shape.GetType(), 5);
    EXPECT_EQ(shape.GetRadius(), 2.0f);
    EXPECT_EQ(shape.GetAngle(), 40.0f);
    EXPECT_EQ(shape.GetBoxSize().x, 2.5f);
    EXPECT_EQ(shape.GetPlacementMode(), 2);
    EXPECT_TRUE(shape.GetRandomDirection());
    const ParticleSystemEmissionData& emission = system->GetEmissionModule().GetEmissionData();
    EXPECT_EQ(emission.type, 1);
    // The flat stored fields cnt0 to cnt3 and time0 to time3 land in arrays, so cnt1 and time1 are
    // entry 1. Entry 0 was left out of the description.
    EXPECT_EQ(emission.burstParticleCount[1], 7);
    EXPECT_EQ(emission.burstTime[1], 0.5f);
    EXPECT_EQ(emission.burstCount, 2);
    EXPECT_TRUE(system->GetSizeModule().GetEnabled());
    EXPECT_EQ(system->GetSizeModule().GetCurve().GetScalar(), 2.0f);
    EXPECT_EQ(system->GetRotationModule().GetCurve().GetMinMaxState(), 1);
    EXPECT_EQ(system->GetColorModule().GetGradient().GetMinMaxState(), 1);
    // Left without a value on purpose of the call below, which writes both through its reference
    // parameters.
    int tilesX, tilesY;
    system->GetUVModule().GetNumTiles(tilesX, tilesY);
    EXPECT_EQ(tilesX, 4);
    EXPECT_EQ(tilesY, 2);
    EXPECT_EQ(system->GetUVModule().GetCycles(), 3.0f);
    EXPECT_FALSE(system->GetUVModule().GetRandomRow());
    EXPECT_TRUE(system->GetVelocityModule().GetInWorldSpace());
    EXPECT_TRUE(system->GetForceModule().GetRandomizePerFrame());
    EXPECT_EQ(system->GetExternalForcesModule().GetMultiplier(), 0.25f);
    EXPECT_EQ(system->GetClampVelocityModule().GetDampen(), 0.5f);
    EXPECT_TRUE(system->GetClampVelocityModule().GetSeparateAxis());
    EXPECT_EQ(system->GetSizeBySpeedModule().GetRange().y, 3.0f);
    EXPECT_EQ(system->GetRotationBySpeedModule().GetRange().x, 2.0f);
    EXPECT_TRUE(system->GetColorBySpeedModule().GetEnabled());
    EXPECT_EQ(system->GetColorBySpeedModule().GetRange().x, 0.5f);
    EXPECT_EQ(system->GetCollisionModule().GetBounce(), 0.75f);
    EXPECT_EQ(system->GetCollisionModule().GetQuality(), 2);
    EXPECT_EQ(system->GetCollisionModule().GetCollidesWith(), 5u);
    EXPECT_TRUE(system->GetSubModule().GetEnabled());

    // Written again, the object's bytes are the ones the builder laid out in the file.
    const std::vector<UInt8> written = WriteObjectBytes(*system);
    // The object's bytes are searched for as one unbroken run, because the file also holds its own
    // header and object table around them. A single differing byte, padding included, makes the
    // search return end().
    const std::vector<UInt8>& file = files[0].bytes;
    EXPECT_NE(std::search(file.begin(), file.end(), written.begin(), written.end()), file.end());
}

TEST_F(ParticleSystemTest, ReadingClampsTheSettingsNaNToTheLowEnd)
{
    // One row per check: store a value in a source system, write and read it into a fresh target,
    // then compare what the target reports. Plain function pointers suffice because the lambdas
    // capture nothing.
    struct Case
    {
        const char* what;
        void (*set)(ParticleSystem&, float);
        float stored;
        float (*get)(ParticleSystem&);
        float expected;
    };
    auto length = [](ParticleSystem& s) { return s.GetReadOnlyState().lengthInSec; };
    auto delay = [](ParticleSystem& s) { return s.GetReadOnlyState().startDelay; };
    auto speed = [](ParticleSystem& s) { return s.GetReadOnlyState().speed; };
    auto lifetime = [](ParticleSystem& s) { return s.GetInitialModule().GetLifeTimeCurve().GetScalar(); };
    auto size = [](ParticleSystem& s) { return s.GetInitialModule().GetSizeCurve().GetScalar(); };
    // Integer settings travel as float so that they fit the same table. The values used are small
    // enough for float to hold exactly.
    auto particles = [](ParticleSystem& s) { return float(s.GetInitialModule().GetMaxNumParticles()); };
    auto angle = [](ParticleSystem& s) { return s.GetShapeModule().GetAngle(); };
    auto radius = [](ParticleSystem& s) { return s.GetShapeModule().GetRadius(); };
    auto type = [](ParticleSystem& s) { return float(s.GetShapeModule().GetType()); };
    auto rate = [](ParticleSystem& s) { return s.GetEmissionModule().GetEmissionData().rate.GetScalar(); };
    auto burst = [](ParticleSystem& s) { return s.GetEmissionModule().GetEmissionData().burstTime[0]; };
    auto box = [](ParticleSystem& s) { return s.GetShapeModule().GetBoxSize().y; };
    // This getter and the four others from bounce to rotationRange serve the file-based half of
    // the test below, apart from the table.
    auto dampen = [](ParticleSystem& s) { return s.GetClampVelocityModule().GetDampen(); };
    auto bounce = [](ParticleSystem& s) { return s.GetCollisionModule().GetBounce(); };
    auto cycles = [](ParticleSystem& s) { return s.GetUVModule().GetCycles(); };
    auto sizeRange = [](ParticleSystem& s) { return s.GetSizeBySpeedModule().GetRange().x; };
    auto rotationRange = [](ParticleSystem& s) { return s.GetRotationBySpeedModule().GetRange().y; };

    auto setLength = [](ParticleSystem& s, float v) { s.GetReadOnlyState().lengthInSec = v; };
    auto setDelay = [](ParticleSystem& s, float v) { s.GetReadOnlyState().startDelay = v; };
    auto setSpeed = [](ParticleSystem& s, float v) { s.GetReadOnlyState().speed = v; };
    auto setLifetime = [](ParticleSystem& s, float v) { s.GetInitialModule().GetLifeTimeCurve().SetScalar(v); };
    auto setSize = [](ParticleSystem& s, float v) { s.GetInitialModule().GetSizeCurve().SetScalar(v); };
    auto setParticles = [](ParticleSystem& s, float v) { s.GetInitialModule().SetMaxNumParticles(int(v)); };
    auto setAngle = [](ParticleSystem& s, float v) { s.GetShapeModule().SetAngle(v); };
    auto setRadius = [](ParticleSystem& s, float v) { s.GetShapeModule().SetRadius(v); };
    auto setType = [](ParticleSystem& s, float v) { s.GetShapeModule().SetType(int(v)); };
    auto setRate = [](ParticleSystem& s, float v) { s.GetEmissionModule().GetEmissionData().rate.SetScalar(v); };
    // The burst count is raised to 1 so that entry 0, whose time is being tested, counts as a
    // burst in use.
    auto setBurst = [](ParticleSystem& s, float v) {
        s.GetEmissionModule().GetEmissionData().burstCount = 1;
        s.GetEmissionModule().GetEmissionData().burstTime[0] = v;
    };
    auto setBox = [](ParticleSystem& s, float v) { s.GetShapeModule().SetBoxSize(Vector3f(1.0f, v, 1.0f)); };

    // The NaN rows pin the direction of the clamp: "angle NaN" must give 0 and not 90. Ordinary
    // rows cover the ends of the ranges, for example a lifetime of 0.01 is raised to 0.05 and one
    // of 1e9 is lowered to 1e8.
    const Case cases[] = {
        {"lengthInSec 0", setLength, 0.0f, length, 0.1f},
        {"lengthInSec NaN", setLength, kNaN, length, 0.1f},
        {"startDelay -1", setDelay, -1.0f, delay, 0.0f},
        {"startDelay NaN", setDelay, kNaN, delay, 0.0f},
        {"speed -1", setSpeed, -1.0f, speed, 0.0f},
        {"speed NaN", setSpeed, kNaN, speed, 0.0f},
        {"startLifetime 0.01", setLifetime, 0.01f, lifetime, 0.05f},
        {"startLifetime NaN", setLifetime, kNaN, lifetime, 0.05f},
        {"startLifetime 1e9", setLifetime, 1e9f, lifetime, 1e8f},
        {"startSize -2", setSize, -2.0f, size, 0.0f},
        {"startSize NaN", setSize, kNaN, size, 0.0f},
        {"maxNumParticles -5", setParticles, -5.0f, particles, 0.0f},
        {"angle 120", setAngle, 120.0f, angle, 90.0f},
        {"angle NaN", setAngle, kNaN, angle, 0.0f},
        {"radius 0", setRadius, 0.0f, radius, 0.01f},
        {"radius NaN", setRadius, kNaN, radius, 0.01f},
        {"type 12", setType, 12.0f, type, 9.0f},
        {"type -3", setType, -3.0f, type, 0.0f},
        {"boxY NaN", setBox, kNaN, box, 0.0f},
        {"rate -4", setRate, -4.0f, rate, 0.0f},
        {"rate NaN", setRate, kNaN, rate, 0.0f},
        {"burst time -1", setBurst, -1.0f, burst, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A new pair for each row, so that a value stored by one row cannot influence the next.
        ParticleSystem* source = NewSystem();
        c.set(*source, c.stored);
        ParticleSystem* target = ReadBack(*source, *NewSystem());
        EXPECT_EQ(c.get(*target), c.expected) << c.what;
    }

    // Fields without setters come through a file.
    const char* description = R"({"files": [{"path": "mainData", "objects": [
      {"class": "ParticleSystem", "local": 2, "fields": {
        "ClampVelocityModule": {"dampen": 1.5}, "CollisionModule": {"bounce": 3.0}, "UVModule": {"cycles": 2.9},
        "SizeBySpeedModule": {"range": [3.0, 2.0]}, "RotationBySpeedModule": {"range": [3.0, 2.0]}}},
      {"class": "ParticleSystem", "local": 3, "fields": {"UVModule": {"cycles": 0.5}, "ClampVelocityModule": {"dampen": -1.0}}}]}]})";
    DataFolder data;
    BuildInto(description, data.Folder());
    data.Open();
    ParticleSystem* read = data.LoadAs<ParticleSystem>("mainData", 2);
    ASSERT_NE(read, nullptr);
    // Upper ends: a dampen of 1.5 becomes 1 and a bounce of 3 becomes 2.
    EXPECT_EQ(dampen(*read), 1.0f);
    EXPECT_EQ(bounce(*read), 2.0f);
    // Cycles are cut to a whole number, so 2.9 reads as 2 and is not rounded up to 3.
    EXPECT_EQ(cycles(*read), 2.0f);
    // An inverted speed range is repaired by keeping a gap of 0.001. For [3, 2] the size module
    // lowers the start below the end: 2 − 0.001 = 1.999.
    EXPECT_FLOAT_EQ(sizeRange(*read), 1.999f);
    // The rotation module repairs the same [3, 2] from the other side and raises the end above the
    // start: 3 + 0.001 = 3.001. Sharing one clamp between the two modules would break one of these
    // checks.
    EXPECT_FLOAT_EQ(rotationRange(*read), 3.001f);
    ParticleSystem* other = data.LoadAs<ParticleSystem>("mainData", 3);
    ASSERT_NE(other, nullptr);
    // The whole part of 0.5 is 0, which is then raised to the minimum of one cycle.
    EXPECT_EQ(cycles(*other), 1.0f);
    EXPECT_EQ(dampen(*other), 0.0f);
}

// ---- Control ----

TEST_F(ParticleSystemTest, ANewSystemIsStoppedEmptyAndHasItsDefaults)
{
    // A system without a game object: nothing has activated it, so play-on-awake has not run
    // although the setting is true.
    ParticleSystem* system = NewSystem();
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_FALSE(system->IsAlive());
    EXPECT_EQ(system->GetParticleCount(), 0u);
    const ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    EXPECT_EQ(settings.lengthInSec, 5.0f);
    EXPECT_EQ(settings.speed, 1.0f);
    EXPECT_TRUE(settings.looping);
    EXPECT_TRUE(settings.playOnAwake);
    EXPECT_TRUE(settings.useLocalSpace);
    EXPECT_FALSE(system->IsInManager());
    // Module defaults: the first three and nothing else enabled.
    EXPECT_TRUE(system->GetInitialModule().GetEnabled());
    EXPECT_TRUE(system->GetShapeModule().GetEnabled());
    EXPECT_TRUE(system->GetEmissionModule().GetEnabled());
    EXPECT_FALSE(system->GetSizeModule().GetEnabled());
    EXPECT_FALSE(system->GetCollisionModule().GetEnabled());
    EXPECT_EQ(system->GetShapeModule().GetType(), int(kShapeCone));
    EXPECT_EQ(system->GetInitialModule().GetMaxNumParticles(), 1000);
    // All 32 bits set: by default the mask leaves no layer out.
    EXPECT_EQ(system->GetCollisionModule().GetCollidesWith(), 0xFFFFFFFFu);
    int tilesX = 0, tilesY = 0;
    system->GetNumTiles(tilesX, tilesY);
    EXPECT_EQ(tilesX, 1);
    EXPECT_EQ(tilesY, 1);
    const Rand& random = system->GetInitialModule().GetRandom();
    // Pins the state in which the generator starts. Changing it would change the draws of every
    // new system, and with them start values that ought to repeat.
    EXPECT_EQ(random.w, 1900727103u);
    // Play needs an active game object.
    system->Play();
    // Without an active game object Play is ignored and the state stays stopped. It does not start
    // later by itself.
    EXPECT_FALSE(system->IsPlaying());
}

TEST_F(ParticleSystemTest, PlayStopPauseAndClear)
{
    // Activation alone starts it, since play-on-awake is on by default. A playing system is also
    // on the active list.
    ParticleSystem* system = NewSystemObject();
    // Play on awake.
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_TRUE(system->IsInManager());

    // Stop with live particles: alive and playing until the last particle dies.
    MakeParticles(system->GetParticles(), 3);
    // Stop ends emission and no more. "playing" stays true and stopEmitting is set, so that the
    // three live particles can finish their lives.
    system->Stop();
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_TRUE(system->IsAlive());
    EXPECT_FALSE(system->IsStopped());
    EXPECT_TRUE(system->GetState().stopEmitting);
    // Clear while stopping: empty, no longer playing, off the list.
    system->GetState().minBounds = Vector3f(-1.0f, -1.0f, -1.0f);
    // With emission already stopped and the last particles gone, nothing is left to play, so Clear
    // also ends playing and takes the system off the active list. The bounds set just above show
    // that Clear resets them to zero.
    system->Clear();
    EXPECT_EQ(system->GetParticleCount(), 0u);
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsAlive());
    EXPECT_FALSE(system->IsInManager());
    EXPECT_EQ(system->GetState().minBounds.x, 0.0f);

    // Pause then Play continues from the same time without the delay again.
    system->GetReadOnlyState().startDelay = 2.0f;
    system->Play();
    // Play from a stopped state loads the start delay into the running countdown.
    EXPECT_EQ(system->GetState().delayT, 2.0f);
    // Stands in for simulated time: the delay has been used up and the cycle is at 1.25 s.
    system->GetState().t = 1.25f;
    system->GetState().delayT = 0.0f;
    system->Pause();
    EXPECT_TRUE(system->IsPaused());
    // A paused system still counts as alive although it has left the active list, so list
    // membership must not be used as a test for being alive.
    EXPECT_TRUE(system->IsAlive());
    EXPECT_FALSE(system->IsInManager());
    system->Play();
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(system->GetState().t, 1.25f);
    // startDelay is still 2 here. A resume that went through the restart path would load it again
    // and also set the time back to 0.
    EXPECT_EQ(system->GetState().delayT, 0.0f);
    EXPECT_TRUE(system->IsInManager());

    // Play from stopped restarts the cycle; with "prewarm" the start delay is not applied.
    system->Stop();
    // Cleared by hand, as no simulation step runs here to end playing. Play would otherwise treat
    // the call as a continuation.
    system->GetState().playing = false;
    system->GetReadOnlyState().prewarm = true;
    system->GetState().delayT = 0.0f;
    system->GetState().t = 3.0f;
    // Stale values for the time and the emission carry, which Play has to reset. A carry of 0.5
    // left over would shift the first emission of the new cycle.
    system->GetState().emissionState.m_ToEmitAccumulator = 0.5f;
    system->Play();
    // The setting still holds a delay of 2, so the 0 here comes from prewarm and not from a
    // missing delay.
    EXPECT_EQ(system->GetState().delayT, 0.0f);
    EXPECT_EQ(system->GetState().t, 0.0f);
    EXPECT_EQ(system->GetState().emissionState.m_ToEmitAccumulator, 0.0f);

    // A sub-emitter ignores Play.
    ParticleSystem* sub = NewSystemObject();
    sub->Stop();
    sub->GetState().playing = false;
    // The flag marks a system that another one drives, so a direct Play must leave it alone.
    sub->GetState().isSubEmitter = true;
    sub->Play();
    EXPECT_FALSE(sub->IsPlaying());
    // MakePlaying keeps it alive without emitting.
    sub->MakePlaying();
    EXPECT_TRUE(sub->IsPlaying());
    // playing and stopEmitting are both true: particles the parent puts in are simulated, while
    // the system's own emission stays off.
    EXPECT_TRUE(sub->GetState().stopEmitting);
}

TEST_F(ParticleSystemTest, RemovingFromTheActiveListMovesTheLastSystemIntoTheSlot)
{
    ParticleSystem* a = NewSystemObject();
    ParticleSystem* b = NewSystemObject();
    ParticleSystem* c = NewSystemObject();
    // A reference to the live list and not a copy, so each later check sees the effect of the call
    // before it.
    const std::vector<ParticleSystem*>& list = ParticleSystem::GetActiveSystems();
    ASSERT_TRUE(a->IsInManager() && b->IsInManager() && c->IsInManager());
    const int slot = b->GetManagerIndex();
    EXPECT_EQ(list[slot], b);
    // Removal fills the gap with the last entry instead of shifting the rest. With a, b and c in
    // slots 0, 1 and 2, pausing b leaves a and c, and c's stored index must change from 2 to 1.
    // Anything walking the list while removing has to expect a new system in the current slot.
    b->Pause();
    EXPECT_EQ(b->GetManagerIndex(), -1);
    EXPECT_EQ(list[slot], c);
    EXPECT_EQ(c->GetManagerIndex(), slot);
    EXPECT_EQ(list[a->GetManagerIndex()], a);
    // Deactivating and destroying leave the list too.
    a->GetGameObject()->Deactivate();
    EXPECT_FALSE(a->IsInManager());
    // Taken after a has left, so the difference of one below is due to c alone. The ID of c's game
    // object stays in m_Objects, where TearDown finds it gone and skips it.
    const size_t before = list.size();
    DestroyGameObject(c->GetGameObject());
    EXPECT_EQ(list.size(), before - 1);
    // The rule the list depends on: each system's stored index names its own slot. If one were
    // off, the next removal would take out the wrong system.
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->GetManagerIndex(), int(i));
}

// ---- Emission ----

TEST_F(ParticleSystemTest, EmissionCountsRateStepsAndBursts)
{
    EmissionModule module;
    ParticleSystemEmissionData& data = module.GetEmissionData();
    const Vector3f still(0.0f, 0.0f, 0.0f);
    // Runs several steps at one rate on a fresh state and compares the count of each step. The
    // state is returned so that the caller can check the particle spacing as well.
    auto run = [&](float rate, std::vector<int> expected) {
        data.rate.SetScalar(rate);
        ParticleSystemEmissionState state;
        // Every step spans the same 0.1 s window, so float rounding of the times stays out of it.
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Starts at −1, a value no step produces, so an output that was not written would
            // show.
            int rateCount = -1;
            EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 1.0f, 1.1f, 0.1f, 5.0f, still), expected[i]) << rate << " step " << i;
            // No burst is due in these runs, so the rate's share is the whole count.
            EXPECT_EQ(rateCount, expected[i]);
            // The carry is the fraction of a particle left over between steps. It has to stay in
            // [0, 1): a whole particle left in it would have been due in this step.
            EXPECT_GE(state.m_ToEmitAccumulator, 0.0f);
            EXPECT_LT(state.m_ToEmitAccumulator, 1.0f);
        }
        return state;
    };
    // 10 per second over 0.1 s is one particle each step, so the spacing between particles is the
    // whole step, 1.
    ParticleSystemEmissionState ten = run(10.0f, {1, 1, 1, 1, 1});
    EXPECT_NEAR(ten.m_ParticleSpacing, 1.0f, 1e-5f);
    // 15 × 0.1 = 1.5 per step. The first step emits 1 and carries 0.5, the second reaches 2 and
    // carries 0, and the pattern repeats.
    run(15.0f, {1, 2, 1, 2});
    ParticleSystemEmissionState negative = run(-3.0f, {0, 0, 0});
    // With nothing to emit there is no amount to divide by, and the spacing is 1.
    EXPECT_EQ(negative.m_ParticleSpacing, 1.0f);
    // A NaN rate emits nothing, and the carry checks in the loop make sure NaN does not settle in
    // the state, where it would spoil later steps.
    run(kNaN, {0, 0});

    // Bursts: one at 0 and one at the duration, in a looping system of 5 s.
    data.rate.SetScalar(0.0f);
    data.burstCount = 2;
    data.burstTime[0] = 0.0f;
    data.burstParticleCount[0] = 30;
    data.burstTime[1] = 5.0f;
    data.burstParticleCount[1] = 4;
    ParticleSystemEmissionState state;
    int rateCount;
    EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 0.0f, 0.1f, 0.1f, 5.0f, still), 30);
    // The rate count leaves bursts out, so a caller can tell particles spread over the step from
    // those released together.
    EXPECT_EQ(rateCount, 0);
    EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 4.8f, 4.9f, 0.1f, 5.0f, still), 0);
    // The window includes its start and excludes its end, so a burst at 5.0 does not fire in the
    // step from 4.9 to 5.0.
    EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 4.9f, 5.0f, 0.1f, 5.0f, still), 0);
    // The start lies after the end, which means the cycle wrapped. The window then covers the tail
    // of the old cycle and the head of the new one: 4 particles at 5.0 plus 30 at 0 make 34.
    EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 4.95f, 0.05f, 0.1f, 5.0f, still), 34);
    // A stored burst count of 0 fires nothing; above 4 the four entries are used.
    data.burstCount = 0;
    EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 0.0f, 0.1f, 0.1f, 5.0f, still), 0);
    data.burstCount = 9;
    // With a stored count of 9, just the four existing entries are read: 30 at time 0, the one at
    // 5.0 lies outside the window, and 1 + 2 at 0.05 bring the sum to 33.
    data.burstTime[2] = data.burstTime[3] = 0.05f;
    data.burstParticleCount[2] = 1;
    data.burstParticleCount[3] = 2;
    EXPECT_EQ(module.ComputeEmissionCount(state, rateCount, 0.0f, 0.1f, 0.1f, 5.0f, still), 33);
    // The same half-open window applied directly: both entries at 0.05 sit on the excluded end, so
    // the 30 at time 0 remain.
    EXPECT_EQ(EmissionModule::AccumulateBursts(data, 0.0f, 0.05f), 30);

    // A huge rate saturates; the carry keeps only a fraction, so a normal rate counts as before.
    data.burstCount = 0;
    data.rate.SetScalar(1e30f);
    ParticleSystemEmissionState huge;
    // 1e30 × 0.1 is far outside the range of int, and converting such a float is undefined in C++,
    // so the count has to be limited before the conversion.
    EXPECT_EQ(module.ComputeEmissionCount(huge, rateCount, 0.0f, 0.1f, 0.1f, 5.0f, still), INT_MAX);
    EXPECT_EQ(rateCount, INT_MAX);
    EXPECT_GE(huge.m_ToEmitAccumulator, 0.0f);
    EXPECT_LT(huge.m_ToEmitAccumulator, 1.0f);
    data.rate.SetScalar(10.0f);
    // Uses the state of the huge step on purpose. If the excess had stayed in the carry, this step
    // would saturate again instead of giving 10 × 0.1 = 1.
    EXPECT_EQ(module.ComputeEmissionCount(huge, rateCount, 0.1f, 0.2f, 0.1f, 5.0f, still), 1);
    // The rate count and the bursts together saturate too.
    data.rate.SetScalar(1e30f);
    data.burstCount = 1;
    // The burst of 30 at time 0 comes on top of a full INT_MAX. A plain signed addition would
    // overflow.
    EXPECT_EQ(module.ComputeEmissionCount(huge, rateCount, 0.0f, 0.1f, 0.1f, 5.0f, still), INT_MAX);

    // Distance mode: nothing at rest and never bursts; one particle per unit of travel at rate 1.
    data.type = EmissionModule::kEmissionTypeDistance;
    data.rate.SetScalar(1.0f);
    ParticleSystemEmissionState distance;
    // The burst of 30 at time 0 is still configured and lies inside this window, so the 0 shows
    // that distance mode passes over bursts as well as standing still.
    EXPECT_EQ(module.ComputeEmissionCount(distance, rateCount, 0.0f, 0.1f, 0.1f, 5.0f, still), 0);
    // A speed of 4 over 0.5 s is 2 units of travel, and a rate of 1 per unit makes 2 particles.
    EXPECT_EQ(module.ComputeEmissionCount(distance, rateCount, 0.1f, 0.2f, 0.5f, 5.0f, Vector3f(0.0f, 4.0f, 0.0f)), 2);
}

// ---- Initial module ----

TEST_F(ParticleSystemTest, InitialModuleStartValues)
{
    InitialModule module;
    ParticleSystemReadOnlyState settings;
    // r = 1 with three two-curve values gives the maximum curves.
    auto twoCurves = [](MinMaxCurve& curve, float low, float high) {
        const Keyframe maxKeys[] = {Keyframe(0.0f, high), Keyframe(1.0f, high)};
        const Keyframe minKeys[] = {Keyframe(0.0f, low), Keyframe(1.0f, low)};
        curve.GetMaxCurve().SetKeys(maxKeys, 2);
        curve.GetMinCurve().SetKeys(minKeys, 2);
        curve.SetMinMaxState(kMMCTwoCurves);
    };
    twoCurves(module.GetLifeTimeCurve(), 1.0f, 3.0f);
    twoCurves(module.GetSizeCurve(), 0.5f, 2.0f);
    twoCurves(module.GetRotationCurve(), -1.0f, 4.0f);
    // Only the first draw is exactly 1, the next is slightly lower. Lifetime, size and rotation
    // all reach their maximum because one draw is shared between them; separate draws would miss
    // the expected values.
    module.GetRandom() = FirstDrawOne();
    ParticleStore particles;
    particles.SetUsesAxisOfRotation();
    particles.SetUsesRotationalSpeed();
    particles.SetEmitAccumulatorCount(1);
    particles.Resize(1);
    // Non-zero leftovers in the accumulator and the rotational speed, so the zeros checked after
    // Start show that a reused slot is cleared at birth.
    particles.emitAccumulator[0][0] = 0.5f;
    particles.rotationalSpeed[0] = 7.0f;
    Matrix4x4f emitter;
    // A quarter turn about y takes +z to +x, so the default start velocity (0, 0, 1) becomes (1,
    // 0, 0) while the translation becomes the birth position.
    emitter.SetTR(Vector3f(1.0f, 2.0f, 3.0f), AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 90.0f * kDegToRad));
    module.Start(particles, settings, emitter, 0, 1.0f);
    EXPECT_FLOAT_EQ(particles.lifetime[0], 3.0f);
    EXPECT_FLOAT_EQ(particles.startLifetime[0], 3.0f);
    EXPECT_FLOAT_EQ(particles.size[0], 2.0f);
    EXPECT_FLOAT_EQ(particles.rotation[0], 4.0f);
    EXPECT_EQ(particles.position[0].x, 1.0f);
    EXPECT_EQ(particles.position[0].z, 3.0f);
    EXPECT_NEAR(particles.velocity[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(particles.velocity[0].z, 0.0f, 1e-6f);
    EXPECT_EQ(particles.rotationalSpeed[0], 0.0f);
    EXPECT_EQ(particles.emitAccumulator[0][0], 0.0f);
    EXPECT_EQ(particles.axisOfRotation[0].z, 1.0f);
    EXPECT_EQ(particles.color[0], ColorRGBA32(255, 255, 255, 255));

    // Defaults: rotation 1, lifetime 1, size 1; two draws per particle, the second the seed.
    InitialModule plain;
    ParticleStore more;
    more.Resize(2);
    // A copy of the generator taken before Start, stepped by hand below to predict what the module
    // draws.
    Rand expected = plain.GetRandom();
    plain.Start(more, settings, Matrix4x4f::identity, 0, 0.0f);
    EXPECT_EQ(more.rotation[0], 1.0f);
    EXPECT_EQ(more.lifetime[1], 1.0f);
    EXPECT_EQ(more.size[1], 1.0f);
    // The first draw of each particle feeds its start values and is skipped here. The second
    // becomes its seed. An extra draw inside Start would shift the seeds of all later particles.
    expected.Get();
    EXPECT_EQ(more.randomSeed[0], expected.Get());
    expected.Get();
    EXPECT_EQ(more.randomSeed[1], expected.Get());
    EXPECT_EQ(more.velocity[0].z, 1.0f);

    // A replay record older than every lifetime makes nothing but spends one draw per particle.
    EmissionReplay record = {1.0f, 100.0f, 0.0f, 0.1f, 5, 5, 0};
    ParticleStore replayed;
    const Rand before = plain.GetRandom();
    ParticleSystemState state;
    // The record is aged 100 against a lifetime of 1, so none of its five particles is still
    // alive.
    plain.StartReplay(replayed, settings, state, record);
    EXPECT_EQ(replayed.GetCount(), 0u);
    Rand stepped = before;
    for (int i = 0; i < 5; ++i)
        stepped.Get();
    // Dead particles spend their draw as well. Otherwise the values of later particles would
    // depend on how many had already died when the record was replayed.
    EXPECT_EQ(plain.GetRandom().w, stepped.w);
    // Younger records make the particles whose share of the spacing leaves them alive.
    record.aging = 0.75f;
    record.emissionGap = 0.1f;
    // Particle i has 1 − 0.75 − 0.1 × i left to live: 0.25, 0.15 and 0.05 for the first three,
    // then negative values. That leaves three of the five.
    plain.StartReplay(replayed, settings, state, record);
    ASSERT_EQ(replayed.GetCount(), 3u);
    EXPECT_FLOAT_EQ(replayed.lifetime[0], 0.25f);
    EXPECT_FLOAT_EQ(replayed.lifetime[2], 0.05f);
    // The start lifetime stays at the full 1 although 0.05 is left, so anything computed from the
    // two sees the particle near the end of its life.
    EXPECT_EQ(replayed.startLifetime[2], 1.0f);
}

TEST_F(ParticleSystemTest, GravityInSimulationSpace)
{
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    // GetGravity takes the world's gravity from this manager, so it has to be in its slot before
    // the first call and stay there until the last Update.
    SetManagerSlot(ManagerContext::kPhysicsManager, physics);
    InitialModule module;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    state.localToWorld.SetTR(Vector3f(5.0f, 0.0f, 0.0f), AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 90.0f * kDegToRad));
    // The gravity modifier is 0 by default, so gravity has no effect until it is set.
    EXPECT_EQ(SqrMagnitude(module.GetGravity(settings, state)), 0.0f);
    module.SetGravityModifier(1.0f);
    const Vector3f local = module.GetGravity(settings, state);
    // In local space world gravity is turned back by the inverse of the emitter's rotation. A
    // quarter turn about x takes y to z, its inverse takes −y to +z, so (0, −9.81, 0) becomes (0,
    // 0, 9.81). The translation of 5 must not show up, as gravity is a direction.
    EXPECT_NEAR(local.x, 0.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    EXPECT_NEAR(local.z, 9.81f, 1e-5f);
    settings.useLocalSpace = false;
    EXPECT_NEAR(module.GetGravity(settings, state).y, -9.81f, 1e-6f);

    // The step adds gravity × dt, clears the per-step values; below the threshold nothing.
    ParticleStore particles;
    particles.SetUsesRotationalSpeed();
    MakeParticles(particles, 2);
    particles.animatedVelocity[1] = Vector3f(1.0f, 1.0f, 1.0f);
    particles.rotationalSpeed[1] = 3.0f;
    module.Update(settings, state, particles, 0, 2, 0.5f);
    // World space is still selected: −9.81 × 0.5 = −4.905. Particle 1 is checked because it also
    // holds the leftovers that the step has to clear.
    EXPECT_NEAR(particles.velocity[1].y, -4.905f, 1e-5f);
    EXPECT_EQ(particles.animatedVelocity[1].x, 0.0f);
    EXPECT_EQ(particles.rotationalSpeed[1], 0.0f);
    physics->SetGravity(Vector3f(0.0f, -1.0f, 0.0f));
    module.SetGravityModifier(1e-4f);
    module.Update(settings, state, particles, 0, 2, 0.99f);
    // The change would be 1 × 1e-4 × 0.99 = 9.9e-5, which is dropped, and the next step's 1.01e-4
    // is applied. Gravity is the same in both, so the limit applies to the change per step. Very
    // weak gravity combined with short steps therefore adds nothing.
    EXPECT_NEAR(particles.velocity[0].y, -4.905f, 1e-6f);
    module.Update(settings, state, particles, 0, 2, 1.01f);
    EXPECT_NEAR(particles.velocity[0].y, -4.905f - 1.01e-4f, 1e-6f);

    // The slot is emptied before the object is destroyed, so that the context does not keep a
    // pointer to it. This manager is not in m_Objects and has to be destroyed here.
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(physics);
}

// ---- Shape module ----

TEST_F(ParticleSystemTest, DefaultConeSendsTheCentreAlongZAndTheRimTwentyFiveDegreesOut)
{
    ShapeModule shape;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleStore particles;
    MakeParticles(particles, 1, Vector3f(0.0f, 0.0f, 2.0f));
    // Draws at the top of the range land on the centre of the base, where the direction is
    // straight along z. Draws of 0, in the second half, land on the rim.
    shape.GetRandom() = NextTwoDraws(true);
    shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
    EXPECT_NEAR(Magnitude(particles.position[0]), 0.0f, 1e-3f);
    EXPECT_EQ(particles.velocity[0].x, 0.0f);
    EXPECT_EQ(particles.velocity[0].y, 0.0f);
    // The shape supplies a new direction, and the speed of 2 that the particle came with is kept.
    EXPECT_FLOAT_EQ(particles.velocity[0].z, 2.0f);

    // Set up again, since the first Start has already moved and redirected the particle.
    MakeParticles(particles, 1, Vector3f(0.0f, 0.0f, 2.0f));
    shape.GetRandom() = NextTwoDraws(false);
    shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
    const Vector3f p = particles.position[0], v = particles.velocity[0];
    EXPECT_NEAR(Magnitude(p), 1.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(v), 2.0f, 1e-5f);
    // The angle to the z axis, from the cosine v.z / |v|, converted to degrees to compare with the
    // default cone angle.
    EXPECT_NEAR(std::acos(v.z / Magnitude(v)) / kDegToRad, 25.0f, 1e-3f);
    // Offset and sideways velocity point the same way, so the cone opens outwards. The angle check
    // alone would also accept one that closes.
    EXPECT_GT(p.x * v.x + p.y * v.y, 0.0f);
}

TEST_F(ParticleSystemTest, ShapeDirectionsByType)
{
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    const size_t count = 200;
    // For a unit direction, v.z is the cosine of its angle to z. Staying within 25 degrees
    // therefore means v.z is at least cos 25°, about 0.906.
    const float cosCone = std::cos(25.0f * kDegToRad);
    struct Case
    {
        int type;
        bool randomDirection;
    };
    const Case cases[] = {{kShapeSphere, false}, {kShapeSphereShell, false}, {kShapeHemiSphere, false}, {kShapeHemiSphereShell, false},
                          {kShapeBox, false},    {kShapeCone, true},         {kShapeConeShell, true},  {kShapeConeVolume, false},
                          {kShapeSphere, true}};
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.SetType(c.type);
        shape.SetRandomDirection(c.randomDirection);
        shape.ResetSeed(settings);
        ParticleStore particles;
        MakeParticles(particles, count);
        shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
        // Records whether at least one particle heads below the plane z = 0: required for a sphere
        // with random directions, forbidden for the hemispheres.
        bool anyDown = false;
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f p = particles.position[i], v = particles.velocity[i];
            EXPECT_NEAR(Magnitude(v), 1.0f, 1e-4f) << c.type;
            anyDown = anyDown || v.z < 0.0f;
            switch (c.type)
            {
            case kShapeSphere:
            case kShapeSphereShell:
            case kShapeHemiSphere:
            case kShapeHemiSphereShell:
                // Leaves the switch, not the loop: with random directions the velocity has no
                // fixed relation to the point, so the speed check above and anyDown are what
                // remains.
                if (c.randomDirection)
                    break;
                // Outward through the point.
                EXPECT_NEAR(Magnitude(Cross(p, v)), 0.0f, 1e-4f) << c.type;
                // The zero cross product shows that the velocity lies on the line through the
                // point and the centre. The positive dot product adds that it points away from the
                // centre.
                EXPECT_GT(Dot(p, v), 0.0f) << c.type;
                if (c.type == kShapeSphereShell || c.type == kShapeHemiSphereShell)
                {
                        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-5f) << c.type;
                }
                if (c.type == kShapeHemiSphere || c.type == kShapeHemiSphereShell)
                {
                        EXPECT_GE(p.z, 0.0f) << c.type;
                }
                break;
            case kShapeBox:
                EXPECT_EQ(v.z, 1.0f);
                // The default box has sides of 1 centred on the emitter, hence half a unit to each
                // side.
                EXPECT_LE(std::fabs(p.x), 0.5f);
                EXPECT_LE(std::fabs(p.z), 0.5f);
                break;
            case kShapeCone:
            case kShapeConeShell:
                // The cone types run with random directions here, and those too stay inside the
                // cone angle. Particles are born on the base, so z is 0.
                EXPECT_GE(v.z, cosCone - 1e-5f) << c.type;
                EXPECT_NEAR(p.z, 0.0f, 1e-6f);
                break;
            case kShapeConeVolume:
                EXPECT_GE(v.z, cosCone - 1e-5f);
                // The volume type also spreads births along the axis, from the base up to the
                // default length of 5.
                EXPECT_LE(p.z, 5.0f + 1e-4f);
                EXPECT_GE(p.z, 0.0f);
                break;
            }
        }
        if (c.type == kShapeSphere && c.randomDirection)
        {
                EXPECT_TRUE(anyDown);
        }
        if (c.type == kShapeHemiSphere || c.type == kShapeHemiSphereShell)
        {
                EXPECT_FALSE(anyDown);
        }
    }

    // Box along the emitter's rotated z axis, offsets scaled by the lossy scale.
    ShapeModule box;
    box.SetType(kShapeBox);
    ParticleStore particles;
    MakeParticles(particles, 1, Vector3f(0.0f, 0.0f, 3.0f));
    Matrix4x4f rotated;
    rotated.SetTR(Vector3f(10.0f, 0.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 90.0f * kDegToRad));
    state.emitterScale = Vector3f(0.0f, 0.0f, 0.0f);
    // The quarter turn sends the box's +z to +x with the speed of 3 kept, and a scale of 0 removes
    // the random offset. The position stays at 0 although the matrix stands at x = 10: the shape
    // adds an offset only, and the initial module sets the emitter position.
    box.Start(settings, state, particles, rotated, 0);
    EXPECT_NEAR(particles.velocity[0].x, 3.0f, 1e-5f);
    EXPECT_NEAR(particles.velocity[0].z, 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(particles.position[0]), 0.0f, 1e-5f);

    // A type beyond the table samples nothing.
    ShapeModule unknown;
    // SetType stores the value as given. The limit to 9 belongs to reading, so Start has to cope
    // with larger values and here leaves the particle as it was.
    unknown.SetType(12);
    MakeParticles(particles, 1, Vector3f(0.0f, 0.0f, 3.0f));
    unknown.Start(settings, state, particles, Matrix4x4f::identity, 0);
    EXPECT_EQ(particles.velocity[0].z, 3.0f);
}

TEST_F(ParticleSystemTest, ShapeSeedsAndAxisOfRotation)
{
    ParticleSystemReadOnlyState seven, eight;
    seven.randomSeed = 7;
    eight.randomSeed = 8;
    ParticleSystemState state;
    // Positions of five particles from a fresh module seeded by the given settings. Nothing
    // carries over between calls except the settings themselves.
    auto samples = [&](const ParticleSystemReadOnlyState& settings) {
        ShapeModule shape;
        shape.SetType(kShapeSphere);
        shape.ResetSeed(settings);
        ParticleStore particles;
        MakeParticles(particles, 5);
        shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
        return particles.position;
    };
    const std::vector<Vector3f> a = samples(seven), b = samples(seven), c = samples(eight);
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Exact comparison is right here, because equal seeds run the same draws through the same
        // arithmetic.
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].z, b[i].z);
    }
    EXPECT_NE(a[0].x, c[0].x);

    // Box samples point along +z: the axis falls back to z × offset, or to y at the origin.
    ShapeModule box;
    box.SetType(kShapeBox);
    // Without depth all samples lie in the plane z = 0, which leaves x and y to determine the
    // axis.
    box.SetBoxSize(Vector3f(4.0f, 4.0f, 0.0f));
    box.ResetSeed(seven);
    ParticleStore particles;
    particles.SetUsesAxisOfRotation();
    MakeParticles(particles, 20);
    box.Start(seven, state, particles, Matrix4x4f::identity, 0);
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        const Vector3f o = particles.position[i];
        // Close to the origin the offset is too short to give a direction and the fallback axis
        // may be used, so those points are left out.
        if (o.x * o.x + o.y * o.y <= 0.011f)
            continue;
        // The cross product of z and the offset (x, y, 0) is (−y, x, 0). An offset of (1, 0, 0)
        // gives the axis (0, 1, 0).
        const Vector3f expected = Normalize(Vector3f(-o.y, o.x, 0.0f));
        EXPECT_NEAR(particles.axisOfRotation[i].x, expected.x, 1e-5f);
        EXPECT_NEAR(particles.axisOfRotation[i].y, expected.y, 1e-5f);
    }
    // A box of size 0 puts the particle on the origin itself and so forces the fallback to the y
    // axis.
    box.SetBoxSize(Vector3f(0.0f, 0.0f, 0.0f));
    MakeParticles(particles, 1);
    box.Start(seven, state, particles, Matrix4x4f::identity, 0);
    EXPECT_EQ(particles.axisOfRotation[0].x, 0.0f);
    EXPECT_EQ(particles.axisOfRotation[0].y, 1.0f);
    EXPECT_EQ(particles.axisOfRotation[0].z, 0.0f);
}

TEST_F(ParticleSystemTest, MeshEmissionFollowsTheMeshAndItsMessages)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    mesh->SetVertices(positions, 4);
    // The strip stands for the triangles 0-1-3 and 1-3-2. Together they cover the 2 × 2 square,
    // with an area of 2 + 2 = 4.
    const UInt32 strip[4] = {0, 1, 3, 2};
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStripDeprecated));

    ParticleSystem* system = NewSystem();
    ShapeModule& shape = system->GetShapeModule();
    shape.SetType(kShapeMesh);
    shape.SetMesh(mesh);
    // Loading is the step that fills the shape's vertex and triangle caches from the mesh, so the
    // checks come after it.
    system->CompleteLoad(4);
    ASSERT_EQ(shape.GetCachedMesh(), mesh);
    EXPECT_EQ(shape.GetVertexCache().size(), 4u);
    EXPECT_EQ(shape.GetTriangleCache().size(), 2u);
    EXPECT_FLOAT_EQ(shape.GetTotalArea(), 4.0f);

    const ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    ParticleSystemState& state = system->GetState();
    ParticleStore particles;
    for (int mode : {kPlacementVertex, kPlacementEdge, kPlacementTriangle})
    {
        shape.SetPlacementMode(mode);
        // Fresh particles for each placement mode. Their velocity of +z and their colour are
        // known, so it is visible which of the two the shape changes.
        MakeParticles(particles, 30);
        shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
        for (size_t i = 0; i < particles.GetCount(); ++i)
        {
            const Vector3f p = particles.position[i];
            EXPECT_GE(p.x, -1e-5f);
            EXPECT_LE(p.x, 2.0f + 1e-5f);
            EXPECT_NEAR(p.z, 0.0f, 1e-6f);
            // No normals: no direction, so no velocity; no colours: the colour stays.
            EXPECT_EQ(Magnitude(particles.velocity[i]), 0.0f);
            EXPECT_EQ(particles.color[i], ColorRGBA32(200, 100, 50, 255));
            if (mode == kPlacementVertex)
            {
                    // Vertex placement gives the corners themselves, so exact comparison holds.
                    // The other two modes may land between them.
                    EXPECT_TRUE((p.x == 0.0f || p.x == 2.0f) && (p.y == 0.0f || p.y == 2.0f));
            }
        }
    }

    // Normals and colours of the mesh reach the particles after "OnDidModifyMesh".
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 4);
    const ColorRGBA32 colors[4] = {ColorRGBA32(0, 255, 255, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(0, 255, 255, 255),
                                   ColorRGBA32(0, 255, 255, 255)};
    mesh->SetColors32(colors, 4);
    // There was no second load: changing the mesh is enough to refresh the cache the shape holds.
    EXPECT_EQ(shape.GetVertexCache()[0].normal.z, 1.0f);
    shape.SetPlacementMode(kPlacementVertex);
    MakeParticles(particles, 1);
    shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
    EXPECT_FLOAT_EQ(particles.velocity[0].z, 1.0f);
    // The colours are multiplied per channel: red 200 × 0 gives 0, while green and blue times
    // 255/255 keep 100 and 50.
    EXPECT_EQ(particles.color[0], ColorRGBA32(0, 100, 50, 255));

    // Lines emit nothing.
    const UInt32 lines[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(lines, 4, 0, kPrimitiveLines));
    // Lines have no triangles to emit from, so the changed mesh is dropped from the cache and
    // Start leaves position and velocity untouched.
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    MakeParticles(particles, 1, Vector3f(0.0f, 0.0f, 5.0f));
    particles.position[0] = Vector3f(7.0f, 7.0f, 7.0f);
    shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
    EXPECT_EQ(particles.position[0].x, 7.0f);
    EXPECT_EQ(particles.velocity[0].z, 5.0f);

    // Back to triangles through a new awake; deleting the mesh stops mesh emission.
    const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    // The shape let go of the mesh when it turned into lines, so the system is loaded again to
    // pick it up.
    system->CompleteLoad(4);
    ASSERT_EQ(shape.GetCachedMesh(), mesh);
    EXPECT_EQ(shape.GetTriangleCache().size(), 2u);
    // The ID has to be read before the mesh is destroyed, and the entry goes because the test now
    // takes over the destruction from TearDown.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), mesh->GetInstanceID()));
    DestroySingleObject(mesh);
    // Destroying the mesh has to clear the cached pointer, or the next Start would read freed
    // memory.
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    MakeParticles(particles, 1, Vector3f(0.0f, 0.0f, 5.0f));
    shape.Start(settings, state, particles, Matrix4x4f::identity, 0);
    EXPECT_EQ(particles.velocity[0].z, 5.0f);

    // Analytic bounds of the mesh type without a mesh: the origin widened by the distances.
    Vector3f low, high;
    // The last two arguments are the least and greatest distance travelled. With no mesh to give
    // an extent, the box is the origin widened by 2 to each side.
    shape.CalculateAnalyticBounds(low, high, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 2.0f);
    EXPECT_EQ(low.x, -2.0f);
    EXPECT_EQ(high.z, 2.0f);
}

TEST_F(ParticleSystemTest, AnalyticBoundsOfTheShapes)
{
    struct Case
    {
        int type;
        bool randomDirection;
        Vector3f low, high;
    };
    const float s = std::sin(25.0f * kDegToRad);
    // All rows use a travel of 2. The sphere reaches 1 + 2 = 3. The box moves along +z alone, so
    // just its top grows, to 0.5 + 2 = 2.5, and random directions widen each side by 2. The cone's
    // rim moves 2 × sin 25°, about 0.85, outwards, while its centre goes the full 2 along z.
    const Case cases[] = {
        {kShapeSphere, false, Vector3f(-3, -3, -3), Vector3f(3, 3, 3)},
        {kShapeHemiSphere, false, Vector3f(-3, -3, 0), Vector3f(3, 3, 3)},
        {kShapeBox, false, Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 2.5f)},
        {kShapeCone, false, Vector3f(-1 - 2 * s, -1 - 2 * s, 0), Vector3f(1 + 2 * s, 1 + 2 * s, 2)},
        {kShapeBox, true, Vector3f(-2.5f, -2.5f, -2.5f), Vector3f(2.5f, 2.5f, 2.5f)},
    };
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.SetType(c.type);
        shape.SetRandomDirection(c.randomDirection);
        Vector3f low, high;
        shape.CalculateAnalyticBounds(low, high, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 2.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(low[axis], c.low[axis], 1e-5f) << c.type << " axis " << axis;
            EXPECT_NEAR(high[axis], c.high[axis], 1e-5f) << c.type << " axis " << axis;
        }
    }
}

// The built-in table takes the instance IDs of this test's folder, and goes with the folder.
TEST_F(ParticleSystemTest, ContextDefaultsAddARendererWithTheDefaultParticleMaterial)
{
    const char* description = R"({"files": [
      {"path": "mainData", "objects": []},
      {"path": "Library/ilvar default resources", "objects": [
        {"class": "Material", "local": 10301, "fields": {"m_Name": "Default-Particle"}}]}]})";
    DataFolder data;
    BuildInto(description, data.Folder());
    data.Open();
    // A destructor does the clean-up, so the table is also removed when an ASSERT leaves the test
    // early. Declared after the folder, it is destroyed before it, while the data that the table
    // refers to is still there.
    struct TableEnd
    {
        ~TableEnd() { DestroyBuiltinResourceTable(); }
    } tableEnd;
    // Drops a table left from earlier, so that InitializeResources builds it from the folder
    // opened just above.
    DestroyBuiltinResourceTable();
    GetResourceManager().InitializeResources();
    Material* material =
        dynamic_cast<Material*>(ResourceManager::GetBuiltinResource(GetResourceManager(), ClassID(Material), "Default-Particle.mat"));
    ASSERT_NE(material, nullptr);

    // Not activated, which shows that the renderer and its material come from adding the component
    // and not from activation.
    ParticleSystem* system = NewSystemObject(false);
    GameObject* gameObject = system->GetGameObject();
    Renderer* renderer = static_cast<Renderer*>(gameObject->FindComponentDerivedFrom(ClassID(ParticleSystemRenderer)));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetClassID(), int(ClassID(ParticleSystemRenderer)));
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), material->GetInstanceID());

    // Where a renderer exists nothing is added or changed.
    GameObject* other = MakeGameObject("Existing");
    m_Objects.push_back(other->GetInstanceID());
    // The renderer is added first, so the system added later finds one in place.
    Renderer* existing = static_cast<Renderer*>(AddComponent(*other, ClassID(ParticleSystemRenderer)));
    ASSERT_NE(existing, nullptr);
    const int components = other->GetComponentCount();
    ASSERT_NE(AddComponent(*other, ClassID(ParticleSystem)), nullptr);
    // One more component means the particle system alone; a second renderer would make it two.
    EXPECT_EQ(other->GetComponentCount(), components + 1);
    // Instance ID 0 means no material. The default material goes to a renderer the system adds
    // itself, and one that was already there keeps its empty slot.
    EXPECT_EQ(existing->GetMaterial(0).GetInstanceID(), 0);
}

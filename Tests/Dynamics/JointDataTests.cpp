// A Data folder scene the data builder writes with one joint of each kind, every serialized field
// given a value of its own, read back through the persistent manager as the player reads a level.
// The game object is inactive, so the joints only load: no kit joint is made.

#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace
{
// Turns a JSON scene into a data folder, loads its objects by file name and local number, and
// compares the loaded fields with the numbers in the text. The five joints, numbers 4 to 8, sit on
// one object and refer to body 12 on the other, so references between objects are covered too. The
// expected values are written a second time in the test, which means that a change to the scene
// needs the same change below. Small helpers compare the vectors, limits and drives, taking their
// numbers in the order the JSON lists them.
const char* const kScene = R"({ "files": [ { "path": "level0", "objects": [
  { "class": "GameObject", "local": 1, "fields": { "m_Name": "Limb", "m_Component": [2, 3, 4, 5, 6, 7, 8], "m_IsActive": false } },
  { "class": "Transform", "local": 2, "fields": { "m_GameObject": 1 } },
  { "class": "Rigidbody", "local": 3, "fields": { "m_GameObject": 1 } },
  { "class": "FixedJoint", "local": 4, "fields": { "m_GameObject": 1, "m_ConnectedBody": 12, "m_BreakForce": 11, "m_BreakTorque": 12 } },
  { "class": "HingeJoint", "local": 5, "fields": { "m_GameObject": 1, "m_ConnectedBody": 12, "m_Anchor": [1, 2, 3], "m_Axis": [0, 1, 0],
      "m_UseSpring": true, "m_Spring": { "spring": 4, "damper": 5, "targetPosition": 6 },
      "m_UseMotor": true, "m_Motor": { "targetVelocity": 7, "force": 8, "freeSpin": 1 },
      "m_UseLimits": true, "m_Limits": { "min": -9, "max": 10, "minBounce": 0.25, "maxBounce": 0.75 },
      "m_BreakForce": 21, "m_BreakTorque": 22 } },
  { "class": "SpringJoint", "local": 6, "fields": { "m_GameObject": 1, "m_ConnectedBody": 12, "m_Anchor": [4, 5, 6],
      "m_Spring": 13, "m_Damper": 14, "m_MinDistance": 1.5, "m_MaxDistance": 2.5, "m_BreakForce": 31, "m_BreakTorque": 32 } },
  { "class": "CharacterJoint", "local": 7, "fields": { "m_GameObject": 1, "m_ConnectedBody": 12, "m_Anchor": [7, 8, 9], "m_Axis": [0, 0, 1],
      "m_SwingAxis": [1, 0, 0],
      "m_LowTwistLimit": { "limit": -40, "bounciness": 0.1, "spring": 1, "damper": 2 },
      "m_HighTwistLimit": { "limit": 50, "bounciness": 0.2, "spring": 3, "damper": 4 },
      "m_Swing1Limit": { "limit": 60, "bounciness": 0.3, "spring": 5, "damper": 6 },
      "m_Swing2Limit": { "limit": 70, "bounciness": 0.4, "spring": 7, "damper": 8 },
      "m_BreakForce": 41, "m_BreakTorque": 42 } },
  { "class": "ConfigurableJoint", "local": 8, "fields": { "m_GameObject": 1, "m_ConnectedBody": 12, "m_Anchor": [0, 1, 0], "m_Axis": [0, 0, 1],
      "m_SecondaryAxis": [1, 0, 0],
      "m_XMotion": 0, "m_YMotion": 1, "m_ZMotion": 2, "m_AngularXMotion": 1, "m_AngularYMotion": 0, "m_AngularZMotion": 1,
      "m_LinearLimit": { "limit": 0.5, "bounciness": 0.1, "spring": 1, "damper": 2 },
      "m_LowAngularXLimit": { "limit": -30, "bounciness": 0.2, "spring": 3, "damper": 4 },
      "m_HighAngularXLimit": { "limit": 60, "bounciness": 0.3, "spring": 5, "damper": 6 },
      "m_AngularYLimit": { "limit": 15, "bounciness": 0.4, "spring": 7, "damper": 8 },
      "m_AngularZLimit": { "limit": 25, "bounciness": 0.5, "spring": 9, "damper": 10 },
      "m_TargetPosition": [1, 2, 3], "m_TargetVelocity": [4, 5, 6],
      "m_XDrive": { "mode": 1, "positionSpring": 11, "positionDamper": 12, "maximumForce": 13 },
      "m_YDrive": { "mode": 2, "positionSpring": 14, "positionDamper": 15, "maximumForce": 16 },
      "m_ZDrive": { "mode": 3, "positionSpring": 17, "positionDamper": 18, "maximumForce": 19 },
      "m_TargetRotation": [0, 0.6, 0, 0.8], "m_TargetAngularVelocity": [7, 8, 9], "m_RotationDriveMode": 1,
      "m_AngularXDrive": { "mode": 1, "positionSpring": 20, "positionDamper": 21, "maximumForce": 22 },
      "m_AngularYZDrive": { "mode": 2, "positionSpring": 23, "positionDamper": 24, "maximumForce": 25 },
      "m_SlerpDrive": { "mode": 3, "positionSpring": 26, "positionDamper": 27, "maximumForce": 28 },
      "m_ProjectionMode": 2, "m_ProjectionDistance": 0.2, "m_ProjectionAngle": 7,
      "m_ConfiguredInWorldSpace": true, "m_SwapBodies": true, "m_BreakForce": 51, "m_BreakTorque": 52 } },
  { "class": "GameObject", "local": 10, "fields": { "m_Name": "Frame", "m_Component": [11, 12], "m_IsActive": false } },
  { "class": "Transform", "local": 11, "fields": { "m_GameObject": 10 } },
  { "class": "Rigidbody", "local": 12, "fields": { "m_GameObject": 10 } }
] } ] })";

// Compares exactly, which suits the whole numbers the vectors in this scene are made of. Each
// component has its own check, so a failure shows which one is off, and the label tells which
// vector it belongs to.
void ExpectVector(const Vector3f& actual, float x, float y, float z, const char* what)
{
    EXPECT_EQ(actual.x, x) << what;
    EXPECT_EQ(actual.y, y) << what;
    EXPECT_EQ(actual.z, z) << what;
}

// Bounciness alone gets a tolerance: values such as 0.1 and 0.3 have no exact binary form. The
// other three are whole numbers or 0.5, which a float holds exactly.
void ExpectLimit(const SoftJointLimit& limit, float value, float bounciness, float spring, float damper, const char* what)
{
    EXPECT_EQ(limit.limit, value) << what;
    EXPECT_FLOAT_EQ(limit.bounciness, bounciness) << what;
    EXPECT_EQ(limit.spring, spring) << what;
    EXPECT_EQ(limit.damper, damper) << what;
}

// The numbers follow the JSON order, so 1, 11, 12, 13 stands for mode 1, spring 11, damper 12 and
// force 13.
void ExpectDrive(const JointDrive& drive, int mode, float spring, float damper, float force, const char* what)
{
    EXPECT_EQ(drive.mode, mode) << what;
    EXPECT_EQ(drive.positionSpring, spring) << what;
    EXPECT_EQ(drive.positionDamper, damper) << what;
    EXPECT_EQ(drive.maximumForce, force) << what;
}

TEST(JointData, ABuiltSceneLoadsEveryFieldOfEachKindAsGiven)
{
    databuilder::StartObjectModel(nullptr);
    DataFolder data;
    BuildInto(kScene, data.Folder());
    // Opened only once the scene has been written into the folder, since the loads below read from
    // it.
    data.Open();
    // Loaded before the joints, because each joint's connected body is compared with this pointer.
    // Equal pointers show that the reference leads to the one loaded object and not to a second
    // copy.
    Rigidbody* frame = data.LoadAs<Rigidbody>("level0", 12);
    // Must stop the test: with a null frame, a joint whose reference was lost would compare equal
    // and pass.
    ASSERT_NE(frame, nullptr);
    // The part all five kinds have in common. Each joint has its own pair of break values, 11 and
    // 12, 21 and 22 and so on, so a mix-up between joints, or between force and torque, shows
    // here.
    const auto expectJoint = [&](Joint* joint, float breakForce, float breakTorque) {
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->GetConnectedBody(), frame);
        EXPECT_EQ(joint->GetBreakForce(), breakForce);
        EXPECT_EQ(joint->GetBreakTorque(), breakTorque);
    };

    FixedJoint* fixed = data.LoadAs<FixedJoint>("level0", 4);
    // The scene gives a fixed joint nothing beyond the shared fields, so this one call covers it.
    expectJoint(fixed, 11, 12);

    HingeJoint* hinge = data.LoadAs<HingeJoint>("level0", 5);
    expectJoint(hinge, 21, 22);
    ExpectVector(hinge->GetAnchor(), 1, 2, 3, "hinge anchor");
    ExpectVector(hinge->GetAxis(), 0, 1, 0, "hinge axis");
    // The spring, motor and limits each come with a switch of their own in the scene, separate
    // from the numbers checked below.
    EXPECT_TRUE(hinge->GetUseSpring() && hinge->GetUseMotor() && hinge->GetUseLimits());
    EXPECT_EQ(hinge->GetSpring().spring, 4);
    EXPECT_EQ(hinge->GetSpring().damper, 5);
    EXPECT_EQ(hinge->GetSpring().targetPosition, 6);
    EXPECT_EQ(hinge->GetMotor().targetVelocity, 7);
    EXPECT_EQ(hinge->GetMotor().force, 8);
    EXPECT_EQ(hinge->GetMotor().freeSpin, 1);
    EXPECT_EQ(hinge->GetLimits().min, -9);
    EXPECT_EQ(hinge->GetLimits().max, 10);
    // 0.25 and 0.75 are exact in binary, so no tolerance is needed.
    EXPECT_EQ(hinge->GetLimits().minBounce, 0.25f);
    EXPECT_EQ(hinge->GetLimits().maxBounce, 0.75f);

    SpringJoint* spring = data.LoadAs<SpringJoint>("level0", 6);
    expectJoint(spring, 31, 32);
    ExpectVector(spring->GetAnchor(), 4, 5, 6, "spring anchor");
    // The field is called m_Spring in the hinge as well, but there it is a group of three values
    // and here a single number.
    EXPECT_EQ(spring->GetSpring(), 13);
    EXPECT_EQ(spring->GetDamper(), 14);
    EXPECT_EQ(spring->GetMinDistance(), 1.5f);
    EXPECT_EQ(spring->GetMaxDistance(), 2.5f);

    CharacterJoint* character = data.LoadAs<CharacterJoint>("level0", 7);
    expectJoint(character, 41, 42);
    ExpectVector(character->GetAnchor(), 7, 8, 9, "character anchor");
    ExpectVector(character->GetAxis(), 0, 0, 1, "character axis");
    ExpectVector(character->GetSwingAxis(), 1, 0, 0, "swing axis");
    // The spring and damper pairs run on from limit to limit, 1 and 2, 3 and 4, 5 and 6, 7 and 8,
    // so a limit loaded into another's place does not match.
    ExpectLimit(character->GetLowTwistLimit(), -40, 0.1f, 1, 2, "low twist");
    ExpectLimit(character->GetHighTwistLimit(), 50, 0.2f, 3, 4, "high twist");
    ExpectLimit(character->GetSwing1Limit(), 60, 0.3f, 5, 6, "swing 1");
    ExpectLimit(character->GetSwing2Limit(), 70, 0.4f, 7, 8, "swing 2");

    ConfigurableJoint* configurable = data.LoadAs<ConfigurableJoint>("level0", 8);
    expectJoint(configurable, 51, 52);
    ExpectVector(configurable->GetAnchor(), 0, 1, 0, "configurable anchor");
    ExpectVector(configurable->GetAxis(), 0, 0, 1, "configurable axis");
    ExpectVector(configurable->GetSecondaryAxis(), 1, 0, 0, "secondary axis");
    // The six motions share the values 0, 1 and 2, so they are compared as one ordered list: 0, 1,
    // 2 for X, Y and Z, then 1, 0, 1 for the angular ones. A failure then prints the whole list.
    const int motions[] = {configurable->m_XMotion,        configurable->m_YMotion,        configurable->m_ZMotion,
                           configurable->m_AngularXMotion, configurable->m_AngularYMotion, configurable->m_AngularZMotion};
    EXPECT_EQ(std::vector<int>(std::begin(motions), std::end(motions)), (std::vector<int>{0, 1, 2, 1, 0, 1}));
    ExpectLimit(configurable->m_LinearLimit, 0.5f, 0.1f, 1, 2, "linear");
    ExpectLimit(configurable->m_LowAngularXLimit, -30, 0.2f, 3, 4, "low angular x");
    ExpectLimit(configurable->m_HighAngularXLimit, 60, 0.3f, 5, 6, "high angular x");
    ExpectLimit(configurable->m_AngularYLimit, 15, 0.4f, 7, 8, "angular y");
    ExpectLimit(configurable->m_AngularZLimit, 25, 0.5f, 9, 10, "angular z");
    ExpectVector(configurable->GetTargetPosition(), 1, 2, 3, "target position");
    ExpectVector(configurable->GetTargetVelocity(), 4, 5, 6, "target velocity");
    // The nine numbers of the linear drives count up from 11 to 19 and those of the angular drives
    // go on from 20 to 28. No two drive fields share a value apart from the modes, so a shifted or
    // swapped field is caught.
    ExpectDrive(configurable->m_XDrive, 1, 11, 12, 13, "x drive");
    ExpectDrive(configurable->m_YDrive, 2, 14, 15, 16, "y drive");
    ExpectDrive(configurable->m_ZDrive, 3, 17, 18, 19, "z drive");
    const Quaternionf rotation = configurable->GetTargetRotation();
    // The rotation is of unit length, as 0.36 + 0.64 = 1. The comparison is exact, so 0.6 and 0.8
    // must arrive as the very floats that the literals give.
    EXPECT_TRUE(rotation.x == 0 && rotation.y == 0.6f && rotation.z == 0 && rotation.w == 0.8f);
    ExpectVector(configurable->GetTargetAngularVelocity(), 7, 8, 9, "target angular velocity");
    EXPECT_EQ(configurable->m_RotationDriveMode, 1);
    ExpectDrive(configurable->m_AngularXDrive, 1, 20, 21, 22, "angular x drive");
    ExpectDrive(configurable->m_AngularYZDrive, 2, 23, 24, 25, "angular yz drive");
    ExpectDrive(configurable->m_SlerpDrive, 3, 26, 27, 28, "slerp drive");
    EXPECT_EQ(configurable->m_ProjectionMode, 2);
    // 0.2 is not exact in binary either, but the text and the literal must round to the same float
    // for this to pass.
    EXPECT_EQ(configurable->m_ProjectionDistance, 0.2f);
    EXPECT_EQ(configurable->m_ProjectionAngle, 7);
    EXPECT_TRUE(configurable->GetConfiguredInWorldSpace());
    EXPECT_TRUE(configurable->GetSwapBodies());
}
} // namespace

// The recording stand-in of the kit: what engine tests read from it.

#include "Platform/PhysicsKit/RecordingPhysicsKit.h"

#include "Tests/PhysicsKit/KitTestSupport.h"

#include <cmath>

namespace
{
// Tests the recording kit, which logs calls as text, keeps enough state to answer getters, refuses
// invalid descriptors and hands queued reports to the registered callbacks at the fetch. This log
// implements the three callback interfaces over one shared vector, so the order between different
// kinds of report can be compared as well as their values. The impulse is cut to an integer to
// keep the text simple.
struct OrderLog : KitContactReport, KitTriggerReport, KitUserNotify
{
    void OnContactNotify(const KitContactPair&, uint32_t events) override { order.push_back("contact " + std::to_string(events)); }
    void OnTrigger(KitShape, KitShape, uint32_t status) override { order.push_back("trigger " + std::to_string(status)); }
    bool OnJointBreak(float impulse, KitJoint) override
    {
        order.push_back("break " + std::to_string(int(impulse)));
        return true;
    }
    std::vector<std::string> order;
};

TEST(RecordingPhysicsKit, RecordsEveryCallWithItsValuesInOrder)
{
    auto kit = CreateRecordingPhysicsKit(KitSdkDesc());
    ASSERT_TRUE(kit);
    const KitScene scene = kit->CreateScene(KitSceneDesc());
    kit->SetGroupCollisionFlag(scene, 3, 5, false);
    kit->SetParameter(kKitParamBounceThreshold, -2.5f);
    kit->Simulate(scene, 0.02f);
    kit->FlushStream(scene);
    kit->FetchResults(scene, true);
    // Handles are written as # and a number, and booleans as 0 or 1. The text is compared exactly,
    // so a change in number formatting or in the scene's defaults breaks this list.
    const std::vector<std::string> expected = {
        "CreateScene((0, -9.81, 0), 0.0166667, 8)", "SetGroupCollisionFlag(#1, 3, 5, 0)", "SetParameter(4, -2.5)",
        "Simulate(#1, 0.02)", "FlushStream(#1)", "FetchResults(#1, 1)",
    };
    EXPECT_EQ(kit->Calls(), expected);
    // The groups are asked for in the other order than they were set: the flag belongs to the
    // pair, not to a direction.
    EXPECT_FALSE(kit->GetGroupCollisionFlag(scene, 5, 3));
    EXPECT_EQ(kit->GetParameter(kKitParamBounceThreshold), -2.5f);

    // Clearing drops the logged text but not the state: handle numbers go on, and the actor below
    // becomes #2 after the scene's #1.
    kit->ClearCalls();
    KitBodyDesc body;
    body.mass = 2.0f;
    // The body has no shapes to take its mass from, so both mass and inertia are given.
    body.massSpaceInertia = KitVec3{1, 1, 1};
    KitActorDesc desc;
    desc.body = &body;
    const KitActor actor = kit->CreateActor(scene, desc);
    kit->SetLinearVelocity(actor, KitVec3{1, 2, 3});
    kit->AddForce(actor, KitVec3{0, 1, 0}, kKitImpulse, true);
    EXPECT_EQ(kit->GetLinearVelocity(actor), (KitVec3{1, 2, 3}));
    EXPECT_EQ(kit->GetMass(actor), 2.0f);
    ASSERT_EQ(kit->CallsStartingWith("AddForce").size(), 1u);
    EXPECT_EQ(kit->CallsStartingWith("AddForce")[0], "AddForce(#2, (0, 1, 0), 1, 1)");
    KitBodyDesc saved;
    ASSERT_TRUE(kit->SaveBodyToDesc(actor, saved));
    EXPECT_EQ(saved.linearVelocity, (KitVec3{1, 2, 3}));
}

TEST(RecordingPhysicsKit, RefusesTheDescriptorsTheRealKitRefuses)
{
    CountingErrorStream errors;
    KitSdkDesc sdk;
    sdk.errorStream = &errors;
    auto kit = CreateRecordingPhysicsKit(sdk);
    const KitScene scene = kit->CreateScene(KitSceneDesc());
    KitActorDesc desc;
    KitShapeDesc shape = SphereShape(0.5f);
    shape.localPose.position.x = NAN;
    desc.shapes.push_back(shape);
    EXPECT_FALSE(kit->IsValid(desc));
    EXPECT_TRUE(kit->CreateActor(scene, desc).IsNull());
    // One error for the two calls above, the same total per descriptor as the test of the real kit
    // expects.
    EXPECT_EQ(errors.codes.size(), 1u);
    EXPECT_EQ(kit->GetActorCount(scene), 0u);

    // The failing factory returns null and reports through the stream of the descriptor it was
    // given.
    EXPECT_FALSE(CreateFailingPhysicsKit(sdk));
    EXPECT_EQ(errors.codes.back(), kKitErrorInternal);
}

TEST(RecordingPhysicsKit, DeliversQueuedReportsDuringTheFetch)
{
    auto kit = CreateRecordingPhysicsKit(KitSdkDesc());
    const KitScene scene = kit->CreateScene(KitSceneDesc());
    OrderLog log;
    kit->SetUserContactReport(scene, &log);
    kit->SetUserTriggerReport(scene, &log);
    kit->SetUserNotify(scene, &log);
    KitJointDesc jointDesc;
    // A handle filled in by hand, as no actor was created here; the joint serves to be named in
    // the queued break.
    jointDesc.actor[0].index = 7;
    jointDesc.actor[0].generation = 1;
    const KitJoint joint = kit->CreateJoint(scene, jointDesc);
    // Queued as break, contact, trigger but expected as trigger, contact, break: delivery goes by
    // kind, not by the order of queuing.
    kit->QueueJointBreak(scene, joint, 12.0f);
    kit->QueueContact(scene, KitContactPair(), kKitNotifyOnStartTouch | kKitNotifyOnTouch);
    kit->QueueTrigger(scene, KitShape(), KitShape(), kKitTriggerOnEnter);
    EXPECT_TRUE(log.order.empty());
    kit->Simulate(scene, 0.0f);
    // Simulate delivers nothing, so callbacks run inside FetchResults, even after a step of zero
    // length.
    EXPECT_TRUE(log.order.empty());
    kit->FetchResults(scene, true);
    const std::vector<std::string> expected = {"trigger 1", "contact 10", "break 12"};
    EXPECT_EQ(log.order, expected);
    EXPECT_EQ(kit->GetJointState(joint), kKitJointBroken);
    // A second round adds nothing, which shows that the fetch emptied the queues.
    kit->Simulate(scene, 0.02f);
    kit->FetchResults(scene, true);
    EXPECT_EQ(log.order.size(), 3u);
}
} // namespace

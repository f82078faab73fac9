// Network views: scope and initial-state bits, scene-ID validation, the state records of the send
// pass, and state synchronization between a server and two clients in child processes, with a hostile
// client among them.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Network/PeerChild.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace peertest;

namespace
{
// Runs in SetUp before each fixture test and in the constructor of each SyncPeer, so it has to
// bear being called again and again within one process.
void StartObjectModel()
{
    // Lists the classes the tests make by class ID or by component name beyond what the shared
    // startup sets up. A test that adds a component of a further class needs its registration
    // here.
    objectmodeltest::StartObjectModel([] {
        RegisterClass_NetworkView();
        RegisterClass_MeshRenderer();
        RegisterClass_Motion();
        RegisterClass_AnimationClip();
        RegisterClass_Animation();
        RegisterClass_AnimationManager();
    });
}

// Owns one game object with a Transform and a NetworkView. The three pointers are plain views into
// that object and dangle once the Ball is gone, so nothing may keep them longer than the Ball
// itself.
struct Ball
{
    GameObject* go = nullptr;
    NetworkView* view = nullptr;
    Transform* transform = nullptr;

    explicit Ball(const char* name = "Ball")
    {
        go = CreateGameObject(name, {"Transform"});
        // Added after the Transform exists, because a new view is expected to observe the
        // Transform of its own object without a call to SetObserved.
        view = static_cast<NetworkView*>(AddComponent(*go, ClassID(NetworkView)));
        transform = go->QueryComponent<Transform>();
    }
    // Destroys the whole hierarchy, so anything parented or added to the object during a test goes
    // with it. Components fetched from it must not be used after this.
    ~Ball() { DestroyGameObjectHierarchy(*go); }
};

class NetworkViews : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
    // A member of the fixture, so it is constructed before SetUp runs and destroyed after the
    // locals of the test body. The Balls of a test therefore leave while the manager is still
    // there.
    NetworkManager manager;
};
} // namespace

TEST_F(NetworkViews, ANewViewObservesItsTransformAndTakesAnUnusedSceneID)
{
    Ball a, b;
    EXPECT_EQ(a.view->GetObserved(), a.transform);
    EXPECT_TRUE(a.view->GetViewID().IsSceneID());
    EXPECT_NE(a.view->GetViewID(), b.view->GetViewID());
    // The lookup goes through the manager, which shows that a view is known under its ID merely by
    // having been created, with no explicit registration by the test.
    EXPECT_EQ(manager.ViewIDToNetworkView(b.view->GetViewID()), b.view);
}

TEST_F(NetworkViews, ADuplicateSceneIDIsRenumbered)
{
    Ball a;
    a.view->SetViewID(NetworkViewID::Scene(5));
    // A second view saved with the same ID, set up when it is enabled.
    GameObject* go = CreateGameObject("Twin", {"Transform"});
    // Inactive while the view is added and numbered, so both views can hold scene ID 5 for a
    // moment. The clash is meant to surface only at Activate below.
    go->Deactivate(0);
    NetworkView* twin = static_cast<NetworkView*>(AddComponent(*go, ClassID(NetworkView)));
    twin->SetViewID(NetworkViewID::Scene(5));
    ConsoleCapture console;
    go->Activate();
    EXPECT_TRUE(console.Text().find("Fixing invalid scene view ID SceneID: 5 Level Prefix: 0") != std::string::npos) << console.Text();
    // The newcomer gives way: 5 is taken by the first view, so the twin moves on to 6. The view
    // that held the ID first must keep it, as other peers address it by that number.
    EXPECT_EQ(twin->GetViewID(), NetworkViewID::Scene(6));
    EXPECT_EQ(a.view->GetViewID(), NetworkViewID::Scene(5));
    DestroyGameObjectHierarchy(*go);
}

TEST_F(NetworkViews, ScopeGrowsOutOfScopeAndASlotBeyondItCountsIn)
{
    Ball a;
    a.view->SetScopeSlot(1, true); // two bits
    // Slots count from 0, so setting slot 1 needs entries 0 and 1.
    ASSERT_EQ(a.view->GetScopeSize(), 2u);
    // A query that also changes the view: asking for slot 5 extends the two entries to six (0 to
    // 5) and answers true for the slot asked about. The gap it had to fill, slots 2, 3 and 4,
    // stays out of scope, as the loop below checks.
    EXPECT_TRUE(a.view->IsInScope(5));
    EXPECT_EQ(a.view->GetScopeSize(), 6u);
    for (int slot : {2, 3, 4})
        EXPECT_FALSE(a.view->IsInScope(slot)) << slot;
    ConsoleCapture console;
    // Unlike the query above, SetScope does not take an unknown index in silence: with six
    // entries, index 7 is answered with false and a log line.
    EXPECT_FALSE(a.view->SetScope(7, false));
    EXPECT_TRUE(console.Text().find("Player index 7 not found when setting scope in network view") != std::string::npos) << console.Text();
    // Initial-state bits: cleared false outside the set does nothing, sent true grows it.
    a.view->SetInitialStateSent(3, false);
    EXPECT_FALSE(a.view->GetInitialStateSent(3));
    a.view->SetInitialStateSent(3, true);
    EXPECT_TRUE(a.view->GetInitialStateSent(3));
    a.view->ClearStateForSlot(3);
    EXPECT_FALSE(a.view->GetInitialStateSent(3));
}

TEST_F(NetworkViews, DeltaStateOfAStillTransformWritesNothingPlainStateAlways)
{
    Ball a;
    a.transform->SetLocalPosition(Vector3f(1, 2, 3));
    // Records filled by PackState with the state it packed. A later call takes one back as the
    // previous state and compares against it, which is how it can tell that nothing moved.
    std::vector<uint8_t> first, second;
    BitStream s1, s2, s3;
    EXPECT_TRUE(a.view->PackState(s1, &first, nullptr, 0, ID_STATE_INITIAL));
    // Same position as in the first record, so there is no difference to send and the call returns
    // false. The sender can then skip the message.
    EXPECT_FALSE(a.view->PackState(s2, &second, first.data(), first.size(), ID_STATE_UPDATE)) << "nothing moved";
    // Without a record to fill or compare with there is no notion of unchanged, so the same still
    // transform is written again.
    EXPECT_TRUE(a.view->PackState(s3, nullptr, nullptr, 0, ID_STATE_UPDATE)) << "plain packing always writes";
    a.transform->SetLocalPosition(Vector3f(1, 2, 3.5f));
    BitStream s4;
    std::vector<uint8_t> third;
    // Compared with the first record, not the second: z was 3 there and is 3.5 now, so one changed
    // value is enough to make the state worth sending.
    EXPECT_TRUE(a.view->PackState(s4, &third, first.data(), first.size(), ID_STATE_UPDATE));
}

// A view's state packed into a message and read past its header (27, time, type, view ID).
static BitStream PackedStateBody(NetworkView& view, int type, std::vector<uint8_t>* record, const std::vector<uint8_t>* previous)
{
    BitStream s;
    // A null previous record becomes a null pointer with size 0, which packs the state without a
    // comparison. Callers that pass a record move the transform first, so that there is a
    // difference to pack.
    view.PackState(s, record, previous ? previous->data() : nullptr, previous ? previous->size() : 0, type);
    uint8_t id;
    uint64_t time;
    NetworkViewID viewID;
    // The reads must follow the order in which the header was written. They leave the read
    // position at the first byte of the state, which is where ReceiveState expects to start; the
    // returned stream keeps that position.
    s.Read(id), s.Read(time), s.Read(id), viewID.Read(s);
    return s;
}

TEST_F(NetworkViews, ReceivedStateMovesTheTransformAfterAnInitialStateOnly)
{
    Ball from("From"), to("To");
    // Both views live in one process and share an ID, so the log text, which names the receiving
    // view, can be compared with the sender's ID. The states are handed to ReceiveState directly,
    // with no lookup by ID in between.
    to.view->SetViewID(from.view->GetViewID());
    from.transform->SetLocalPosition(Vector3f(4, 5, 6));
    auto Body = [&](int type, std::vector<uint8_t>* record, const std::vector<uint8_t>* previous) {
        return PackedStateBody(*from.view, type, record, previous);
    };
    NetworkMessageInfo info;
    std::vector<uint8_t> record;
    // An update packed before any initial state was delivered. It carries (4, 5, 6), yet the
    // receiver must stay at (0, 0, 0): without a starting record it has nothing to apply an update
    // to.
    BitStream update = Body(ID_STATE_UPDATE, &record, nullptr);
    {
        ConsoleCapture console;
        to.view->ReceiveState(update, info, ID_STATE_UPDATE);
        EXPECT_NE(console.Text().find("Received state update for view ID " + from.view->GetViewID().ToString() +
                                      " but no initial state has ever been sent. Ignoring message."),
            std::string::npos) << console.Text();
        EXPECT_EQ(to.transform->GetLocalPosition(), Vector3f(0, 0, 0));
    }
    std::vector<uint8_t> initialRecord;
    // Packed into a fresh record, which from here on stands for what both sides know. The record
    // of the refused update plays no further part.
    BitStream initial = Body(ID_STATE_INITIAL, &initialRecord, nullptr);
    to.view->ReceiveState(initial, info, ID_STATE_INITIAL);
    EXPECT_EQ(to.transform->GetLocalPosition(), Vector3f(4, 5, 6));
    from.transform->SetLocalPosition(Vector3f(4, 7, 6));
    std::vector<uint8_t> next;
    // Packed against the record of the initial state, the same one the receiver built when it took
    // that state. Only y changes, 5 to 7, so x = 4 and z = 6 have to come out right from the
    // receiver's own record.
    BitStream delta = Body(ID_STATE_UPDATE, &next, &initialRecord);
    to.view->ReceiveState(delta, info, ID_STATE_UPDATE);
    EXPECT_EQ(to.transform->GetLocalPosition(), Vector3f(4, 7, 6));
}

TEST_F(NetworkViews, StateCutShortNotFiniteOrSentBeforeTheLastChangesNothing)
{
    Ball ball;
    // This mode takes plain states: no records are kept and no initial state is needed first, so
    // an update can be delivered right away.
    ball.view->SetStateSynchronization(kUnreliable);
    ball.transform->SetLocalPosition(Vector3f(1, 1, 1));
    // A plain transform state: position, rotation, scale.
    auto Plain = [](float x, size_t floats) {
        BitStream s;
        // Ten floats: three for position, four for rotation (0, 0, 0, 1, no turn) and three for
        // scale. Only x varies. Writing fewer than ten cuts the state short, for example nine
        // leave out the last scale value.
        const float values[] = {x, 2, 3, 0, 0, 0, 1, 1, 1, 1};
        for (size_t i = 0; i < floats; ++i)
            s.Write(values[i]);
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* name; float x; size_t floats; };
    // In the nine-float case the position is complete and valid and only the end is missing. That
    // the ball still stays at (1, 1, 1) shows that a state is read and checked as a whole before
    // any part of it is applied.
    for (const Case& c : {Case{"cut short", 5, 9}, Case{"empty", 5, 0}, Case{"not a number", nan, 10}, Case{"infinite", inf, 10}})
    {
        SCOPED_TRACE(c.name);
        BitStream state = Plain(c.x, c.floats);
        NetworkMessageInfo info;
        manager.FlushRepeatedErrors(true); // each case's line, not a count of them
        ConsoleCapture console;
        ball.view->ReceiveState(state, info, ID_STATE_UPDATE);
        EXPECT_NE(console.Text().find("State update for view ID " + ball.view->GetViewID().ToString() +
                                      " refused: it is cut short or holds values that are not finite"),
            std::string::npos) << console.Text();
        // Checked after each case, so a case that did move the ball is reported under its own name
        // and not under the next one.
        EXPECT_EQ(ball.transform->GetLocalPosition(), Vector3f(1, 1, 1));
    }
    // Out of order: a state sent before the last one taken is dropped; a duplicate is harmless.
    struct Arrival { double sent; float x; float expected; };
    // After time 2.0 puts x at 7, the state from 1.0 with x = 6 is older and must leave 7. The
    // second 2.0 has equal time and the same value, so taking or dropping it gives 7 as well. Time
    // 3.0 is newer and moves the ball to 8.
    for (const Arrival& a : {Arrival{2.0, 7, 7}, Arrival{1.0, 6, 7}, Arrival{2.0, 7, 7}, Arrival{3.0, 8, 8}})
    {
        BitStream state = Plain(a.x, 10);
        NetworkMessageInfo info;
        info.timestamp = a.sent;
        ball.view->ReceiveState(state, info, ID_STATE_UPDATE);
        EXPECT_EQ(ball.transform->GetLocalPosition().x, a.expected) << a.sent;
    }

    // Delta compressed: an update cut short keeps the record, so the next whole one still applies.
    Ball from("From"), to("To");
    to.view->SetViewID(from.view->GetViewID());
    auto Body = [&](int type, std::vector<uint8_t>* record, const std::vector<uint8_t>* previous) {
        BitStream s = PackedStateBody(*from.view, type, record, previous);
        // The body is copied out as bytes so that it can be cut at will and delivered twice. The
        // read offset counts bits; dividing by 8 gives the first body byte, which relies on the
        // header ending on a whole byte.
        return std::vector<uint8_t>(s.GetData() + s.GetReadOffset() / 8, s.GetData() + s.GetNumberOfBytesUsed());
    };
    std::vector<uint8_t> initialRecord;
    // Packed while the sender still stands at its starting place, so after this state the receiver
    // is at (0, 0, 0) and any later movement must come from the delta.
    const std::vector<uint8_t> initialBits = Body(ID_STATE_INITIAL, &initialRecord, nullptr);
    NetworkMessageInfo info;
    BitStream initial(initialBits.data(), initialBits.size());
    to.view->ReceiveState(initial, info, ID_STATE_INITIAL);
    from.transform->SetLocalPosition(Vector3f(4, 7, 6));
    std::vector<uint8_t> next;
    const std::vector<uint8_t> deltaBits = Body(ID_STATE_UPDATE, &next, &initialRecord);
    {
        manager.FlushRepeatedErrors(true);
        ConsoleCapture console;
        // A stream of its own over the first half of the bytes. Reading it leaves the full copy
        // untouched, so the same delta can be delivered whole afterwards.
        BitStream cut(deltaBits.data(), deltaBits.size() / 2);
        to.view->ReceiveState(cut, info, ID_STATE_UPDATE);
        EXPECT_NE(console.Text().find("refused: it is cut short"), std::string::npos) << console.Text();
        EXPECT_EQ(to.transform->GetLocalPosition(), Vector3f(0, 0, 0));
    }
    // This only works if the refused half left the receiver's record as it was. Had it stored part
    // of the delta, the whole one would be applied to a different base than the one it was packed
    // against.
    BitStream whole(deltaBits.data(), deltaBits.size());
    to.view->ReceiveState(whole, info, ID_STATE_UPDATE);
    EXPECT_EQ(to.transform->GetLocalPosition(), Vector3f(4, 7, 6));
}

// The observed component destroyed while its owner goes on sending: each state is dropped, and said
// once a while rather than in a line each (the owner's send rate a second, for as long as the view
// stands).
TEST_F(NetworkViews, StatesForADestroyedObservedComponentAreToldOnceAWhile)
{
    Ball ball;
    ball.view->SetStateSynchronization(kUnreliable);
    // A second component is observed here instead of the Transform, so that it can be destroyed
    // alone while the object and its view live on.
    Animation* observed = static_cast<Animation*>(AddComponent(*ball.go, ClassID(Animation)));
    ASSERT_NE(observed, nullptr);
    ball.view->SetObserved(observed);
    // The view is not told about this. It has to notice on arrival of a state that what it
    // observes is gone.
    DestroyObjectChecked(observed);
    // Lets go of anything held back earlier, and comes before the recorder is made, so that
    // neither old counts nor old lines affect the number below.
    manager.FlushRepeatedErrors(true);
    LogRecorder log;
    for (int i = 0; i < 20; ++i)
    {
        BitStream state;
        // One float is no full state of any kind, which does not matter: the expected line is
        // about the missing object, not about damaged content.
        state.Write(1.0f);
        ball.view->ReceiveState(state, NetworkMessageInfo(), ID_STATE_UPDATE);
    }
    const auto& messages = log.Messages();
    // Twenty states arrive and exactly one line may name the missing object. Other lines are not
    // counted, so the check does not depend on what else is logged.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                  [](const std::string& m) { return m.find("the observed object no longer exists") != std::string::npos; }),
        1);
}

TEST_F(NetworkViews, AnAnimationsStatesTravelEnabledWeightAndTime)
{
    AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
    ASSERT_NE(clip, nullptr);
    clip->Reset();
    clip->SetName("Wave");
    clip->CompleteLoad(4);
    Ball from("From"), to("To");
    Animation* sender = static_cast<Animation*>(AddComponent(*from.go, ClassID(Animation)));
    Animation* receiver = static_cast<Animation*>(AddComponent(*to.go, ClassID(Animation)));
    ASSERT_TRUE(sender && receiver);
    // Both sides get the same clip, so index 0 names the matching animation state on sender and
    // receiver.
    sender->AddClip(*clip);
    receiver->AddClip(*clip);
    from.view->SetObserved(sender);
    to.view->SetObserved(receiver);
    AnimationState* state = sender->GetStateAtIndex(0);
    ASSERT_NE(state, nullptr);
    // Three values set explicitly before packing, so that each of them has to be carried over.
    // 0.75 and 0.5 are exact in binary, so the trip itself cannot round them.
    state->SetEnabled(true);
    state->SetWeight(0.75f);
    state->SetTime(0.5f);
    BitStream s;
    std::vector<uint8_t> record; // both views compress against their records
    from.view->PackState(s, &record, nullptr, 0, ID_STATE_INITIAL);
    uint8_t id;
    uint64_t time;
    NetworkViewID viewID;
    s.Read(id), s.Read(time), s.Read(id), viewID.Read(s);
    // Sent as an initial state because a view that works with records ignores an update until it
    // has had one.
    to.view->ReceiveState(s, NetworkMessageInfo(), ID_STATE_INITIAL);
    AnimationState* arrived = receiver->GetStateAtIndex(0);
    ASSERT_NE(arrived, nullptr);
    EXPECT_TRUE(arrived->GetEnabled());
    EXPECT_FLOAT_EQ(arrived->GetWeight(), 0.75f);
    EXPECT_FLOAT_EQ(arrived->GetTime(), 0.5f);
    // The clip was created on its own and belongs to neither object, so it is destroyed by hand.
    // The two balls are destroyed after this, at the end of the scope.
    DestroySingleObject(clip);
}

TEST_F(NetworkViews, AnUnsupportedObservedComponentIsReportedAndSendsNothing)
{
    Ball a;
    Component* renderer = AddComponent(*a.go, ClassID(MeshRenderer));
    ASSERT_NE(renderer, nullptr);
    a.view->SetObserved(renderer);
    ConsoleCapture console;
    BitStream s;
    // Returning false tells the caller that there is nothing to send, just as for an unchanged
    // state; the log line is what sets the two apart.
    EXPECT_FALSE(a.view->PackState(s, nullptr, nullptr, 0, ID_STATE_UPDATE));
    EXPECT_TRUE(console.Text().find("Network View synchronization of  MeshRenderer is not supported. Pack the state manually from a script.") != std::string::npos)
        << console.Text();
}

TEST_F(NetworkViews, GroupsStayInRange)
{
    Ball a;
    a.view->SetGroup(4);
    ConsoleCapture console;
    a.view->SetGroup(32);
    EXPECT_TRUE(console.Text().find("Groups must be between 0 and 31.") != std::string::npos) << console.Text();
    // The refused value must not be clamped or stored: after 32, one past the highest group, the
    // view is still in group 4.
    EXPECT_EQ(a.view->GetGroup(), 4);
}

namespace
{
// A peer of the synchronization test: its ball observes its transform; "MakeBall" (a buffered RPC
// carrying the view ID) makes the ball on the others.
struct SyncPeer
{
    NetworkManager m;
    std::unique_ptr<Ball> ball;
    // The last position printed. It starts at a place no ball in these tests takes, so the first
    // position is reported even when it is (0, 0, 0).
    Vector3f reported{-1, -1, -1};

    SyncPeer()
    {
        StartObjectModel();
        // Sends the log into the same output as the reports, where the parent finds errors as
        // lines starting with "ERR ". That is how the tests below can check what a child logged.
        SetLogCallback(ReportLog, true);
        // Manager messages become lines too, with the argument added when there is one, for
        // example "MSG OnPlayerDisconnected 1".
        m.SetMessageSink([](const char* message, bool hasArgument, int argument) {
            Report(std::string("MSG ") + message + (hasArgument ? " " + std::to_string(argument) : ""));
        });
        m.RegisterRPCName("MakeBall");
        m.RegisterRPCName("Hello");
        m.SetInvokeHook([this](const ReceivedRPC& call) {
            if (call.name == "Hello")
                Report("CALL Hello from " + std::to_string(m.GetPlayerID(call.sender)));
            NetworkViewID id;
            // The name is tested first, so the ID is read from the arguments only for this call.
            // The last condition keeps an existing ball: a repeated "MakeBall" neither replaces it
            // nor reports another one.
            if (call.name == "MakeBall" && id.Read(*call.arguments) && !ball)
            {
                Make(id);
                Report("BALL " + id.ToString());
            }
        });
        // Fifty sends a second match the 0.02 second pumps in Run, so a moved ball can go out at
        // about the next pump.
        m.SetSendRate(50);
    }
    void Make(NetworkViewID id)
    {
        // The new view first takes an ID of its own and is then given the one agreed between the
        // peers. States find the view by that ID, so it must be set before the next pump.
        ball = std::make_unique<Ball>();
        ball->view->SetViewID(id);
    }
    // Pumps; reports each new position of the ball.
    void Run(double seconds, std::function<void()> each = nullptr)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            Pump(m, 0.02, {ID_STATE_INITIAL, ID_STATE_UPDATE});
            // Called after the pump and before the position check, so a ball moved by the callback
            // is reported in the same round, as is one moved by a received state.
            if (each)
                each();
            if (ball && !(ball->transform->GetLocalPosition() == reported))
            {
                reported = ball->transform->GetLocalPosition();
                // Only the whole part of x is printed, while a change in any coordinate triggers
                // the line. The tests therefore move their balls along x in whole units.
                Report("POS " + std::to_string(int(reported.x)));
            }
        }
    }
};

// The identifier of a reported state packet ("PKT 1B" + 8 time bytes + type).
int StateType(const std::string& line) { return std::stoi(line.substr(4 + 18, 2), nullptr, 16); }
} // namespace

TEST(NetworkViewSync, AnOwnersStateReachesTheOthersOnlyAndALateJoinerStartsWithTheFullState)
{
    Child server;
    server.Start([] {
        SyncPeer p;
        // A child that fails here ends without printing its port. The parent then gets an empty
        // line from its wait and stops at the assertion.
        if (p.m.InitializeServer(4, 0, false) != 0)
            return;
        Report("PORT " + std::to_string(p.m.GetPort()));
        // Longer than the owner's 20 seconds and the late joiner's 12, so the server outlasts both
        // and neither sees it vanish in the middle of the test.
        p.Run(22);
    });
    std::string port = server.WaitLine("PORT ");
    ASSERT_FALSE(port.empty());
    uint16_t serverPort = PortOf(port);

    Child owner;
    owner.Start([serverPort] {
        SyncPeer p;
        if (p.m.Connect("127.0.0.1", serverPort, 0, "") != 0)
            return;
        p.Run(20, [&p] {
            // Counts pumps since the ball was made. At 25 the ball goes to x = 1, at 50 to x = 2,
            // and it stops at x = 20 after 500 pumps. The lambda runs in a child process of its
            // own, so the static starts at 0 there.
            static int step = 0;
            // Connect returning 0 only means that the attempt has started, so the ball waits until
            // the peer really is a client. The second condition makes this block run once.
            if (p.m.IsClient() && !p.ball)
            {
                p.Make(p.m.AllocateViewID());
                BitStream rpc;
                // The ID goes in twice: here with the mode, for the view the call is made through,
                // and after the mode as the argument from which "MakeBall" makes its ball.
                p.ball->view->GetViewID().Write(rpc);
                uint8_t mode = 5; // others, buffered
                rpc.WriteBits(&mode, 3);
                p.ball->view->GetViewID().Write(rpc);
                p.m.PerformRPC("MakeBall", 5, rpc, p.ball->view->GetViewID(), 0);
                Report("OWN " + p.ball->view->GetViewID().ToString());
                // Hostile: another player's objects, and an instantiation numbered from the server's batch.
                p.m.DestroyPlayerObjects(0);
                // Laid out like a real instantiation: group, four words for the asset, one byte,
                // three floats of position and four of rotation (the last one 1, no turn), the
                // number of view IDs and the ID. No SyncPeer has a prefab in its table, so the
                // refusal over the ID has to come before the asset is looked up.
                BitStream forged;
                forged.Write(int32_t(0));
                for (int i = 0; i < 4; ++i)
                    forged.Write(int32_t(7));
                forged.Write(uint8_t(255));
                for (int i = 0; i < 7; ++i)
                    forged.Write(i == 6 ? 1.0f : 0.0f);
                forged.Write(int32_t(1));
                NetworkViewID::Allocated(1).Write(forged);
                p.m.PerformRPC("__RPCNetworkInstantiate", 6, forged, NetworkViewID::Allocated(1), 0);
            }
            // Moves one unit every 25 pumps (about half a second).
            if (p.ball && ++step % 25 == 0 && step <= 25 * 20)
                p.ball->transform->SetLocalPosition(Vector3f(float(step / 25), 0, 0));
        });
    });
    std::string own = owner.WaitLine("OWN ");
    ASSERT_FALSE(own.empty()) << "the owner joined and made its ball";
    ASSERT_FALSE(server.WaitLine("BALL ").empty()) << "the server made the ball";
    // The late joiner is started only after this point, when the ball exists and has already moved
    // twice. It can then learn of the ball only from the buffered call.
    ASSERT_FALSE(server.WaitLine("POS 2").empty()) << "the owner's state reached the server";

    Child late;
    late.Start([serverPort] {
        SyncPeer p;
        if (p.m.Connect("127.0.0.1", serverPort, 0, "") != 0)
            return;
        p.Run(12);
    });
    ASSERT_FALSE(late.WaitLine("BALL ").empty()) << "the late joiner made the ball from the buffer";
    // The ball moves on while the late joiner connects, so the wait is for a later position, one
    // that can only arrive through ongoing updates.
    std::string moved = late.WaitLine("POS 6", 20);
    EXPECT_FALSE(moved.empty()) << "the owner's state reached the late joiner through the server";
    // Its first state message is the full state, the later ones updates.
    std::vector<int> types;
    for (const std::string& l : late.lines)
        if (l.rfind("PKT ", 0) == 0)
            types.push_back(StateType(l));
    // At least two are needed for the order to mean anything: one full state and one update after
    // it.
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], ID_STATE_INITIAL);
    for (size_t i = 1; i < types.size(); ++i)
        EXPECT_EQ(types[i], ID_STATE_UPDATE) << i;
    // The owner never got its own state back.
    owner.WaitLine("EXIT", 25);
    // The wait for "EXIT" just before collects the owner's output to its end, so this covers the
    // entire run and not only the lines read so far.
    for (const std::string& l : owner.lines)
        EXPECT_EQ(l.rfind("PKT ", 0), std::string::npos) << l;
    EXPECT_NE(owner.IndexOf("ERR A client can only destroy his own player objects, 0 is a remote player"), -1);
    server.WaitLine("EXIT", 10);
    EXPECT_NE(server.IndexOf("ERR Network.Instantiate from player 1 refused: view ID AllocatedID: 1 is not in its batches."), -1);
    // Nothing else went wrong anywhere; the refused instantiation reached nobody.
    for (const Child* c : {&server, &owner, &late})
    {
        for (const std::string& l : c->lines)
        {
            // Two errors are provoked on purpose, one logged by the server and one by the owner.
            // Had the server passed the refused instantiation on, a receiver would log that it
            // cannot find the asset, and that line would fail here.
            const bool expected = l.find("refused") != std::string::npos || l.find("remote player") != std::string::npos;
            EXPECT_TRUE(expected || l.rfind("ERR ", 0) == std::string::npos) << l;
        }
    }
}

namespace
{
// A serving manager with prefabs in its table: "Ball" (one view), "Pair" (a view on the root and one
// on a child), "Plain" (no view).
class NetworkInstantiation : public NetworkViews
{
protected:
    void SetUp() override
    {
        // First, because the objects below need their classes registered.
        NetworkViews::SetUp();
        // Instantiate refuses to work without a connection, so the manager has to be serving
        // before any test makes a clone.
        ASSERT_EQ(manager.InitializeServer(2, 0, false), 0);
        ball = CreateGameObject("Ball", {"Transform", "NetworkView"});
        pair = CreateGameObject("Pair", {"Transform", "NetworkView"});
        child = CreateGameObject("Child", {"Transform", "NetworkView"});
        // Parented, so the pair's hierarchy holds two views. The child is destroyed along with its
        // parent, which is why TearDown does not list it.
        child->QueryComponent<Transform>()->SetParent(pair->QueryComponent<Transform>());
        plain = CreateGameObject("Plain", {"Transform"});
        // The number is the first word of the asset's GUID, the rest being zero. Tests that build
        // a payload by hand name the prefab by the same number.
        Register(ball, 1);
        Register(pair, 2);
        Register(plain, 3);
    }
    void TearDown() override
    {
        for (GameObject* go : {ball, pair, plain})
            DestroyGameObjectHierarchy(*go);
        // Destroys what the tests passed to Keep. A test that destroys such a clone itself must
        // take it off the list, or it would be destroyed a second time here.
        for (Object* clone : clones)
            if (GameObject* go = dynamic_cast<GameObject*>(clone))
                DestroyGameObjectHierarchy(*go);
    }
    void Register(GameObject* prefab, uint32_t word)
    {
        GUID guid{};
        guid.data[0] = word;
        // An entry already there under the same word is replaced, which lets a test put another
        // prefab behind a known GUID.
        manager.GetAssetToPrefab()[guid] = PPtr<GameObject>(prefab);
    }
    // Accepts either kind of result from Instantiate, a game object or one of its components, and
    // returns the game object. Null passes through and nothing is stored, so a test can wrap the
    // call first and assert on the result afterwards.
    GameObject* Keep(Object* clone)
    {
        GameObject* go = dynamic_cast<GameObject*>(clone);
        if (Component* c = dynamic_cast<Component*>(clone))
            go = c->GetGameObject();
        if (go)
            clones.push_back(go);
        return go;
    }
    // Only for objects that carry a view; "Plain" and its clones have none to ask.
    static NetworkViewID ViewID(GameObject* go) { return go->QueryComponent<NetworkView>()->GetViewID(); }

    GameObject* ball = nullptr;
    GameObject* pair = nullptr;
    GameObject* child = nullptr;
    GameObject* plain = nullptr;
    std::vector<Object*> clones;
};
} // namespace

TEST_F(NetworkInstantiation, TheServersCloneTakesAllocatedIDsAndIsBufferedUnderTheFirst)
{
    GameObject* clone = Keep(manager.Instantiate(*ball, Vector3f(1, 2, 3), Quaternionf::identity, 0));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Ball(Clone)");
    EXPECT_EQ(clone->QueryComponent<Transform>()->GetPosition(), Vector3f(1, 2, 3));
    // The server hands out its own allocated IDs from 1 upwards, which the tests below rely on
    // when they name IDs outright.
    EXPECT_EQ(ViewID(clone), NetworkViewID::Allocated(1));
    ASSERT_EQ(manager.GetRPCBufferSize(), 1u);
    EXPECT_EQ(manager.GetRPCBuffer().back().name, "__RPCNetworkInstantiate");
    // The buffered call is filed under the first view of the clone, so destroying that view by ID
    // can find and remove the instantiation.
    EXPECT_EQ(manager.GetRPCBuffer().back().viewID, NetworkViewID::Allocated(1));
    EXPECT_EQ(manager.GetRPCBuffer().back().playerID, 0);
    // A hierarchy's views are numbered depth first.
    GameObject* pairClone = Keep(manager.Instantiate(*pair, Vector3f(), Quaternionf::identity, 0));
    ASSERT_NE(pairClone, nullptr);
    // The count goes on from the ball's ID: the pair's root takes 2 and its child 3, one ID for
    // each view in the hierarchy.
    EXPECT_EQ(ViewID(pairClone), NetworkViewID::Allocated(2));
    Transform* childClone = pairClone->QueryComponent<Transform>()->GetChild(0);
    ASSERT_NE(childClone, nullptr);
    EXPECT_EQ(ViewID(childClone->GetGameObject()), NetworkViewID::Allocated(3));
    EXPECT_EQ(manager.ViewIDToNetworkView(NetworkViewID::Allocated(3)), childClone->GetGameObject()->QueryComponent<NetworkView>());
}

TEST_F(NetworkInstantiation, AComponentGivesItsCloneAndAPlainPrefabIsBufferedWithTheZeroID)
{
    Component* prefabView = ball->QueryComponent<NetworkView>();
    Object* clone = manager.Instantiate(*prefabView, Vector3f(), Quaternionf::identity, 0);
    Keep(clone);
    // The result is the matching component on the clone, not the clone's game object and not the
    // prefab's own component.
    ASSERT_NE(dynamic_cast<NetworkView*>(clone), nullptr);
    EXPECT_NE(clone, prefabView);
    Object* plainClone = manager.Instantiate(*plain, Vector3f(), Quaternionf::identity, 0);
    ASSERT_NE(dynamic_cast<GameObject*>(Keep(plainClone)), nullptr);
    EXPECT_EQ(manager.GetRPCBuffer().back().viewID, NetworkViewID());
}

TEST_F(NetworkInstantiation, RefusalsLeaveNothingBehind)
{
    // Looks like the ball, but is not in the prefab table. That alone must make the call fail,
    // since other peers could not tell which asset to copy.
    GameObject* stranger = CreateGameObject("Stranger", {"Transform", "NetworkView"});
    {
        ConsoleCapture console;
        EXPECT_EQ(manager.Instantiate(*stranger, Vector3f(), Quaternionf::identity, 0), nullptr);
        EXPECT_NE(console.Text().find("The object Stranger must be a prefab in the project view."), std::string::npos) << console.Text();
    }
    EXPECT_EQ(manager.GetRPCBufferSize(), 0u);
    manager.Disconnect(0, true);
    {
        ConsoleCapture console;
        EXPECT_EQ(manager.Instantiate(*ball, Vector3f(), Quaternionf::identity, 0), nullptr);
        EXPECT_NE(console.Text().find("Failed Network.Instantiate because we are not connected."), std::string::npos) << console.Text();
    }
    DestroyGameObjectHierarchy(*stranger);
}

// An instantiation whose place is not finite (a peer's, or a native caller's) puts the copy at the
// prefab's own place for that part, and says so; a finite place is taken as given.
TEST_F(NetworkInstantiation, APlaceThatIsNotFiniteIsThePrefabsOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Transform& own = *ball->QueryComponent<Transform>();
    // Moved away from the origin, so falling back to the prefab's place can be told apart from
    // falling back to zero.
    own.SetPosition(Vector3f(1, 2, 3));
    struct Case { Vector3f position; Quaternionf rotation; bool keepsPosition; };
    // Position and rotation are judged separately: the third case has a broken rotation only, so
    // its position of 7 must be kept while the rotation is replaced.
    const Case cases[] = {
        {Vector3f(nan, 0, 0), Quaternionf::identity, true},
        {Vector3f(0, -inf, 0), Quaternionf::identity, true},
        {Vector3f(7, 0, 0), Quaternionf(nan, 0, 0, 1), false},
    };
    for (const Case& c : cases)
    {
        // Each case logs the same line, so held-back repeats are released first; otherwise the
        // later cases could find no line of their own.
        manager.FlushRepeatedErrors(true);
        ConsoleCapture console;
        GameObject* copy = Keep(manager.Instantiate(*ball, c.position, c.rotation, 0));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(console.Text().find("Network.Instantiate received a place that is not finite"), std::string::npos) << console.Text();
        Transform& placed = *copy->QueryComponent<Transform>();
        EXPECT_EQ(placed.GetPosition(), c.keepsPosition ? Vector3f(1, 2, 3) : c.position);
        const Quaternionf q = placed.GetRotation();
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    }
    ConsoleCapture console;
    // Huge but finite, so it must be taken exactly as given and without a word in the log. The
    // check is for finiteness, not for a sensible range.
    GameObject* far = Keep(manager.Instantiate(*ball, Vector3f(-1e30f, 0, 0), Quaternionf::identity, 0));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->QueryComponent<Transform>()->GetPosition().x, -1e30f);
    EXPECT_EQ(console.Text().find("not finite"), std::string::npos) << console.Text();
}

TEST_F(NetworkInstantiation, AReceiverWithOneViewMoreKeepsTheObjectAndSaysSo)
{
    Keep(manager.Instantiate(*ball, Vector3f(), Quaternionf::identity, 0));
    // Copied out of the buffer before the table changes. It names the asset by word 1 and carries
    // a single view ID.
    BitStream payload = manager.GetRPCBuffer().back().stream;
    // This peer's copy of the asset has two views.
    Register(pair, 1);
    ConsoleCapture console;
    // Handed straight to the receiving side, as if it came from a peer. One ID arrives for two
    // views: the root takes ID 1 and the object is kept, with the mismatch told in the log instead
    // of the object being dropped.
    GameObject* clone = Keep(manager.NetworkInstantiateImpl(payload, netkit::SystemAddress(), 0));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(console.Text().find("Network.Instantiate received non-matching number of view id's as contained in prefab"), std::string::npos)
        << console.Text();
    EXPECT_EQ(ViewID(clone), NetworkViewID::Allocated(1));
}

TEST_F(NetworkInstantiation, DestroyingByIDRemovesTheObjectAndItsBufferedInstantiation)
{
    GameObject* clone = Keep(manager.Instantiate(*ball, Vector3f(), Quaternionf::identity, 0));
    ASSERT_NE(clone, nullptr);
    GameObject* pairClone = Keep(manager.Instantiate(*pair, Vector3f(), Quaternionf::identity, 0));
    ASSERT_NE(pairClone, nullptr);
    ASSERT_EQ(manager.GetRPCBufferSize(), 2u);
    EXPECT_TRUE(manager.DestroyNetworkView(NetworkViewID::Allocated(1)));
    // Clone and buffered call go together: with two calls buffered, only the pair's, filed under
    // ID 2, may remain.
    ASSERT_EQ(manager.GetRPCBufferSize(), 1u) << "a late joiner would make the ball again";
    EXPECT_EQ(manager.GetRPCBuffer().front().viewID, NetworkViewID::Allocated(2));
    {
        // The pair's child alone: the pair's instantiation stays, and says so.
        ConsoleCapture console;
        // ID 3 is the pair's child, while the buffered call is filed under the root's ID 2. The
        // call has to stay, or a late joiner would not get the root either.
        EXPECT_TRUE(manager.DestroyNetworkView(NetworkViewID::Allocated(3)));
        EXPECT_EQ(manager.GetRPCBufferSize(), 1u);
        EXPECT_NE(console.Text().find("Network.Destroy of view ID AllocatedID: 3 left the buffered instantiation of view ID AllocatedID: 2"),
            std::string::npos) << console.Text();
    }
    EXPECT_TRUE(manager.DestroyNetworkView(NetworkViewID::Allocated(2)));
    EXPECT_EQ(manager.GetRPCBufferSize(), 0u);
    // Both clones were destroyed by ID, so the list holds stale pointers and TearDown must not go
    // through them.
    clones.clear();
    ConsoleCapture console;
    EXPECT_EQ(manager.ViewIDToNetworkView(NetworkViewID::Allocated(1)), nullptr);
    // A second destruction of the same ID finds no view and must end in false and a log line, not
    // in a use of the destroyed object.
    EXPECT_FALSE(manager.DestroyNetworkView(NetworkViewID::Allocated(1)));
    EXPECT_NE(console.Text().find("Couldn't destroy object because the associate network view was not found"), std::string::npos);
}

TEST_F(NetworkInstantiation, AClientsInstantiationWithViewIDsInUseIsRefused)
{
    // Player 1 joins (its batches 1 and 2: view IDs 50 to 149).
    netkit::Packet join;
    join.data = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};
    join.systemAddress.SetHost("127.0.0.1");
    join.systemAddress.port = 5555;
    // The packet is fed in by hand, so the player joins without a real connection. Later packets
    // use the same address, which is how the manager knows them as player 1's.
    manager.ProcessPacket(join);
    ASSERT_EQ(manager.GetPlayers().size(), 1u);
    // Its instantiation of a prefab (1 "Ball", 2 "Pair") with the given view IDs.
    auto instantiate = [&](uint32_t prefab, std::vector<NetworkViewID> ids) {
        BitStream payload;
        // A packer without records writes plain values. The order of the Serialize calls below is
        // the format the receiver reads, so it must not change on one side alone.
        StatePacker packer(payload, nullptr, nullptr, 0, false);
        int32_t group = 0;
        packer.Serialize(group);
        for (int32_t word : {int32_t(prefab), 0, 0, 0})
            packer.Serialize(word);
        char index = char(255);
        packer.Serialize(index);
        Vector3f position;
        Quaternionf rotation = Quaternionf::identity;
        packer.Serialize(position);
        packer.Serialize(rotation);
        int32_t count = int32_t(ids.size());
        packer.Serialize(count);
        for (NetworkViewID& id : ids)
            packer.Serialize(id);
        const std::string name = kRPCNetworkInstantiate;
        BitStream rpc;
        // The call as it travels: identifier, length of the name in one byte, the name, the
        // payload's size in bits and then its bytes.
        rpc.Write(uint8_t(netkit::ID_RPC));
        rpc.Write(uint8_t(name.size()));
        rpc.WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        rpc.Write(uint32_t(payload.GetNumberOfBitsUsed()));
        rpc.WriteBytes(payload.GetData(), payload.GetNumberOfBytesUsed());
        // Copied from the join packet for the sake of its sender address; only the data is
        // replaced.
        netkit::Packet p = join;
        p.data.assign(rpc.GetData(), rpc.GetData() + rpc.GetNumberOfBytesUsed());
        manager.FlushRepeatedErrors(true);
        ConsoleCapture console;
        manager.ProcessPacket(p);
        return console.Text();
    };
    // 50 is the first ID of the player's own batches and not in use, so this one has to pass. It
    // shows that the refusals below come from their IDs and not from a badly built message.
    EXPECT_EQ(instantiate(1, {NetworkViewID::Allocated(50)}).find("refused"), std::string::npos);
    NetworkView* made = manager.FindNetworkView(NetworkViewID::Allocated(50));
    ASSERT_NE(made, nullptr);
    Keep(made->GetGameObject());
    ASSERT_EQ(manager.GetRPCBufferSize(), 1u);
    struct Case { const char* name; uint32_t prefab; std::vector<NetworkViewID> ids; const char* refusal; };
    // In the second case 51 is free and within the player's batches; the clash lies inside the
    // message itself, so the IDs have to be compared with each other as well as with live views.
    const Case cases[] = {
        {"an ID of a live object", 1, {NetworkViewID::Allocated(50)}, "view ID AllocatedID: 50 is in use already."},
        {"one ID for two views", 2, {NetworkViewID::Allocated(51), NetworkViewID::Allocated(51)}, "view ID AllocatedID: 51 is in use already."},
        {"the server's ID", 1, {NetworkViewID::Allocated(1)}, "view ID AllocatedID: 1 is not in its batches."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string log = instantiate(c.prefab, c.ids);
        EXPECT_NE(log.find(std::string("Network.Instantiate from player 1 refused: ") + c.refusal), std::string::npos) << log;
        EXPECT_EQ(manager.GetRPCBufferSize(), 1u);
    }
    // Counts views holding 50 or 51. The one accepted ball gives 1; a refused pair that was made
    // halfway would leave its 51 behind and raise the number.
    int views = 0;
    for (NetworkView* view : manager.GetAllNetworkViews())
        views += view->GetViewID() == NetworkViewID::Allocated(50) || view->GetViewID() == NetworkViewID::Allocated(51);
    EXPECT_EQ(views, 1) << "nothing more was made";
}

TEST_F(NetworkInstantiation, DamagedPayloadsMakeNothing)
{
    Keep(manager.Instantiate(*ball, Vector3f(), Quaternionf::identity, 0));
    const BitStream good = manager.GetRPCBuffer().back().stream;
    const size_t bytes = good.GetNumberOfBytesUsed();
    // The whole payload cut short, and a view-ID count far beyond what the bytes could hold.
    std::vector<std::vector<uint8_t>> cases;
    // The cuts fall in different fields: nothing at all, inside the group, right after the GUID (4
    // + 16 = 20), inside the rotation (bytes 33 to 48) and one byte before the end.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), size_t(44), bytes - 1})
        cases.emplace_back(good.GetData(), good.GetData() + cut);
    std::vector<uint8_t> huge(good.GetData(), good.GetData() + bytes);
    // Offset of the view-ID count: group 4, GUID 16, one byte, position 12 and rotation 16,
    // together 49. It must follow any change to the payload's layout.
    const size_t countAt = 4 + 16 + 1 + 12 + 16;
    // Whichever end of the number this byte is, the count becomes at least 127 while the data
    // holds one ID. The receiver must refuse instead of reading or reserving for that many.
    huge[countAt] = 0x7F;
    cases.push_back(huge);
    for (const std::vector<uint8_t>& bytesOfCase : cases)
    {
        BitStream stream(bytesOfCase.data(), bytesOfCase.size());
        manager.FlushRepeatedErrors(true);
        ConsoleCapture console;
        EXPECT_EQ(manager.NetworkInstantiateImpl(stream, netkit::SystemAddress(), 0), nullptr) << bytesOfCase.size();
        EXPECT_NE(console.Text().find("Network.Instantiate received a damaged instantiation"), std::string::npos) << bytesOfCase.size();
    }
    // A peer sending them, or ones of a prefab nobody has, without end is told once a while.
    std::vector<uint8_t> unknown(good.GetData(), good.GetData() + bytes);
    // Byte 4 is the first after the group and thus belongs to the GUID. With its bits flipped the
    // payload is still well formed, but names an asset that is not in the table.
    unknown[4] ^= 0xFF;
    netkit::SystemAddress peer;
    peer.SetHost("127.0.0.1");
    peer.port = 7001;
    struct Flood { std::vector<uint8_t> bytes; const char* line; };
    for (const Flood& f : {Flood{cases.front(), "Network.Instantiate received a damaged instantiation"},
                           Flood{unknown, "the asset couldn't be found in the project"}})
    {
        // No flush inside this loop, unlike the one above, so repeats from the one peer remain
        // held back.
        ConsoleCapture console;
        for (int i = 0; i < 100; ++i)
        {
            BitStream stream(f.bytes.data(), f.bytes.size());
            EXPECT_EQ(manager.NetworkInstantiateImpl(stream, peer, 0), nullptr);
        }
        const std::string text = console.Text();
        ASSERT_NE(text.find(f.line), std::string::npos) << f.line;
        // The first and the last occurrence being at the same place means that the line was
        // written exactly once for the hundred messages.
        EXPECT_EQ(text.find(f.line), text.rfind(f.line)) << f.line << ": " << text.size() << " bytes logged";
    }
}

namespace
{
// The used bytes of a stream, with a partly filled last byte included whole.
std::vector<uint8_t> AttackBytes(const BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }

// Every crafted message of the hostile client, each sent many times where one repeat could flood.
void Attack(SyncPeer& p)
{
    // Messages go out through the transport peer itself, past the checks the manager makes on its
    // own calls, so the server's side alone has to deal with them.
    netkit::Peer& peer = p.m.GetPeer();
    const netkit::SystemAddress server = p.m.GetServerAddress();
    auto send = [&](const std::vector<uint8_t>& bytes, int times) {
        for (int i = 0; i < times; ++i)
            peer.Send(bytes.data(), bytes.size(), netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, server, false);
    };
    // The server's answer to a join, well formed: it would make the server a client of ours.
    BitStream init;
    init.Write(uint8_t(ID_CLIENT_INIT));
    for (int32_t v : {1, 0, 7, 50, 1, 9})
        init.Write(v);
    send(AttackBytes(init), 3);
    // The transport's own events as data, bare and behind a timestamp.
    for (uint8_t id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 28})
        send({id}, 2);
    // One byte of identifier, eight bytes of time and then the identifier that matters. The server
    // has to look behind the timestamp to see what it was sent.
    send({netkit::ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, netkit::ID_DISCONNECTION_NOTIFICATION}, 2);
    // Punch-through results and facilitator answers, proxy messages, from a mere player.
    send({netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1}, 20);
    send({netkit::ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 0, 42}, 20);
    send({ID_PROXY_SERVER_INIT, 0, 0, 0, 1, 0x30, 0x39}, 20);
    // The last five bytes are a join request, the same ones the join packet of an earlier test is
    // made of. A server that unwrapped them would treat them as a newcomer's.
    send({ID_PROXY_RELAYED_MESSAGE, 0x80, 0xFF, 0xFF, 0xFE, 0x30, 0x39, ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1}, 20);
    // The server's view claimed: full states that move it, states of views nobody has, its destruction.
    p.Make(NetworkViewID::Scene(1));
    // 9 is a value the server never gives its ball, which is at 5 and later at 6, so "POS 9" in
    // the server's output would betray an accepted state.
    p.ball->transform->SetLocalPosition(Vector3f(9, 9, 9));
    BitStream state;
    p.ball->view->PackState(state, nullptr, nullptr, 0, ID_STATE_INITIAL);
    send(AttackBytes(state), 500);
    BitStream missing;
    // Just the type and the ID of a view that no peer has, with no state behind it. The flood
    // tests how often the server speaks about it.
    missing.Write(uint8_t(ID_STATE_UPDATE));
    NetworkViewID::Scene(77).Write(missing);
    send(AttackBytes(missing), 500);
    BitStream destroy;
    NetworkViewID::Scene(1).Write(destroy);
    peer.RPC("__RPCNetworkDestroy", &destroy, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, server, false, nullptr);
    // View-ID batches without end.
    for (int i = 0; i < 3000; ++i)
        peer.RPC("__RPCRequestViewIDBatch", nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, server, false, nullptr);
}
} // namespace

// A client that joins with the real handshake and then sends every crafted message: the server stays
// the server with its players and its view-ID space, logs a bounded number of lines, and the honest
// client's state and calls go on.
TEST(NetworkViewSync, AHostileClientChangesNothingAndAnHonestOneGoesOn)
{
    Child server;
    server.Start([] {
        SyncPeer p;
        if (p.m.InitializeServer(4, 0, false) != 0)
            return;
        p.Make(NetworkViewID::Scene(1));
        p.ball->transform->SetLocalPosition(Vector3f(5, 0, 0));
        Report("PORT " + std::to_string(p.m.GetPort()));
        using Clock = std::chrono::steady_clock;
        // A zero time point means "not yet". The first is set when two players are present, the
        // second when one is left after the halfway report, and each later step waits for a span
        // after one of them.
        Clock::time_point both{}, alone{};
        bool checked = false;
        p.Run(12, [&] {
            const size_t players = p.m.GetPlayers().size();
            if (players == 2 && both == Clock::time_point{})
                both = Clock::now();
            // Gives the burst time to arrive, yet stays within the 4 seconds the hostile client
            // runs, so that client should still be counted among the players.
            if (!checked && both != Clock::time_point{} && Clock::now() - both > std::chrono::milliseconds(2500))
            {
                checked = true;
                Report("MID ROLE " + std::to_string(p.m.GetPeerType()) + " PLAYERS " + std::to_string(players));
            }
            if (checked && players == 1 && alone == Clock::time_point{})
            {
                alone = Clock::now();
                // The ball moves only after the hostile client has left, so a "POS 6" at the
                // honest client proves that synchronization works after the burst, not merely
                // before it.
                p.ball->transform->SetLocalPosition(Vector3f(6, 0, 0));
                Report("ALONE");
            }
            if (alone != Clock::time_point{} && Clock::now() - alone > std::chrono::seconds(2) && checked)
            {
                checked = false;
                // Writes out what is still held back about repeated errors before the closing
                // report, so the parent's count of error lines includes it.
                p.m.FlushRepeatedErrors(true);
                // The parent takes this line apart with sscanf, so the words and their order must
                // match the format there.
                Report("END ROLE " + std::to_string(p.m.GetPeerType()) + " PLAYERS " + std::to_string(p.m.GetPlayers().size()) +
                       " BATCHES " + std::to_string(p.m.GetAllocator().GetBatchCount()) + " DROPPED " +
                       std::to_string(p.m.GetDroppedTransportMessages()) + " VIEW " +
                       (p.m.FindNetworkView(NetworkViewID::Scene(1)) ? "kept" : "gone"));
            }
        });
    });
    std::string port = server.WaitLine("PORT ");
    ASSERT_FALSE(port.empty());
    const uint16_t serverPort = PortOf(port);

    Child honest;
    honest.Start([serverPort] {
        SyncPeer p;
        // Made beforehand under the server's scene ID, the way an object of a shared scene would
        // be. No "MakeBall" is needed in this test.
        p.Make(NetworkViewID::Scene(1));
        if (p.m.Connect("127.0.0.1", serverPort, 0, "") != 0)
            return;
        bool called = false;
        p.Run(10, [&] {
            // The server's second position serves as the signal, so the call is made only after
            // the hostile client has gone. The flag keeps it to a single call.
            if (!called && p.ball->transform->GetLocalPosition().x == 6)
            {
                called = true;
                BitStream hello = Payload(NetworkViewID::Scene(1), 0, 1);
                p.m.PerformRPC("Hello", 0, hello, NetworkViewID::Scene(1), 0);
            }
        });
    });
    // Waiting here fixes the numbering: the honest client is in first as player 1, which makes the
    // hostile one player 2. The log lines expected below name them by these numbers.
    ASSERT_FALSE(honest.WaitLine("POS 5").empty()) << "the honest client has the server's state";

    Child hostile;
    hostile.Start([serverPort] {
        SyncPeer p;
        if (p.m.Connect("127.0.0.1", serverPort, 0, "") != 0)
            return;
        bool sent = false;
        p.Run(4, [&] {
            // Only after the real handshake, so that the messages come from an accepted player and
            // are not dropped as those of a stranger.
            if (!sent && p.m.IsClient())
            {
                Attack(p);
                sent = true;
                Report("SENT");
            }
        });
        // An orderly departure after the 4 seconds; the server's player count falling to 1 starts
        // the second half of its script.
        p.m.Disconnect(200, true);
    });
    ASSERT_FALSE(hostile.WaitLine("SENT").empty());
    EXPECT_EQ(server.WaitLine("MID "), "MID ROLE 1 PLAYERS 2") << "still the server, the attacker still a player";
    EXPECT_FALSE(honest.WaitLine("POS 6").empty()) << "the server's state still reaches the honest client";
    EXPECT_EQ(server.WaitLine("CALL "), "CALL Hello from 1") << "and its calls the server";
    const std::string end = server.WaitLine("END ");
    int role = 0, players = 0, batches = 0, dropped = 0;
    char view[8] = {};
    // All five fields must be read, or the comparisons below would run on the zeros set above. The
    // width of 7 leaves room for the terminator in the array of eight.
    ASSERT_EQ(std::sscanf(end.c_str(), "END ROLE %d PLAYERS %d BATCHES %d DROPPED %d VIEW %7s", &role, &players, &batches, &dropped, view), 5)
        << end;
    EXPECT_EQ(role, kServer);
    EXPECT_EQ(players, 1) << "the honest client stays when the attacker leaves";
    // The server's batch, two for each client at its join, and a few seconds' worth of requests (the
    // burst arrives over a second or two, longer on a slow machine).
    EXPECT_LE(batches, 1 + 2 * 2 + 5 * kMaxViewIDBatchRequestsPerSecond) << "of 3000 asked";
    // Twelve bare identifiers sent twice each, plus the one behind a timestamp sent twice: 26. An
    // exact count, so it must be changed together with the lists in Attack.
    EXPECT_EQ(dropped, 2 * 12 + 2) << "every transport identifier sent as data";
    EXPECT_STREQ(view, "kept");
    int errors = 0;
    for (const std::string& l : server.lines)
    {
        errors += l.rfind("ERR ", 0) == 0;
        EXPECT_NE(l, "POS 9") << "the server's object never moved";
        // This message and the two below belong to the client's role. Any of them would show that
        // the server had acted on the join answer or the connection events it was sent.
        EXPECT_EQ(l.find("OnConnectedToServer"), std::string::npos) << l;
        EXPECT_EQ(l.find("OnFailedToConnect"), std::string::npos) << l;
        EXPECT_EQ(l.find("Set player ID"), std::string::npos) << l;
        EXPECT_NE(l, "MSG OnPlayerDisconnected 1") << "the honest client never left";
    }
    EXPECT_LE(errors, 30) << "thousands of crafted messages, a few lines";
    EXPECT_NE(server.IndexOf("ERR State update for view ID SceneID: 1 Level Prefix: 0 from player 2, who does not own it. Packet was ignored."), -1);
    EXPECT_NE(server.IndexOf("ERR Network.Destroy of view ID SceneID: 1 Level Prefix: 0 from player 2 refused: the view is not its own."), -1);
    bool initRefused = false;
    // The sender's port is chosen by the system and differs from run to run, so the start of the
    // line and the reason are matched separately around it.
    for (const std::string& l : server.lines)
        initRefused |= l.rfind("ERR Ignored message 129 from 127.0.0.1:", 0) == 0 && l.find("a server does not take it") != std::string::npos;
    EXPECT_TRUE(initRefused);
}

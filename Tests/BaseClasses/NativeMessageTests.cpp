/*
 * Checks how messages are numbered, how handlers are registered and inherited, and which
 * components a dispatch reaches. The test components register their handlers while the object
 * model starts, and the log of that start is kept because two deliberate errors appear in it. Each
 * handler appends a line to one shared list, which the tests compare with the expected receivers
 * in order. The fixture gives each test an empty list and a fresh game object.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <set>

using namespace objectmodeltest;

namespace
{
enum NativeMessageTestClassIDs
{
    CLASS_TestCollider = 16,
    CLASS_TestBoxCollider = 19,
    CLASS_TestScript = 22,
    // The start-up error about OnJointBreak quotes this number, so changing it means changing the
    // expected text.
    CLASS_TestJointReceiver = 24,
};

// Two definitions of one name that disagree on everything; the name sorts after every engine
// message, so the engine's numbers stay as they are.
MessageIdentifier kTestConflictFirst("ZZTestConflict", 0, kMessageParameterNone);
// Differs from the first definition in both options and parameter, so that both kinds of conflict
// are logged.
MessageIdentifier kTestConflictSecond("ZZTestConflict", MessageIdentifier::kSendToScripts, kMessageParameterInt, "TestType");

// Shared by all receivers. Adding a component can itself cause an entry, so tests that add several
// clear the list before the step they examine.
std::vector<std::string> gReceived;

class TestReceiver : public Component
{
public:
    TestReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // The class name is that of the actual object: a handler inherited by TestBoxCollider records
    // "TestBoxCollider layers", although the function belongs to TestCollider.
    void Receive(const std::string& what) { gReceived.push_back(std::string(GetClassName()) + " " + what); }
};

class TestCollider : public TestReceiver
{
    REGISTER_DERIVED_CLASS(TestCollider, TestReceiver)
public:
    TestCollider(MemLabelIdentifier label, ObjectCreationMode mode) : TestReceiver(label, mode) {}
    void OnLayersChanged(MessageData&) { Receive("layers"); }
    void ForceRecreate(MessageData&) { Receive("recreate by collider"); }
    void OnDidAddComponent(MessageData& data)
    {
        // The cast relies on the sender passing a component, which is the parameter class this
        // handler is registered with below.
        Receive("added " + std::string(static_cast<Component*>(data.GetObject())->GetClassName()));
    }
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(TestCollider), kOnLayersChanged, &MemberMessageHandler<TestCollider, &TestCollider::OnLayersChanged>, 0);
        GameObject::RegisterMessageHandler(ClassID(TestCollider), kForceRecreateCollider, &MemberMessageHandler<TestCollider, &TestCollider::ForceRecreate>, 0);
        GameObject::RegisterMessageHandler(ClassID(TestCollider), kOnDidAddComponent, &MemberMessageHandler<TestCollider, &TestCollider::OnDidAddComponent>, ClassID(Component));
    }
};

class TestBoxCollider : public TestCollider
{
    REGISTER_DERIVED_CLASS(TestBoxCollider, TestCollider)
public:
    TestBoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : TestCollider(label, mode) {}
    void ForceRecreate(MessageData&) { Receive("recreate by box"); }
    // Registers just the one handler that differs. Those for layers and added components come from
    // TestCollider, which the inheritance test relies on.
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(TestBoxCollider), kForceRecreateCollider, &MemberMessageHandler<TestBoxCollider, &TestBoxCollider::ForceRecreate>, 0);
    }
};

// A script component: one generic handler; the script defines the methods in m_Methods.
class TestScript : public TestReceiver
{
    REGISTER_DERIVED_CLASS(TestScript, TestReceiver)
public:
    TestScript(MemLabelIdentifier label, ObjectCreationMode mode) : TestReceiver(label, mode) {}
    // Serves every message the class accepts, so it turns the ID back into a name to record which
    // one arrived. The cast holds because the function is registered for TestScript alone.
    static void Handle(Object* receiver, int messageID, MessageData&)
    {
        static_cast<TestScript*>(receiver)->Receive(GameObject::GetMessageHandler().MessageIDToName(messageID));
    }
    // Answers per object, not per class: two scripts can differ in m_Methods. WillHandleMessage
    // depends on this answer, whereas a dispatch reaches Handle even when the set is empty, as the
    // script test shows.
    static bool CanHandle(Object* receiver, int messageID, MessageData&)
    {
        return static_cast<TestScript*>(receiver)->m_Methods.count(GameObject::GetMessageHandler().MessageIDToName(messageID)) != 0;
    }
    static void InitializeClass() { GameObject::RegisterAllMessagesHandler(ClassID(TestScript), &Handle, &CanHandle); }
    std::set<std::string> m_Methods;
};

class TestJointReceiver : public TestReceiver
{
    REGISTER_DERIVED_CLASS(TestJointReceiver, TestReceiver)
public:
    TestJointReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : TestReceiver(label, mode) {}
    void OnJointBreak(MessageData&) { Receive("joint break"); }
    void OnTransformChanged(MessageData& data) { Receive("transform " + std::to_string(data.GetInt())); }
    static void InitializeClass()
    {
        // The message's parameter class is 100002: this registration is refused at building.
        GameObject::RegisterMessageHandler(ClassID(TestJointReceiver), kOnJointBreak, &MemberMessageHandler<TestJointReceiver, &TestJointReceiver::OnJointBreak>, kMessageParameterInt);
        // Here the registered type agrees with the message, so this handler is kept and serves as
        // the counterpart to the refused one.
        GameObject::RegisterMessageHandler(ClassID(TestJointReceiver), kOnTransformChanged, &MemberMessageHandler<TestJointReceiver, &TestJointReceiver::OnTransformChanged>, kMessageParameterInt);
    }
};

IMPLEMENT_CLASS_WITH_INIT(TestCollider, &TestCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_CLASS_WITH_INIT(TestBoxCollider, &TestBoxCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_CLASS_WITH_INIT(TestScript, &TestScript::InitializeClass, nullptr, nullptr)
IMPLEMENT_CLASS_WITH_INIT(TestJointReceiver, &TestJointReceiver::InitializeClass, nullptr, nullptr)

void RegisterNativeMessageTestClasses()
{
    RegisterClass_TestCollider();
    RegisterClass_TestBoxCollider();
    RegisterClass_TestScript();
    RegisterClass_TestJointReceiver();
}

// What the start-up logged.
std::vector<std::string>& StartUpLog()
{
    // The lambda runs once, on the first call, so the model starts a single time however often the
    // log is asked for. The recorder must exist before the start, or the errors would be missed;
    // its messages are copied out before it goes.
    static std::vector<std::string> messages = [] {
        LogRecorder log;
        StartObjectModel(&RegisterNativeMessageTestClasses);
        return log.Messages();
    }();
    return messages;
}

class NativeMessages : public ::testing::Test
{
protected:
    // Forces the start before any test makes an object, whichever test runs first.
    static void SetUpTestSuite() { StartUpLog(); }
    void SetUp() override
    {
        // Global state survives from test to test, so entries of the previous test have to go
        // before the new object is made.
        gReceived.clear();
        m_Object = MakeGameObject("object");
    }
    void TearDown() override { DestroyGameObject(m_Object); }

    template<class T>
    T& Add()
    {
        // The class ID comes from T itself, which is what makes the unchecked downcast valid.
        return *static_cast<T*>(AddComponent(*m_Object, T::GetClassIDStatic()));
    }

    GameObject* m_Object = nullptr;
};
} // namespace

TEST_F(NativeMessages, MessagesAreNumberedInByteWiseNameOrder)
{
    // The expected IDs run from 0 to 46 without gaps, and kOnDestroyedComponent is the one entry
    // with -1. Order is by name, so adding an engine message shifts every number after it.
    const struct
    {
        const MessageIdentifier& message;
        int messageID;
    } table[] = {
        {kOnTriggerEnter, 41}, {kOnTriggerExit, 42}, {kOnTriggerStay, 43}, {kOnCollisionEnter, 9}, {kOnCollisionExit, 10},
        {kOnCollisionStay, 11}, {kOnJointBreak, 28}, {kOnTransformChanged, 40}, {kOnParticleCollision, 32},
        {kOnDidModifyMeshValidity, 21}, {kOnDidModifyMeshDelete, 20}, {kOnDidModifyMeshBounds, 19}, {kOnDidModifyMesh, 17},
        {kOnDidModifyMeshBlendShapeCount, 18}, {kOnLayersChanged, 29}, {kOnDestroyedComponent, -1}, {kOnDidAddComponent, 14},
        {kOnBecameVisible, 8}, {kOnBecameInvisible, 7}, {kOnWillRenderObject, 44}, {kOnPreCull, 36}, {kOnPostRender, 35},
        {kOnPreRender, 37}, {kOnControllerColliderHit, 13}, {kOnAnimatorMove, 2}, {kOnAnimatorMoveBuiltin, 3},
        {kOnAnimatorIK, 1}, {kForceRecreateCollider, 0}, {kShiftLightmapIndex, 46}, {kOnServerInitialized, 38},
        {kOnPlayerConnected, 33}, {kOnConnectedToServer, 12}, {kOnPlayerDisconnected, 34}, {kOnDisconnectedFromServer, 25},
        {kOnFailedToConnect, 26}, {kOnFailedToConnectToMasterServer, 27}, {kOnDisconnectedFromMasterServer, 24},
        {kOnMasterServerEvent, 31}, {kOnLevelWasLoaded, 30}, {kOnApplicationPause, 5}, {kOnApplicationFocus, 4},
        {kOnApplicationQuit, 6}, {kOnTerrainChanged, 39}, {kSetLightmapIndex, 45}, {kOnDidModifyAnimatorController, 15},
        {kOnDidModifyMotion, 22}, {kOnDidVelocityChange, 23}, {kOnDidModifyAvatar, 16},
    };
    // 47 numbered messages and the unnumbered one. The message count below is also 48, but for
    // another reason: it leaves out the unnumbered message and includes the test's own.
    ASSERT_EQ(std::size(table), 48u);
    const MessageHandler& handler = GameObject::GetMessageHandler();
    for (const auto& entry : table)
    {
        EXPECT_EQ(entry.message.messageID, entry.messageID) << entry.message.messageName;
        // An ID of -1 is no index, so the way back from ID to name is checked for numbered
        // messages alone.
        if (entry.messageID >= 0)
        {
            EXPECT_STREQ(handler.MessageIDToName(entry.messageID), entry.message.messageName);
        }
    }
    // The engine's 47 numbered messages and the test's one.
    EXPECT_EQ(handler.GetMessageCount(), 48);
    EXPECT_EQ(handler.MessageNameToID("ZZTestConflict"), 47);
    EXPECT_EQ(handler.MessageNameToID("OnDestroyedComponent"), -1);
    EXPECT_EQ(handler.MessageIDToParameter(kOnDidAddComponent.messageID), ClassID(Component));
}

TEST_F(NativeMessages, ConflictingDefinitionsAndParameterMismatchesAreLoggedAtStartUp)
{
    const std::string conflict = "There are conflicting definitions of the message: ZZTestConflict. The parameter of one message "
                                 "has to be the same across all definitions of that message.";
    const std::vector<std::string>& log = StartUpLog();
    // Two parameter conflicts, one options conflict and one refused handler make four entries; the
    // size check below therefore proves that the start logged nothing else.
    EXPECT_EQ(std::count(log.begin(), log.end(), conflict), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "There are conflicting options of the message: ZZTestConflict"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "The message: OnJointBreak in the class with classID: 24 uses a parameter type that is different "
                         "from the message's parameter type: 100000 != 100002."),
              1);
    EXPECT_EQ(log.size(), 4u);
    // The first definition stays.
    EXPECT_EQ(GameObject::GetMessageHandler().MessageIDToParameter(47), kMessageParameterNone);
    // The losing definition still gets the number of the name it shares, so it can be sent like
    // the first.
    EXPECT_EQ(kTestConflictSecond.messageID, 47);
}

TEST_F(NativeMessages, AMismatchedHandlerIsNeverCalled)
{
    Add<TestJointReceiver>();
    MessageData data;
    data.SetInt(5, kMessageParameterFloatAsInt);
    // The refused registration left no handler behind: nothing is received, and WillHandleMessage
    // agrees.
    m_Object->DispatchMessage(kOnJointBreak, data);
    EXPECT_TRUE(gReceived.empty());
    EXPECT_FALSE(m_Object->WillHandleMessage(kOnJointBreak));

    data.SetInt(11);
    m_Object->DispatchMessage(kOnTransformChanged, data);
    EXPECT_EQ(gReceived, std::vector<std::string>{"TestJointReceiver transform 11"});
}

TEST_F(NativeMessages, DerivedClassesInheritHandlersAndTheirOwnReplaceThem)
{
    Add<TestCollider>();
    Add<TestBoxCollider>();
    // Adding the second collider was announced to the first, which recorded it; that entry is not
    // wanted here.
    gReceived.clear();
    m_Object->SetLayer(3);
    // Receivers are called in the order in which they were added. The box collider has no layers
    // handler of its own and uses the inherited one.
    EXPECT_EQ(gReceived, (std::vector<std::string>{"TestCollider layers", "TestBoxCollider layers"}));

    gReceived.clear();
    m_Object->DispatchMessage(kForceRecreateCollider);
    // The replacement is complete: the box collider records its own version and not the inherited
    // one as well.
    EXPECT_EQ(gReceived, (std::vector<std::string>{"TestCollider recreate by collider", "TestBoxCollider recreate by box"}));

    gReceived.clear();
    // A tag change sends the same message as a layer change, so both setters notify the colliders.
    m_Object->SetTag(2);
    EXPECT_EQ(gReceived, (std::vector<std::string>{"TestCollider layers", "TestBoxCollider layers"}));
}

TEST_F(NativeMessages, AddedComponentsAreAnnouncedToTheGameObject)
{
    Add<TestCollider>();
    gReceived.clear();
    Add<TestScript>();
    // The script does not record its own arrival, since this message is not sent to scripts.
    EXPECT_EQ(gReceived, std::vector<std::string>{"TestCollider added TestScript"});
}

TEST_F(NativeMessages, ScriptsReceiveOnlyMessagesSentToScripts)
{
    TestScript& script = Add<TestScript>();
    m_Object->DispatchMessage(kOnTriggerEnter);
    m_Object->DispatchMessage(kOnLayersChanged);
    // The trigger message arrives although m_Methods is still empty, and the layers message is
    // dropped before it reaches the generic handler.
    EXPECT_EQ(gReceived, std::vector<std::string>{"TestScript OnTriggerEnter"});

    // The generic handler is asked whether this script defines the method.
    EXPECT_FALSE(m_Object->WillHandleMessage(kOnCollisionEnter));
    script.m_Methods.insert("OnCollisionEnter");
    EXPECT_TRUE(m_Object->WillHandleMessage(kOnCollisionEnter));
    // Sending to scripts is a property of the message, so this stays false whatever methods the
    // script defines.
    EXPECT_FALSE(m_Object->WillHandleMessage(kOnLayersChanged));
}

TEST_F(NativeMessages, UnnumberedMessagesAreRefused)
{
    Add<TestScript>();
    LogRecorder log;
    m_Object->DispatchMessage(kOnDestroyedComponent);
    EXPECT_FALSE(m_Object->WillHandleMessage(kOnDestroyedComponent));
    // One entry comes from the dispatch and one from the query: asking about an unnumbered message
    // is refused as loudly as sending it.
    EXPECT_EQ(log.Count("The message OnDestroyedComponent has no message ID and can't be sent."), 2);
    GameObject::RegisterMessageHandler(ClassID(TestScript), kOnDestroyedComponent, &TestScript::Handle, 0);
    EXPECT_EQ(log.Count("Can't register a handler of the message OnDestroyedComponent: it has no message ID"), 1);
    EXPECT_TRUE(gReceived.empty());
}

TEST_F(NativeMessages, DispatchResolvesOnlyComponentsThatHandleTheMessage)
{
    TestCollider& collider = Add<TestCollider>();
    TestScript& script = Add<TestScript>();
    GameObject* loaded = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    // Copying the object through its bytes gives a second game object that refers to the same
    // components, with references that have not been resolved yet.
    ReadObjectBytes(*loaded, WriteObjectBytes(*m_Object));
    const GameObject::Container& entries = loaded->GetComponentContainer();
    // Two components were added above; the remaining entry came with the object from
    // MakeGameObject.
    ASSERT_EQ(entries.size(), 3u);

    gReceived.clear();
    loaded->DispatchMessage(kForceRecreateCollider);
    EXPECT_EQ(gReceived, std::vector<std::string>{"TestCollider recreate by collider"});
    // Entries 0 and 2 stay unresolved, so the dispatch decided without fetching those components.
    // Resolving every entry would force components to load that do not handle the message.
    EXPECT_FALSE(entries[0].component.IsResolved());
    EXPECT_TRUE(entries[1].component.IsResolved());
    EXPECT_FALSE(entries[2].component.IsResolved());
    EXPECT_EQ(entries[1].component.GetResolvedPointer(), &collider);
    (void)script;
    // The components still belong to m_Object, which TearDown destroys, so just the loaded game
    // object goes here.
    DestroySingleObject(loaded);
}

TEST_F(NativeMessages, SendMessageDirectReachesOneObject)
{
    TestCollider& collider = Add<TestCollider>();
    TestScript& script = Add<TestScript>();
    gReceived.clear();
    MessageData data;
    SendMessageDirect(collider, kOnLayersChanged, data);
    // A direct send keeps the rule for scripts: this message is not meant for them, so the call
    // has no effect.
    SendMessageDirect(script, kOnLayersChanged, data);
    EXPECT_EQ(gReceived, std::vector<std::string>{"TestCollider layers"});
    gReceived.clear();
    collider.SendMessage(kOnLayersChanged);
    EXPECT_EQ(gReceived, std::vector<std::string>{"TestCollider layers"});
}

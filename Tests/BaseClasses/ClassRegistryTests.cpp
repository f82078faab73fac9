/*
 * Checks the class registry: registration, lookups by name and ID, the derivation matrix and the
 * callback passes. A RegisterClass_ function only stores callbacks for an ID; InitializeAllClasses
 * then runs them, which registers the classes, and sizes and fills the matrix. Derivation queries
 * therefore come after that call, and a preset bound has to be given before it. The registry is
 * global, so the fixture tears it down and starts it again around each test, and the test
 * callbacks report their order through gCalls.
 */
#include "Runtime/BaseClasses/Object.h"
#include "Tests/BaseClasses/TestObjectClass.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

namespace
{
// Free class IDs of the player's table, so that these classes never meet the engine's own.
enum ClassRegistryTestClassIDs
{
    // The tests mostly use the bare numbers. 0 is Object; 7 and 24 derive from 0; 10, 16 and 31
    // from 7; 14 and 19 from 10; 22 from 19; 32 from 31.
    CLASS_TestExtension = 7,
    CLASS_TestComponent = 10,
    CLASS_TestTransform = 14,
    CLASS_TestGameObject = 16,
    CLASS_TestBehaviour = 19,
    CLASS_TestCamera = 22,
    CLASS_TestLate = 24,
    CLASS_TestChecking = 31,
    CLASS_TestCheckingChild = 32,
};

// Written to by the callbacks below in the order they run; SetUp empties it, so a test sees only
// its own calls.
std::vector<std::string> gCalls;

TEST_OBJECT_CLASS(TestExtension, Object)
TEST_OBJECT_CLASS(TestComponent, TestExtension)
TEST_OBJECT_CLASS(TestTransform, TestComponent)
TEST_OBJECT_CLASS(TestGameObject, TestExtension)
TEST_OBJECT_CLASS(TestBehaviour, TestComponent)
TEST_OBJECT_CLASS(TestCamera, TestBehaviour)
TEST_OBJECT_CLASS(TestLate, Object)

// Declares its own consistency check, privately: the registry still sees it.
class TestChecking : public TestExtension
{
    REGISTER_DERIVED_CLASS(TestChecking, TestExtension)
public:
    TestChecking(MemLabelIdentifier label, ObjectCreationMode mode) : TestExtension(label, mode) {}

private:
    // The empty body is enough: what counts is that the class declares the function, not what it
    // does.
    void CheckConsistency() override {}
};
TEST_OBJECT_CLASS(TestCheckingChild, TestChecking)

void InitComponent() { gCalls.push_back("init 10"); }
void InitCamera() { gCalls.push_back("init 22"); }
void PostInitCamera() { gCalls.push_back("post 22"); }
void CleanupComponent() { gCalls.push_back("cleanup 10"); }
void CleanupCamera() { gCalls.push_back("cleanup 22"); }
void RegisterLateFirst() { gCalls.push_back("first"); }
void RegisterLateSecond() { gCalls.push_back("second"); }

// TestLate has no line here because the tests use nothing but its ID, with callbacks registered by
// hand. TestComponent passes no post-initialize callback, so "post 22" is the only entry of that
// pass.
IMPLEMENT_CLASS(TestExtension)
IMPLEMENT_CLASS_WITH_INIT(TestComponent, InitComponent, nullptr, CleanupComponent)
IMPLEMENT_CLASS(TestTransform)
IMPLEMENT_CLASS(TestGameObject)
IMPLEMENT_ABSTRACT_CLASS(TestBehaviour)
IMPLEMENT_CLASS_WITH_INIT(TestCamera, InitCamera, PostInitCamera, CleanupCamera)
IMPLEMENT_CLASS(TestChecking)
IMPLEMENT_CLASS(TestCheckingChild)

void RegisterEveryTestClass()
{
    // Leaves out TestChecking and its child, which only the consistency test registers. A second
    // call within one registry lifetime logs a duplicate for the IDs it meets again.
    RegisterClass_TestExtension();
    RegisterClass_TestComponent();
    RegisterClass_TestTransform();
    RegisterClass_TestGameObject();
    RegisterClass_TestBehaviour();
    RegisterClass_TestCamera();
}

class ClassRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Destroying first drops whatever is left in the registry before it is started afresh.
        Object::StaticDestroy();
        Object::StaticInitialize();
        gCalls.clear();
    }
    void TearDown() override { Object::StaticDestroy(); }
};
} // namespace

TEST_F(ClassRegistry, DerivationIsOneBitPerClassPair)
{
    RegisterEveryTestClass();
    RegisterMaximumClassID(kPlayerClassIDBound);
    InitializeAllClasses();
    // The stride is the preset bound, not the highest registered ID + 1, which would be 23 here.
    EXPECT_EQ(gClassDerivationStride, 221);

    struct Case { int derived; int base; bool expected; };
    // A class counts as derived from itself. 14 reaches 0 by way of 10 and 7; 16 hangs directly
    // under 7 and so is not a 10; 10 from 14 asks the wrong way round.
    const Case cases[] = {
        {14, 14, true}, {14, 10, true}, {14, 7, true}, {14, 0, true}, {0, 0, true},
        {16, 10, false}, {10, 14, false}, {22, 19, true}, {22, 10, true}, {16, 7, true},
        // Outside the matrix, as class IDs read from files may be.
        {5000, 0, false}, {-2, 0, false}, {14, 300, false}, {14, -1, false},
        // Not registered.
        {3, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object::IsDerivedFrom(c.derived, c.base), c.expected) << c.derived << " from " << c.base;

    std::vector<SInt32> concrete;
    // The last argument leaves out abstract classes, so 19 is missing here while 22 below it is
    // still found. The base itself is part of the result, and the IDs come in ascending order.
    Object::FindAllDerivedClasses(ClassID(TestComponent), concrete, true);
    EXPECT_EQ(concrete, (std::vector<SInt32>{10, 14, 22}));
    std::vector<SInt32> all;
    Object::FindAllDerivedClasses(ClassID(TestComponent), all, false);
    EXPECT_EQ(all, (std::vector<SInt32>{10, 14, 19, 22}));
    std::vector<SInt32> none;
    Object::FindAllDerivedClasses(4000, none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(ClassRegistry, NamesAndIDsLookUpBothWays)
{
    RegisterEveryTestClass();
    InitializeAllClasses();

    EXPECT_EQ(Object::StringToClassID("TestTransform"), 14);
    EXPECT_EQ(Object::StringToClassID(std::string("Object")), 0);
    // Names have to match in full: the tail of "TestTransform" is not enough, and -1 stands for an
    // unknown name.
    EXPECT_EQ(Object::StringToClassID("Transform"), -1);
    EXPECT_EQ(Object::ClassIDToString(22), "TestCamera");
    EXPECT_EQ(Object::ClassIDToString(999), "");
    EXPECT_EQ(Object::GetSuperClassID(14), 10);
    EXPECT_EQ(Object::GetSuperClassID(0), 0);
    // 0 is the answer for an unknown ID, for Object itself and for direct children of Object, so
    // it cannot tell whether a class exists. ClassIDToRTTI can, since it gives null for an unknown
    // ID.
    EXPECT_EQ(Object::GetSuperClassID(999), 0);
    EXPECT_EQ(Object::ClassIDToRTTI(999), nullptr);

    const Object::RTTI* behaviour = Object::ClassIDToRTTI(19);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_TRUE(behaviour->isAbstract);
    EXPECT_EQ(behaviour->factory, nullptr);
    // Pointer equality: a record's base is the very record that a lookup by ID returns.
    EXPECT_EQ(behaviour->base, Object::ClassIDToRTTI(10));
    const Object::RTTI* object = Object::ClassIDToRTTI(0);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isAbstract);
    EXPECT_EQ(object->base, nullptr);
    EXPECT_EQ(Object::ClassIDToRTTI(14)->size, int(sizeof(TestTransform)));
    // Abstract classes have no factory, so 19 and 0 give null just as the unknown 999 does.
    EXPECT_EQ(Object::CreateByClassID(19), nullptr);
    EXPECT_EQ(Object::CreateByClassID(0), nullptr);
    EXPECT_EQ(Object::CreateByClassID(999), nullptr);
}

// A loaded object's check is skipped only for classes that declare none on the way down from Object.
TEST_F(ClassRegistry, ClassesRecordWhetherTheyDeclareAConsistencyCheck)
{
    RegisterEveryTestClass();
    RegisterClass_TestChecking();
    RegisterClass_TestCheckingChild();
    // Nothing in this call says whether the class declares a check, so the registry has to assume
    // that it does.
    Object::RegisterClass(40, 0, "ByHand", 8, nullptr, false);
    InitializeAllClasses();

    struct Case { int classID; bool checks; };
    // TestCheckingChild counts as checking because a class above it declares the function. A wrong
    // "true" costs only a needless check, whereas a wrong "false" would skip a needed one.
    const Case cases[] = {
        {ClassID(TestExtension), false}, {ClassID(TestCamera), false}, {ClassID(TestChecking), true},
        {ClassID(TestCheckingChild), true},
        // Registered by hand, or unknown: assumed to check.
        {40, true}, {0, true}, {999, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object::ClassChecksConsistency(c.classID), c.checks) << c.classID;
}

TEST_F(ClassRegistry, ARegisterCallbackRegistersItsBasesFirst)
{
    // Only the most derived class is asked for. Its chain 22, 19, 10, 7, 0 follows, while 14, a
    // sibling branch under 10, stays unknown.
    RegisterClass_TestCamera();
    InitializeAllClasses();
    for (int id : {22, 19, 10, 7, 0})
        EXPECT_NE(Object::ClassIDToRTTI(id), nullptr) << id;
    EXPECT_EQ(Object::ClassIDToRTTI(14), nullptr);
    // Without a preset bound the matrix covers the highest class.
    EXPECT_EQ(gClassDerivationStride, 23);
    EXPECT_TRUE(Object::IsDerivedFrom(22, 7));
}

TEST_F(ClassRegistry, RegisteringAgainChangesNothingButDuplicateCallbacksAreReported)
{
    LogRecorder log;
    RegisterEveryTestClass();
    InitializeAllClasses();
    // Registering a known ID directly is ignored without a message: 14 keeps its name and its base
    // 10, and the new name is not entered either.
    Object::RegisterClass(14, 16, "Other", 1, nullptr, true);
    Object::RegisterClass(0, -1, "Object", 8, nullptr, true);
    EXPECT_EQ(Object::ClassIDToString(14), "TestTransform");
    EXPECT_EQ(Object::GetSuperClassID(14), 10);
    EXPECT_EQ(Object::StringToClassID("Other"), -1);
    EXPECT_TRUE(log.Messages().empty());

    // Callbacks are treated differently from classes: a second set for the same ID is logged.
    RegisterClass_TestTransform();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ClassID: 14 is already registered. ClassID's have to be unique"});

    // The later callbacks replace the earlier ones.
    RegisterInitializeClassCallbacks(ClassID(TestLate), RegisterLateFirst, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallbacks(ClassID(TestLate), RegisterLateSecond, nullptr, nullptr, nullptr);
    EXPECT_EQ(log.Count("ClassID: 24 is already registered. ClassID's have to be unique"), 1);
    // Cleared so that the counts below cover only the callbacks run by the second
    // InitializeAllClasses.
    gCalls.clear();
    InitializeAllClasses();
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "second"), 1);
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "first"), 0);
}

TEST_F(ClassRegistry, ClassIDsOutsideTwelveBitsAreRefused)
{
    LogRecorder log;
    // The highest ID that fits twelve bits is 4095. 5000, -4 and 1 << 20 all fall outside, and
    // each refused call logs one message, hence three.
    Object::RegisterClass(5000, 0, "Huge", 8, nullptr, false);
    Object::RegisterClass(-4, 0, "Negative", 8, nullptr, false);
    RegisterInitializeClassCallbacks(1 << 20, RegisterLateFirst, nullptr, nullptr, nullptr);
    EXPECT_EQ(Object::ClassIDToRTTI(5000), nullptr);
    EXPECT_EQ(Object::StringToClassID("Huge"), -1);
    EXPECT_EQ(Object::StringToClassID("Negative"), -1);
    EXPECT_EQ(log.Messages().size(), 3u);
}

TEST_F(ClassRegistry, BoundBelowTheHighestClassIsReportedAndKept)
{
    LogRecorder log;
    RegisterEveryTestClass();
    RegisterMaximumClassID(12);
    InitializeAllClasses();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
        "Predefined maximum classID is too low. Please change RegisterMaximumClassID in RegisterAllClasses to the "
        "highest possible classID used in a player + 1."});
    // The bound is kept although 22 is the highest ID, so the matrix answers only for IDs 0 to 11.
    // 10 from 7 still works, but 14 is not even derived from itself, although its record can be
    // looked up.
    EXPECT_EQ(gClassDerivationStride, 12);
    EXPECT_TRUE(Object::IsDerivedFrom(10, 7));
    EXPECT_FALSE(Object::IsDerivedFrom(14, 14));
    EXPECT_NE(Object::ClassIDToRTTI(14), nullptr);

    log.Clear();
    // Needed before registering again, as the callbacks would otherwise be reported as duplicates
    // and hide whether the higher bound is accepted.
    Object::StaticDestroy();
    RegisterEveryTestClass();
    RegisterMaximumClassID(kPlayerClassIDBound);
    InitializeAllClasses();
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ClassRegistry, PassesRunInAscendingClassID)
{
    RegisterEveryTestClass();
    InitializeAllClasses();
    // Each pass goes through all classes before the next one starts, which is why "init 22" comes
    // before "post 22" and both cleanups come last.
    CallInitializeClass();
    CallPostInitializeClass();
    CleanupAllClasses();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"init 10", "init 22", "post 22", "cleanup 10", "cleanup 22"}));
    // The callback table is gone: the passes have nothing left to run.
    gCalls.clear();
    CallInitializeClass();
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(ClassRegistry, CallbacksRegisteredDuringThePassAreRun)
{
    // Class 7's register callback adds the callbacks of class 24, above it.
    RegisterInitializeClassCallbacks(ClassID(TestExtension), [] {
        // This lambda takes the place of RegisterClass_TestExtension, so it has to register class
        // 7 itself.
        TestExtension::InternalRegisterClass();
        RegisterInitializeClassCallbacks(ClassID(TestLate), RegisterLateFirst, nullptr, nullptr, nullptr);
    }, nullptr, nullptr, nullptr);
    InitializeAllClasses();
    EXPECT_NE(Object::ClassIDToRTTI(7), nullptr);
    // The pass runs upwards through the IDs, so 24 is still ahead when the callback of 7 adds it.
    // A pass over a copy of the table taken at the start would miss it.
    EXPECT_EQ(gCalls, std::vector<std::string>{"first"});
}

TEST_F(ClassRegistry, RegisterAllClassesPresetsTheBoundAndRunsModuleHooks)
{
    // The hook registers just one class; its bases come along with it, as the last check shows for
    // 14 and 0.
    AddModuleClassRegistration([] { gCalls.push_back("module"); RegisterClass_TestTransform(); });
    RegisterAllClasses();
    InitializeAllClasses();
    EXPECT_EQ(gCalls, std::vector<std::string>{"module"});
    // The test sets no bound itself: 221 comes from RegisterAllClasses. The highest class
    // registered by the hook alone would give 15.
    EXPECT_EQ(gClassDerivationStride, 221);
    EXPECT_TRUE(Object::IsDerivedFrom(14, 0));
}

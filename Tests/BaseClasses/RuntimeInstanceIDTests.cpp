// The only test of its executable: run-time instance IDs come from one process-wide counter that
// starts with the process and is never reset, so no other test may create an object before it.
#include "Tests/BaseClasses/TestObjectClass.h"
#include "Tests/Common/OncePerProcess.h"

#include <gtest/gtest.h>

namespace
{
enum RuntimeInstanceIDTestClassIDs
{
    CLASS_TestThing = 7,
};

TEST_OBJECT_CLASS(TestThing, Object)
IMPLEMENT_CLASS(TestThing)
} // namespace

TEST(InstanceIDs, RunTimeIDsCountDownThenSkipTheReserve)
{
    ILVAR_SKIP_WHEN_RUN_BEFORE_IN_THIS_PROCESS("the first run took the counter's first values");
    RegisterClass_TestThing();
    InitializeAllClasses();
    Object* a = Object::CreateByClassID(ClassID(TestThing));
    Object* b = Object::CreateByClassID(ClassID(TestThing));
    EXPECT_EQ(a->GetInstanceID(), -12);
    EXPECT_EQ(b->GetInstanceID(), -14);
    Object::SkipReservedInstanceIDs();
    Object* c = Object::CreateByClassID(ClassID(TestThing));
    EXPECT_EQ(c->GetInstanceID(), -10002);
    // Once below the reserve the counter is left alone.
    Object::ReserveRuntimeInstanceIDs();
    Object* d = Object::CreateByClassID(ClassID(TestThing));
    EXPECT_EQ(d->GetInstanceID(), -10004);
    for (Object* object : {a, b, c, d})
        DestroySingleObject(object);
}

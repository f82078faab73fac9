/*
 * Registers and initializes the engine's classes once, then checks the class registry against a
 * fixed picture of the inheritance tree. The suite set-up runs before both tests, which only query
 * the registry and so don't depend on each other's order. One asks for the concrete classes under
 * Component; the other compares base, abstract flag, factory and name class by class, then follows
 * longer chains of bases.
 */
#include "Runtime/BaseClasses/Object.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

namespace
{
class ObjectModelClasses : public ::testing::Test
{
protected:
    // The classes register once per process: a repeated run of the suite finds them registered.
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        // Has to exist before registration starts: a message logged by either call below then
        // fails the check.
        LogRecorder log;
        RegisterAllClasses();
        InitializeAllClasses();
        EXPECT_TRUE(log.Messages().empty());
    }
};
} // namespace

TEST_F(ObjectModelClasses, NonAbstractComponentClassesStartWithComponentAndTransform)
{
    std::vector<SInt32> classes;
    // The third argument leaves abstract classes out, so Behaviour must be missing although it
    // derives from Component. Component counts among its own results.
    Object::FindAllDerivedClasses(ClassID(Component), classes, true);
    ASSERT_GE(classes.size(), 2u);
    EXPECT_EQ(classes[0], ClassID(Component));
    EXPECT_EQ(classes[1], ClassID(Transform));
    EXPECT_TRUE(std::is_sorted(classes.begin(), classes.end()));
    EXPECT_EQ(std::count(classes.begin(), classes.end(), ClassID(Behaviour)), 0);
}

TEST_F(ObjectModelClasses, ObjectModelClassesHaveTheirBasesAndAbstractFlags)
{
    const struct
    {
        int classID;
        const char* name;
        int base;
        // Not inherited either way: TagManager is concrete under an abstract base, NamedObject
        // abstract under a concrete one.
        bool isAbstract;
    } table[] = {
        {ClassID(GameObject), "GameObject", ClassID(EditorExtension), false},
        {ClassID(Component), "Component", ClassID(EditorExtension), false},
        {ClassID(LevelGameManager), "LevelGameManager", ClassID(GameManager), true},
        {ClassID(GlobalGameManager), "GlobalGameManager", ClassID(GameManager), true},
        {ClassID(Behaviour), "Behaviour", ClassID(Component), true},
        {ClassID(GameManager), "GameManager", ClassID(Object), true},
        {ClassID(EditorExtension), "EditorExtension", ClassID(Object), false},
        {ClassID(TagManager), "TagManager", ClassID(GlobalGameManager), false},
        {ClassID(NamedObject), "NamedObject", ClassID(EditorExtension), true},
        {ClassID(Transform), "Transform", ClassID(Component), false},
    };
    for (const auto& c : table)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(c.classID);
        ASSERT_NE(rtti, nullptr) << c.name;
        EXPECT_EQ(rtti->className, c.name);
        EXPECT_EQ(Object::GetSuperClassID(c.classID), c.base) << c.name;
        EXPECT_EQ(rtti->isAbstract, c.isAbstract) << c.name;
        EXPECT_EQ(rtti->factory == nullptr, c.isAbstract) << c.name;
        EXPECT_EQ(Object::StringToClassID(c.name), c.classID);
    }
    // Siblings: both derive from EditorExtension, neither from the other.
    EXPECT_FALSE(Object::IsDerivedFrom(ClassID(GameObject), ClassID(Component)));
    for (int base : {ClassID(Component), ClassID(EditorExtension), ClassID(Object)})
        EXPECT_TRUE(Object::IsDerivedFrom(ClassID(Transform), base)) << base;
    EXPECT_TRUE(Object::IsDerivedFrom(ClassID(TagManager), ClassID(GameManager)));
    EXPECT_TRUE(Object::IsDerivedFrom(ClassID(Behaviour), ClassID(EditorExtension)));
}

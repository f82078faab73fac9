/*
 * Checks how resources are found by path and by built-in name, and how their dependencies are
 * read, against a small data folder described in JSON. The folder is built once for the suite,
 * then opened and closed around each test, so a test starts from the files and not from what an
 * earlier one loaded. Path tests load the manager object from mainData and compare what it returns
 * with the objects of sharedassets0.assets. Built-in tests fill a table of their own and look
 * names up in the default resources file. Most expectations sit in case tables that compare object
 * names, with a recorder catching the log messages.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <algorithm>
#include <cstring>

namespace
{
// The entries are chosen for their edge cases. The key textures/wood appears twice, first for
// texture 6 and then for font 1, and font 1 is also stored under fonts/arial. Icons/Big has
// capitals, and iconsextra/star shares its first letters with the icons folder without lying in
// it. The dependencies form a cycle, 3 to 9 and back to 3, beside a chain from 3 over 10 to 11.
// Changing an entry changes the counts and orders expected below.
const char* const kDescription = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "ResourceManager", "local": 14,
     "comment": "out of key order on purpose: reading sorts, keeping file order for equal keys",
     "fields": {
      "m_Container": [
        ["textures/wood", {"file": "sharedassets0.assets", "local": 6}],
        ["textures/wood", {"file": "sharedassets0.assets", "local": 1}],
        ["fonts/arial", {"file": "sharedassets0.assets", "local": 1}],
        ["Icons/Big", {"file": "sharedassets0.assets", "local": 2}],
        ["icons/logo", {"file": "sharedassets0.assets", "local": 3}],
        ["icons/sub/arrow", {"file": "sharedassets0.assets", "local": 4}],
        ["iconsextra/star", {"file": "sharedassets0.assets", "local": 5}],
        ["prefabs/crate", {"file": "sharedassets0.assets", "local": 7}]
      ],
      "m_DependentAssets": [
        {"m_Object": {"file": "sharedassets0.assets", "local": 3},
         "m_Dependencies": [{"file": "sharedassets0.assets", "local": 9}, {"file": "sharedassets0.assets", "local": 10}]},
        {"m_Object": {"file": "sharedassets0.assets", "local": 9}, "m_Dependencies": [{"file": "sharedassets0.assets", "local": 3}]},
        {"m_Object": {"file": "sharedassets0.assets", "local": 10}, "m_Dependencies": [{"file": "sharedassets0.assets", "local": 11}]}
      ]}}
  ]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "Font", "local": 1, "fields": {"m_Name": "Arial"}},
    {"class": "Texture2D", "local": 2, "fields": {"m_Name": "Big"}},
    {"class": "Texture2D", "local": 3, "fields": {"m_Name": "Logo"}},
    {"class": "Texture2D", "local": 4, "fields": {"m_Name": "Arrow"}},
    {"class": "Texture2D", "local": 5, "fields": {"m_Name": "Star"}},
    {"class": "Texture2D", "local": 6, "fields": {"m_Name": "Wood"}},
    {"class": "GameObject", "local": 7, "fields": {"m_Name": "Crate", "m_Component": [8]}},
    {"class": "Transform", "local": 8, "fields": {"m_GameObject": 7}},
    {"class": "Texture2D", "local": 9, "fields": {"m_Name": "Dependency A"}},
    {"class": "Texture2D", "local": 10, "fields": {"m_Name": "Dependency B"}},
    {"class": "Texture2D", "local": 11, "fields": {"m_Name": "Dependency C"}}
  ]},
  {"path": "Library/ilvar default resources", "builtinMeshes": true, "objects": [
    {"class": "Font", "local": 10102, "fields": {"m_Name": "Arial font"}},
    {"class": "Texture2D", "local": 10103, "fields": {"m_Name": "Arial font texture"}},
    {"class": "TextAsset", "local": 10001, "fields": {"m_Name": "Not a texture", "m_Script": ""}}
  ]}
]})";

// Turns a null result into a plain string, so that a failed lookup can stand in the same expected
// column as a name.
std::string NameOf(const Object* object)
{
    return object != nullptr ? object->GetName() : "(null)";
}

// Shares one built data folder among the tests, since the files do not change; only the opened
// state belongs to a single test.
class Resources : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The object model is started before the folder is created and built.
        databuilder::StartObjectModel(nullptr);
        s_Data = new DataFolder();
        BuildInto(kDescription, s_Data->Folder());
    }
    static void TearDownTestSuite()
    {
        delete s_Data;
        s_Data = nullptr;
    }

    void SetUp() override { s_Data->Open(); }
    void TearDown() override
    {
        // A test may have put its manager into the global slot. The slot is emptied before the
        // folder closes, so that it does not keep pointing at a manager loaded from it.
        SetManagerSlot(ManagerContext::kResourceManager, nullptr);
        s_Data->Close();
    }

    ResourceManager& Manager()
    {
        // 14 is the manager's local ID in the description of mainData, and both have to change
        // together.
        ResourceManager* manager = s_Data->LoadAs<ResourceManager>("mainData", 14);
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    // The description numbers objects within their file, while the manager and the object lookup
    // work with instance IDs, so expected IDs are translated through the open folder.
    SInt32 SharedID(SInt32 localID) { return s_Data->InstanceID("sharedassets0.assets", localID); }

    static DataFolder* s_Data;
};

DataFolder* Resources::s_Data = nullptr;

// Counts the references a remapping transfer hands out, leaving them as they are.
class ReferenceCounter : public GenerateIDFunctor
{
public:
    // Returning the ID it was given makes the remapping a dry run: each reference is visited and
    // counted, but the manager stays usable with its old references.
    SInt32 GenerateInstanceID(SInt32 oldInstanceID, TransferMetaFlags) override
    {
        ++count;
        return oldInstanceID;
    }
    int count = 0;
};

TEST_F(Resources, ManagerSerializesContainerAndDependenciesAndRemapsEveryReference)
{
    ResourceManager& manager = Manager();
    TypeTree tree;
    GenerateTypeTree(manager, tree, TransferFlagSerializedFile);
    EXPECT_EQ(tree.m_Type, "ResourceManager");
    // Each path walks the serialized layout, where a container holds an Array node whose data
    // child describes one element. A map element is a pair with first and second.
    const struct
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"m_Container", "map"},
        {"m_Container.Array.data", "pair"},
        {"m_Container.Array.data.first", "string"},
        {"m_Container.Array.data.second", "PPtr<Object>"},
        {"m_DependentAssets", "vector"},
        {"m_DependentAssets.Array.data", "ResourceManager_Dependency"},
        {"m_DependentAssets.Array.data.m_Object", "PPtr<Object>"},
        {"m_DependentAssets.Array.data.m_Dependencies", "vector"},
        {"m_DependentAssets.Array.data.m_Dependencies.Array.data", "PPtr<Object>"},
    };
    for (const auto& node : nodes)
    {
        const TypeTree* found = FindTypeTreeNodeByPath(tree, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_Type, node.type) << node.path;
    }

    // 8 container values, 3 dependency owners and their 4 dependencies.
    ReferenceCounter counter;
    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&counter);
    manager.TransferRemap(remap);
    EXPECT_EQ(counter.count, 15);
    EXPECT_TRUE(manager.IsExcludedFromDependencyTracking());
}

TEST_F(Resources, BuiltinTableHoldsTheEngineEntriesSortedByNameThenClass)
{
    BuiltinResourceManager table;
    // The recorder starts before the first lookup and lives to the end of the test, so its
    // messages add up over all the steps below.
    LogRecorder log;
    EXPECT_FALSE(table.IsInitialized());
    // Before the table is filled nothing is found, and nothing is said, whatever the name.
    EXPECT_EQ(ResourceManager::GetBuiltinResource(table, ClassID(Shader), "Internal-Halo.shader"), nullptr);
    EXPECT_EQ(ResourceManager::GetBuiltinResource(table, ClassID(Font), "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.Messages().empty());

    table.InitializeResources();
    ASSERT_TRUE(table.IsInitialized());
    EXPECT_EQ(table.GetResourcePath(), "Library/ilvar default resources");
    const std::vector<BuiltinResourceManager::Resource>& entries = table.GetResources();
    ASSERT_EQ(entries.size(), 115u);
    // The name alone does not settle the order, because one file name can stand for several
    // classes, as Arial.ttf does for a font and a texture. Equal names are therefore compared by
    // class ID.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const int order = std::strcmp(a.name, b.name);
        return order != 0 ? order < 0 : a.classID < b.classID;
    }));
    const BuiltinResourceManager::Resource* font = table.Find(ClassID(Font), "Arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->localID, 10102);
    // The folder is asked with the path in lower case although the table reports it with a capital
    // L; the IDs agree only if both spellings lead to the same file.
    EXPECT_EQ(font->instanceID, s_Data->InstanceID("library/ilvar default resources", 10102));
    const BuiltinResourceManager::Resource* cube = table.Find(ClassID(Mesh), "Cube.fbx");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->localID, 10202);
    // Classes this build does not have keep their entries under class ID -1 (the answer of the
    // name lookup for an unknown class).
    const BuiltinResourceManager::Resource* material = table.Find(Object::StringToClassID("Material"), "Default-Diffuse.mat");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->localID, 10302);
    const BuiltinResourceManager::Resource* skybox = table.Find(ClassID(Shader), "skybox.shader");
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(skybox->localID, 104);

    // Filling the table again must add nothing and log one message. As the recorder has been
    // running since before the first fill, the total of one also shows that the first fill was
    // silent.
    table.InitializeResources();
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(table.GetResources().size(), 115u);
}

TEST_F(Resources, BuiltinLookupsByNameAndClass)
{
    BuiltinResourceManager table;
    table.InitializeResources();
    const std::string error = " could not be loaded from the resource file!";
    // The message column holds the resource name expected in the error, or null where the lookup
    // must stay silent.
    const struct
    {
        int classID;
        const char* name;
        const char* expected;
        const char* message;
    } cases[] = {
        // One file name, several classes: the class picks the object.
        {ClassID(Font), "Arial.ttf", "Arial font", nullptr},
        {ClassID(Texture2D), "Arial.ttf", "Arial font texture", nullptr},
        {ClassID(Mesh), "Arial.ttf", "(null)", nullptr},
        // The data builder's generated primitives.
        {ClassID(Mesh), "Cube.fbx", "Cube.fbx", nullptr},
        {ClassID(Mesh), "New-Capsule.fbx", "New-Capsule.fbx", nullptr},
        {ClassID(Font), "arial.ttf", "(null)", nullptr},
        {ClassID(Texture2D), "No such file.png", "(null)", nullptr},
        // The entry exists but its object has another class, or is missing from the file.
        {ClassID(Texture2D), "Soft.psd", "(null)", "Soft.psd"},
        {ClassID(Texture2D), "Default-Particle.psd", "(null)", "Default-Particle.psd"},
    };
    for (const auto& test : cases)
    {
        // A new recorder for each case keeps the message of one lookup from being counted against
        // the next.
        LogRecorder log;
        Object* found = ResourceManager::GetBuiltinResource(table, test.classID, test.name);
        EXPECT_EQ(NameOf(found), test.expected) << test.name << " class " << test.classID;
        // A name and class without an entry fail silently, as Arial.ttf does for a mesh or
        // arial.ttf in lower case. An entry whose object cannot be delivered is reported, so the
        // two failures can be told apart.
        if (test.message == nullptr)
            EXPECT_TRUE(log.Messages().empty()) << test.name << ": " << log.Messages().front();
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{std::string("The resource ") + test.message + error});
    }
}

TEST_F(Resources, LoadByPathFindsLowerCaseKeysAndTheFirstEntryOfTheType)
{
    ResourceManager& manager = Manager();
    SetManagerSlot(ManagerContext::kResourceManager, &manager);
    EXPECT_EQ(GetResourceManagerFromSlot(), &manager);

    // The requested path is lowered before the search, and the result is a pair of iterators
    // around all entries with that key. Texture 6 comes before font 1 because sorting keeps the
    // file order of equal keys.
    const ResourceManager::Range wood = manager.FindPathRange("Textures/WOOD");
    ASSERT_EQ(wood.second - wood.first, 2);
    EXPECT_EQ(wood.first->second.GetInstanceID(), SharedID(6));

    // With several entries under one key the class decides: asking for a font passes over texture
    // 6 and takes font 1, while the base class NamedObject accepts the first entry. Load needs the
    // whole key, so the folder name icons and the empty path find nothing.
    const struct
    {
        const char* path;
        int classID;
        const char* expected;
    } cases[] = {
        {"TEXTURES/Wood", ClassID(Font), "Arial"},
        {"textures/wood", ClassID(Texture2D), "Wood"},
        {"textures/wood", ClassID(NamedObject), "Wood"},
        // Keys are stored as given: one with capitals is never found.
        {"Icons/Big", ClassID(Texture2D), "(null)"},
        {"icons/big", ClassID(Texture2D), "(null)"},
        {"prefabs/crate", ClassID(GameObject), "Crate"},
        {"prefabs/crate", ClassID(Font), "(null)"},
        {"icons", ClassID(Texture2D), "(null)"},
        {"", ClassID(Texture2D), "(null)"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(NameOf(manager.Load(test.path, test.classID)), test.expected) << test.path << " class " << test.classID;

    // A game object stands for its component of the type.
    Object* transform = manager.Load("prefabs/crate", ClassID(Transform));
    // The entry refers to game object 7, yet the result is its transform, local ID 8, reached
    // through the component list.
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetInstanceID(), SharedID(8));
}

TEST_F(Resources, LoadAllTakesThePathAndWhatLiesBelowItAfterASlash)
{
    ResourceManager& manager = Manager();
    // Results come in key order, so Icons/Big leads the icons folder. A prefix has to end at a
    // slash or at the end of the key: icons does not take iconsextra/star, and icons/lo does not
    // take icons/logo. The empty path covers the whole container, and Arial is listed twice
    // because two keys refer to the same font; repeated objects are not merged.
    const struct
    {
        const char* path;
        int classID;
        std::vector<std::string> expected;
    } cases[] = {
        // The prefix test ignores case, so "Icons/Big" is taken although Load never finds it.
        {"icons", ClassID(Texture2D), {"Big", "Logo", "Arrow"}},
        {"ICONS/sub", ClassID(Texture2D), {"Arrow"}},
        {"icons/lo", ClassID(Texture2D), {}},
        {"iconsextra", ClassID(Texture2D), {"Star"}},
        {"", ClassID(Font), {"Arial", "Arial"}},
        // A component is named after its game object.
        {"prefabs", ClassID(Transform), {"Crate"}},
        {"nothing", ClassID(Texture2D), {}},
    };
    for (const auto& test : cases)
    {
        std::vector<std::string> names;
        // The names are gathered in the order returned, so the comparison below checks the order
        // and the repeats as well as the set.
        for (Object* object : manager.LoadAll(test.path, test.classID))
            names.push_back(NameOf(object));
        EXPECT_EQ(names, test.expected) << "'" << test.path << "'";
    }
    // The whole container in key order (byte order: capitals first).
    const ResourceManager::Container& entries = manager.GetAllEntries();
    // All 8 entries are kept, including both that share the key textures/wood.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries.front().first, "Icons/Big");
    EXPECT_EQ(entries.back().first, "textures/wood");
}

TEST_F(Resources, LoadingAResourceReadsItsDependenciesOnceEvenInACycle)
{
    ResourceManager& manager = Manager();
    const SInt32 dependencies[] = {SharedID(9), SharedID(10), SharedID(11)};
    // This lookup reports only objects already in memory and loads nothing. Without the null check
    // beforehand, finding the dependencies later would not prove that Load had read them.
    for (SInt32 instanceID : dependencies)
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);

    // icons/logo needs A and B, B needs C, and A needs icons/logo again.
    EXPECT_EQ(NameOf(manager.Load("icons/logo", ClassID(Texture2D))), "Logo");
    // Texture 11 is listed only under 10, so finding it shows that dependencies are followed
    // through more than one level. Getting this far also shows that the way from 9 back to 3 does
    // not keep the walk going for ever.
    for (SInt32 instanceID : dependencies)
        EXPECT_NE(Object::IDToPointer(instanceID), nullptr) << instanceID;

    // An object without an entry has nothing to read.
    manager.PreloadDependencies(SharedID(5));
    // Preloading concerns what an object needs and not the object itself, so texture 5 stays
    // unloaded after the call.
    EXPECT_EQ(Object::IDToPointer(SharedID(5)), nullptr);
}
} // namespace

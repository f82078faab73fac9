// The unused-asset collection over assets read from a Data folder of the test's own (the data
// builder writes it): the scene's renderers keep their materials' textures, leaves keep nothing,
// scripts keep what their statics, fields and suspended coroutines hold, scene objects and
// objects not to be saved stay; what goes is read again on demand. The texture, material and mesh
// renderer classes are stand-ins with the references the collection follows.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/UnloadUnusedAssets.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptComponentHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <regex>

namespace unusedassettest
{
// Adds no field to NamedObject and so refers to nothing. In these tests it is the end of a chain:
// a texture is kept by what points at it and keeps nothing itself.
class Texture2D : public NamedObject
{
    REGISTER_DERIVED_CLASS(Texture2D, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

class Material : public NamedObject
{
    REGISTER_DERIVED_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // The middle link of the chain: a material that is kept keeps this texture. The collection has
    // to go through Transfer to find it, since nothing else exposes the reference.
    PPtr<Object> m_Texture;
};

class MeshRenderer : public Component
{
    REGISTER_DERIVED_CLASS(MeshRenderer, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Reaching a texture from a renderer takes two steps, through an element of this list and then
    // through that material's m_Texture.
    std::vector<PPtr<Object>> m_Materials;
};

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The name has to equal the key used in kDescription, where the material with local ID 3 sets
    // "m_Texture" to 1.
    transfer.Transfer(m_Texture, "m_Texture");
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Materials, "m_Materials");
}

IMPLEMENT_CLASS(Texture2D)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
IMPLEMENT_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)
IMPLEMENT_CLASS(MeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)
} // namespace unusedassettest

int RegisterClass_ResourceManager();
int RegisterClass_PreloadData();

using namespace scripttest;
using unusedassettest::Material;
using unusedassettest::MeshRenderer;

namespace
{
void RegisterAssetClasses()
{
    unusedassettest::RegisterClass_Texture2D();
    unusedassettest::RegisterClass_Material();
    unusedassettest::RegisterClass_MeshRenderer();
    RegisterClass_ResourceManager();
    RegisterClass_PreloadData();
}

// The registration is handed over as a callback, so InstallEnvironment chooses the moment in its
// own set-up at which these classes are registered. All of this happens during static
// initialisation, before the tests.
const bool kInstalled = InstallEnvironment(&RegisterAssetClasses);

const char* const kAssets = "sharedassets0.assets";

// The numbers are the "local" values in kDescription, and the two have to be changed together.
// kMaterialOfDestroyed is a texture in spite of its name: object 2, the one the material
// kDestroyedMaterial refers to.
enum AssetLocalID
{
    kRendererTexture = 1,
    kMaterialOfDestroyed = 2,
    kRendererMaterial = 3,
    kDestroyedMaterial = 4,
    kResourcesOnly = 5,
    kPreloadOnly = 6,
    kPreload = 7,
    kStaticField = 8,
    kCoroutineLocal = 9,
    kBehaviourField = 10,
    kUnreferenced = 11,
    kGenericStatic = 12,
};

// The files contain four references: the resource table to 5, material 3 to 1, material 4 to 2,
// and the preload data to 6. Textures 8 to 12 are referred to by nothing here, so just what a test
// does at run time can keep them.
const char* const kDescription = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "ResourceManager", "local": 14, "fields": {"m_Container": [["res/only", {"file": "sharedassets0.assets", "local": 5}]]}}
  ]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "Texture2D", "local": 1, "fields": {"m_Name": "Renderer Texture"}},
    {"class": "Texture2D", "local": 2, "fields": {"m_Name": "Texture Of A Destroyed Material"}},
    {"class": "Material", "local": 3, "fields": {"m_Name": "Renderer Material", "m_Texture": 1}},
    {"class": "Material", "local": 4, "fields": {"m_Name": "Destroyed Material", "m_Texture": 2}},
    {"class": "Texture2D", "local": 5, "fields": {"m_Name": "Resources Only"}},
    {"class": "Texture2D", "local": 6, "fields": {"m_Name": "Preload Only"}},
    {"class": "PreloadData", "local": 7, "fields": {"m_Assets": [6]}},
    {"class": "Texture2D", "local": 8, "fields": {"m_Name": "Static Field"}},
    {"class": "Texture2D", "local": 9, "fields": {"m_Name": "Coroutine Local"}},
    {"class": "Texture2D", "local": 10, "fields": {"m_Name": "Behaviour Field"}},
    {"class": "Texture2D", "local": 11, "fields": {"m_Name": "Unreferenced"}},
    {"class": "Texture2D", "local": 12, "fields": {"m_Name": "Generic Static"}}
  ]}
]})";

class UnusedAssets : public World
{
protected:
    // The folder is built once for the suite, and the tests only read from it. Each test gets its
    // own persistent manager in SetUp and so begins with none of the assets loaded.
    static void SetUpTestSuite()
    {
        s_Folder = MakeTemporaryFolder();
        BuildInto(kDescription, s_Folder);
    }
    static void TearDownTestSuite() { DeleteFileOrDirectory(s_Folder); }

    void SetUp() override
    {
        SetBaseFolder(s_Folder);
        m_Persistent.reset(new PathNamePersistentManager(2));
    }

    // What was read from the folder goes; the environment stays.
    void TearDown() override
    {
        // The order matters. The script statics let go of their assets first, and the resource
        // manager leaves its slot before it is destroyed as one of the persistent objects. The
        // persistent manager goes after the objects read through it, and the base folder is
        // cleared last.
        CallStaticMethod(TestClass("AssetStatics"), "Clear", nullptr);
        SetManagerSlot(ManagerContext::kResourceManager, nullptr);
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
        for (Object* object : objects)
        {
            // Only objects that came from a file are destroyed. What the environment or a test
            // made at run time is not persistent and is passed over, so a test that leaves such an
            // object alive has to remove it itself.
            if (object->IsPersistent())
                DestroySingleObject(object);
        }
        m_Persistent.reset();
        ClearBaseFolder();
    }

    SInt32 ID(SInt32 localID) { return m_Persistent->GetInstanceID(kAssets, localID); }
    Object* Load(SInt32 localID) { return InstanceIDToObject(ID(localID)); }
    // Uses IDToPointer, which only looks the object up, where Load uses InstanceIDToObject, which
    // reads it from the file if needed. Asking through Load would bring an unloaded asset back and
    // make the answer true every time.
    bool IsLoaded(SInt32 localID) { return Object::IDToPointer(ID(localID)) != nullptr; }
    ScriptingObjectPtr Wrapper(SInt32 localID) { return GetManagedWrapper(Load(localID)); }

    // The pass's console text.
    std::string Collect()
    {
        LogRecorder console;
        UnloadUnusedAssets();
        return console.Text();
    }

    static std::string s_Folder;
    std::unique_ptr<PersistentManager> m_Persistent;
};

std::string UnusedAssets::s_Folder;

TEST_F(UnusedAssets, RenderersKeepTheirMaterialsTexturesAndADestroyedMaterialsTextureGoes)
{
    GameObject* scene = MakeGameObject("Scene");
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*scene, ClassID(MeshRenderer)));
    ASSERT_NE(renderer, nullptr);
    // The material is the only asset given to the scene. Its texture is not mentioned to the
    // renderer, so its survival shows that the pass followed the material.
    renderer->m_Materials.push_back(PPtr<Object>(Load(kRendererMaterial)));
    // With the material gone, nothing refers to its texture any more. The texture is loaded on the
    // next line so that the pass has something to unload.
    DestroySingleObject(Load(kDestroyedMaterial));
    ASSERT_NE(Load(kMaterialOfDestroyed), nullptr);
    ASSERT_NE(Load(kRendererTexture), nullptr);
    // Loaded for its effect only: without it the check after the pass would hold simply because
    // the texture was never read.
    Load(kUnreferenced);

    const std::string console = Collect();
    EXPECT_TRUE(IsLoaded(kRendererMaterial));
    EXPECT_TRUE(IsLoaded(kRendererTexture));
    EXPECT_FALSE(IsLoaded(kMaterialOfDestroyed));
    EXPECT_FALSE(IsLoaded(kUnreferenced));
    // What went is read again when it is asked for.
    EXPECT_NE(Load(kUnreferenced), nullptr);

    // Both lines of the pass.
    EXPECT_TRUE(std::regex_search(console, std::regex("\nUnloading [0-9]+ unused Assets to reduce memory usage\\. Loaded Objects now: [0-9]+\\.\n"))) << console;
    // The pattern allows any figures but fixes the rest, including the two blanks before
    // DeleteObjects and the empty line at the end.
    EXPECT_TRUE(std::regex_search(console, std::regex("Total: [0-9.]+ ms \\(FindLiveObjects: [0-9.]+ ms CreateObjectMapping: [0-9.]+ ms "
                                                      "MarkObjects: [0-9.]+ ms  DeleteObjects: [0-9.]+ ms\\)\n\n")))
        << console;
}

TEST_F(UnusedAssets, TheResourcesTableAndPreloadDataKeepNothingAlive)
{
    ResourceManager* resources = dynamic_cast<ResourceManager*>(InstanceIDToObject(m_Persistent->GetInstanceID("mainData", 14)));
    ASSERT_NE(resources, nullptr);
    // TearDown empties this slot again before it destroys the resource manager, which would
    // otherwise leave a dangling pointer behind.
    SetManagerSlot(ManagerContext::kResourceManager, resources);
    ASSERT_NE(resources->Load("res/only", ClassID(Object)), nullptr);
    // Kept itself (not to be saved), the preload data is still a leaf.
    Load(kPreload)->SetHideFlags(4);
    // Loaded separately so that it is in memory when the pass runs. The preload data survives and
    // still lists it, yet it must go.
    Load(kPreloadOnly);

    Collect();
    EXPECT_TRUE(Object::IDToPointer(resources->GetInstanceID()) != nullptr);
    EXPECT_TRUE(IsLoaded(kPreload));
    EXPECT_FALSE(IsLoaded(kResourcesOnly));
    EXPECT_FALSE(IsLoaded(kPreloadOnly));
    // The table entry outlives the texture: the same path finds it again, reads it from the file,
    // and the object comes back under its former instance ID.
    Object* again = resources->Load("res/only", ClassID(Object));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInstanceID(), ID(kResourcesOnly));
}

TEST_F(UnusedAssets, ScriptsKeepWhatTheirStaticsFieldsAndSuspendedCoroutinesHold)
{
    void* arguments[1] = {Wrapper(kStaticField)};
    CallStaticMethod(TestClass("AssetStatics"), "Keep", arguments);
    // A static of a generic class is tested apart from the ordinary one, with its own texture, so
    // each of the two paths can fail by itself.
    void* generic[1] = {Wrapper(kGenericStatic)};
    CallStaticMethod(TestClass("AssetStatics"), "KeepInGeneric", generic);
    GameObject* keeper = MakeGameObject("Keeper");
    MonoBehaviour* behaviour = AddScript(*keeper, "AssetKeeper");
    ASSERT_NE(behaviour, nullptr);
    ScriptingObjectPtr exception = nullptr;
    behaviour->InvokeMethodOrCoroutine(behaviour->FindMethod("KeepInField"), Wrapper(kBehaviourField), &exception);
    ASSERT_EQ(exception, nullptr);
    behaviour->InvokeMethodOrCoroutine(behaviour->FindMethod("KeepInCoroutine"), Wrapper(kCoroutineLocal), &exception);
    ASSERT_EQ(exception, nullptr);
    // A coroutine in the list shows that the method has been suspended and has not run to its end.
    // Otherwise there would be no live local to hold the texture.
    ASSERT_FALSE(behaviour->GetCoroutines().IsEmpty());
    RunFrame();
    Load(kUnreferenced);

    // Nothing but the scripts' references holds them; a full collection of the runtime's heap
    // first, so that what survives is held for real.
    CollectAndFinalize();
    Collect();
    EXPECT_TRUE(IsLoaded(kStaticField));
    EXPECT_TRUE(IsLoaded(kGenericStatic)) << "held by a generic class's static";
    EXPECT_TRUE(IsLoaded(kBehaviourField));
    EXPECT_TRUE(IsLoaded(kCoroutineLocal));
    EXPECT_FALSE(IsLoaded(kUnreferenced));

    // Once the coroutine is stopped its local keeps nothing.
    behaviour->StopAllCoroutines();
    // The runtime's heap is collected again before the assets, so that a stopped coroutine not yet
    // collected does not blur the result. The static field's texture has to survive this second
    // pass as well.
    CollectAndFinalize();
    Collect();
    EXPECT_FALSE(IsLoaded(kCoroutineLocal));
    EXPECT_TRUE(IsLoaded(kStaticField));
}

TEST_F(UnusedAssets, RunTimeObjectsGoUnlessMarkedNotToBeSavedAndSceneObjectsStay)
{
    Material* dropped = static_cast<Material*>(Object::CreateByClassID(ClassID(Material)));
    Material* kept = static_cast<Material*>(Object::CreateByClassID(ClassID(Material)));
    kept->SetHideFlags(4);
    // The kept material is the only thing that refers to this texture, so the texture's survival
    // depends on the pass following a material that is itself kept just by its flag.
    kept->m_Texture = PPtr<Object>(Load(kRendererTexture));
    // The IDs are taken before the pass. Afterwards the pointer to the dropped material may not be
    // used, and a lookup by ID is the way to ask whether it still exists.
    const SInt32 droppedID = dropped->GetInstanceID();
    const SInt32 keptID = kept->GetInstanceID();
    // A scene object nothing refers to.
    GameObject* lonely = MakeGameObject("Lonely");
    const SInt32 lonelyID = lonely->GetInstanceID();
    const SInt32 transformID = lonely->GetTransformComponent()->GetInstanceID();

    Collect();
    EXPECT_EQ(Object::IDToPointer(droppedID), nullptr);
    EXPECT_NE(Object::IDToPointer(keptID), nullptr);
    EXPECT_TRUE(IsLoaded(kRendererTexture)) << "followed from the kept material";
    EXPECT_NE(Object::IDToPointer(lonelyID), nullptr);
    EXPECT_NE(Object::IDToPointer(transformID), nullptr);
    // Made at run time, the material is not persistent, so the loop in TearDown would leave it
    // alive with its flag still set.
    DestroySingleObject(kept);
}

TEST_F(UnusedAssets, AScriptObjectIsNoRootItSurvivesWhenReferencedAndIsToldWhenItGoes)
{
    ScriptFor("UnloadedScriptObject");
    ScriptingObjectPtr kept = CreateScriptableObjectByName("UnloadedScriptObject");
    ScriptingObjectPtr dropped = CreateScriptableObjectByName("UnloadedScriptObject");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    Object* keptObject = ManagedObjectToObject(kept);
    Object* droppedObject = ManagedObjectToObject(dropped);
    keptObject->SetName("kept");
    droppedObject->SetName("dropped");
    const SInt32 keptID = keptObject->GetInstanceID();
    const SInt32 droppedID = droppedObject->GetInstanceID();
    // The static field is what separates the two objects: both have the same class and were made
    // in the same way, and only this one is handed to a script that holds on to it.
    void* arguments[1] = {kept};
    CallStaticMethod(TestClass("AssetStatics"), "Keep", arguments);
    // Drops what creating the objects may have traced, so the list checked below holds nothing but
    // the messages of the pass.
    ClearTrace();

    Collect();
    EXPECT_NE(Object::IDToPointer(keptID), nullptr);
    EXPECT_EQ(Object::IDToPointer(droppedID), nullptr);
    // One message and no more: the dropped object is told before it goes, and the kept one is not
    // disabled by the pass.
    EXPECT_THAT(TraceTexts(), ::testing::ElementsAre("OnDisable dropped"));
}

TEST(UnusedAssetIDMapping, HashedAndDirectMappingsAnswerAlike)
{
    struct Case
    {
        SInt32 largest;
        bool direct;
    };
    // The middle cases sit on both sides of the switch: with a largest ID of 63999 the map uses
    // the direct array, with 64000 it hashes. The outer two lie well inside each range.
    const Case cases[] = {{4, true}, {63999, true}, {64000, false}, {200000, false}};
    for (const Case& c : cases)
    {
        UnusedAssetIDMap mapping(c.largest);
        EXPECT_EQ(mapping.UsesDirectArray(), c.direct) << c.largest;
        // Many negative IDs make the map grow more than once.
        for (int i = 0; i < 1000; ++i)
            mapping.Insert(-10002 - 2 * i, i);
        mapping.Insert(2, 1000);
        if (c.largest > 0)
            mapping.Insert(c.largest, 1001);
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(mapping.Find(-10002 - 2 * i), i) << c.largest;
        EXPECT_EQ(mapping.Find(2), 1000) << c.largest;
        if (c.largest > 0)
        {
            EXPECT_EQ(mapping.Find(c.largest), 1001) << c.largest;
        }
        // The probes lie between, beside and far beyond the inserted keys. For a largest ID of 4
        // the value 6 is just past the end and has to give -1 too. As the stored values start at
        // 0, -1 cannot be mistaken for one of them.
        for (SInt32 missing : {0, 6, -2, c.largest + 2, -20000000})
            EXPECT_EQ(mapping.Find(missing), -1) << c.largest << " " << missing;
    }
}
} // namespace

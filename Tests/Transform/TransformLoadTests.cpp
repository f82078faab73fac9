// Transforms read object by object from a damaged file, as references resolve them: each link a
// transform's check resolves may load another transform, and that load's clean-up may edit the list
// the first check is walking.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Chains of nested transforms with damaged links (found by the scene-load fuzz target): a child
// whose load fails after it linked itself to its parent leaves the parent's list while the
// parent's check is resolving it; a child whose load adds to its parent's list moves the list's
// storage under the entry being resolved (a use after free the address sanitizer pass sees).
TEST(TransformLoad, DamagedChainsLoadObjectByObjectWithEveryChildListWalkedAsItStands)
{
    databuilder::StartObjectModel(nullptr);
    for (const char* seed : {"child-list-edited-while-a-child-loads", "child-list-moved-while-a-child-loads"})
    {
        SCOPED_TRACE(seed);
        std::string text;
        ASSERT_TRUE(ReadStringFromFile(&text, std::string(ILVAR_FUZZ_SEEDS_DIR) + "/fuzz_scene_load/" + seed));
        DataFolder data;
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), AppendPathName(data.Folder(), "mainData")));
        std::vector<UInt8> bytes(text.begin(), text.end());
        UInt8* block = bytes.data();
        SerializedFile file;
        ASSERT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0));
        data.Open();

        LogRecorder log;
        std::vector<Transform*> loaded;
        for (const SerializedObjectEntry& entry : file.GetObjects())
        {
            if (Object::IsDerivedFrom(file.GetClassID(entry.localIdentifierInFile), ClassID(GameManager)))
                continue;
            if (Transform* transform = data.LoadAs<Transform>("mainData", entry.localIdentifierInFile))
                loaded.push_back(transform);
        }
        ASSERT_FALSE(loaded.empty());
        // What loaded is a sound hierarchy: each child listed is a live transform that names the lister.
        for (Transform* transform : loaded)
        {
            for (int i = 0; i < transform->GetChildCount(); ++i)
            {
                ASSERT_NE(transform->GetChild(i), nullptr);
                EXPECT_EQ(transform->GetChild(i)->GetParent(), transform);
            }
        }
        EXPECT_FALSE(log.Messages().empty());
    }
}

// The scene file read as a level is (every object at once, then integrated) or object by object as
// references resolve them; then checked, activated and destroyed as the player's clean-up does: game
// objects with their hierarchies first, then whatever is left.
enum class LoadOrder
{
    kAllAtOnce,
    kOneByOne,
};

template<class Check>
void LoadCheckAndDestroy(DataFolder& data, const SerializedFile& file, LoadOrder order, Check checkLoaded)
{
    std::vector<SInt32> localIDs;
    for (const SerializedObjectEntry& entry : file.GetObjects())
    {
        if (!Object::IsDerivedFrom(file.GetClassID(entry.localIdentifierInFile), ClassID(GameManager)))
            localIDs.push_back(entry.localIdentifierInFile);
    }
    std::vector<SInt32> before;
    Object::FindAllDerivedObjectIDs(ClassID(Object), &before, true);
    PersistentManager& manager = data.Manager();
    if (order == LoadOrder::kAllAtOnce)
    {
        std::vector<SInt32> instanceIDs(localIDs.size(), 0);
        manager.Lock();
        manager.LoadFileCompletelyThreaded("mainData", localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, nullptr);
        CompleteLoadQueue queue;
        manager.MoveThreadedObjectsToQueue(queue);
        manager.Unlock();
        queue.RegisterAll();
        queue.SortAndRunAll(3);
    }
    else
    {
        for (SInt32 localID : localIDs)
            data.Load("mainData", localID);
    }

    checkLoaded();

    std::vector<SInt32> all;
    Object::FindAllDerivedObjectIDs(ClassID(Object), &all, true);
    std::vector<SInt32> loaded;
    std::set_difference(all.begin(), all.end(), before.begin(), before.end(), std::back_inserter(loaded));
    for (SInt32 id : loaded)
    {
        if (Object* object = Object::IDToPointer(id))
            object->CheckConsistency();
    }
    for (SInt32 id : loaded)
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        gameObject->Deactivate(0);
        gameObject->SetActiveRecursively(true);
        if (GetParentGameObject(*gameObject) == nullptr)
            gameObject->Activate();
    }
    for (SInt32 id : loaded)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->GetClassID() == ClassID(GameObject))
            DestroyObjectChecked(object);
    }
    for (SInt32 id : loaded)
        DestroySingleObject(Object::IDToPointer(id));
}

// Three nested game objects; the middle one's list names its Transform in a file that is not
// there. Read object by object, the middle transform loads as its parent's child before its game
// object, whose check then gives that game object a new Transform: the middle transform must not be
// listed as a second one (destroyed with the game object while its child still pointed to it).
const char kMiddleTransformUnlisted[] = R"({"files": [{"path": "mainData", "objects": [
  {"class": "GameObject", "local": 1, "fields": {"m_Name": "Top", "m_Component": [2], "m_IsActive": true}},
  {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1, "m_Children": [4]}},
  {"class": "GameObject", "local": 3, "fields": {"m_Name": "Middle", "m_Component": [[4, {"file": "missing.assets", "local": 4}]], "m_IsActive": true}},
  {"class": "Transform", "local": 4, "fields": {"m_GameObject": 3, "m_Father": 2, "m_Children": [6]}},
  {"class": "GameObject", "local": 5, "fields": {"m_Name": "Bottom", "m_Component": [6], "m_IsActive": true}},
  {"class": "Transform", "local": 6, "fields": {"m_GameObject": 5, "m_Father": 4}}
]}]})";

TEST(TransformLoad, TransformReadBeforeItsGameObjectIsNeverItsSecondTransform)
{
    databuilder::StartObjectModel(nullptr);
    std::string text;
    {
        DataFolder built;
        BuildInto(kMiddleTransformUnlisted, built.Folder());
        ASSERT_TRUE(ReadStringFromFile(&text, AppendPathName(built.Folder(), "mainData")));
    }
    for (LoadOrder order : {LoadOrder::kAllAtOnce, LoadOrder::kOneByOne})
    {
        SCOPED_TRACE(order == LoadOrder::kAllAtOnce ? "all at once" : "one by one");
        DataFolder data;
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), AppendPathName(data.Folder(), "mainData")));
        std::vector<UInt8> bytes(text.begin(), text.end());
        UInt8* block = bytes.data();
        SerializedFile file;
        ASSERT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0));
        data.Open();

        LogRecorder log;
        LoadCheckAndDestroy(data, file, order, [&] {
            // Each game object has one Transform, and every transform in a hierarchy is the Transform
            // of its game object: the hierarchy walks of activation and destruction reach all of them.
            std::vector<Object*> objects;
            Object::FindAllDerivedObjects(ClassID(GameObject), &objects, false);
            for (Object* object : objects)
                EXPECT_EQ(static_cast<GameObject*>(object)->CountDerivedComponents(ClassID(Transform)), 1) << object->GetName();
            objects.clear();
            Object::FindAllDerivedObjects(ClassID(Transform), &objects, false);
            for (Object* object : objects)
            {
                Transform* transform = static_cast<Transform*>(object);
                if (transform->GetParent() == nullptr && transform->GetChildCount() == 0)
                    continue;
                ASSERT_NE(transform->GetGameObject(), nullptr);
                EXPECT_EQ(transform->GetGameObject()->GetTransformComponent(), transform) << transform->GetGameObject()->GetName();
                for (int i = 0; i < transform->GetChildCount(); ++i)
                    EXPECT_EQ(transform->GetChild(i)->GetParent(), transform);
            }
        });
        // The damage is reported where it is mended.
        EXPECT_EQ(log.Count("Component Transform could not be loaded when loading game object. Cleaning up!"), 1);
    }
}
} // namespace

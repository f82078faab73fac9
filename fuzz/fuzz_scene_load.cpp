// DEPS: ilvar_databuilder
// A scene file from arbitrary bytes through everything that follows its read, with the classes of
// the demo (the engine's and the physics classes) registered and a physics world running: the
// persistent manager's loads, the integration of a level's objects (registration, the repair of
// hierarchy links, completion bucket by bucket), the objects' consistency checks, activation and
// deactivation of every hierarchy, and the destruction of everything. Each input is loaded twice:
// as a level is (every object read at once, then integrated), and object by object on the main
// thread as references are resolved. Seeds: the data builder's demo and minimal mainData files.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/databuilder/DataBuilder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kPath[] = "fuzzed scene";
// Bounds the work of one input: a file lists at most this many objects to read.
const size_t kMaximumObjects = 4096;

PersistentManager* gPersistentManager = nullptr;

std::vector<SInt32> LiveIDs(int classID)
{
    std::vector<SInt32> ids;
    Object::FindAllDerivedObjectIDs(classID, &ids, true);
    return ids;
}

// The live objects that were not there before the input was read.
std::vector<SInt32> LoadedIDs(const std::vector<SInt32>& before)
{
    std::vector<SInt32> loaded;
    for (SInt32 id : LiveIDs(ClassID(Object)))
    {
        if (!std::binary_search(before.begin(), before.end(), id))
            loaded.push_back(id);
    }
    return loaded;
}

// What a scene goes through once it is loaded, then its end.
void CheckActivateAndDestroy(const std::vector<SInt32>& before)
{
    for (SInt32 id : LoadedIDs(before))
    {
        if (Object* object = Object::IDToPointer(id))
            object->CheckConsistency();
    }
    for (SInt32 id : LoadedIDs(before))
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        gameObject->Deactivate(0);
        gameObject->SetActiveRecursively(true);
        if (GetParentGameObject(*gameObject) == nullptr)
            gameObject->Activate();
    }
    // Game objects with their hierarchies first, as the player's clean-up does, then the rest.
    for (SInt32 id : LoadedIDs(before))
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->GetClassID() == ClassID(GameObject))
            DestroyObjectChecked(object);
    }
    for (SInt32 id : LoadedIDs(before))
        DestroySingleObject(Object::IDToPointer(id));
}

bool IsSceneObject(SerializedFile& file, SInt32 localID)
{
    return !Object::IsDerivedFrom(file.GetClassID(localID), ClassID(GameManager));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The fixture lives for the whole run and is never taken down: what it allocates is not a leak.
    __lsan::ScopedDisabler fixtureLivesUntilExit;
#endif
#endif
    SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
    databuilder::StartObjectModel(nullptr);
    gPersistentManager = new PathNamePersistentManager(2);
    Object* physics = Object::CreateByClassID(ClassID(PhysicsManager));
    physics->Reset();
    SetManagerSlot(ManagerContext::kPhysicsManager, physics);
    physics->CompleteLoad(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<UInt8> bytes(data, data + size);
    std::vector<UInt8*> blocks;
    for (size_t offset = 0; offset < bytes.size(); offset += kSerializedFileMemoryBlockSize)
        blocks.push_back(bytes.data() + offset);
    PersistentManager& manager = *gPersistentManager;
    const std::vector<SInt32> before = LiveIDs(ClassID(Object));

    for (int pass = 0; pass < 2; ++pass)
    {
        if (!manager.LoadFileFromMemory(kPath, blocks.data(), 0, bytes.size()))
            return 0;
        std::vector<SInt32> localIDs;
        {
            manager.Lock();
            SerializedFile* file = manager.GetSerializedFile(kPath);
            if (file != nullptr)
            {
                std::vector<SInt32> all;
                file->GetAllLocalIDs(all);
                for (SInt32 localID : all)
                {
                    if (IsSceneObject(*file, localID) && localIDs.size() < kMaximumObjects)
                        localIDs.push_back(localID);
                }
            }
            manager.Unlock();
        }
        if (pass == 0)
        {
            // As a level: one range of instance IDs, read at once, integrated, completed in buckets.
            std::vector<SInt32> instanceIDs(localIDs.size(), 0);
            manager.Lock();
            if (!localIDs.empty())
                manager.LoadFileCompletelyThreaded(kPath, localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, nullptr);
            CompleteLoadQueue queue;
            manager.MoveThreadedObjectsToQueue(queue);
            manager.Unlock();
            queue.RegisterAll();
            queue.SortAndRunAll(3);
        }
        else
        {
            // As references resolve them: one object at a time on the main thread.
            for (SInt32 localID : localIDs)
                InstanceIDToObject(manager.GetInstanceID(kPath, localID));
        }
        CheckActivateAndDestroy(before);
        manager.UnloadFile(kPath);
        manager.ForgetFileInstanceIDs(kPath);
    }
    return 0;
}

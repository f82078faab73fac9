/*
 * Resolves assets by name in two separate ways. The first is a fixed table of built-in resources,
 * which is created on demand, filled once with instance IDs from the persistent manager, sorted,
 * and then searched by name and class. The second is a serialized container of lower-case paths,
 * sorted after reading so that a path can be found by binary search. Both end in
 * InstanceIDToObject, which yields the object, and a class check that decides whether it is the
 * one wanted. A path load also walks the dependency records of the matched entry, while a built-in
 * lookup does not.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
// The engine's own assets in the built-in resources file. Only these places, names and classes
// are fixed; what the objects hold is game data.
const BuiltinResourceName kBuiltinResources[] = {
    {1, "Normal-DiffuseFast.shader", "Shader"},
    {2, "Normal-Bumped.shader", "Shader"},
    {3, "Normal-Glossy.shader", "Shader"},
    {4, "Normal-BumpSpec.shader", "Shader"},
    {5, "Normal-DiffuseDetail.shader", "Shader"},
    {6, "Normal-VertexLit.shader", "Shader"},
    {7, "Normal-Diffuse.shader", "Shader"},
    {8, "Normal-Parallax.shader", "Shader"},
    {9, "Normal-ParallaxSpec.shader", "Shader"},
    {10, "Illumin-Diffuse.shader", "Shader"},
    {11, "Illumin-Bumped.shader", "Shader"},
    {12, "Illumin-Glossy.shader", "Shader"},
    {13, "Illumin-BumpSpec.shader", "Shader"},
    {14, "Illumin-VertexLit.shader", "Shader"},
    {15, "Illumin-Parallax.shader", "Shader"},
    {16, "Illumin-ParallaxSpec.shader", "Shader"},
    {20, "Reflect-Diffuse.shader", "Shader"},
    {21, "Reflect-Bumped.shader", "Shader"},
    {22, "Reflect-Glossy.shader", "Shader"},
    {23, "Reflect-BumpSpec.shader", "Shader"},
    {24, "Reflect-VertexLit.shader", "Shader"},
    {25, "Reflect-BumpNolight.shader", "Shader"},
    {26, "Reflect-BumpVertexLit.shader", "Shader"},
    {27, "Reflect-Parallax.shader", "Shader"},
    {28, "Reflect-ParallaxSpec.shader", "Shader"},
    {30, "Alpha-Diffuse.shader", "Shader"},
    {31, "Alpha-Bumped.shader", "Shader"},
    {32, "Alpha-Glossy.shader", "Shader"},
    {33, "Alpha-BumpSpec.shader", "Shader"},
    {34, "Alpha-VertexLit.shader", "Shader"},
    {35, "Alpha-Parallax.shader", "Shader"},
    {36, "Alpha-ParallaxSpec.shader", "Shader"},
    {50, "AlphaTest-VertexLit.shader", "Shader"},
    {51, "AlphaTest-Diffuse.shader", "Shader"},
    {52, "AlphaTest-Bumped.shader", "Shader"},
    {53, "AlphaTest-Glossy.shader", "Shader"},
    {54, "AlphaTest-BumpSpec.shader", "Shader"},
    {60, "Shadow-ScreenBlur.shader", "Shader"},
    {61, "Camera-DepthTexture.shader", "Shader"},
    {62, "Camera-DepthNormalTexture.shader", "Shader"},
    {63, "Internal-PrePassLighting.shader", "Shader"},
    {64, "Internal-PrePassCollectShadows.shader", "Shader"},
    {65, "Internal-CombineDepthNormals.shader", "Shader"},
    {66, "Internal-BlitCopy.shader", "Shader"},
    {67, "Shadow-ScreenBlurRotated.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {100, "Decal.shader", "Shader"},
    {101, "Flare.shader", "Shader"},
    {102, "Internal-Flare.shader", "Shader"},
    {103, "skybox cubed.shader", "Shader"},
    {104, "skybox.shader", "Shader"},
    {105, "Internal-Halo.shader", "Shader"},
    {200, "Particle Add.shader", "Shader"},
    {201, "Particle AddMultiply.shader", "Shader"},
    {202, "Particle AddSmooth.shader", "Shader"},
    {203, "Particle Alpha Blend.shader", "Shader"},
    {205, "Particle Multiply.shader", "Shader"},
    {206, "Particle MultiplyDouble.shader", "Shader"},
    {207, "Particle Premultiply Blend.shader", "Shader"},
    {208, "Particle VertexLit Blended.shader", "Shader"},
    {9000, "Internal-GUITextureClip.shader", "Shader"},
    {9001, "Internal-GUITextureClipText.shader", "Shader"},
    {9002, "Internal-GUITexture.shader", "Shader"},
    {9003, "Internal-GUITextureBlit.shader", "Shader"},
    {10101, "Font.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {10103, "Arial.ttf", "Texture2D"},
    {10300, "Default-Particle.psd", "Texture2D"},
    {10401, "ExitPrompt_back.png", "Texture2D"},
    {10402, "ExitPrompt_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10301, "Default-Particle.mat", "Material"},
    {10302, "Default-Diffuse.mat", "Material"},
    {10102, "Arial.ttf", "Font"},
    {10200, "Sphere.fbx", "Mesh"},
    {10202, "Cube.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11998, "DeveloperConsole", "MonoScript"},
    {11999, "UserAuthorizationDialog", "MonoScript"},
    {12000, "Terrain", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
};

// Orders by name first and class ID second, because a name alone is not unique: "Arial.ttf" stands
// in the table as a Texture2D, a Material and a Font. InitializeResources sorts with this order
// and Find searches with it, so the two must go on sharing it.
bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    const int order = std::strcmp(a.name, b.name);
    return order != 0 ? order < 0 : a.classID < b.classID;
}

// Null before any constructor of a static object runs, so the table can be asked for that early.
BuiltinResourceManager* gBuiltinResources = nullptr;

// Does nothing when the table exists. Both the registered start-up and GetResourceManager call it,
// in either order, and a second call must not drop a table that is already filled.
void CreateBuiltinResourceTable()
{
    if (gBuiltinResources == nullptr)
        gBuiltinResources = new BuiltinResourceManager();
}
} // namespace

// Leaves the pointer null, so a second call is harmless and the next GetResourceManager starts
// over with an unfilled table. References and Resource pointers obtained earlier dangle after
// this.
void DestroyBuiltinResourceTable()
{
    delete gBuiltinResources;
    gBuiltinResources = nullptr;
}

namespace
{
// Its one static instance exists for its constructor, which registers the create and destroy
// functions as a pair during static initialization.
struct RegisterBuiltinResourceTableLifetime
{
    RegisterBuiltinResourceTableLifetime() { RegisterStartupShutdownPair(CreateBuiltinResourceTable, DestroyBuiltinResourceTable); }
} gRegisterBuiltinResourceTableLifetime;

// The object itself when its class derives from classID, else a game object's first component that
// does; null otherwise.
Object* MatchResource(Object* object, int classID)
{
    if (object == nullptr)
        return nullptr;
    // The object itself is tried before its components, so a request for the GameObject class
    // answers the game object and does not search it.
    if (Object::IsDerivedFrom(object->GetClassID(), classID))
        return object;
    if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        return gameObject->FindComponentDerivedFrom(classID);
    return nullptr;
}

// The matcher of the class-ID loads; userData is the class ID.
Object* MatchClass(Object& object, void* classID)
{
    // The pointer leads to the classID parameter of the calling Load or LoadAll, which outlives
    // the matching because the matcher runs inside that call.
    return MatchResource(&object, *static_cast<int*>(classID));
}

// The key is the lowered path, or begins with it (letter case ignored) and goes on with "/".
bool IsAtOrBelowPath(const std::string& key, const std::string& loweredPath)
{
    // The empty path is the root, and every key lies below it.
    if (loweredPath.empty())
        return true;
    if (key.size() < loweredPath.size())
        return false;
    // Only the key is lowered here. The caller passes a path that is already lowered, so LoadAll
    // pays for that once and not per entry.
    for (size_t i = 0; i < loweredPath.size(); ++i)
    {
        if (ToLower(key[i]) != loweredPath[i])
            return false;
    }
    // The character after the prefix must end a path component: "ui" takes "ui" and "ui/button"
    // but not "uibutton". The size test comes first, so the index is inside the key whenever it is
    // read.
    return key.size() == loweredPath.size() || key[loweredPath.size()] == '/';
}
} // namespace

// ---- Built-in resource table ----

const BuiltinResourceName* GetBuiltinResourceNames(size_t& count)
{
    // Derived from the array, so it follows when entries are added or removed.
    count = sizeof(kBuiltinResources) / sizeof(kBuiltinResources[0]);
    // These are the entries in written order, which is not sorted: 10101 stands before 10001. Code
    // that needs a search order must use the manager's own sorted copy.
    return kBuiltinResources;
}

const char BuiltinResourceManager::kResourcePath[] = "Library/ilvar default resources";

BuiltinResourceManager& GetResourceManager()
{
    // Makes the table if the registered start-up has not run yet or the table was destroyed. The
    // result may therefore be unfilled, which IsInitialized tells.
    CreateBuiltinResourceTable();
    return *gBuiltinResources;
}

void InitializeBuiltinResources()
{
    GetResourceManager().InitializeResources();
}

// Builds the searchable copy of the fixed table. Each entry pairs its place in the resources file
// with an instance ID from the persistent manager. No object is loaded here; that waits for
// GetBuiltinResource.
void BuiltinResourceManager::InitializeResources()
{
    // A second fill is refused and the existing entries stay, so pointers returned by Find remain
    // good.
    if (m_Initialized)
    {
        ErrorString("The built-in resources are already initialized");
        return;
    }
    // Checked before any member is changed: a refused call leaves the table unfilled, and it can
    // be tried again once the manager exists.
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    if (persistentManager == nullptr)
    {
        ErrorString("The built-in resources cannot be initialized before the persistent manager exists");
        return;
    }
    m_ResourcePath = kResourcePath;
    m_Resources.clear();
    m_Resources.reserve(sizeof(kBuiltinResources) / sizeof(kBuiltinResources[0]));
    for (const BuiltinResourceName& entry : kBuiltinResources)
    {
        // The ID belongs to the pair of file path and local ID, so the path must be the one under
        // which the persistent manager knows the file.
        const SInt32 instanceID = persistentManager->GetInstanceID(m_ResourcePath, entry.localID);
        m_Resources.push_back({entry.name, Object::StringToClassID(entry.className), entry.localID, instanceID, false});
    }
    // Find uses a binary search, so the flag below is set only after the entries are in order.
    std::sort(m_Resources.begin(), m_Resources.end(), ResourceLess);
    m_Initialized = true;
}

// Binary search for the exact pair of name and class. The pointer leads into the vector and holds
// until the table is destroyed. The name is compared byte by byte, so letter case matters here,
// unlike in path loads.
const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(int classID, const char* name) const
{
    // Only name and class take part in the comparison; the remaining fields are fillers.
    const Resource key = {name, classID, 0, 0, false};
    const auto found = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, ResourceLess);
    // lower_bound gives the first entry not less than the key, which may be a neighbour: asking
    // for "Cube.fbx" as a Shader can land on the Mesh entry or on a later name. Both parts are
    // therefore checked again. An unfilled table gives end and so null.
    if (found == m_Resources.end() || found->classID != classID || std::strcmp(found->name, name) != 0)
        return nullptr;
    return &*found;
}

// ---- ResourceManager ----

template<class TransferFunction>
void ResourceManager::Dependency::Transfer(TransferFunction& transfer)
{
    // The names and the order of these two fields are part of the serialized layout.
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

// One routine serves every transfer direction. The vector of pairs is announced with the type
// string "map", and only a read is followed by sorting. The stable sort keeps file order among
// equal keys, which decides which of several objects under one path Load tries first.
template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Container, "m_Container", "map");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if (transfer.IsReading())
    {
        // A file keeps the container in key order; sorting again makes the range search safe for
        // any file.
        std::stable_sort(m_Container.begin(), m_Container.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
        // PreloadDependencies searches these records by instance ID, so they are put in that order
        // whatever order the file had. If two records name the same object, the search finds the
        // first.
        std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), [](const Dependency& a, const Dependency& b) {
            return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
        });
    }
}

IMPLEMENT_CLASS(ResourceManager)
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

ResourceManager::Range ResourceManager::FindPathRange(const std::string& path) const
{
    // Only the query is lowered, so the stored keys must already be lower case to be found. With
    // keys "a", "b", "b", "c", the path "B" gives the range of the two "b" entries; an unknown
    // path gives an empty range.
    const std::string key = ToLowerString(path);
    const auto first = std::lower_bound(m_Container.begin(), m_Container.end(), key,
                                        [](const Entry& entry, const std::string& value) { return entry.first < value; });
    const auto last = std::upper_bound(first, m_Container.end(), key,
                                       [](const std::string& value, const Entry& entry) { return value < entry.first; });
    return Range(first, last);
}

// Loads what the object depends on, directly and through other records, but not the object itself,
// which Load and LoadAll have read before calling. An object without a record simply has nothing
// more to load.
void ResourceManager::PreloadDependencies(SInt32 instanceID)
{
    // Depth first with an explicit stack (a long chain in a file must not exhaust the call stack):
    // each frame is an entry and the index of its next dependency.
    std::set<SInt32> visited;
    // Points into m_DependentAssets, which must not be changed or re-sorted while the walk runs.
    std::vector<std::pair<const Dependency*, size_t>> stack;
    // Starts a frame for an object that has a record and was not entered before. With A needing B
    // and B needing A, the second request for A returns at once, so the cycle ends.
    auto enter = [&](SInt32 id) {
        if (visited.count(id) != 0)
            return;
        const auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id,
                                            [](const Dependency& entry, SInt32 value) { return entry.m_Object.GetInstanceID() < value; });
        if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id)
            return;
        // Marked on entry and not when the frame is finished; otherwise a cycle would be entered
        // again while its first frame is still open.
        visited.insert(id);
        stack.emplace_back(&*found, 0);
    };
    enter(instanceID);
    while (!stack.empty())
    {
        const Dependency& entry = *stack.back().first;
        // A reference into the stack, which emplace_back in enter may move. It is advanced before
        // enter is called and not touched afterwards.
        size_t& next = stack.back().second;
        if (next == entry.m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const PPtr<Object> dependency = entry.m_Dependencies[next++];
        // Loaded before its own dependencies are. If A needs B and C, and B needs D, the order is
        // B, D, C. The result is not used, so a dependency that cannot be read does not stop the
        // walk.
        InstanceIDToObject(dependency.GetInstanceID());
        enter(dependency.GetInstanceID());
    }
}

Object* ResourceManager::Load(const std::string& path, int classID)
{
    // The address of the parameter serves as user data for the duration of the call.
    return Load(path, &MatchClass, &classID);
}

std::vector<Object*> ResourceManager::LoadAll(const std::string& path, int classID)
{
    return LoadAll(path, &MatchClass, &classID);
}

Object* ResourceManager::Load(const std::string& path, Matcher* match, void* userData)
{
    // Only an exact path counts here; entries below it are left to LoadAll.
    const Range range = FindPathRange(path);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        const SInt32 instanceID = entry->second.GetInstanceID();
        Object* object = InstanceIDToObject(instanceID);
        // An entry whose object is missing or refused by the matcher is passed over. A texture and
        // a material may share a path, and the requested class then selects between them.
        if (Object* result = object != nullptr ? match(*object, userData) : nullptr)
        {
            // Uses the ID stored in the container and not that of the result, which may be a
            // component: the records are looked up by the stored object.
            PreloadDependencies(instanceID);
            return result;
        }
    }
    return nullptr;
}

// Scans the whole container, since the entries at and below a path need not be adjacent: "ui-old"
// sorts between "ui" and "ui/button" because "-" comes before "/". Each candidate is loaded before
// the matcher sees it, so a broad path reads many objects even if few match.
std::vector<Object*> ResourceManager::LoadAll(const std::string& path, Matcher* match, void* userData)
{
    const std::string lowered = ToLowerString(path);
    std::vector<Object*> results;
    for (const Entry& entry : m_Container)
    {
        if (!IsAtOrBelowPath(entry.first, lowered))
            continue;
        const SInt32 instanceID = entry.second.GetInstanceID();
        Object* object = InstanceIDToObject(instanceID);
        if (Object* result = object != nullptr ? match(*object, userData) : nullptr)
        {
            results.push_back(result);
            PreloadDependencies(instanceID);
        }
    }
    return results;
}

Object* ResourceManager::GetBuiltinResource(BuiltinResourceManager& table, int classID, const std::string& name)
{
    // These two shaders are asked for before the table is filled; a lookup then finds nothing.
    if (!table.IsInitialized() && name != "Internal-Halo.shader" && name != "Internal-GUITexture.shader")
        return nullptr;
    // An unfilled table has no entries, so the two names let through above also end in null here.
    const BuiltinResourceManager::Resource* resource = table.Find(classID, name.c_str());
    if (resource == nullptr)
        return nullptr;
    // Loads the object when needed. Its class is checked again because the file's content decides
    // the real class, while the entry holds only the expected one.
    Object* object = InstanceIDToObject(resource->instanceID);
    if (object != nullptr && Object::IsDerivedFrom(object->GetClassID(), classID))
        return object;
    if (!resource->reportedMissing)
    {
        // The field is mutable, so it can be set through the const pointer from Find. The lookup
        // is still retried on each request; only the message is limited to one.
        resource->reportedMissing = true;
        ErrorString("The resource " + name + " could not be loaded from the resource file!");
    }
    return nullptr;
}

// Gives the manager of path assets, whereas GetResourceManager gives the built-in table. An empty
// slot or an object of another type yields null.
ResourceManager* GetResourceManagerFromSlot()
{
    return dynamic_cast<ResourceManager*>(GetManagerSlot(ManagerContext::kResourceManager));
}

#include "Runtime/Misc/AssetBundleUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Misc/WWWCached.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{
// Registers file i of the bundle with the persistent manager; false when it cannot be read.
typedef std::function<bool(size_t index)> FileRegistration;
// Gives the bundle what its files are read from.
typedef std::function<void(AssetBundle& bundle)> SourceAttachment;

void UnloadFiles(const std::vector<std::string>& names, size_t count)
{
    PersistentManager& manager = GetPersistentManager();
    for (size_t i = 0; i < count && i < names.size(); ++i)
        manager.UnloadFile(names[i]);
}

AssetBundle* FindBundleObject(const std::string& firstFile)
{
    PersistentManager& manager = GetPersistentManager();
    for (SInt32 localID : {1, 2})
    {
        if (manager.GetClassIDInFile(firstFile, localID) == ClassID(AssetBundle))
            return dynamic_cast<AssetBundle*>(InstanceIDToObject(manager.GetInstanceID(firstFile, localID)));
    }
    return nullptr;
}

// The steps both kinds of bundle share once their file names are known.
AssetBundle* LoadBundleFromFiles(const std::vector<std::string>& names, const std::string& name, const FileRegistration& registerFile,
                                 const SourceAttachment& attach)
{
    if (names.empty() || !IsAssetBundleFileName(names.front()))
    {
        ErrorString("The bundle file is not a valid asset bundle.");
        return nullptr;
    }
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    for (const std::string& file : names)
    {
        if (manager.IsFileLoaded(file))
        {
            manager.Unlock();
            ErrorString(Format("The asset bundle '%s' can't be loaded because another asset bundle with the same files are already loaded",
                               name.c_str()));
            return nullptr;
        }
    }
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (!registerFile(i))
        {
            // Files left registered would make the same bundle fail later as "same files".
            UnloadFiles(names, i);
            manager.Unlock();
            ErrorString(Format("The asset bundle '%s' can't be loaded because it was not built with the right version or build target.",
                               name.c_str()));
            return nullptr;
        }
    }
    manager.Unlock();

    AssetBundle* bundle = FindBundleObject(names.front());
    if (bundle == nullptr)
    {
        // A bundle of streamed scenes has no bundle object of its own.
        bundle = static_cast<AssetBundle*>(Object::CreateByClassID(ClassID(AssetBundle)));
        bundle->Reset();
        attach(*bundle);
        bundle->CompleteLoad(4);
        return bundle;
    }
    const bool classesMatch = CheckAssetBundleClassCompatibility(*bundle);
    const bool scriptsMatch = CheckAssetBundleScriptCompatibility(*bundle);
    attach(*bundle);
    if (!classesMatch)
        ErrorString(Format("The asset bundle '%s' couldn't be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.",
                           name.c_str()));
    if (!scriptsMatch)
        ErrorString(Format("The asset bundle '%s' couldn't be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.",
                           name.c_str()));
    if (!classesMatch || !scriptsMatch)
    {
        UnloadAssetBundle(*bundle, true);
        return nullptr;
    }
    return bundle;
}

// The components of the file's game objects that the file did not bring (the load adds a
// Transform in place of one that could not be read): destroyed with their game object, or they
// would be left pointing at it.
void AddComponentsNotFromTheFile(std::set<SInt32>& loaded)
{
    std::vector<SInt32> added;
    for (SInt32 id : loaded)
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        for (const GameObject::ComponentPair& pair : gameObject->GetComponentContainer())
        {
            const SInt32 componentID = pair.component.GetInstanceID();
            if (componentID != 0 && loaded.count(componentID) == 0 && Object::IDToPointer(componentID) != nullptr)
                added.push_back(componentID);
        }
    }
    loaded.insert(added.begin(), added.end());
}

// Takes the objects' transforms out of their hierarchies (without resolving any link): a script
// may have put an asset under a scene object, or a scene object under an asset, and destroyed
// linked, the others would be left holding them. Children of other objects become roots, and are
// added to roots.
void LeaveHierarchies(const std::set<SInt32>& objects, std::vector<SInt32>& roots)
{
    std::vector<SInt32> orphans;
    for (SInt32 id : objects)
    {
        if (Transform* transform = dynamic_cast<Transform*>(Object::IDToPointer(id)))
            transform->LeaveHierarchy(&orphans);
    }
    for (SInt32 id : orphans)
    {
        if (objects.count(id) == 0)
            roots.push_back(id);
    }
}

bool ReadAt(File& file, int64_t position, std::vector<UInt8>& bytes, size_t count)
{
    bytes.resize(count);
    return count == 0 || file.Read(position, bytes.data(), count) == count;
}
} // namespace

bool IsAssetBundleFileName(const std::string& name)
{
    return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB");
}

AssetBundle* InstanceIDToAssetBundle(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return dynamic_cast<AssetBundle*>(object);
    return dynamic_cast<AssetBundle*>(LoadObjectByInstanceID(instanceID));
}

bool CheckAssetBundleClassCompatibility(AssetBundle& bundle)
{
    BuildSettings* settings = GetBuildSettingsIfLoaded();
    bool compatible = true;
    for (const AssetBundleClassInfo& entry : bundle.m_ClassCompatibility)
    {
        const UInt32 supported = settings != nullptr ? settings->GetClassHash(entry.classID) : 0;
        if (supported == 0 || supported == entry.hash)
            continue;
        WarningString(Format("AssetBundle loading failed because the %s class serialization hash does not match. Supported: %08x, loading: %08x\n",
                             Object::ClassIDToString(entry.classID).c_str(), supported, entry.hash));
        compatible = false;
    }
    return compatible;
}

bool CheckAssetBundleScriptCompatibility(AssetBundle& bundle)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (scripting == nullptr)
        return true;
    bool compatible = true;
    for (const AssetBundleScriptInfo& entry : bundle.m_ScriptCompatibility)
    {
        MonoScript* script = scripting->FindScript(entry.className, entry.nameSpace, entry.assemblyName);
        if (script == nullptr || script->GetPropertiesHash() == entry.hash)
            continue;
        WarningString(Format("AssetBundle loading failed because the %s script serialization hash does not match. Supported: %08x, loading: %08x\n",
                             script->GetScriptFullClassName().c_str(), script->GetPropertiesHash(), entry.hash));
        compatible = false;
    }
    return compatible;
}

AssetBundle* ExtractAssetBundle(IlvarWebStream* stream, const std::string& name)
{
    FileStream* files = stream != nullptr ? stream->GetFileStream() : nullptr;
    // Only files held in memory can be read straight from the stream.
    if (files == nullptr || !files->IsInMemory())
    {
        ErrorString("Failed to load asset bundle");
        return nullptr;
    }
    // A stream that failed (its CRC among others) does not load.
    if (stream->HasError())
    {
        ErrorString(stream->GetError());
        return nullptr;
    }
    const std::vector<FileEntry> entries = files->GetEntries();
    if (!entries.empty())
    {
        if (AssetBundle* existing = InstanceIDToAssetBundle(stream->GetAssetBundleInstanceID()))
            return existing;
    }
    std::vector<std::string> names;
    for (const FileEntry& entry : entries)
        names.push_back(entry.name);
    PersistentManager& manager = GetPersistentManager();
    const FileRegistration registerFile = [&](size_t index) {
        const FileEntry& entry = entries[index];
        return entry.blocks != nullptr && manager.LoadFileFromMemory(entry.name, entry.blocks, entry.begin, entry.end);
    };
    const SourceAttachment attach = [stream](AssetBundle& bundle) {
        bundle.SetWebStream(stream);
        stream->SetAssetBundleInstanceID(bundle.GetInstanceID());
    };
    return LoadBundleFromFiles(names, name, registerFile, attach);
}

AssetBundle* ExtractAssetBundleFromWWW(WWW& download)
{
    if (!download.HasDownloadedOrMayBlock())
        return nullptr;
    download.BlockUntilDone();
    if (download.GetType() == 2)
        return static_cast<WWWCached&>(download).GetAssetBundle();
    return ExtractAssetBundle(download.GetWebStream(), download.GetUrl());
}

AssetBundle* CreateAssetBundleFromFile(const std::string& path)
{
    File file;
    if (!file.Open(path, kReadPermission, kFileOpenQuiet))
        return nullptr;
    const int64_t fileLength = GetFileLength(path);
    std::vector<UInt8> prefix(43);
    const size_t prefixRead = file.Read(int64_t(0), prefix.data(), prefix.size());
    if (prefixRead < prefix.size())
    {
        ErrorString("Error while reading asset bundle header!");
        return nullptr;
    }
    std::string signature;
    UInt32 headerSize = 0;
    UInt32 levelCount = 0;
    const int prefixResult = ReadAssetBundleFilePrefix(prefix.data(), prefix.size(), signature, headerSize, levelCount);
    if (prefixResult == kBundleFileNotUncompressed)
    {
        ErrorString(Format("This asset bundle was not built uncompressed, expected id 'IlvarRaw', got '%s'", signature.c_str()));
        return nullptr;
    }
    if (prefixResult != kBundleFileHeaderRead)
        return nullptr;
    // A header, directory or file reaching past the end is a bundle file cut short (or damaged):
    // told as such, not as a bundle of another version.
    const auto corrupted = [&path]() -> AssetBundle* {
        ErrorString(Format("Failed to read file '%s' because it is corrupted.", path.c_str()));
        return nullptr;
    };
    // Sizes from the file are checked against the file before anything is sized by them.
    std::vector<UInt8> header;
    UInt32 directorySize = 0;
    if (int64_t(headerSize) > fileLength || !ReadAt(file, 0, header, headerSize) ||
        !ReadAssetBundleDirectorySize(header.data(), header.size(), levelCount, directorySize) ||
        int64_t(headerSize) + int64_t(directorySize) > fileLength)
        return corrupted();
    std::vector<UInt8> directory;
    if (!ReadAt(file, headerSize, directory, directorySize))
        return corrupted();
    file.Close();

    std::unique_ptr<std::vector<AssetBundleFileEntry>> entries(new std::vector<AssetBundleFileEntry>());
    if (!ParseAssetBundleDirectory(directory.data(), directory.size(), headerSize, *entries))
    {
        ErrorString("Failed to parsed asset bundle header");
        return nullptr;
    }
    std::vector<std::string> names;
    for (const AssetBundleFileEntry& entry : *entries)
    {
        if (int64_t(entry.offset) + int64_t(entry.size) > fileLength)
            return corrupted();
        names.push_back(entry.name);
    }
    const std::string absolutePath = PathToAbsolutePath(path);
    PersistentManager& manager = GetPersistentManager();
    const std::vector<AssetBundleFileEntry>& list = *entries;
    const FileRegistration registerFile = [&](size_t index) {
        return manager.LoadFileAt(list[index].name, absolutePath, TransferFlagReadFromFile, list[index].offset);
    };
    // The bundle takes the list (attached at most once); the registrations above still read it there.
    const SourceAttachment attach = [&entries](AssetBundle& bundle) { bundle.SetFileEntries(std::move(entries)); };
    return LoadBundleFromFiles(names, path, registerFile, attach);
}

AsyncOperation* CreateAssetBundleLoadOperation(AssetBundle& bundle, const std::string& name)
{
    AssetInfo info;
    bool found = true;
    if (name.empty())
        info = bundle.m_MainAsset;
    else
    {
        const AssetBundle::ContainerRange range = bundle.FindContainerRange(name);
        found = range.first != range.second;
        if (found)
            info = range.first->second;
    }
    if (!found || Object::IDToPointer(info.asset.GetInstanceID()) != nullptr || info.preloadSize <= 0)
        return PreloadLevelOperation::CreateDone();
    std::vector<SInt32> preloadIDs;
    const SInt64 tableSize = SInt64(bundle.m_PreloadTable.size());
    for (SInt64 i = info.preloadIndex; i < SInt64(info.preloadIndex) + info.preloadSize; ++i)
    {
        if (i >= 0 && i < tableSize)
            preloadIDs.push_back(bundle.m_PreloadTable[size_t(i)].GetInstanceID());
    }
    return PreloadLevelOperation::CreateAssetBundleLoad(preloadIDs);
}

void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllObjects)
{
    PreloadManager& preload = GetPreloadManager();
    preload.LockPreloading();
    // The stream keeps the files' blocks alive until the files are unloaded.
    IlvarWebStream* stream = bundle.GetWebStream();
    if (stream != nullptr)
        stream->Retain();
    std::vector<std::string> names;
    bool known = true;
    FileStream* files = stream != nullptr ? stream->GetFileStream() : nullptr;
    if (files != nullptr && files->IsInMemory())
    {
        for (const FileEntry& entry : files->GetEntries())
            names.push_back(entry.name);
    }
    else if (const AssetBundleCachedFiles* cached = bundle.GetCachedFiles())
        names = cached->names;
    else if (const std::vector<AssetBundleFileEntry>* entries = bundle.GetFileEntries())
    {
        for (const AssetBundleFileEntry& entry : *entries)
            names.push_back(entry.name);
    }
    else
        known = false;

    std::vector<SInt32> newRoots;
    if (!known)
        ErrorString("Resource file has already been unloaded.");
    else
    {
        PersistentManager& manager = GetPersistentManager();
        const SInt32 bundleID = bundle.GetInstanceID();
        for (const std::string& file : names)
        {
            if (unloadAllObjects)
            {
                std::set<SInt32> loaded;
                manager.CollectLoadedInstanceIDsOfFile(file, loaded);
                AddComponentsNotFromTheFile(loaded);
                LeaveHierarchies(loaded, newRoots);
                // The bundle object goes last, on its own.
                loaded.erase(bundleID);
                const std::vector<SInt32> doomed(loaded.begin(), loaded.end());
                DestroyObjectsByID(doomed.data(), int(doomed.size()));
            }
            manager.ForgetFileInstanceIDs(file);
        }
        DestroySingleObject(&bundle);
        for (const std::string& file : names)
            manager.UnloadFile(file);
    }
    if (stream != nullptr)
        stream->Release();
    preload.UnlockPreloading();
    // A scene object a script put under one of the assets is a root now, as after a change of parent:
    // active when its own state is (an asset's children never are), its pose its local values. Its
    // scripts' OnEnable may run, so this comes once the unload is whole.
    for (SInt32 id : newRoots)
    {
        Transform* root = dynamic_cast<Transform*>(Object::IDToPointer(id));
        if (root != nullptr && root->GetParent() == nullptr && root->GetGameObject() != nullptr)
            root->SendTransformChanged(kParentingChanged | kPositionChanged | kRotationChanged | kScaleChanged);
    }
}

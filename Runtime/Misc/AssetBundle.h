#pragma once
// An asset bundle (class 142): the object, normally at local ID 1 of a bundle's first serialized
// file, that names the assets scripts may load by name, the main asset, and for each asset the range
// of objects to read with it; also the class and script serialization hashes the bundle was written
// with. At run time it holds what its files are read from: a web stream's memory blocks, the list of
// files of a cached archive, or the entries of an uncompressed bundle file. Main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/WebArchive.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IlvarWebStream;

// An asset and the range [preloadIndex, preloadIndex + preloadSize) of the preload table read with it.
struct AssetInfo
{
    DECLARE_SERIALIZED_TYPE(AssetInfo)
    int preloadIndex = 0;
    int preloadSize = 0;
    PPtr<Object> asset;
};

struct AssetBundleScriptInfo
{
    DECLARE_SERIALIZED_TYPE(AssetBundleScriptInfo)
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    UInt32 hash = 0;
};

// A class ID and the class's serialization hash when the bundle was written; a "pair" of "first"
// ("int") and "second" ("UInt32").
struct AssetBundleClassInfo
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    SInt32 classID = 0;
    UInt32 hash = 0;
};

// A bundle loaded from the download cache: the cache version and its files' names in the order of
// the archive's "__info".
struct AssetBundleCachedFiles
{
    int version = 0;
    std::vector<std::string> names;
};

class AssetBundle : public NamedObject
{
    REGISTER_DERIVED_CLASS(AssetBundle, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::multimap<std::string, AssetInfo> Container;
    typedef std::pair<Container::iterator, Container::iterator> ContainerRange;

    // Hide flags 4: bundles are never saved.
    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    // Releases the web stream; frees the cached file list and the file entries.
    ~AssetBundle() override;

    bool IsExcludedFromDependencyTracking() const override { return true; }

    // Container entries with exactly the lower-cased name.
    ContainerRange FindContainerRange(const std::string& name);
    // For each entry of the range in container order, the asset when its managed class is the type
    // or derives from it, and the asset's component of the type when the asset is a game object;
    // each found asset's preload range is read first.
    void CollectAssets(ContainerRange range, ScriptingSystemTypePtr type, std::vector<Object*>& results, bool firstOnly);
    Object* LoadAsset(const std::string& name, ScriptingSystemTypePtr type);
    std::vector<Object*> LoadAllAssets(ScriptingSystemTypePtr type);
    bool Contains(const std::string& name);
    Object* GetMainAsset();
    // Dereferences the objects of an entry's preload range, reading those not loaded.
    void PreloadEntry(const AssetInfo& info);

    // Takes one reference; the previous stream is released.
    void SetWebStream(IlvarWebStream* stream);
    IlvarWebStream* GetWebStream() const { return m_WebStream; }
    void SetCachedFiles(std::unique_ptr<AssetBundleCachedFiles> files) { m_CachedFiles = std::move(files); }
    const AssetBundleCachedFiles* GetCachedFiles() const { return m_CachedFiles.get(); }
    void SetFileEntries(std::unique_ptr<std::vector<AssetBundleFileEntry>> entries) { m_FileEntries = std::move(entries); }
    const std::vector<AssetBundleFileEntry>* GetFileEntries() const { return m_FileEntries.get(); }
    void ClearFileEntries() { m_FileEntries.reset(); }

    // Serialized fields.
    std::vector<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    AssetInfo m_MainAsset;
    std::vector<AssetBundleScriptInfo> m_ScriptCompatibility;
    std::vector<AssetBundleClassInfo> m_ClassCompatibility;

private:
    IlvarWebStream* m_WebStream = nullptr;
    std::unique_ptr<AssetBundleCachedFiles> m_CachedFiles;
    std::unique_ptr<std::vector<AssetBundleFileEntry>> m_FileEntries;
};

// With a name, the first container entry of that name (none: nothing); with an empty name, the
// main asset. When the asset is not loaded yet, its preload range is read.
void PreloadAssetBundleAsset(AssetBundle& bundle, const std::string& name);

int RegisterClass_AssetBundle();

/*
 * Serializes a bundle's tables and finds and loads the assets they list. A container entry maps a
 * name to an AssetInfo, which refers to an asset and to a range of m_PreloadTable that
 * PreloadEntry dereferences. LoadAsset and LoadAllAssets share CollectAssets and differ in the
 * range walked and in whether the first match ends the search. The main asset has its own entry,
 * m_MainAsset, outside the container. The bundle also holds a reference to its web stream until it
 * is destroyed.
 */
#include "Runtime/Misc/AssetBundle.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Mono/ScriptingObjectHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    // The names and the order of these calls describe the serialized layout, so changing either
    // changes the format.
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

template<class TransferFunction>
void AssetBundleScriptInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(className, "className");
    transfer.Transfer(nameSpace, "nameSpace");
    transfer.Transfer(assemblyName, "assemblyName");
    transfer.TransferWithTypeString(hash, "hash", "UInt32");
}

template<class TransferFunction>
void AssetBundleClassInfo::Transfer(TransferFunction& transfer)
{
    // Stored under the names of a pair's members, not under the field names.
    transfer.TransferWithTypeString(classID, "first", "int");
    transfer.TransferWithTypeString(hash, "second", "UInt32");
}

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(4);
}

AssetBundle::~AssetBundle()
{
    SetWebStream(nullptr);
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_ScriptCompatibility, "m_ScriptCompatibility");
    transfer.Transfer(m_ClassCompatibility, "m_ClassCompatibility");
}

IMPLEMENT_CLASS(AssetBundle)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

void AssetBundle::SetWebStream(IlvarWebStream* stream)
{
    // Retaining first matters when the same stream is set again: releasing it first could drop its
    // last reference.
    if (stream != nullptr)
        stream->Retain();
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    m_WebStream = stream;
}

// Returns all entries under the lower-cased name, since several may share a key; "Hero" looks for
// "hero". No match gives an empty range.
AssetBundle::ContainerRange AssetBundle::FindContainerRange(const std::string& name)
{
    // Keys are stored as written: a key with capitals is never found.
    return m_Container.equal_range(ToLowerString(name));
}

void AssetBundle::PreloadEntry(const AssetInfo& info)
{
    const SInt64 size = SInt64(m_PreloadTable.size());
    // The 64-bit counter keeps index plus size from wrapping at 32 bits. Index 4 with size 3
    // dereferences entries 4, 5 and 6; a size of 0 or less does nothing.
    for (SInt64 i = info.preloadIndex; i < SInt64(info.preloadIndex) + info.preloadSize; ++i)
    {
        // Ranges come from the file: entries outside the table are skipped.
        if (i >= 0 && i < size)
            m_PreloadTable[size_t(i)].Deref();
    }
}

void AssetBundle::CollectAssets(ContainerRange range, ScriptingSystemTypePtr type, std::vector<Object*>& results, bool firstOnly)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    // A type without a class matches nothing, and results stays as it was.
    if (klass == nullptr)
        return;
    for (Container::iterator entry = range.first; entry != range.second; ++entry)
    {
        // A container that changes while assets load is not walked further.
        const AssetInfo info = entry->second;
        Object* asset = info.asset.Deref();
        if (asset == nullptr)
            continue;
        ScriptingObjectPtr wrapper = GetManagedWrapper(asset);
        if (wrapper != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(wrapper), klass))
        {
            // The preload range is walked only after the type has matched, so rejected entries do
            // not pull in their dependencies.
            PreloadEntry(info);
            results.push_back(asset);
            if (firstOnly)
                return;
        }
        // A GameObject also matches through a component of the requested type, and then the
        // component is returned, not the GameObject. When all matches are wanted, one entry can
        // add both.
        if (GameObject* gameObject = dynamic_cast<GameObject*>(asset))
        {
            if (Object* component = ManagedObjectToObject(GetComponentByType(*gameObject, type)))
            {
                PreloadEntry(info);
                results.push_back(component);
                if (firstOnly)
                    return;
            }
        }
    }
}

Object* AssetBundle::LoadAsset(const std::string& name, ScriptingSystemTypePtr type)
{
    std::vector<Object*> results;
    CollectAssets(FindContainerRange(name), type, results, true);
    // With several entries under one name, the first in container order that fits the type wins.
    return results.empty() ? nullptr : results.front();
}

std::vector<Object*> AssetBundle::LoadAllAssets(ScriptingSystemTypePtr type)
{
    std::vector<Object*> results;
    CollectAssets(ContainerRange(m_Container.begin(), m_Container.end()), type, results, false);
    return results;
}

// Looks at the keys alone: nothing is loaded, and the type of the asset is not considered.
bool AssetBundle::Contains(const std::string& name)
{
    const ContainerRange range = FindContainerRange(name);
    return range.first != range.second;
}

Object* AssetBundle::GetMainAsset()
{
    // The empty name selects m_MainAsset, whose preload range is dereferenced before the asset
    // itself.
    PreloadAssetBundleAsset(*this, std::string());
    return m_MainAsset.asset.Deref();
}

void PreloadAssetBundleAsset(AssetBundle& bundle, const std::string& name)
{
    AssetInfo info;
    if (name.empty())
        info = bundle.m_MainAsset;
    else
    {
        const AssetBundle::ContainerRange range = bundle.FindContainerRange(name);
        if (range.first == range.second)
            return;
        // Only the first entry under the name is preloaded, even if others share it.
        info = range.first->second;
    }
    // An asset that already exists as an object counts as loaded, so its range is not walked
    // again.
    if (Object::IDToPointer(info.asset.GetInstanceID()) != nullptr)
        return;
    bundle.PreloadEntry(info);
}

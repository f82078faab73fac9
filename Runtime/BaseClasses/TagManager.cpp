/*
 * Keeps the names of tags and layers in one process-wide registry, with maps for both directions
 * of tag look-up, and serializes it through TagManager. The manager object stores no names itself:
 * writing copies them out of the registry, and reading clears the registry, enters the built-in
 * names and then adds those from the stream. The registry is created on first use, and may be
 * deleted and created again. Creating it enters no names; RegisterDefaultTagsAndLayers does that.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/StringVectorTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <map>

namespace
{
struct TagRegistry
{
    std::map<std::string, UInt32> tagByName;
    std::map<UInt32, std::string> nameByTag;
    std::map<std::string, int> layerByName;
    std::string layerNames[kNumLayers];
};

TagRegistry* gTags = nullptr;

void CreateTagRegistry()
{
    // The check lets the start-up hook and an earlier first use through Tags() come in either
    // order without replacing a filled registry.
    if (gTags == nullptr)
        gTags = new TagRegistry();
}

TagRegistry& Tags()
{
    CreateTagRegistry();
    return *gTags;
}

const std::string& EmptyName()
{
    static const std::string empty;
    return empty;
}

// Gives log messages an object to point at; 0 when the manager slot is empty, since names can be
// registered without a manager.
int TagManagerInstanceID()
{
    const TagManager* manager = GetTagManagerPtr();
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

struct RegisterTagRegistryLifetime
{
    RegisterTagRegistryLifetime() { RegisterStartupShutdownPair(CreateTagRegistry, CleanupTagsAndLayers); }
} gRegisterTagRegistryLifetime;
} // namespace

TagManager* GetTagManagerPtr()
{
    return dynamic_cast<TagManager*>(GetManagerSlot(ManagerContext::kTagManager));
}

void CleanupTagsAndLayers()
{
    // Resetting the pointer makes a later Tags() call build a new, empty registry. References
    // returned earlier by TagToString or LayerToString dangle after this.
    delete gTags;
    gTags = nullptr;
}

void RegisterDefaultTagsAndLayers()
{
    TagRegistry& tags = Tags();
    tags.tagByName.clear();
    tags.nameByTag.clear();
    tags.layerByName.clear();
    for (std::string& name : tags.layerNames)
        name.clear();

    RegisterDefaultTag(kUntagged, "Untagged");
    RegisterDefaultTag(kRespawnTag, "Respawn");
    RegisterDefaultTag(kFinishTag, "Finish");
    RegisterDefaultTag(kEditorOnlyTag, "EditorOnly");
    RegisterDefaultTag(kMainCameraTag, "MainCamera");
    RegisterDefaultTag(kGameControllerTag, "GameController");
    RegisterDefaultTag(kPlayerTag, "Player");
    RegisterDefaultLayer(0, "Default");
    RegisterDefaultLayer(1, "TransparentFX");
    RegisterDefaultLayer(2, "Ignore Raycast");
    RegisterDefaultLayer(4, "Water");
}

void RegisterDefaultTag(int number, const std::string& name)
{
    TagRegistry& tags = Tags();
    // The two maps are filled independently. If a user tag 20000 is named "Player", tagByName
    // keeps 6, so StringToTag gives 6, yet TagToString(20000) still gives "Player". Repeated empty
    // names are expected and not logged.
    if (!tags.tagByName.emplace(name, UInt32(number)).second && !name.empty())
        LogStringObject("Default GameObject Tag: " + name + " already registered", TagManagerInstanceID());
    if (!tags.nameByTag.emplace(UInt32(number), name).second)
        LogStringObject("Default GameObject Tag for name: " + name + " already registered", TagManagerInstanceID());
}

void RegisterDefaultLayer(int index, const std::string& name)
{
    // The unsigned comparison also rejects negative indices, because -1 turns into the largest
    // unsigned value.
    if (unsigned(index) >= unsigned(kNumLayers))
    {
        ErrorString("Layer index out of bounds");
        return;
    }
    TagRegistry& tags = Tags();
    if (!tags.layerByName.emplace(name, index).second && !name.empty())
        LogString("Default GameObject BitMask: " + name + " already registered");
    // The slot is checked separately from the name: a layer that already has a name keeps it,
    // while an empty one can still be filled.
    if (tags.layerNames[index].empty())
        tags.layerNames[index] = name;
    else
        LogString("Default GameObject BitMask for name: " + name + " already registered");
}

int StringToTag(const std::string& name)
{
    const TagRegistry& tags = Tags();
    const auto found = tags.tagByName.find(name);
    return found != tags.tagByName.end() ? int(found->second) : -1;
}

// The reference points into the registry, so copy the string if it must outlive a reload or
// clean-up.
const std::string& TagToString(UInt32 number)
{
    const TagRegistry& tags = Tags();
    const auto found = tags.nameByTag.find(number);
    return found != tags.nameByTag.end() ? found->second : EmptyName();
}

int StringToLayer(const std::string& name)
{
    const TagRegistry& tags = Tags();
    const auto found = tags.layerByName.find(name);
    return found != tags.layerByName.end() ? found->second : -1;
}

const std::string& LayerToString(UInt32 index)
{
    if (index >= UInt32(kNumLayers))
    {
        ErrorString("Layer index out of bounds");
        return EmptyName();
    }
    return Tags().layerNames[index];
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<std::string> tagNames;
    // Locals stand between stream and registry, so that the registry is rebuilt only after the
    // whole object has been read.
    std::string layerNames[kNumLayers];
    if (!transfer.IsReading())
    {
        const TagRegistry& tags = Tags();
        // Numbers are not stored, only the order: reading gives position i the number 20000 + i.
        // With "Enemy" at 20000 the list is "Enemy", "". Reading that back registers the empty
        // name at 20001, and the next write finds it last and adds no other.
        for (auto it = tags.nameByTag.lower_bound(kFirstUserTag); it != tags.nameByTag.end() && it->first <= UInt32(kLastUserTag); ++it)
            tagNames.push_back(it->second);
        // A written list always ends with an empty name.
        if (tagNames.empty() || !tagNames.back().empty())
            tagNames.emplace_back();
        for (int i = 0; i < kNumLayers; ++i)
            layerNames[i] = tags.layerNames[i];
    }

    TransferStringVector(transfer, tagNames, "tags", 0x800);
    // All layers pass through the stream, the built-in ones included, to keep the layout fixed.
    // The names run from "Builtin Layer 7" to "User Layer 8" at the boundary.
    for (int i = 0; i < kNumLayers; ++i)
    {
        const std::string name = i < kFirstUserLayer ? Format("Builtin Layer %d", i) : Format("User Layer %d", i);
        transfer.Transfer(layerNames[i], name.c_str(), i < kFirstUserLayer ? 16 : 0);
    }

    if (transfer.IsReading())
    {
        // Must come before the loops below, because it clears all names. It also restores layers 0
        // to 7 from code, which is why the second loop starts at kFirstUserLayer.
        RegisterDefaultTagsAndLayers();
        for (size_t i = 0; i < tagNames.size(); ++i)
            RegisterDefaultTag(kFirstUserTag + int(i), tagNames[i]);
        for (int i = kFirstUserLayer; i < kNumLayers; ++i)
            RegisterDefaultLayer(i, layerNames[i]);
    }
}

IMPLEMENT_CLASS(TagManager)
IMPLEMENT_OBJECT_SERIALIZE(TagManager)

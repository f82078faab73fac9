/*
 * Turns the serialized build data into forms that are quick to query. Transfer reads the fields in
 * their stored order and leaves the class hashes sorted, which GetClassHash relies on for its
 * binary search. CompleteLoad then derives the level file names and the packed version, so both
 * match the loaded data only after it has run. Paths come from the derived file list, names from
 * the scene paths; both lists share one build index.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
const char* const kReservedByteNames[9] = {
    "m_Reserved0", "m_Reserved1", "m_Reserved2", "m_Reserved3", "m_Reserved4",
    "m_Reserved5", "m_Reserved6", "m_Reserved7", "m_Reserved8",
};

// Orders by class ID alone, so GetClassHash can search with a key whose hash is left at 0.
bool ClassHashLess(const BuildSettings::ClassHash& a, const BuildSettings::ClassHash& b)
{
    return a.classID < b.classID;
}
} // namespace

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NumericVersion(ParseNumericVersion(m_Version))
{
}

void BuildSettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The copy only gives the list its length; each entry is overwritten below. Three scenes
    // become mainData, level0 and level1.
    m_LevelFiles = levels;
    if (m_LevelFiles.empty())
    {
        // Both lists grow together, so index 0 is valid in each; its level name is then empty.
        m_LevelFiles.emplace_back("mainData");
        levels.emplace_back();
    }
    else
    {
        m_LevelFiles[0] = "mainData";
        for (size_t i = 1; i < m_LevelFiles.size(); ++i)
            m_LevelFiles[i] = Format("level%d", int(i - 1));
    }
    // The constructor parsed the default version; loading may have replaced the string since.
    m_NumericVersion = ParseNumericVersion(m_Version);
}

std::string BuildSettings::GetLevelPath(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return std::string();
    return m_LevelFiles[size_t(index)];
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || size_t(index) >= levels.size())
        return std::string();
    return DeletePathNameExtension(GetLastPathNameComponent(levels[size_t(index)]));
}

int BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    for (size_t i = 0; i < levels.size(); ++i)
    {
        if (StrICmp(GetLevelName(int(i)), name) == 0)
            return int(i);
    }
    return -1;
}

UInt32 BuildSettings::GetClassHash(int classID) const
{
    ClassHash key;
    key.classID = classID;
    // The search stops at the first class ID not below the wanted one: with 1 and 4 stored, a
    // search for 3 lands on 4. Equality is therefore tested before the hash is used.
    const auto found = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), key, ClassHashLess);
    return found != runtimeClassHashes.end() && found->classID == classID ? found->hash : 0;
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(levels, "levels");
    for (int i = 0; i < 9; ++i)
        transfer.Transfer(m_ReservedBytes[i], kReservedByteNames[i]);
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_ReservedString, "m_ReservedString");
    transfer.Align();
    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
    if (transfer.IsReading())
    {
        // Lookups search the pairs: stored data in another order, or with a class twice, is put
        // back into sorted form keeping the first entry of each class.
        std::stable_sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), ClassHashLess);
        // The stable sort left equal IDs in stored order, so the pairs (4, a), (1, b), (4, c) end
        // as (1, b), (4, a).
        const auto end = std::unique(runtimeClassHashes.begin(), runtimeClassHashes.end(),
                                     [](const ClassHash& a, const ClassHash& b) { return a.classID == b.classID; });
        runtimeClassHashes.erase(end, runtimeClassHashes.end());
    }
}

IMPLEMENT_CLASS(BuildSettings)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

BuildSettings* GetBuildSettingsIfLoaded()
{
    // An empty slot and an object of another class both give null.
    return dynamic_cast<BuildSettings*>(GetManagerSlot(ManagerContext::kBuildSettings));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsIfLoaded();
}

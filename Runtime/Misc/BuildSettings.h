#pragma once
// The description of the build (class 141, manager slot 11): the scene of each build index and the
// file that holds it, a few build-wide switches, the engine version the data was made with and the
// serialization hash of each engine class. Read from the main data file at start-up and never
// written by the player. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"

#include <string>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // One entry of runtimeClassHashes; stored as a "pair" of "first" (int) and "second" (UInt32).
    struct ClassHash
    {
        SInt32 classID = 0;
        UInt32 hash = 0;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferWithTypeString(classID, "first", "int");
            transfer.TransferWithTypeString(hash, "second", "UInt32");
        }
    };

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    // Computes the level files from levels (a build always has level 0) and the numeric version.
    void CompleteLoad(int mode) override;

    // Build indices run from 0 to GetLevelCount() - 1 once the load completed.
    int GetLevelCount() const { return int(m_LevelFiles.size()); }
    // "mainData" for index 0, "level<index - 1>" after it; empty outside the list.
    std::string GetLevelPath(int index) const;
    // The last path component of the index's scene without its extension; empty outside the list.
    std::string GetLevelName(int index) const;
    // The first build index whose level name equals name, ASCII case ignored; -1 when none does.
    int GetLevelIndexByName(const std::string& name) const;
    // 0 when the class has no stored hash, which asset bundle loading takes as nothing to compare.
    UInt32 GetClassHash(int classID) const;
    // m_Version packed by ParseNumericVersion.
    UInt32 GetNumericVersion() const { return m_NumericVersion; }

    // Serialized fields. runtimeClassHashes is kept sorted by class ID, one entry per class.
    std::vector<std::string> levels;
    std::vector<ClassHash> runtimeClassHashes;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    std::string m_Version = "1.6.0";

private:
    std::vector<std::string> m_LevelFiles;
    UInt32 m_NumericVersion;
    // Read and written with the object, never used.
    UInt8 m_ReservedBytes[9] = {};
    std::string m_ReservedString;
};

// The manager in slot 11. Only after the global managers are loaded (start-up refuses to run
// without them); GetBuildSettingsIfLoaded answers null before.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsIfLoaded();

int RegisterClass_BuildSettings();

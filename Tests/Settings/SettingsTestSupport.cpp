/*
 * Backs the settings tests with an object model that knows three settings classes, and with
 * helpers that turn an object into bytes or field names. SetUp points the host folders at the
 * scratch folder before it resets the standard defaults and hooks up the preference strings.
 * TearDown removes the hooks first and the folder root last.
 */
#include "Tests/Settings/SettingsTestSupport.h"

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/YesNoPreference.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <cstring>

namespace settingstest
{
namespace
{
void RegisterSettingsClasses()
{
    RegisterClass_BuildSettings();
    RegisterClass_PlayerSettings();
    RegisterClass_QualitySettings();
}
} // namespace

void StartSettingsObjectModel()
{
    objectmodeltest::StartObjectModel(&RegisterSettingsClasses);
}

std::vector<UInt8> WriteToMemory(Object& object)
{
    return WriteObjectBytes(object);
}

void ReadFromMemory(Object& object, const std::vector<UInt8>& bytes)
{
    // A transfer that leaves bytes over fails the calling test but lets it run on.
    EXPECT_EQ(ReadObjectBytes(object, bytes), bytes.size());
}

SInt32 ReadSInt32At(const std::vector<UInt8>& bytes, size_t offset)
{
    SInt32 value = 0;
    // With fewer than four bytes left at the offset the result is 0, which looks the same as a
    // stored zero.
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, &bytes[offset], 4);
    return value;
}

std::vector<std::string> ChildNames(const TypeTree& node)
{
    std::vector<std::string> names;
    for (const TypeTree& child : node.m_Children)
        names.emplace_back(child.m_Name.c_str());
    return names;
}

std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    return ChildNames(tree);
}

void SettingsTest::SetUp()
{
    SetHostFolderRoot(m_Folder.Path());
    UserDefaults::ResetStandard();
    SetPlayerPrefsStringFunctions(&PlayerPrefs::GetString, &PlayerPrefs::SetString);
}

void SettingsTest::TearDown()
{
    SetPlayerPrefsStringFunctions(nullptr, nullptr);
    UserDefaults::ResetStandard();
    SetHostFolderRoot("");
}
} // namespace settingstest

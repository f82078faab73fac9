// The scripting classes in built Data folders: text assets, script assets and the scripting manager
// read back through the persistent manager in a process whose scripting runtime runs, and the manager
// read from "mainData" loading the assemblies it lists from the folder's Managed/.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <mono/metadata/image.h>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_MONO_ASSEMBLY_ROOT) || !defined(ILVAR_MONO_CLASS_LIBRARY_DIR) || !defined(ILVAR_MONO_CONFIG_DIR)
#error "ILVAR_MANAGED_DIR and the runtime's folders must be defined"
#endif

namespace
{
// The builder's object model with the scripting classes, and the runtime, once per process; no
// scripting manager exists until a test reads one.
class ScriptingRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        databuilder::StartObjectModel(nullptr);
        ASSERT_TRUE(InitializeMonoRuntime({ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR, ILVAR_MANAGED_DIR}, ILVAR_MONO_CONFIG_DIR));
    }
};

const bool kEnvironmentInstalled = (::testing::AddGlobalTestEnvironment(new ScriptingRuntimeEnvironment), true);

class ScriptingData : public ::testing::Test
{
protected:
    void Build(const std::string& description)
    {
        BuildInto(description, m_Data.Folder());
        m_Data.Open();
    }

    // Copies an assembly of the build into the folder's Managed/ under the given name.
    void CopyAssembly(const std::string& name, const std::string& copyName)
    {
        const std::string managed = m_Data.Folder() + "/Managed";
        std::string bytes;
        ASSERT_TRUE(CreateDirectoryRecursive(managed));
        ASSERT_TRUE(ReadStringFromFile(&bytes, std::string(ILVAR_MANAGED_DIR) + "/" + name)) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), managed + "/" + copyName)) << copyName;
    }

    DataFolder m_Data;
};
} // namespace

TEST_F(ScriptingData, TextAndScriptAssetsRoundTrip)
{
    Build(R"({"files": [
      {"path": "sharedassets0.assets", "objects": [
        {"class": "TextAsset", "local": 1, "fields": {"m_Name": "Dialogue", "m_Script": "line one\nligne deux \u00e9", "m_PathName": "Assets/Dialogue.txt"}},
        {"class": "MonoScript", "local": 2, "fields": {
          "m_Name": "Mover", "m_ExecutionOrder": -100, "m_PropertiesHash": 4000000000, "m_ClassName": "Mover",
          "m_Namespace": "Game.Motion", "m_AssemblyName": "Game.dll", "m_IsEditorScript": true}},
        {"class": "TextAsset", "local": 3}
      ]}
    ]})");
    LogRecorder log;

    TextAsset* text = m_Data.LoadAs<TextAsset>("sharedassets0.assets", 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetClassID(), ClassID(TextAsset));
    EXPECT_STREQ(text->GetName(), "Dialogue");
    EXPECT_EQ(text->GetScriptText(), "line one\nligne deux \xC3\xA9");
    EXPECT_EQ(text->GetPathName(), "Assets/Dialogue.txt");

    TextAsset* empty = m_Data.LoadAs<TextAsset>("sharedassets0.assets", 3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetScriptText(), "");

    MonoScript* script = m_Data.LoadAs<MonoScript>("sharedassets0.assets", 2);
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->GetName(), "Mover");
    EXPECT_EQ(script->GetExecutionOrder(), -100);
    EXPECT_EQ(script->GetPropertiesHash(), 4000000000u);
    EXPECT_EQ(script->GetClassName(), "Mover");
    EXPECT_EQ(script->GetNameSpace(), "Game.Motion");
    EXPECT_EQ(script->GetAssemblyName(), "Game.dll");
    EXPECT_TRUE(script->IsEditorScript());
    // A script asset's text is not part of its stream.
    EXPECT_EQ(script->GetScriptText(), "");
    // No scripting manager, so the class cannot be found.
    EXPECT_EQ(script->GetClass(), nullptr);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeClassMissing);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST_F(ScriptingData, ScriptingManagerReadFromMainDataLoadsTheAssembliesItLists)
{
    Build(R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "MonoManager", "local": 6, "fields": {
          "m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarScriptingTests.dll", "IlvarNotBuilt.dll"],
          "m_Scripts": [30]}},
        {"class": "MonoScript", "local": 30, "fields": {
          "m_Name": "StartPlainScript", "m_ClassName": "StartPlainScript", "m_Namespace": "IlvarTests",
          "m_AssemblyName": "IlvarScriptingTests.dll"}}
      ]}
    ]})");
    CopyAssembly("IlvarEngine.dll", "IlvarEngine.dll");
    CopyAssembly("IlvarScriptingTests.dll", "IlvarScriptingTests.dll");
    // The reserved name is never loaded, even when a file has it.
    CopyAssembly("IlvarEngine.dll", "IlvarReserved.dll");
    LogRecorder log;

    MonoManager* manager = m_Data.LoadAs<MonoManager>("mainData", 6);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    EXPECT_EQ(manager->GetAssemblyNames(),
              (std::vector<std::string>{"IlvarEngine.dll", "IlvarReserved.dll", "IlvarScriptingTests.dll", "IlvarNotBuilt.dll"}));
    EXPECT_EQ(manager->GetAvailableAssemblies(), (AssemblyMask{true, false, true, false}));
    // Loaded from this folder's Managed/, by name. The runtime keeps an assembly it loaded for
    // the rest of the process: a repeated run of this case finds those of the first run's folder.
    static const std::string managed = m_Data.Folder() + "/Managed/";
    for (int index : {int(kEngineAssemblyIndex), int(kFirstScriptAssemblyIndex)})
    {
        MonoImage* image = manager->GetAssemblyImage(index);
        ASSERT_NE(image, nullptr) << index;
        EXPECT_EQ(mono_image_get_filename(image), managed + manager->GetAssemblyNames()[size_t(index)]);
    }
    EXPECT_EQ(manager->GetAssemblyImage(kReservedAssemblyIndex), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(3), nullptr);
    EXPECT_NE(manager->GetEngineClass("MonoBehaviour"), nullptr);
    ScriptingClassPtr scriptClass = manager->FindClassInAssembly("IlvarScriptingTests.dll", "IlvarTests", "StartPlainScript");
    ASSERT_NE(scriptClass, nullptr);

    // The script set refers to the script asset, which resolves its class in the listed assembly.
    ASSERT_EQ(manager->GetScripts().size(), 1u);
    EXPECT_EQ(manager->GetScripts().begin()->GetInstanceID(), m_Data.InstanceID("mainData", 30));
    MonoScript* script = manager->GetScripts().begin()->Deref();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetClass(), scriptClass);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeMonoBehaviourDerived);
    EXPECT_EQ(manager->FindScriptByClassName("StartPlainScript"), script);
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

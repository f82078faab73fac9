// Asset bundles from data-builder fixtures, with the scripting runtime running (assets are looked up
// by managed type): made from memory (both archive kinds) and from an uncompressed bundle file,
// lookups, refusals, the class and script hash checks, asynchronous loads, unloading, and bundles
// of streamed scenes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleCreateRequest.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Tests/AssetBundles/WebStreamTestSupport.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

namespace
{
void RegisterBundleTestClasses()
{
    RegisterClass_AssetBundle();
    RegisterClass_BuildSettings();
    RegisterClass_RenderTexture();
}

const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarScriptingTests.dll", {}, &RegisterBundleTestClasses), true);

// The props bundle: a game object and a texture under one name, a key stored with capitals, and a
// text asset in the bundle's second file.
const char kPropsFiles[] = R"({"path": "CAB-props", "objects": [
    {"class": "AssetBundle", "local": 1, "fields": {
      "m_Name": "props",
      "m_PreloadTable": [2, 3, 4, {"file": "CAB-props-text", "local": 1}],
      "m_Container": [
        ["crate", {"preloadIndex": 0, "preloadSize": 2, "asset": 2}],
        ["crate", {"preloadIndex": 2, "preloadSize": 1, "asset": 4}],
        ["Capitalised", {"preloadIndex": 3, "preloadSize": 1, "asset": {"file": "CAB-props-text", "local": 1}}],
        ["notes", {"preloadIndex": 3, "preloadSize": 1, "asset": {"file": "CAB-props-text", "local": 1}}]],
      "m_MainAsset": {"preloadIndex": 0, "preloadSize": 2, "asset": 2},
      "m_ScriptCompatibility": [{"className": "Mover", "nameSpace": "Game", "assemblyName": "Game.dll", "hash": SCRIPT_HASH}],
      "m_ClassCompatibility": CLASS_HASHES}},
    {"class": "GameObject", "local": 2, "fields": {"m_Name": "Crate", "m_Component": [3]}},
    {"class": "Transform", "local": 3, "fields": {"m_GameObject": 2}},
    {"class": "RenderTexture", "local": 4, "fields": {"m_Name": "CrateTexture"}}]},
  {"path": "CAB-props-text", "objects": [
    {"class": "TextAsset", "local": 1, "fields": {"m_Name": "Notes", "m_Script": "three crates"}}]})";

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

std::string PropsDescription(const std::string& archives, const std::string& classHashes = "[[4, 0]]", UInt32 scriptHash = 10)
{
    std::string files = Replace(Replace(kPropsFiles, "CLASS_HASHES", classHashes), "SCRIPT_HASH", std::to_string(scriptHash));
    return std::string(R"({"files": [)") + files + R"(], "archives": [)" + archives + "]}";
}

const char kAllArchives[] = R"(
    {"path": "props.ilvarweb", "format": "IlvarWeb", "files": ["CAB-props", "CAB-props-text"]},
    {"path": "props.ilvarraw", "format": "IlvarRaw", "files": ["CAB-props", "CAB-props-text"]},
    {"path": "props.bundle", "format": "bundle", "files": ["CAB-props", "CAB-props-text"]})";

ScriptingSystemTypePtr EngineType(const char* className)
{
    return GetSystemTypeForClass(GetMonoManager().GetEngineClass(className));
}

class AssetBundles : public ::testing::Test
{
protected:
    void SetUp() override { m_Manager.reset(new PathNamePersistentManager(2)); }

    void TearDown() override
    {
        GetPreloadManager().FinishAllOperations();
        if (Object* settings = GetManagerSlot(ManagerContext::kBuildSettings))
        {
            SetManagerSlot(ManagerContext::kBuildSettings, nullptr);
            DestroySingleObject(settings);
        }
        m_Objects.DestroyNew();
        m_Manager.reset();
    }

    std::vector<UInt8> Build(const std::string& description, const std::string& path)
    {
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        EXPECT_TRUE(databuilder::BuildFiles(description, "", files, error)) << error;
        EXPECT_TRUE(databuilder::WriteFiles(files, m_Data.Folder(), error)) << error;
        for (const databuilder::BuiltFile& file : files)
        {
            if (file.path == path)
                return file.bytes;
        }
        ADD_FAILURE() << path << " was not built";
        return {};
    }

    std::string PathOf(const std::string& name) const { return m_Data.Folder() + "/" + name; }

    AssetBundle* FromMemory(const std::vector<UInt8>& bytes)
    {
        AssetBundleCreateRequest* request = new AssetBundleCreateRequest(bytes.data(), bytes.size());
        GetPreloadManager().FinishAllOperations();
        EXPECT_TRUE(request->IsDone());
        AssetBundle* bundle = request->GetAssetBundle();
        request->Release();
        return bundle;
    }

    AssetBundle* Load(const std::string& which)
    {
        if (which == "props.bundle")
            return CreateAssetBundleFromFile(PathOf(which));
        std::vector<UInt8> bytes;
        std::string text;
        EXPECT_TRUE(ReadStringFromFile(&text, PathOf(which))) << which;
        return FromMemory(std::vector<UInt8>(text.begin(), text.end()));
    }

    DataFolder m_Data;
    LiveObjects m_Objects;
    std::unique_ptr<PersistentManager> m_Manager;
};
} // namespace

TEST_F(AssetBundles, LookupsFindTheSameAssetsInEveryKindOfBundle)
{
    Build(PropsDescription(kAllArchives), "props.bundle");
    for (const char* which : {"props.ilvarweb", "props.ilvarraw", "props.bundle"})
    {
        LogRecorder log;
        AssetBundle* bundle = Load(which);
        ASSERT_NE(bundle, nullptr) << which << ": " << (log.Messages().empty() ? "" : log.Messages().front());
        EXPECT_STREQ(bundle->GetName(), "props");
        EXPECT_EQ(bundle->GetHideFlags(), 4);

        // Lookups lower the case of the name; a key stored with capitals is never found.
        EXPECT_TRUE(bundle->Contains("CRATE"));
        EXPECT_FALSE(bundle->Contains("Capitalised"));
        EXPECT_FALSE(bundle->Contains("capitalised"));

        // Two assets under one name: each type finds its own.
        Object* texture = bundle->LoadAsset("Crate", EngineType("Texture"));
        ASSERT_NE(texture, nullptr) << which;
        EXPECT_EQ(texture->GetClassID(), ClassID(RenderTexture));
        EXPECT_STREQ(texture->GetName(), "CrateTexture");
        GameObject* crate = dynamic_cast<GameObject*>(bundle->LoadAsset("crate", EngineType("GameObject")));
        ASSERT_NE(crate, nullptr) << which;
        EXPECT_STREQ(crate->GetName(), "Crate");
        const std::vector<Object*> textures = bundle->LoadAllAssets(EngineType("Texture"));
        ASSERT_EQ(textures.size(), 1u) << which;
        EXPECT_EQ(textures[0], texture);

        // A component of a game-object asset.
        Object* transform = bundle->LoadAsset("crate", EngineType("Transform"));
        ASSERT_NE(transform, nullptr) << which;
        EXPECT_EQ(transform, crate->GetTransformComponent());

        // From the bundle's second file.
        TextAsset* notes = dynamic_cast<TextAsset*>(bundle->LoadAsset("notes", EngineType("TextAsset")));
        ASSERT_NE(notes, nullptr) << which;
        EXPECT_EQ(notes->GetScriptText(), "three crates");
        EXPECT_EQ(bundle->LoadAsset("notes", EngineType("GameObject")), nullptr);
        EXPECT_EQ(bundle->GetMainAsset(), crate);
        EXPECT_EQ(bundle->LoadAllAssets(EngineType("Object")).size(), 5u) << "the crate also as its transform";

        EXPECT_TRUE(log.Messages().empty()) << which << ": " << log.Messages().front();
        UnloadAssetBundle(*bundle, true);
        EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-props"));
        EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-props-text"));
    }
}

TEST_F(AssetBundles, TheSameFilesAreNotLoadedTwice)
{
    Build(PropsDescription(kAllArchives), "props.bundle");
    AssetBundle* first = Load("props.ilvarweb");
    ASSERT_NE(first, nullptr);
    LogRecorder log;
    EXPECT_EQ(Load("props.ilvarraw"), nullptr);
    EXPECT_EQ(Load("props.bundle"), nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "The asset bundle '<unknown>' can't be loaded because another asset bundle with the same files are already loaded",
                                  "The asset bundle '" + PathOf("props.bundle") +
                                      "' can't be loaded because another asset bundle with the same files are already loaded"}));
    UnloadAssetBundle(*first, true);
    AssetBundle* again = Load("props.bundle");
    ASSERT_NE(again, nullptr);
    UnloadAssetBundle(*again, true);
}

TEST_F(AssetBundles, BundleFilesThatCannotBeRead)
{
    Build(PropsDescription(kAllArchives), "props.bundle");
    std::string bundle;
    ASSERT_TRUE(ReadStringFromFile(&bundle, PathOf("props.bundle")));
    const auto write = [&](const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), PathOf(name)));
        return PathOf(name);
    };
    const auto corrupted = [&](const std::string& name) { return "Failed to read file '" + PathOf(name) + "' because it is corrupted."; };
    // The directory's first entry cut short, and a header size beyond the file.
    std::string badDirectory = bundle;
    WebArchiveHeader header;
    ASSERT_EQ(ParseWebArchiveHeader(header, reinterpret_cast<const UInt8*>(bundle.data()),
                                    reinterpret_cast<const UInt8*>(bundle.data()) + bundle.size()),
              kWebArchiveHeaderParsed);
    badDirectory[header.headerSize + 3] = char(200);
    std::string longHeader = bundle;
    // The header size field follows the signature, version, texts and word A.
    longHeader[31] = char(0x7F);
    struct Case
    {
        std::string path;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {PathOf("props.ilvarweb"), {"This asset bundle was not built uncompressed, expected id 'IlvarRaw', got 'IlvarWeb'"}},
        {write("short.bundle", bundle.substr(0, 42)), {"Error while reading asset bundle header!"}},
        {write("directory.bundle", badDirectory), {"Failed to parsed asset bundle header"}},
        {write("header.bundle", longHeader), {corrupted("header.bundle")}},
        {PathOf("missing.bundle"), {}},
        // Cut short in the header, in the directory, in the last file's bytes.
        {write("cut-header.bundle", bundle.substr(0, 50)), {corrupted("cut-header.bundle")}},
        {write("cut-directory.bundle", bundle.substr(0, header.headerSize + 6)), {corrupted("cut-directory.bundle")}},
        {write("cut-file.bundle", bundle.substr(0, bundle.size() - 1)), {corrupted("cut-file.bundle")}},
    };
    for (const Case& test : cases)
    {
        LogRecorder log;
        EXPECT_EQ(CreateAssetBundleFromFile(test.path), nullptr) << test.path;
        EXPECT_EQ(log.Messages(), test.messages) << test.path;
    }
}

TEST_F(AssetBundles, ClassAndScriptHashesAreCheckedBeforeABundleIsAccepted)
{
    // The engine's hashes: RenderTexture (84) 7, GameObject (1) listed as 0, Transform (4) 9.
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
    settings->runtimeClassHashes = {{1, 0}, {4, 9}, {84, 7}};
    SetManagerSlot(ManagerContext::kBuildSettings, settings);
    // The script the bundle was written with, hash 10.
    Build(R"({"files": [{"path": "scripts.assets", "objects": [
      {"class": "MonoScript", "local": 1, "fields": {"m_Name": "Mover", "m_ClassName": "Mover", "m_Namespace": "Game",
        "m_AssemblyName": "Game.dll", "m_PropertiesHash": 10}}]}]})",
          "scripts.assets");
    ASSERT_TRUE(m_Manager->LoadExternalStream("scripts.assets", PathOf("scripts.assets")));
    MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDToObject(m_Manager->GetInstanceID("scripts.assets", 1)));
    ASSERT_NE(script, nullptr);
    GetMonoManager().RegisterScript(script);

    const std::string classFailure =
        "The asset bundle '<unknown>' couldn't be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.";
    const std::string scriptFailure =
        "The asset bundle '<unknown>' couldn't be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.";
    struct Case
    {
        const char* classHashes;
        UInt32 scriptHash;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // A class the engine lists with 0 (or not at all) is never compared.
        {"[[1, 12345], [4, 9], [33, 1]]", 10, {}},
        {"[[84, 8], [1, 3], [4, 10]]", 10,
         {"AssetBundle loading failed because the RenderTexture class serialization hash does not match. Supported: 00000007, loading: 00000008\n",
          "AssetBundle loading failed because the Transform class serialization hash does not match. Supported: 00000009, loading: 0000000a\n",
          classFailure}},
        {"[[4, 9]]", 11,
         {"AssetBundle loading failed because the Game.Mover script serialization hash does not match. Supported: 0000000a, loading: 0000000b\n",
          scriptFailure}},
    };
    for (const Case& test : cases)
    {
        const std::vector<UInt8> archive =
            Build(PropsDescription(R"({"path": "props.ilvarraw", "format": "IlvarRaw", "files": ["CAB-props", "CAB-props-text"]})",
                                   test.classHashes, test.scriptHash),
                  "props.ilvarraw");
        LogRecorder log;
        AssetBundle* bundle = FromMemory(archive);
        EXPECT_EQ(log.Messages(), test.messages) << test.classHashes;
        EXPECT_EQ(bundle != nullptr, test.messages.empty()) << test.classHashes;
        if (bundle != nullptr)
            UnloadAssetBundle(*bundle, true);
        // A refused bundle leaves nothing registered.
        EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-props")) << test.classHashes;
        EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(AssetBundle), nullptr, false), 0) << test.classHashes;
    }
}

TEST_F(AssetBundles, MemoryBytesThatAreNoBundle)
{
    const std::vector<UInt8> raw = Build(PropsDescription(R"(
        {"path": "props.ilvarraw", "format": "IlvarRaw", "files": ["CAB-props", "CAB-props-text"]},
        {"path": "named.ilvarraw", "format": "IlvarRaw", "files": [{"name": "props", "file": "CAB-props"}]},
        {"path": "garbled.ilvarraw", "format": "IlvarRaw", "files": ["CAB-props-text", {"name": "CAB-broken", "text": "not a serialized file"}]})"),
                                         "props.ilvarraw");
    std::string named;
    std::string garbled;
    ASSERT_TRUE(ReadStringFromFile(&named, PathOf("named.ilvarraw")));
    ASSERT_TRUE(ReadStringFromFile(&garbled, PathOf("garbled.ilvarraw")));
    // Another signature; without any NUL it would only be an incomplete one.
    std::vector<UInt8> junk(200, 'j');
    junk[8] = 0;
    struct Case
    {
        const char* what;
        std::vector<UInt8> bytes;
        std::string message;
    };
    const Case cases[] = {
        {"no archive", junk, "Error parsing asset bundle"},
        {"a header cut short", std::vector<UInt8>(raw.begin(), raw.begin() + 30), "Asset bundle is incomplete"},
        {"a first file without a bundle's name", std::vector<UInt8>(named.begin(), named.end()), "The bundle file is not a valid asset bundle."},
        {"a file that is not a serialized file", std::vector<UInt8>(garbled.begin(), garbled.end()),
         "The asset bundle '<unknown>' can't be loaded because it was not built with the right version or build target."},
    };
    for (const Case& test : cases)
    {
        LogRecorder log;
        AssetBundleCreateRequest* request = new AssetBundleCreateRequest(test.bytes.data(), test.bytes.size());
        GetPreloadManager().FinishAllOperations();
        EXPECT_TRUE(request->IsDone()) << test.what;
        EXPECT_EQ(request->GetProgress(), 1.0f) << test.what;
        EXPECT_EQ(request->GetAssetBundle(), nullptr) << test.what;
        request->Release();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{test.message}) << test.what;
    }
    // The garbled bundle's readable file was unloaded again: the props bundle, which has it too,
    // loads.
    EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-props-text"));
    AssetBundle* bundle = FromMemory(raw);
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundles, AsynchronousLoadsReadOnlyWhatIsNotLoaded)
{
    Build(PropsDescription(kAllArchives), "props.bundle");
    AssetBundle* bundle = Load("props.bundle");
    ASSERT_NE(bundle, nullptr);
    const SInt32 notesID = bundle->m_PreloadTable[3].GetInstanceID();
    ASSERT_EQ(Object::IDToPointer(notesID), nullptr);

    AsyncOperation* reading = CreateAssetBundleLoadOperation(*bundle, "NOTES");
    EXPECT_FALSE(reading->IsDone());
    GetPreloadManager().FinishAllOperations();
    EXPECT_TRUE(reading->IsDone());
    EXPECT_NE(Object::IDToPointer(notesID), nullptr);
    reading->Release();

    // Loaded now, missing, or with nothing to read: done at once, nothing queued.
    for (const char* name : {"notes", "nothing"})
    {
        AsyncOperation* done = CreateAssetBundleLoadOperation(*bundle, name);
        EXPECT_TRUE(done->IsDone()) << name;
        EXPECT_EQ(done->GetProgress(), 1.0f) << name;
        EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued()) << name;
        done->Release();
    }
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundles, UnloadingWithAndWithoutTheLoadedObjects)
{
    Build(PropsDescription(kAllArchives), "props.bundle");
    for (bool unloadAllObjects : {false, true})
    {
        AssetBundle* bundle = Load("props.ilvarweb");
        ASSERT_NE(bundle, nullptr);
        const SInt32 bundleID = bundle->GetInstanceID();
        const SInt32 crateID = bundle->LoadAsset("crate", EngineType("GameObject"))->GetInstanceID();
        UnloadAssetBundle(*bundle, unloadAllObjects);
        EXPECT_EQ(Object::IDToPointer(bundleID), nullptr);
        EXPECT_EQ(Object::IDToPointer(crateID) != nullptr, !unloadAllObjects);
        EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-props"));
        if (Object* crate = Object::IDToPointer(crateID))
        {
            // Kept as an object without a file.
            EXPECT_STREQ(crate->GetName(), "Crate");
            DestroySingleObject(static_cast<GameObject*>(crate)->GetTransformComponent());
            DestroySingleObject(crate);
        }
    }

    AssetBundle* empty = static_cast<AssetBundle*>(Object::CreateByClassID(ClassID(AssetBundle)));
    LogRecorder log;
    UnloadAssetBundle(*empty, true);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Resource file has already been unloaded."});
    EXPECT_NE(Object::IDToPointer(empty->GetInstanceID()), nullptr);
}

TEST_F(AssetBundles, UnloadingTheObjectsTakesTheTransformAddedInPlaceOfADamagedOne)
{
    // The crate's Transform is a byte: the load gives the crate a new one, which is not the file's.
    const std::string damaged = Replace(kPropsFiles, R"({"class": "Transform", "local": 3, "fields": {"m_GameObject": 2}})",
                                        R"({"class": "Transform", "local": 3, "data": [7]})");
    const std::string description = R"({"files": [)" + Replace(Replace(damaged, "CLASS_HASHES", "[[4, 0]]"), "SCRIPT_HASH", "10") +
                                    R"(], "archives": [{"path": "props.bundle", "format": "bundle", "files": ["CAB-props", "CAB-props-text"]}]})";
    Build(description, "props.bundle");
    for (bool unloadAllObjects : {false, true})
    {
        LogRecorder log;
        AssetBundle* bundle = Load("props.bundle");
        ASSERT_NE(bundle, nullptr);
        GameObject* crate = dynamic_cast<GameObject*>(bundle->LoadAsset("crate", EngineType("GameObject")));
        ASSERT_NE(crate, nullptr);
        Object* transform = crate->GetTransformComponent();
        ASSERT_NE(transform, nullptr);
        const SInt32 crateID = crate->GetInstanceID();
        const SInt32 transformID = transform->GetInstanceID();
        UnloadAssetBundle(*bundle, unloadAllObjects);
        EXPECT_EQ(Object::IDToPointer(crateID) != nullptr, !unloadAllObjects);
        EXPECT_EQ(Object::IDToPointer(transformID) != nullptr, !unloadAllObjects) << "the added Transform outlived its game object";
        if (!unloadAllObjects)
        {
            DestroySingleObject(transform);
            DestroySingleObject(crate);
        }
    }
}

TEST_F(AssetBundles, UnloadingTheObjectsCutsTheirLinksWithOtherTransforms)
{
    Build(PropsDescription(kAllArchives), "props.bundle");
    AssetBundle* bundle = Load("props.bundle");
    ASSERT_NE(bundle, nullptr);
    GameObject* crate = dynamic_cast<GameObject*>(bundle->LoadAsset("crate", EngineType("GameObject")));
    ASSERT_NE(crate, nullptr);
    // A script put the asset under a scene object, and another scene object under the asset.
    GameObject* parent = CreateGameObject("parent", {"Transform"});
    GameObject* child = CreateGameObject("child", {"Transform"});
    Transform& parentTransform = *static_cast<Transform*>(parent->GetTransformComponent());
    Transform& childTransform = *static_cast<Transform*>(child->GetTransformComponent());
    ASSERT_TRUE(static_cast<Transform*>(crate->GetTransformComponent())->SetParent(&parentTransform));
    ASSERT_TRUE(childTransform.SetParent(static_cast<Transform*>(crate->GetTransformComponent())));
    EXPECT_FALSE(child->IsActive()) << "under an asset";
    UnloadAssetBundle(*bundle, true);
    EXPECT_EQ(parentTransform.GetChildCount(), 0) << "the scene object kept the destroyed asset as its child";
    EXPECT_EQ(childTransform.GetParent(), nullptr) << "the scene object kept the destroyed asset as its parent";
    // A root now, and active as any root of its own state (it stayed inactive, and unfound by name).
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(FindActiveTransformWithPath("child"), &childTransform);
    DestroyObjectChecked(parent);
    DestroyObjectChecked(child);
}

TEST_F(AssetBundles, ABundleOfStreamedScenesHasABundleObjectOfItsOwn)
{
    const std::vector<UInt8> archive = Build(R"({"files": [
        {"path": "BuildPlayer-Arena", "objects": [{"class": "GameObject", "local": 1, "fields": {"m_Name": "Floor", "m_Component": [2]}},
                                                 {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}}]},
        {"path": "BuildPlayer-Arena.sharedAssets", "objects": [{"class": "TextAsset", "local": 1}]}],
      "archives": [{"path": "arena.ilvarweb", "files": ["BuildPlayer-Arena", "BuildPlayer-Arena.sharedAssets"]}]})",
                                             "arena.ilvarweb");
    EXPECT_FALSE(IsStreamedLevelAvailable("Arena"));
    AssetBundle* bundle = FromMemory(archive);
    ASSERT_NE(bundle, nullptr);
    EXPECT_LT(bundle->GetInstanceID(), 0);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_TRUE(IsStreamedLevelAvailable("Arena"));
    ASSERT_NE(bundle->GetWebStream(), nullptr);
    // The stream yields its one bundle however often it is asked.
    EXPECT_EQ(ExtractAssetBundle(bundle->GetWebStream(), "<unknown>"), bundle);
    UnloadAssetBundle(*bundle, false);
    EXPECT_FALSE(IsStreamedLevelAvailable("Arena"));
}

TEST_F(AssetBundles, AStreamThatFailedItsCRCYieldsNoBundle)
{
    const std::vector<UInt8> archive =
        Build(PropsDescription(R"({"path": "props.ilvarweb", "format": "IlvarWeb", "files": ["CAB-props", "CAB-props-text"]})"),
              "props.ilvarweb");
    StreamHandle stream(nullptr, 0, 1);
    stream.FeedAll(archive);
    stream->WaitUntilProcessed();
    ASSERT_TRUE(stream->HasError());
    LogRecorder log;
    EXPECT_EQ(ExtractAssetBundle(&*stream, "http://127.0.0.1/props.ilvarweb"), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("CRC Mismatch. Expected 1, got ", 0), 0u) << log.Messages()[0];
    EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-props"));
}

// Downloads of web archives from the scripted loopback server: a plain download that feeds its web
// stream and yields its bundle, and cached downloads that load from the download cache, download
// into it when the version is missing or damaged, or fall back to a plain download.

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Misc/WWWCached.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/AssetBundles/WebStreamTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

using nlohmann::json;

namespace
{
const char kBundleDescription[] = R"({"files": [
    {"path": "CAB-crates", "objects": [
      {"class": "AssetBundle", "local": 1, "fields": {"m_Name": "crates", "m_PreloadTable": [2, 3],
        "m_Container": [["crate", {"preloadIndex": 0, "preloadSize": 2, "asset": 2}]],
        "m_MainAsset": {"preloadIndex": 0, "preloadSize": 2, "asset": 2}}},
      {"class": "GameObject", "local": 2, "fields": {"m_Name": "Crate", "m_Component": [3]}},
      {"class": "Transform", "local": 3, "fields": {"m_GameObject": 2}}]},
    {"path": "CAB-crates-more", "objects": [{"class": "TextAsset", "local": 1, "fields": {"m_Script": "more"}}]}],
  "archives": [{"path": "crates.ilvarweb", "files": ["CAB-crates", "CAB-crates-more"]}]})";

// The same bundle, written with a Transform of another serialization than this engine's.
const char kOldBundleDescription[] = R"({"files": [
    {"path": "CAB-old", "objects": [
      {"class": "AssetBundle", "local": 1, "fields": {"m_Name": "old", "m_PreloadTable": [2, 3],
        "m_Container": [["crate", {"preloadIndex": 0, "preloadSize": 2, "asset": 2}]],
        "m_MainAsset": {"preloadIndex": 0, "preloadSize": 2, "asset": 2}, "m_ClassCompatibility": [[4, 10]]}},
      {"class": "GameObject", "local": 2, "fields": {"m_Name": "Crate", "m_Component": [3]}},
      {"class": "Transform", "local": 3, "fields": {"m_GameObject": 2}}]}],
  "archives": [{"path": "old.ilvarweb", "files": ["CAB-old"]}]})";

class Downloads : public HostRootFixture
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }

    void SetUp() override
    {
        HostRootFixture::SetUp();
        // Downloads go into the cache only once its first scan has ended.
        ASSERT_TRUE(WaitFor([] { return GetCachingManager().GetActiveCache().IsReady(); }));
        m_Objects.reset(new LiveObjects());
        m_Manager.reset(new PathNamePersistentManager(2));
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        ASSERT_TRUE(databuilder::BuildFiles(kBundleDescription, "", files, error)) << error;
        ASSERT_EQ(files.size(), 1u);
        m_Archive = files[0].bytes;
        m_ArchivePath = m_Root + "/crates.ilvarweb";
        ASSERT_TRUE(WriteBytesToFile(m_Archive.data(), m_Archive.size(), m_ArchivePath));
        // The CRC of the files, as the cached load checks it.
        WebArchiveHeader header;
        ASSERT_EQ(ParseWebArchiveHeader(header, m_Archive.data(), m_Archive.data() + m_Archive.size()), kWebArchiveHeaderParsed);
        files.clear();
        ASSERT_TRUE(databuilder::BuildFiles(kOldBundleDescription, "", files, error)) << error;
        ASSERT_EQ(files.size(), 1u);
        const std::string oldPath = m_Root + "/old.ilvarweb";
        ASSERT_TRUE(WriteBytesToFile(files[0].bytes.data(), files[0].bytes.size(), oldPath));
        m_Server.reset(new TestHTTPServer(json{{"/bundles/crates.ilvarweb", {{"body_file", m_ArchivePath}, {"chunk", 700}}},
                                              {"/private/crates.ilvarweb", {{"body_file", m_ArchivePath}, {"auth", "player:secret"}}},
                                              {"/private/old.ilvarweb", {{"body_file", oldPath}, {"auth", "player:secret"}}},
                                              {"/text", {{"body", "not an archive"}}}}));
        ASSERT_TRUE(m_Server->IsRunning());
    }

    void TearDown() override
    {
        if (Object* settings = GetManagerSlot(ManagerContext::kBuildSettings))
        {
            SetManagerSlot(ManagerContext::kBuildSettings, nullptr);
            DestroySingleObject(settings);
        }
        EXPECT_TRUE(PumpURLConnectionsUntilIdle(20.0));
        GetPreloadManager().FinishAllOperations();
        m_Server.reset();
        m_Objects->DestroyNew();
        m_Manager.reset();
        HostRootFixture::TearDown();
    }

    // Runs the frame's parts a download needs until it is done.
    bool RunUntilDone(WWW& download)
    {
        return WaitFor([&] {
            PumpURLConnections();
            UpdateAllWebStreams();
            GetPreloadManager().UpdatePerFrame();
            return download.IsDone();
        });
    }

    int RequestsFor(const std::string& path)
    {
        int count = 0;
        for (const ReceivedRequest& request : m_Server->Requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    std::string CachedFolder(const std::string& url, int version) { return SharedFolder() + "/" + GetCachedFolderName(url, version); }

    // A cached download to its end; its bundle (or null) is unloaded unless kept.
    AssetBundle* CachedDownload(const std::string& url, int version, UInt32 crc, bool keep = false)
    {
        WWWCached* download = new WWWCached(url.c_str(), version, crc);
        EXPECT_TRUE(RunUntilDone(*download));
        AssetBundle* bundle = download->GetAssetBundle();
        download->Release();
        if (bundle != nullptr && !keep)
        {
            UnloadAssetBundle(*bundle, true);
            return nullptr;
        }
        return bundle;
    }

    UInt32 FilesCRC()
    {
        WebArchiveHeader header;
        ParseWebArchiveHeader(header, m_Archive.data(), m_Archive.data() + m_Archive.size());
        StreamHandle stream;
        stream.FeedAll(m_Archive);
        stream->WaitUntilProcessed();
        uLong crc = crc32(0L, Z_NULL, 0);
        for (const FileEntry& entry : stream->GetFileStream()->GetEntries())
        {
            const std::vector<UInt8> bytes = BytesOfEntry(entry);
            crc = crc32(crc, bytes.data(), uInt(bytes.size()));
        }
        return UInt32(crc);
    }

    std::unique_ptr<LiveObjects> m_Objects;
    std::unique_ptr<PersistentManager> m_Manager;
    std::unique_ptr<TestHTTPServer> m_Server;
    std::vector<UInt8> m_Archive;
    std::string m_ArchivePath;
};
} // namespace

TEST_F(Downloads, APlainDownloadOfAnArchiveFeedsAWebStreamAndYieldsItsBundle)
{
    WWW* download = WWW::Create(m_Server->URL("/bundles/crates.ilvarweb").c_str(), nullptr, -1, WWW::WWWHeaders());
    ASSERT_TRUE(RunUntilDone(*download));
    ASSERT_NE(download->GetWebStream(), nullptr);
    EXPECT_FALSE(download->IsCachingDownload());
    EXPECT_EQ(download->GetSize(), int(m_Archive.size()));
    AssetBundle* bundle = ExtractAssetBundleFromWWW(*download);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->Contains("crate"));
    // Asked again, the same bundle.
    EXPECT_EQ(ExtractAssetBundleFromWWW(*download), bundle);
    download->Release();
    // The bundle keeps the stream its files are read from.
    EXPECT_NE(bundle->GetMainAsset(), nullptr);
    UnloadAssetBundle(*bundle, true);

    WWW* text = WWW::Create(m_Server->URL("/text").c_str(), nullptr, -1, WWW::WWWHeaders());
    ASSERT_TRUE(RunUntilDone(*text));
    EXPECT_EQ(text->GetWebStream(), nullptr);
    LogRecorder log;
    EXPECT_EQ(ExtractAssetBundleFromWWW(*text), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to load asset bundle"});
    text->Release();
}

TEST_F(Downloads, AnUncachedVersionIsDownloadedIntoTheCacheAndLoadedFromThere)
{
    // Credentials answer the server's challenge and never reach the console.
    const std::string url = "http://player:secret@127.0.0.1:" + std::to_string(m_Server->Port()) + "/private/crates.ilvarweb";
    const std::string shown = m_Server->URL("/private/crates.ilvarweb");
    ConsoleCapture console;
    WWWCached* download = new WWWCached(url.c_str(), 3, 0);
    EXPECT_EQ(download->GetType(), 2);
    bool sawCacheLoad = false;
    ASSERT_TRUE(WaitFor([&] {
        PumpURLConnections();
        UpdateAllWebStreams();
        GetPreloadManager().UpdatePerFrame();
        // The look that starts the load from the cache prints its line and answers not done, however
        // soon the loading thread then finishes: while the fresh copy loads from the cache the
        // progress is complete.
        const bool done = download->IsDone();
        if (!done && console.Text().find("loading from cache: ") != std::string::npos)
        {
            sawCacheLoad = true;
            EXPECT_EQ(download->GetProgress(), 1.0f);
            EXPECT_EQ(download->GetETA(), 0.0);
        }
        return done;
    }));
    EXPECT_TRUE(sawCacheLoad);
    EXPECT_EQ(download->GetError(), nullptr);
    AssetBundle* bundle = download->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->Contains("crate"));
    ASSERT_NE(bundle->GetCachedFiles(), nullptr);
    EXPECT_EQ(bundle->GetCachedFiles()->version, 3);
    EXPECT_EQ(bundle->GetCachedFiles()->names, (std::vector<std::string>{"CAB-crates", "CAB-crates-more"}));
    download->Release();
    UnloadAssetBundle(*bundle, true);

    EXPECT_EQ(console.Text(), "starting www download: " + shown + "\n" + shown + " cached to " + CachedFolder(url, 3) + "\nloading from cache: " +
                                  shown + "\n");
    EXPECT_EQ(console.Text().find("secret"), std::string::npos);
    EXPECT_TRUE(GetCachingManager().IsVersionCached(url, 3));

    // Cached now: no request goes out.
    const int requests = RequestsFor("/private/crates.ilvarweb");
    EXPECT_EQ(CachedDownload(url, 3, FilesCRC(), true) != nullptr, true);
    EXPECT_EQ(RequestsFor("/private/crates.ilvarweb"), requests);
}

TEST_F(Downloads, ACachedBundleOfAnotherSerializationIsRefusedWithoutTheURLsCredentials)
{
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
    settings->runtimeClassHashes = {{4, 9}};
    SetManagerSlot(ManagerContext::kBuildSettings, settings);
    const std::string url = "http://player:secret@127.0.0.1:" + std::to_string(m_Server->Port()) + "/private/old.ilvarweb";
    LogRecorder log;
    WWWCached* download = new WWWCached(url.c_str(), 1, 0);
    ASSERT_TRUE(RunUntilDone(*download));
    ASSERT_NE(download->GetError(), nullptr);
    EXPECT_EQ(std::string(download->GetError()),
              "The asset bundle '" + m_Server->URL("/private/old.ilvarweb") +
                  "' couldn't be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.");
    EXPECT_EQ(download->GetAssetBundle(), nullptr);
    download->Release();
    EXPECT_EQ(log.Count("AssetBundle loading failed because the Transform class serialization hash does not match. Supported: 00000009, loading: 0000000a\n"), 1);

    // Nothing of the refused bundle stayed loaded: once the engine reads that serialization, the
    // cached copy loads without a clash with its own files.
    settings->runtimeClassHashes = {{4, 10}};
    AssetBundle* bundle = CachedDownload(url, 1, 0, true);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->Contains("crate"));
    UnloadAssetBundle(*bundle, true);
}

TEST_F(Downloads, WithCachingDisabledTheBundleComesFromAPlainDownload)
{
    GetCachingManager().SetEnabled(false);
    const std::string url = m_Server->URL("/bundles/crates.ilvarweb");
    WWWCached* download = new WWWCached(url.c_str(), 1, 0);
    ASSERT_TRUE(RunUntilDone(*download));
    AssetBundle* bundle = download->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetCachedFiles(), nullptr);
    EXPECT_NE(bundle->GetWebStream(), nullptr);
    download->Release();
    UnloadAssetBundle(*bundle, true);
    EXPECT_FALSE(GetCachingManager().IsVersionCached(url, 1));
    EXPECT_EQ(RequestsFor("/bundles/crates.ilvarweb"), 1);
}

TEST_F(Downloads, ACachedCopyThatFailsItsCRCIsDownloadedAgain)
{
    const std::string url = m_Server->URL("/bundles/crates.ilvarweb");
    const UInt32 crc = FilesCRC();
    ASSERT_EQ(CachedDownload(url, 2, crc), nullptr);
    ASSERT_EQ(RequestsFor("/bundles/crates.ilvarweb"), 1);
    // Damage the cached copy.
    const std::string file = CachedFolder(url, 2) + "/CAB-crates-more";
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, file));
    bytes[bytes.size() - 1] ^= 0x55;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), file));

    AssetBundle* bundle = CachedDownload(url, 2, crc, true);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(RequestsFor("/bundles/crates.ilvarweb"), 2);
    ASSERT_NE(bundle->GetCachedFiles(), nullptr) << "loaded from the replaced copy";
    std::string repaired;
    ASSERT_TRUE(ReadStringFromFile(&repaired, file));
    EXPECT_NE(repaired, bytes);
}

TEST_F(Downloads, ANameClashWithALoadedBundleEndsWithItsText)
{
    const std::string url = m_Server->URL("/bundles/crates.ilvarweb");
    AssetBundle* loaded = CachedDownload(url, 4, 0, true);
    ASSERT_NE(loaded, nullptr);
    WWWCached* download = new WWWCached(url.c_str(), 4, 0);
    ASSERT_TRUE(RunUntilDone(*download));
    ASSERT_NE(download->GetError(), nullptr);
    EXPECT_STREQ(download->GetError(), "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.");
    EXPECT_EQ(RequestsFor("/bundles/crates.ilvarweb"), 1);
    LogRecorder log;
    EXPECT_FALSE(download->HasDownloadedOrMayBlock());
    EXPECT_EQ(log.Messages().size(), 1u);
    download->Release();
}

TEST_F(Downloads, TheBytesOfACachedDownloadAreRefused)
{
    WWWCached* download = new WWWCached(m_Server->URL("/bundles/crates.ilvarweb").c_str(), 5, 0);
    LogRecorder log;
    EXPECT_EQ(download->GetData(), nullptr);
    EXPECT_EQ(download->GetSize(), 0);
    EXPECT_EQ(log.Count("WWWCached data can only be accessed using the assetBundle property!"), 2);
    ASSERT_TRUE(RunUntilDone(*download));
    download->Release();
}

TEST_F(Downloads, CancellingDuringTheCacheLoadUnloadsItsBundle)
{
    const std::string url = m_Server->URL("/bundles/crates.ilvarweb");
    ASSERT_EQ(CachedDownload(url, 6, 0), nullptr);
    WWWCached* download = new WWWCached(url.c_str(), 6, 0);
    download->Cancel();
    EXPECT_TRUE(download->IsDone());
    EXPECT_FALSE(m_Manager->IsFileLoaded("CAB-crates"));
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(AssetBundle), nullptr, false), 0);
    download->Release();
}

/*
 * Checks the one-time hardware report: the MD5 digest, the form encoding, the layout of the body,
 * the gates that hold a report back, and one real post to a local HTTPS server. The fixture opens
 * the gates by installing player settings, a plain command line and a granted consent, and a test
 * then closes the one it is about. Except in the server test, reports end in a sender that records
 * them in memory. A sent report is remembered in the preferences under StatsDone, so the tests
 * look at that key as well as at the posts.
 */
#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/HardwareStatistics.h"
#include "Runtime/Misc/MD5.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/YesNoPreference.h"
#include "Tests/Settings/SettingsTestSupport.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace settingstest;

namespace
{
// Copies of the three arguments of one Post call, so a test can still inspect them after sending
// has returned.
struct PostedRequest
{
    std::string url;
    std::string body;
    std::map<std::string, std::string> headers;
};

// Takes the place of the network. Post just appends, so the size of posts is the number of reports
// sent.
class RecordingSender : public HardwareStatisticsSender
{
public:
    void Post(const std::string& url, const std::string& body, const std::map<std::string, std::string>& headers) override
    {
        posts.push_back({url, body, headers});
    }
    std::vector<PostedRequest> posts;
};

// The value of one name in a form body ("a=1&b=2").
std::string FormValue(const std::string& body, const std::string& name)
{
    // The '=' is part of the key so that a name has to match to its end, not just as the beginning
    // of a longer name.
    const std::string key = name + "=";
    // The first pair has no '&' in front and is compared separately. Later pairs are searched with
    // their '&', because a bare "ram=" would also match inside "vram=".
    size_t at = body.compare(0, key.size(), key) == 0 ? 0 : body.find("&" + key);
    if (at == std::string::npos)
        return "<absent>";
    // In "a=1&b=2", looking for b gives at = 3, the '&'. The next '=' is at 5, so the value begins
    // at 6.
    at = body.find('=', at) + 1;
    // For the last pair find returns npos, and npos - at is still far longer than the rest, so
    // substr stops at the end of the body. The value is returned still encoded.
    return body.substr(at, body.find('&', at) - at);
}

// Fixed values, so that the expected body does not depend on the machine running the test. gfxName
// has spaces and a slash, which makes its raw and encoded forms differ; the digest test relies on
// that difference.
HardwareStatisticsFields ExampleFields()
{
    HardwareStatisticsFields fields;
    fields.operatingSystem = "Linux 6.1.0";
    fields.processorType = "x86_64";
    fields.gfxName = "Mesa llvmpipe/LLVM 15";
    fields.gfxVendor = "Mesa";
    fields.gfxVersion = "OpenGL ES 3.2";
    fields.gfxDriver = "Mesa 22.3.6";
    fields.processorCount = 8;
    fields.physicalMemoryMB = 24000;
    fields.videoMemoryMB = 16;
    fields.screenWidth = 960;
    fields.screenHeight = 640;
    fields.flags = 1;
    fields.appId = "org.ilvar.tower";
    fields.installationID = "0123456789abcdef0123456789abcdef";
    fields.model = "x86_64";
    return fields;
}

// An https endpoint and a non-empty digest key are both needed for a report; the gate test takes
// them away one at a time. The .invalid domain is reserved and belongs to no real host.
const HardwareStatisticsConfig kEnabledConfig = {"https://stats.invalid/hwstats", "0123456789012345678901234567"};

// Starts each test with every gate open: consent stored, settings in their manager slot and no
// -batchmode argument. A test that expects silence therefore has to close a gate itself.
class HardwareStatisticsTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SetupCommandLine(1, m_Arguments);
        SetManagerSlot(ManagerContext::kPlayerSettings, m_Settings);
        // Consent has to be stored explicitly, since a missing key counts as a refusal.
        SetPreferenceBool(kHardwareStatisticsConsentKey, true);
    }
    void TearDown() override
    {
        // Drops the -batchmode argument that the batch test installs, so that it does not silence
        // later tests.
        SetupCommandLine(1, m_Arguments);
        // The slot is emptied before the object is destroyed, so it does not go on pointing at a
        // deleted object.
        SetManagerSlot(ManagerContext::kPlayerSettings, nullptr);
        DestroySingleObject(m_Settings);
        SettingsTest::TearDown();
    }
    void Send(const HardwareStatisticsConfig& config = kEnabledConfig) { SendHardwareStatistics(m_Sender, config, 960, 640); }

public:
    // These members are public because the gate test's functions reach m_Settings through a
    // HardwareStatisticsTest reference. C++ refuses protected access through a base class
    // reference, even from within a derived test.
    char m_Program[8] = "player";
    char* m_Arguments[2] = {m_Program, nullptr};
    PlayerSettings* m_Settings = Create<PlayerSettings>();
    RecordingSender m_Sender;
};
} // namespace

// The messages are the well-known RFC 1321 test suite, so the expected digests do not come from
// the implementation under test.
TEST(MD5, DigestsOfTheReferenceMessages)
{
    const struct
    {
        const char* message;
        const char* digest;
    } kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ComputeMD5Hex(c.message), c.digest) << '"' << c.message << '"';

    // Lengths around the padding boundaries: the length field fits the last block or needs another.
    EXPECT_EQ(ComputeMD5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    // 55 bytes, one padding byte and the 8-byte length make exactly 64, a single block. With 56
    // bytes the sum is 65, so a second block is needed.
    EXPECT_EQ(ComputeMD5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    // The message fills its block completely, which leaves a second block of nothing but padding
    // and length.
    EXPECT_EQ(ComputeMD5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

// A space becomes '+', so a literal '+' has to become %2b to stay distinguishable. Hex digits are
// lower case, and escaping works byte by byte, so a two-byte UTF-8 character gives two escapes.
TEST(HardwareStatisticsEncoding, FormEncodingOfValues)
{
    const struct
    {
        const char* text;
        const char* encoded;
    } kCases[] = {
        {"960 x 640", "960+x+640"},
        {"a/b", "a%2fb"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"A-z_.*~(),", "A-z_.*~(),"},
        {"\t\x7f", "%09%7f"},
        {"\xc3\xa9", "%c3%a9"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FormEncodeStatisticsValue(c.text), c.encoded) << c.text;
}

TEST(HardwareStatisticsEncoding, DriverTextIsRemovedFromTheVersionFromPositionTwoOn)
{
    // The match goes together with the one character before it. In "ab1.0 tail" the driver "1.0"
    // is found at 2, so positions 1 to 4 are cut and "a tail" remains; in the first row that extra
    // character is the separating space. Matches at 0 or 1 and an empty driver leave the version
    // as it is.
    const struct
    {
        const char* version;
        const char* driver;
        const char* reduced;
    } kCases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
        {"OpenGL ES 2.0", "Mesa 22.3.6", "OpenGL ES 2.0"},
        {"ab1.0 tail", "1.0", "a tail"},
        {"a 1.0", "a 1", "a 1.0"},
        {"x1.0", "1.0", "x1.0"},
        {"OpenGL ES 2.0", "", "OpenGL ES 2.0"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ReduceGraphicsVersion(c.version, c.driver), c.reduced) << c.version;
}

TEST(HardwareStatisticsEncoding, BodyHoldsTheFieldsInOrderAndTheDigestCoversUnencodedTexts)
{
    const HardwareStatisticsFields fields = ExampleFields();
    const std::string key = "0123456789012345678901234567";
    // The order of the parts matters: key, installation identifier, system, processor, then
    // graphics name, vendor and version. They are joined raw, so the slash goes in as '/' although
    // the body carries it as %2f. The driver, the counts and the sizes are not covered.
    const std::string digest = ComputeMD5Hex(key + "0123456789abcdef0123456789abcdef" + "Linux 6.1.0" + "x86_64" +
                                             "Mesa llvmpipe/LLVM 15" + "Mesa" + "OpenGL ES 3.2");
    EXPECT_EQ(ComputeHardwareStatisticsDigest(fields, key), digest);
    // The pairs have a fixed order, with hash between flags and appId. Width and height share one
    // value, "960 x 640", which encoding turns into 960+x+640.
    EXPECT_EQ(BuildHardwareStatisticsBody(fields, key),
              "os=Linux+6.1.0&cpu=x86_64&gfxname=Mesa+llvmpipe%2fLLVM+15&gfxvendor=Mesa&gfxversion=OpenGL+ES+3.2"
              "&gfxdriver=Mesa+22.3.6&cpucount=8&ram=24000&vram=16&screen=960+x+640&platform=8&flags=1&hash=" +
                  digest + "&appId=org.ilvar.tower&uuid=0123456789abcdef0123456789abcdef&ilvar=1.0.0&model=x86_64");
}

TEST_F(HardwareStatisticsTest, SentOnceWithConsentToAnHttpsEndpoint)
{
    Send();
    ASSERT_EQ(m_Sender.posts.size(), 1u);
    // A reference into the vector, valid until another post is recorded, since push_back may move
    // the elements. Its last use comes before the send that adds the second post.
    const PostedRequest& post = m_Sender.posts[0];
    EXPECT_EQ(post.url, "https://stats.invalid/hwstats");
    EXPECT_EQ(post.headers, (std::map<std::string, std::string>{{"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(FormValue(post.body, "screen"), "960+x+640");
    // The test sets no bundle identifier, so this is the default one of freshly created settings.
    EXPECT_EQ(FormValue(post.body, "appId"), "com.Company.ProductName");
    EXPECT_EQ(PlayerPrefs::GetString("StatsDone"), "yes");

    // The installation is named by its stored random identifier.
    const std::string installation = PlayerPrefs::GetString(kInstallationIdentifierKey);
    EXPECT_EQ(installation.size(), 32u);
    EXPECT_EQ(FormValue(post.body, "uuid"), installation);

    // All gates are still open here; StatsDone alone holds back the second report.
    Send();
    EXPECT_EQ(m_Sender.posts.size(), 1u);

    // Deleting every preference makes the next start report again, as a new installation.
    PlayerPrefs::DeleteAll();
    // DeleteAll removed the consent together with StatsDone, so without this line the next send
    // would be refused.
    SetPreferenceBool(kHardwareStatisticsConsentKey, true);
    Send();
    ASSERT_EQ(m_Sender.posts.size(), 2u);
    EXPECT_NE(FormValue(m_Sender.posts[1].body, "uuid"), installation);
}

TEST_F(HardwareStatisticsTest, NothingIsSentOrMarkedDoneUnlessEveryGateAllows)
{
    // Each row closes one gate while the others stay open, so a report that slips through points
    // at that gate. An address that consists of the scheme alone is refused as well, and so is the
    // configuration built into the program.
    const struct
    {
        const char* what;
        // Gets both the fixture and the configuration, because the gates are spread over
        // preferences, player settings, the manager slot and the configuration.
        std::function<void(HardwareStatisticsTest&, HardwareStatisticsConfig&)> change;
    } kCases[] = {
        {"no consent", [](HardwareStatisticsTest&, HardwareStatisticsConfig&) { PlayerPrefs::DeleteKey(kHardwareStatisticsConsentKey); }},
        {"consent refused", [](HardwareStatisticsTest&, HardwareStatisticsConfig&) { SetPreferenceBool(kHardwareStatisticsConsentKey, false); }},
        {"plain http", [](HardwareStatisticsTest&, HardwareStatisticsConfig& c) { c.endpoint = "http://stats.invalid/hwstats"; }},
        {"no endpoint", [](HardwareStatisticsTest&, HardwareStatisticsConfig& c) { c.endpoint.clear(); }},
        {"scheme only", [](HardwareStatisticsTest&, HardwareStatisticsConfig& c) { c.endpoint = "https://"; }},
        {"no digest key", [](HardwareStatisticsTest&, HardwareStatisticsConfig& c) { c.digestKey.clear(); }},
        {"disabled in player settings", [](HardwareStatisticsTest& t, HardwareStatisticsConfig&) { t.m_Settings->enableHWStatistics = false; }},
        {"no player settings", [](HardwareStatisticsTest&, HardwareStatisticsConfig&) { SetManagerSlot(ManagerContext::kPlayerSettings, nullptr); }},
        {"the build's own settings", [](HardwareStatisticsTest&, HardwareStatisticsConfig& c) { c = GetBuildHardwareStatisticsConfig(); }},
    };
    for (const auto& c : kCases)
    {
        HardwareStatisticsConfig config = kEnabledConfig;
        c.change(*this, config);
        Send(config);
        EXPECT_TRUE(m_Sender.posts.empty()) << c.what;
        EXPECT_FALSE(PlayerPrefs::HasKey("StatsDone")) << c.what;
        // A refused report must not even create an installation identifier, so the gates have to
        // be checked before it is generated.
        EXPECT_FALSE(PlayerPrefs::HasKey(kInstallationIdentifierKey)) << c.what;

        // Reopens whatever the row closed. Otherwise the following rows would be silenced by an
        // earlier gate and would pass without testing their own.
        SetManagerSlot(ManagerContext::kPlayerSettings, m_Settings);
        m_Settings->enableHWStatistics = true;
        SetPreferenceBool(kHardwareStatisticsConsentKey, true);
    }
}

TEST_F(HardwareStatisticsTest, BatchRunsSendNothingAndLeaveThePreferenceAlone)
{
    char batch[] = "-batchmode";
    char* arguments[] = {m_Program, batch, nullptr};
    SetupCommandLine(2, arguments);
    // Stores "no" beforehand, so that a batch run which wrote "yes" or deleted the key would show
    // up in the last check.
    SetPreferenceBool("StatsDone", false);
    Send();
    EXPECT_TRUE(m_Sender.posts.empty());
    EXPECT_EQ(PlayerPrefs::GetString("StatsDone"), "no");
}

TEST_F(HardwareStatisticsTest, GatheredFieldsComeFromTheSettingsAndTheGraphicsCapabilities)
{
    m_Settings->iPhoneBundleIdentifier = "org.ilvar.tower";
    const HardwareStatisticsFields fields = GatherHardwareStatisticsFields(1024, 768, "id");
    EXPECT_EQ(fields.appId, "org.ilvar.tower");
    EXPECT_EQ(fields.installationID, "id");
    EXPECT_EQ(fields.screenWidth, 1024u);
    EXPECT_EQ(fields.videoMemoryMB, 16);
    EXPECT_FALSE(fields.processorType.empty());
    // With a start position of 0, rfind can match at the very beginning or not at all, which makes
    // this a prefix test.
    EXPECT_EQ(fields.operatingSystem.rfind("Linux ", 0), 0u);
}

namespace
{
TEST_F(HardwareStatisticsTest, TheReportIsPostedOnceOverHTTPSToTheEndpoint)
{
    TestHTTPServer server(nlohmann::json{{"/hwstats", {{"body", "ok"}}}}, true);
    ASSERT_TRUE(server.IsRunning());
    // Has to be set before the report is sent, so that the test server's certificate can be
    // verified.
    SetURLLoadingCAFile(TestHTTPServer::CertificateFile());
    const HardwareStatisticsConfig config = {server.URL("/hwstats"), "0123456789012345678901234567"};
    WWWHardwareStatisticsSender sender;
    SendHardwareStatistics(sender, config, 960, 640);
    WWW* request = GetHardwareStatisticsRequestSlot();
    ASSERT_NE(request, nullptr);
    // Bounds the wait, so that a stuck connection fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        // The transfer moves forward while this thread pumps it; just sleeping until the deadline
        // would not do.
        PumpURLConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetError(), nullptr) << request->GetError();

    // The next start finds the report done.
    SendHardwareStatistics(sender, config, 960, 640);
    // The same pointer in the slot shows that no second request replaced the first.
    EXPECT_EQ(GetHardwareStatisticsRequestSlot(), request);
    // Lets a wrongly started second post reach the server before the requests are counted.
    EXPECT_TRUE(PumpURLConnectionsUntilIdle(20.0));

    const std::vector<ReceivedRequest> received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/hwstats");
    EXPECT_EQ(received[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // The identifier was stored by the first send, so reading it again gives the same uuid and the
    // body can be rebuilt for an exact comparison.
    const HardwareStatisticsFields fields = GatherHardwareStatisticsFields(960, 640, GetInstallationIdentifier());
    EXPECT_EQ(received[0].body, BuildHardwareStatisticsBody(fields, config.digestKey));
    EXPECT_EQ(FormValue(received[0].body, "os"), FormEncodeStatisticsValue(GetOperatingSystem()));
    EXPECT_EQ(FormValue(received[0].body, "cpu"), FormEncodeStatisticsValue(GetProcessorType()));

    // The test gives up the request itself, then clears the slot so that no later code finds a
    // released object there.
    request->Release();
    GetHardwareStatisticsRequestSlot() = nullptr;
    SetURLLoadingCAFile(std::string());
}
} // namespace

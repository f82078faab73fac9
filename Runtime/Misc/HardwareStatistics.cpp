/*
 * Collects a description of the device, encodes it as a form body with an MD5 digest, and posts
 * it. SendHardwareStatistics drives everything: it checks its gates, stores the done preference,
 * gathers the raw values, has the body built from them and hands the result to the sender. Values
 * stay unencoded in HardwareStatisticsFields until the body is built, because the digest is
 * computed over the raw texts. State that outlives a call sits in the preferences and in the
 * request slot.
 */
#include "Runtime/Misc/HardwareStatistics.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/MD5.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/YesNoPreference.h"


#ifndef ILVAR_HWSTATS_ENDPOINT
// Applies when the build has not defined the macro itself.
#define ILVAR_HWSTATS_ENDPOINT ""
#endif
#ifndef ILVAR_HWSTATS_DIGEST_KEY
#define ILVAR_HWSTATS_DIGEST_KEY ""
#endif

namespace
{
// The runtime platform code this player reports.
const int kStatisticsPlatform = 8;
// Goes into the body without encoding, so it has to consist of characters that need no escape, as
// digits and dots do.
const char* const kStatisticsEngineVersion = "1.0.0";

bool IsHttpsEndpoint(const std::string& endpoint)
{
    static const std::string kScheme = "https://";
    return endpoint.size() > kScheme.size() && ToLowerString(endpoint.substr(0, kScheme.size())) == kScheme;
}

// The default branch also reserves 0x7F and each byte of a multi-byte character. A space is not
// reserved here; FormEncodeStatisticsValue turns it into "+" before asking.
bool IsReserved(unsigned char c)
{
    switch (c)
    {
        case '@': case '&': case ';': case ':': case '<': case '>': case '=': case '?':
        case '"': case '\'': case '/': case '\\': case '!': case '#': case '%': case '+':
            return true;
        default:
            return c < 0x20 || c > 0x7E;
    }
}
} // namespace

HardwareStatisticsConfig GetBuildHardwareStatisticsConfig()
{
    HardwareStatisticsConfig config;
    config.endpoint = ILVAR_HWSTATS_ENDPOINT;
    config.digestKey = ILVAR_HWSTATS_DIGEST_KEY;
    return config;
}

// With version "2.1 ABC-7" and driver "ABC-7" the driver text is found at 4, so six characters
// from position 3 are erased and "2.1" remains.
std::string ReduceGraphicsVersion(const std::string& version, const std::string& driver)
{
    const size_t at = version.find(driver);
    // An empty driver text is found at position 0, so it also leaves the version unchanged.
    if (at == std::string::npos || at < 2)
        return version;
    std::string reduced = version;
    reduced.erase(at - 1, driver.size() + 1);
    return reduced;
}

std::string FormEncodeStatisticsValue(const std::string& text)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(text.size());
    for (char character : text)
    {
        // Plain char may be signed. Without the cast a byte such as 0xE9 could be negative, and
        // the shift below would index outside kDigits; with it the byte becomes "%e9".
        const unsigned char c = static_cast<unsigned char>(character);
        if (c == ' ')
            encoded += '+';
        else if (IsReserved(c))
        {
            encoded += '%';
            encoded += kDigits[c >> 4];
            encoded += kDigits[c & 15];
        }
        else
            encoded += character;
    }
    return encoded;
}

// The texts are joined raw and without separators, so whoever recomputes the digest must use the
// decoded values in the same order. Changing the order or adding a field changes each digest.
std::string ComputeHardwareStatisticsDigest(const HardwareStatisticsFields& fields, const std::string& digestKey)
{
    return ComputeMD5Hex(digestKey + fields.installationID + fields.operatingSystem + fields.processorType +
                         fields.gfxName + fields.gfxVendor + fields.gfxVersion);
}

// Numbers and the hexadecimal digest are appended as they are, since their characters need no
// escape. The digest takes the fields themselves, not the encoded text built so far.
std::string BuildHardwareStatisticsBody(const HardwareStatisticsFields& fields, const std::string& digestKey)
{
    std::string body;
    body += "os=" + FormEncodeStatisticsValue(fields.operatingSystem);
    body += "&cpu=" + FormEncodeStatisticsValue(fields.processorType);
    body += "&gfxname=" + FormEncodeStatisticsValue(fields.gfxName);
    body += "&gfxvendor=" + FormEncodeStatisticsValue(fields.gfxVendor);
    body += "&gfxversion=" + FormEncodeStatisticsValue(fields.gfxVersion);
    body += "&gfxdriver=" + FormEncodeStatisticsValue(fields.gfxDriver);
    body += "&cpucount=" + IntToString(fields.processorCount);
    body += "&ram=" + IntToString(fields.physicalMemoryMB);
    body += "&vram=" + IntToString(fields.videoMemoryMB);
    // A screen of 1920 by 1080 is formatted as "1920 x 1080" and sent as "1920+x+1080".
    body += "&screen=" + FormEncodeStatisticsValue(Format("%u x %u", fields.screenWidth, fields.screenHeight));
    body += "&platform=" + IntToString(kStatisticsPlatform);
    body += "&flags=" + IntToString(fields.flags);
    body += "&hash=" + ComputeHardwareStatisticsDigest(fields, digestKey);
    body += "&appId=" + FormEncodeStatisticsValue(fields.appId);
    body += "&uuid=" + fields.installationID;
    body += "&ilvar=";
    body += kStatisticsEngineVersion;
    body += "&model=" + fields.model;
    return body;
}

HardwareStatisticsFields GatherHardwareStatisticsFields(unsigned screenWidth, unsigned screenHeight, const std::string& installationID)
{
    HardwareStatisticsFields fields;
    fields.operatingSystem = GetOperatingSystem();
    fields.model = GetHardwareModel();
    fields.processorType = GetProcessorType();
    fields.gfxName = gGraphicsCaps.rendererString;
    fields.gfxVendor = gGraphicsCaps.vendorString;
    fields.gfxDriver = gGraphicsCaps.driverVersionString;
    // Needs gfxDriver, so the driver text has to be assigned first.
    fields.gfxVersion = ReduceGraphicsVersion(gGraphicsCaps.versionString, fields.gfxDriver);
    fields.processorCount = GetProcessorCount();
    fields.physicalMemoryMB = GetPhysicalMemoryMB();
    fields.videoMemoryMB = int(gGraphicsCaps.videoMemoryMB);
    fields.screenWidth = screenWidth;
    fields.screenHeight = screenHeight;
    // Settings that are not loaded are tolerated: without build settings the flags are 0, and
    // without player settings appId stays empty.
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    fields.flags = build != nullptr && build->isDebugBuild ? 1 : 0;
    if (const PlayerSettings* player = GetPlayerSettingsIfLoaded())
        fields.appId = player->iPhoneBundleIdentifier;
    fields.installationID = installationID;
    return fields;
}

// An empty preference counts as not yet made. The new identifier is stored before it is returned,
// so later calls read the same one back.
std::string GetInstallationIdentifier()
{
    std::string identifier = PlayerPrefs::GetString(kInstallationIdentifierKey);
    if (identifier.empty())
    {
        unsigned char bytes[16];
        CreateGUID(bytes);
        identifier = GUIDToString(bytes);
        PlayerPrefs::SetString(kInstallationIdentifierKey, identifier);
    }
    return identifier;
}

// Each gate returns before anything is stored or any device value is read. In particular, no
// installation identifier is created for a run that does not report.
void SendHardwareStatistics(HardwareStatisticsSender& sender, const HardwareStatisticsConfig& config, unsigned screenWidth, unsigned screenHeight)
{
    if (!IsInteractiveRun())
        return;
    const PlayerSettings* player = GetPlayerSettingsIfLoaded();
    if (player == nullptr || !player->enableHWStatistics)
        return;
    if (!IsHttpsEndpoint(config.endpoint) || config.digestKey.empty())
        return;
    // The default of false makes a missing preference count as no consent.
    if (!GetPreferenceBool(kHardwareStatisticsConsentKey, false))
        return;
    if (GetPreferenceBool(kHardwareStatisticsDoneKey, false))
        return;
    // A run stopped by an earlier gate does not get here, so a later start can still send the
    // report.
    SetPreferenceBool(kHardwareStatisticsDoneKey, true);

    const HardwareStatisticsFields fields = GatherHardwareStatisticsFields(screenWidth, screenHeight, GetInstallationIdentifier());
    const std::map<std::string, std::string> headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    sender.Post(config.endpoint, BuildHardwareStatisticsBody(fields, config.digestKey), headers);
}

// Returns a reference to the pointer so that the sender can replace the request in place.
WWW*& GetHardwareStatisticsRequestSlot()
{
    static WWW* request = nullptr;
    return request;
}

// Releases the request of an earlier report before storing the new one, so the slot holds at most
// one. The body is passed with its length.
void WWWHardwareStatisticsSender::Post(const std::string& url, const std::string& body, const std::map<std::string, std::string>& headers)
{
    WWW*& slot = GetHardwareStatisticsRequestSlot();
    if (slot != nullptr)
        slot->Release();
    slot = WWW::Create(url.c_str(), body.data(), int(body.size()), headers);
}

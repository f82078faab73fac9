#pragma once
// The once-per-installation hardware statistics report: one form-encoded description of the
// device, its graphics hardware and the application, posted to the statistics endpoint of the
// build. Main thread, during the graphics start-up.
//
// It is off unless all of these hold: the run is interactive, the player settings enable it, the
// build sets an https:// endpoint and a digest key, and the user has consented through the
// preference kHardwareStatisticsConsentKey ("yes"). Only then is "StatsDone" stored, before the
// report goes out, so a report that fails is not tried again. The report names the installation
// by a random identifier kept in the preferences, never by anything derived from the hardware.

#include <map>
#include <string>

inline constexpr const char* kHardwareStatisticsConsentKey = "IlvarHWStatsConsent";
inline constexpr const char* kHardwareStatisticsDoneKey = "StatsDone";
inline constexpr const char* kInstallationIdentifierKey = "IlvarInstallationID";

// Both texts are build settings; empty leaves the report off.
struct HardwareStatisticsConfig
{
    std::string endpoint;
    std::string digestKey;
};
HardwareStatisticsConfig GetBuildHardwareStatisticsConfig();

// Sends one request and forgets it: nothing waits for it or reads its answer.
class HardwareStatisticsSender
{
public:
    virtual ~HardwareStatisticsSender() = default;
    virtual void Post(const std::string& url, const std::string& body, const std::map<std::string, std::string>& headers) = 0;
};

class WWW;

// Posts through WWW::Create and keeps the request in the process-wide slot (a later report's
// request replaces it); nothing reads its answer.
class WWWHardwareStatisticsSender : public HardwareStatisticsSender
{
public:
    void Post(const std::string& url, const std::string& body, const std::map<std::string, std::string>& headers) override;
};
// The request of the last report sent, or null.
WWW*& GetHardwareStatisticsRequestSlot();

// The values of the report, unencoded. Missing texts stay empty.
struct HardwareStatisticsFields
{
    std::string operatingSystem;
    std::string processorType;
    std::string gfxName;
    std::string gfxVendor;
    // Already reduced by ReduceGraphicsVersion.
    std::string gfxVersion;
    std::string gfxDriver;
    int processorCount = 0;
    int physicalMemoryMB = 0;
    int videoMemoryMB = 0;
    unsigned screenWidth = 0;
    unsigned screenHeight = 0;
    // Bit 0: a development build.
    int flags = 0;
    std::string appId;
    std::string installationID;
    std::string model;
};

// Reads the device queries, the graphics capabilities, the player and build settings.
HardwareStatisticsFields GatherHardwareStatisticsFields(unsigned screenWidth, unsigned screenHeight, const std::string& installationID);
// The version text without the driver text and the one character before it, when the driver text
// occurs at position 2 or later; unchanged otherwise.
std::string ReduceGraphicsVersion(const std::string& version, const std::string& driver);
// Byte by byte: a space becomes "+", control bytes, bytes above 0x7E and the characters
// @&;:<>=?"'/\!#%+ become "%" and two lowercase hexadecimal digits, everything else is copied.
std::string FormEncodeStatisticsValue(const std::string& text);
// MD5 of the key, installation identifier, operating system, processor, renderer, vendor and
// version texts in this order, as 32 lowercase hexadecimal characters.
std::string ComputeHardwareStatisticsDigest(const HardwareStatisticsFields& fields, const std::string& digestKey);
// "os=...&cpu=...&...&model=...": the 17 fields in their order.
std::string BuildHardwareStatisticsBody(const HardwareStatisticsFields& fields, const std::string& digestKey);
// The installation's random identifier, made and stored on first use.
std::string GetInstallationIdentifier();

// Sends the report once the gates above allow it; the screen size is in pixels.
void SendHardwareStatistics(HardwareStatisticsSender& sender, const HardwareStatisticsConfig& config, unsigned screenWidth, unsigned screenHeight);

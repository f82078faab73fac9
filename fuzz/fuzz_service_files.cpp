// DEPS: ilvar_platform_services ilvar_platform_folders
// The local service back ends over arbitrary bytes in the files they keep in the user's folder: the
// first byte picks the file (the settings, the Game Center store, the failed scores, the
// notifications store, the saved store transactions, the iCloud store, the Facebook session), the
// rest is its content; each back end then reads it as at the player's start. None may crash,
// hang or throw; what they keep must write out again.
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/CloudStore.h"
#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/LocalLocation.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/Services/StoreEntryPoints.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string& Root()
{
    static std::string root;
    if (root.empty())
    {
        char folder[] = "/tmp/ilvar-fuzz-services-XXXXXX";
        root = mkdtemp(folder) != nullptr ? folder : "/tmp";
        SetHostFolderRoot(root);
        mkdir((root + "/Library").c_str(), 0755);
        mkdir((root + "/Library/iCloud").c_str(), 0755);
        SetCloudStoreFolder(root + "/Library/iCloud");
        SetCloudAvailable(true);
        // Messages are dropped: no sink.
        SetServiceMessageSink(nullptr);
        SetLocalGameKitWorkers(0);
    }
    return root;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}

void Free(char* text)
{
    free(text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string library = Root() + "/Library";
    const uint8_t kind = data[0] % 7;
    ++data;
    --size;
    // The settings file is empty unless it is the one fuzzed.
    Write(library + "/Services.json", kind == 0 ? data : nullptr, kind == 0 ? size : 0);
    switch (kind)
    {
    case 0:
        ResetLocalLocationSettings();
        IsLocalLocationEnabledByUser();
        ReloadLocalGameKit();
        GetLocalGameKitLeaderboards();
        Free(_storeKitGetAllSavedTransactions());
        ReadServiceSettingsSection("general");
        break;
    case 1:
        Write(library + "/GameCenter.json", data, size);
        ReloadLocalGameKit();
        GetLocalGameKitCategories();
        break;
    case 2:
        // Read again (and sent) when the player signs in.
        Write(library + "/GameCenterFailedScores.json", data, size);
        ReloadLocalGameKit();
        ResetLocalGameCenter();
        _gameCenterAuthenticateLocalPlayer();
        while (PumpLocalGameKit() > 0)
        {
        }
        break;
    case 3:
        Write(library + "/Notifications.json", data, size);
        SetLocalNotificationStoreFile(library + "/Notifications.json");
        GetScheduledLocalNotifications();
        break;
    case 4:
        Write(library + "/StoreTransactions.json", data, size);
        Free(_storeKitGetAllSavedTransactions());
        break;
    case 5:
        CloseCloudStore();
        Write(library + "/iCloud/default.json", data, size);
        Free(_iCloudAllKeys());
        Free(_iCloudStringForKey("a"));
        _iCloudDoubleForKey("a");
        _iCloudIntForKey("a");
        break;
    default:
    {
        const nlohmann::json value = ParseServiceJson(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
        if (!value.is_discarded())
        {
            const nlohmann::json again = ParseServiceJson(ServiceJsonText(value), "fuzz");
            if (again.is_discarded())
                abort();
        }
        break;
    }
    }
    return 0;
}

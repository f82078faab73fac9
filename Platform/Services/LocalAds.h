#pragma once
// The local ad service: a folder of PNG images is the inventory ("ads" section of the services
// settings: "folder", default "<library folder>/Ads"); each load takes the next image in name order,
// round and round. An empty or missing folder has no ads: loads fail with code 3 ("Ad inventory
// unavailable"). Main thread.

#include <string>

struct LocalAdResult
{
    bool loaded = false;
    std::string imagePath;
    int errorCode = 0;
    std::string errorDescription;
    std::string errorReason;
};

// Empty: from the settings. Setting it starts the round again.
void SetLocalAdFolder(const std::string& folder);
std::string GetLocalAdFolder();
// The next load fails with this error (tests).
void FailNextLocalAdLoad(int code, const std::string& description, const std::string& reason);
LocalAdResult LoadLocalAd();

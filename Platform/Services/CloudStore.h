#pragma once
// The local iCloud back end: the key-value store of one application as one JSON file in a store
// folder, and its documents in a folder beside it. Another device is another process using the same
// store folder: its writes are seen through inotify and reported to "iCloudManager" as
// keyValueStoreDidChange with the changed keys. The file is written atomically (a temporary file
// renamed over it) by Synchronize and at process exit.
//
// The store opens on first use with the settings in force then; the settings below are for the
// host's start-up and for tests, which close the store (CloseCloudStore) between cases. Any thread;
// one mutex guards the store.

#include <string>
#include <vector>

// The folder of the store files; empty (the default) means "<library folder>/iCloud".
void SetCloudStoreFolder(const std::string& folder);
std::string GetCloudStoreFolder();
// The application's name in the store folder ("<folder>/<name>.json", "<folder>/<name>.documents");
// until set (or after an empty name), the "iCloud" settings' "applicationName", else "default".
void SetCloudApplicationName(const std::string& name);
// The folder that _iCloudAddFile takes files from; empty (the default) means the documents folder,
// which is the application's persistent data folder.
void SetCloudLocalDataFolder(const std::string& folder);
std::string GetCloudLocalDataFolder();

// Test and host controls. Availability of the key-value store and of the document store (both on
// by default).
void SetCloudAvailable(bool available);
void SetCloudDocumentStoreAvailable(bool available);
// Posts entitlementsMissing (an empty text), as the plugin does when the system reports the
// key-value entitlement missing.
void ReportCloudEntitlementsMissing();

// Writes the store file if it changed since the last write, stops watching and forgets the store.
// The next use opens it again.
void CloseCloudStore();

std::string GetCloudStoreFilePath();
std::string GetCloudDocumentsFolder();

// The entry points called since the last take, each as "name(arguments)" (texts as they came,
// doubles with 17 significant digits), in call order, recorded only while a test records
// (SetServiceCallRecording). A test control.
std::vector<std::string> TakeCloudCallLog();

// A document name that stays inside its folder: not empty, not rooted, no "." or ".." component.
bool IsSafeDocumentName(const std::string& name);

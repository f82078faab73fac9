#pragma once
// The iCloud plugin's entry points, as scripts bind them (DllImport("__Internal")). Texts are UTF-8;
// returned texts are malloc'ed and owned by the caller (the scripting runtime frees them); bools are
// one byte. Any thread.

#define ILVAR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

ILVAR_PLUGIN_EXPORT bool _iCloudIsiCloudAvailable();
ILVAR_PLUGIN_EXPORT bool _iCloudSynchronize();
ILVAR_PLUGIN_EXPORT void _iCloudRemoveObjectForKey(const char* key);
ILVAR_PLUGIN_EXPORT bool _iCloudHasKey(const char* key);
ILVAR_PLUGIN_EXPORT char* _iCloudStringForKey(const char* key);
ILVAR_PLUGIN_EXPORT char* _iCloudAllKeys();
ILVAR_PLUGIN_EXPORT void _iCloudRemoveAll();
ILVAR_PLUGIN_EXPORT void _iCloudSetString(const char* value, const char* key);
ILVAR_PLUGIN_EXPORT char* _iCloudDictionaryForKey(const char* key);
ILVAR_PLUGIN_EXPORT void _iCloudSetDictionary(const char* jsonText, const char* key);
ILVAR_PLUGIN_EXPORT float _iCloudDoubleForKey(const char* key);
ILVAR_PLUGIN_EXPORT void _iCloudSetDouble(double value, const char* key);
ILVAR_PLUGIN_EXPORT int _iCloudIntForKey(const char* key);
ILVAR_PLUGIN_EXPORT void _iCloudSetInt(int value, const char* key);
ILVAR_PLUGIN_EXPORT bool _iCloudBoolForKey(const char* key);
ILVAR_PLUGIN_EXPORT void _iCloudSetBool(bool value, const char* key);
ILVAR_PLUGIN_EXPORT bool _iCloudDocumentStoreAvailable();
ILVAR_PLUGIN_EXPORT char* _iCloudDocumentsDirectory();
ILVAR_PLUGIN_EXPORT bool _iCloudIsFileInCloud(const char* fileName);
ILVAR_PLUGIN_EXPORT bool _iCloudIsFileDownloaded(const char* fileName);
ILVAR_PLUGIN_EXPORT bool _iCloudAddFile(const char* fileName);
ILVAR_PLUGIN_EXPORT void _iCloudEvictFile(const char* fileName);

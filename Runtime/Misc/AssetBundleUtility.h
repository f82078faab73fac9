#pragma once
// Asset bundles made from a web stream's files, from a download or from an uncompressed bundle file
// on disk; asynchronous asset loads from a bundle; unloading a bundle with or without the objects
// loaded from it. Each refusal logs one error (with the bundle's name: the URL of a download,
// "<unknown>" for memory, the path for a file) and answers null. Main thread.

#include "Runtime/Serialize/SerializeTypes.h"

#include <string>

class AssetBundle;
class AsyncOperation;
class IlvarWebStream;
class WWW;

// The bundle of a finished web stream whose files are in memory: its serialized files are
// registered straight from the stream's blocks; the bundle object of the first file (local ID 1 or
// 2), or a new one for a bundle of streamed scenes, takes a reference on the stream. A stream yields
// one bundle however often it is asked.
AssetBundle* ExtractAssetBundle(IlvarWebStream* stream, const std::string& name);
// The bundle of a download, waiting for it when its data may be read; null while it may not.
AssetBundle* ExtractAssetBundleFromWWW(WWW& download);
// An uncompressed bundle file ("IlvarRaw") read synchronously: each file is registered at its offset
// in the bundle file. Null without a message when the file cannot be opened or its header fields do
// not fit.
AssetBundle* CreateAssetBundleFromFile(const std::string& path);

// Reads the asset's preload range on the loading thread; an operation done at once (and not
// queued) when there is no such asset, it is loaded already, or its range is empty. The caller
// holds the operation's reference.
AsyncOperation* CreateAssetBundleLoadOperation(AssetBundle& bundle, const std::string& name);

// With unloadAllObjects every loaded object of the bundle's files is deleted; without, the objects
// stay as objects without a file. Then the bundle object is destroyed and its files unloaded. No
// operation runs on the loading thread meanwhile.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllObjects);

// The class hashes the bundle was written with against the build settings' (a hash of 0 there is
// never compared), and its script hashes against the loaded scripts'; one warning per mismatch.
bool CheckAssetBundleClassCompatibility(AssetBundle& bundle);
bool CheckAssetBundleScriptCompatibility(AssetBundle& bundle);

// Null for 0; the live object, else read through the persistent manager.
AssetBundle* InstanceIDToAssetBundle(SInt32 instanceID);

// Whether the first file's name marks a bundle: "BuildPlayer-", "CustomAssetBundle" or "CAB".
bool IsAssetBundleFileName(const std::string& name);

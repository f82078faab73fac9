#pragma once
// The application folders that scripts read (Application.dataPath and its siblings). Main thread.

#include <string>

// The Data folder the engine started on (SetApplicationDataPath, the player's --data folder);
// before that the application bundle folder joined with "Data".
std::string GetDataPath();
// The data path joined with "Raw".
std::string GetStreamingAssetsPath();
// The host's documents folder, made to exist (with its parents); empty when there is none or
// it cannot be made.
std::string GetPersistentDataPath();
// The host's caches folder, made to exist the same way; empty when that fails.
std::string GetTemporaryCachePath();

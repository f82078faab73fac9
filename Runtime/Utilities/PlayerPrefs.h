#pragma once
// The player preferences: the engine's persistent key values for scripts and for a few engine
// settings, kept in the application's standard user defaults (Platform/Defaults).
//
// Every "@" of a key is stored as "_", so keys that differ only there name one entry. Integers
// are stored as 64-bit integer numbers, floats as float numbers, strings as texts, and an entry
// reads back only through the getter of its own kind: any other value, like a missing one, gives
// the caller's default. Nothing is reported as an error. The store locks for itself; the engine
// calls these from the main thread.
//
// While this unit is linked, its start-up pair hands GetString and SetString to the yes/no
// preferences (YesNoPreference.h).

#include <string>

class PlayerPrefs
{
public:
    // Always true.
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static bool SetString(const std::string& key, const std::string& value);

    // An integer number of any width (booleans included), truncated to 32 bits.
    static int GetInt(const std::string& key, int defaultValue = 0);
    // A float or double number.
    static float GetFloat(const std::string& key, float defaultValue = 0.0F);
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());

    // True when the store has any value for the key, of whatever kind.
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    // Removes from the application's entries every key that the store shows, of any domain;
    // values registered as defaults stay.
    static void DeleteAll();
    // Writes the store to disk now; the host calls it when the application pauses or resumes
    // and at shut-down. False when it could not be written (logged by the store).
    static bool Sync();
};

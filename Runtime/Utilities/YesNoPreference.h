#pragma once
// Yes/no values kept as the texts "yes" and "no" in the player preferences.
//
// The player-preference store belongs to the player host; it hands its string getter and
// setter over with SetPlayerPrefsStringFunctions at start-up. Until it has, every value reads
// as the caller's default and stores are dropped. Main thread.

#include <string>

typedef std::string PlayerPrefsGetStringFunction(const std::string& key, const std::string& defaultValue);
typedef bool PlayerPrefsSetStringFunction(const std::string& key, const std::string& value);
void SetPlayerPrefsStringFunctions(PlayerPrefsGetStringFunction* getString, PlayerPrefsSetStringFunction* setString);

// "yes" gives true, "no" false, anything else (an absent key included) the default.
bool GetYesNoPreference(const std::string& key, bool defaultValue);
void SetYesNoPreference(const std::string& key, bool value);
inline bool GetPreferenceBool(const std::string& key, bool defaultValue) { return GetYesNoPreference(key, defaultValue); }
inline void SetPreferenceBool(const std::string& key, bool value) { SetYesNoPreference(key, value); }

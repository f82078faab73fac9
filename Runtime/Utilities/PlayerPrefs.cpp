/*
 * Maps typed preference calls onto the standard user defaults. Keys from callers pass through
 * EscapeKey on the way in, and the typed getters check the kind of what StoredValue fetched before
 * converting it. A static object also registers the functions that connect and disconnect the
 * yes/no preferences.
 */
#include "Runtime/Utilities/PlayerPrefs.h"

#include "Platform/Defaults/UserDefaults.h"
#include "Runtime/Utilities/StartupShutdownPair.h"
#include "Runtime/Utilities/YesNoPreference.h"

#include <algorithm>

namespace
{
// Reads, writes and deletes must share this mapping, or an entry saved for "a@b" under "a_b" could
// not be found again.
std::string EscapeKey(const std::string& key)
{
    std::string escaped = key;
    std::replace(escaped.begin(), escaped.end(), '@', '_');
    return escaped;
}

bool StoredValue(const std::string& key, UserDefaultsValue& value)
{
    return UserDefaults::Standard().ObjectForKey(EscapeKey(key), value);
}

void InstallYesNoPreferenceStore() { SetPlayerPrefsStringFunctions(&PlayerPrefs::GetString, &PlayerPrefs::SetString); }
void RemoveYesNoPreferenceStore() { SetPlayerPrefsStringFunctions(nullptr, nullptr); }

// The constructor only records the pair during static initialization; the getter and setter are
// handed over when RunStartupFunctions runs, and withdrawn by RunShutdownFunctions.
struct RegisterYesNoPreferenceStore
{
    RegisterYesNoPreferenceStore() { RegisterStartupShutdownPair(InstallYesNoPreferenceStore, RemoveYesNoPreferenceStore); }
} gRegisterYesNoPreferenceStore;
} // namespace

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    return UserDefaults::Standard().TrySetObjectForKey(EscapeKey(key), UserDefaultsValue::Integer(value));
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    return UserDefaults::Standard().TrySetObjectForKey(EscapeKey(key), UserDefaultsValue::Float(value));
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    return UserDefaults::Standard().TrySetObjectForKey(EscapeKey(key), UserDefaultsValue::String(value));
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    UserDefaultsValue value;
    // Kinds are not converted into each other: a value saved with SetFloat gives defaultValue
    // here, even when it is whole.
    if (!StoredValue(key, value) || !value.IsNumber() || !UserDefaultsValue::IsIntegerType(value.GetNumberType()))
        return defaultValue;
    // Going through unsigned types keeps the low 32 bits instead of clamping: a stored 4294967301
    // reads as 5.
    return int(uint32_t(uint64_t(value.GetInteger())));
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    UserDefaultsValue value;
    if (!StoredValue(key, value) || !value.IsNumber() || !UserDefaultsValue::IsFloatingType(value.GetNumberType()))
        return defaultValue;
    return float(value.GetDouble());
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    UserDefaultsValue value;
    if (!StoredValue(key, value) || !value.IsString())
        return defaultValue;
    return value.GetString();
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    UserDefaultsValue value;
    return StoredValue(key, value);
}

void PlayerPrefs::DeleteKey(const std::string& key) { UserDefaults::Standard().RemoveObjectForKey(EscapeKey(key)); }

void PlayerPrefs::DeleteAll()
{
    UserDefaults& defaults = UserDefaults::Standard();
    // The loop walks this local dictionary, not the store that it is removing entries from.
    const UserDefaultsDictionary all = defaults.DictionaryRepresentation();
    // These keys are in stored form already, so they skip EscapeKey; escaping one that contains
    // "@" would aim the removal at a different entry.
    for (const auto& entry : all)
        defaults.RemoveObjectForKey(entry.first);
}

bool PlayerPrefs::Sync() { return UserDefaults::Standard().Synchronize(); }

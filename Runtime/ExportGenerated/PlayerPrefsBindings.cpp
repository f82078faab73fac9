/*
 * Exposes the player preferences to managed scripts by wrapping each native call in a function
 * with a managed signature. A call converts its key (and a string value) to a native string, goes
 * to the PlayerPrefs class, and has its answer converted back; the set and has-key calls return
 * their success or presence as a managed bool. No state is kept here, and the table at the end
 * ties the managed names to the wrappers.
 */
#include "Runtime/ExportGenerated/PlayerPrefsBindings.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
namespace PlayerPrefsBindings
{
ManagedBoolResult PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int value)
{
    return ToManagedBool(PlayerPrefs::SetInt(ManagedStringToString(key), value));
}

ManagedBoolResult PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value)
{
    return ToManagedBool(PlayerPrefs::SetFloat(ManagedStringToString(key), value));
}

ManagedBoolResult PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return ToManagedBool(PlayerPrefs::SetString(ManagedStringToString(key), ManagedStringToString(value)));
}

int PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int defaultValue)
{
    return PlayerPrefs::GetInt(ManagedStringToString(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ManagedStringToString(key), defaultValue);
}

// The stored text, else the default as given (null stays null). An empty answer is told apart
// from a missing one (or one of another kind) by asking again with a default that is not empty.
ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    // Converted once because the name may be needed for two lookups.
    const std::string name = ManagedStringToString(key);
    const std::string value = PlayerPrefs::GetString(name, std::string());
    if (!value.empty())
        return CreateManagedStringFromStdString(value);
    // Example: with "" stored, the first lookup gives "" and the second, whose default is " ",
    // also gives "", so the script gets an empty string. With nothing stored the second gives " ",
    // and the caller's own default object goes back.
    return PlayerPrefs::GetString(name, std::string(" ")).empty() ? CreateManagedString("") : defaultValue;
}

ManagedBoolResult PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key)
{
    return ToManagedBool(PlayerPrefs::HasKey(ManagedStringToString(key)));
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefs::DeleteKey(ManagedStringToString(key));
}

void PlayerPrefs_CUSTOM_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}

void PlayerPrefs_CUSTOM_Save()
{
    PlayerPrefs::Sync();
}

// Each text must match the managed declaration exactly, including the doubled Set in
// TrySetSetString, or that method stays unbound.
const InternalCall kPlayerPrefsBindings[] = {
    {"IlvarEngine.PlayerPrefs::TrySetInt", InternalCallEntry<&PlayerPrefs_CUSTOM_TrySetInt>()},
    {"IlvarEngine.PlayerPrefs::TrySetFloat", InternalCallEntry<&PlayerPrefs_CUSTOM_TrySetFloat>()},
    {"IlvarEngine.PlayerPrefs::TrySetSetString", InternalCallEntry<&PlayerPrefs_CUSTOM_TrySetSetString>()},
    {"IlvarEngine.PlayerPrefs::GetInt", InternalCallEntry<&PlayerPrefs_CUSTOM_GetInt>()},
    {"IlvarEngine.PlayerPrefs::GetFloat", InternalCallEntry<&PlayerPrefs_CUSTOM_GetFloat>()},
    {"IlvarEngine.PlayerPrefs::GetString", InternalCallEntry<&PlayerPrefs_CUSTOM_GetString>()},
    {"IlvarEngine.PlayerPrefs::HasKey", InternalCallEntry<&PlayerPrefs_CUSTOM_HasKey>()},
    {"IlvarEngine.PlayerPrefs::DeleteKey", InternalCallEntry<&PlayerPrefs_CUSTOM_DeleteKey>()},
    {"IlvarEngine.PlayerPrefs::DeleteAll", InternalCallEntry<&PlayerPrefs_CUSTOM_DeleteAll>()},
    {"IlvarEngine.PlayerPrefs::Save", InternalCallEntry<&PlayerPrefs_CUSTOM_Save>()},
};
} // namespace PlayerPrefsBindings
} // namespace

InternalCallTable GetPlayerPrefsBindings()
{
    return InternalCallTable(PlayerPrefsBindings::kPlayerPrefsBindings);
}

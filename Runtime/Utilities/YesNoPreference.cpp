/*
 * Translates between bool and text through two borrowed function pointers, which are null before
 * the store installs them and after it withdraws them.
 */
#include "Runtime/Utilities/YesNoPreference.h"

namespace
{
PlayerPrefsGetStringFunction* gGetString = nullptr;
PlayerPrefsSetStringFunction* gSetString = nullptr;
} // namespace

void SetPlayerPrefsStringFunctions(PlayerPrefsGetStringFunction* getString, PlayerPrefsSetStringFunction* setString)
{
    gGetString = getString;
    gSetString = setString;
}

bool GetYesNoPreference(const std::string& key, bool defaultValue)
{
    if (gGetString == nullptr)
        return defaultValue;
    const std::string text = gGetString(key, std::string());
    // The match is exact and case-sensitive, so "Yes" gives defaultValue.
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return defaultValue;
}

void SetYesNoPreference(const std::string& key, bool value)
{
    if (gSetString != nullptr)
        gSetString(key, value ? "yes" : "no");
}

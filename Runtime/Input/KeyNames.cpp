/*
 * Builds a two-way table between key codes and names and answers lookups from it.
 * CreateKeyNameTable fills the code-to-name map first and derives the reverse map from it, so the
 * two agree. Before creation and after DestroyKeyNameTable, lookups fall back to kNoKeyCode or the
 * empty string.
 */
#include "Runtime/Input/KeyNames.h"

#include "Runtime/Utilities/Format.h"

#include <map>

namespace
{
struct KeyNameTable
{
    std::map<int, std::string> nameByCode;
    std::map<std::string, int> codeByName;
};

KeyNameTable* gKeyNames = nullptr;

// A static, because KeyCodeToName returns a reference that must outlive the call.
const std::string& EmptyName()
{
    static const std::string empty;
    return empty;
}

void FillNames(std::map<int, std::string>& names)
{
    const struct
    {
        int code;
        const char* name;
    } kNamedKeys[] = {
        {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"}, {32, "space"},
        {127, "delete"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"}, {270, "[+]"}, {271, "enter"},
        {272, "equals"}, {273, "up"}, {274, "down"}, {275, "right"}, {276, "left"}, {277, "insert"}, {278, "home"},
        {279, "end"}, {280, "page up"}, {281, "page down"}, {300, "numlock"}, {301, "caps lock"},
        {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"}, {306, "left ctrl"},
        {307, "right alt"}, {308, "left alt"}, {309, "right cmd"}, {310, "left cmd"}, {311, "left super"},
        {312, "right super"}, {313, "alt gr"}, {314, "compose"}, {315, "help"}, {316, "print screen"},
        {317, "sys req"}, {318, "break"}, {319, "menu"}, {320, "power"}, {321, "euro"}, {322, "undo"},
    };
    for (const auto& key : kNamedKeys)
        names[key.code] = key.name;

    // Printable characters name themselves; "%" has no name.
    for (int c = 33; c <= 64; ++c)
    {
        if (c != 37)
            names[c] = std::string(1, char(c));
    }
    // Starts after the capitals: codes 65 to 90 get no name, so "a" gives 97 but "A" gives 0.
    for (int c = 91; c <= 122; ++c)
        names[c] = std::string(1, char(c));
    for (int i = 0; i <= 95; ++i)
        names[160 + i] = Format("world %d", i);
    for (int i = 0; i <= 9; ++i)
        names[256 + i] = Format("[%d]", i);
    // Counts from 1, so f1 is 282 and f15 is 296; 281 stays "page down".
    for (int i = 1; i <= 15; ++i)
        names[281 + i] = Format("f%d", i);
    for (int i = 0; i < kMouseButtonCount; ++i)
        names[MouseButtonKeyCode(i)] = Format("mouse %d", i);
    for (int button = 0; button < kJoystickButtonCount; ++button)
        names[JoystickButtonKeyCode(0, button)] = Format("joystick button %d", button);
    // Joystick 0 got its names above, without a number. Joystick 3 button 5 is 330 + 20 * 3 + 5 =
    // 395.
    for (int joystick = 1; joystick < kJoystickCount; ++joystick)
    {
        for (int button = 0; button < kJoystickButtonCount; ++button)
            names[JoystickButtonKeyCode(joystick, button)] = Format("joystick %d button %d", joystick, button);
    }
}
} // namespace

void CreateKeyNameTable()
{
    // A repeated call refills the existing table rather than allocating a second one.
    if (gKeyNames == nullptr)
        gKeyNames = new KeyNameTable();
    FillNames(gKeyNames->nameByCode);
    gKeyNames->codeByName.clear();
    for (const auto& entry : gKeyNames->nameByCode)
        gKeyNames->codeByName[entry.second] = entry.first;
}

void DestroyKeyNameTable()
{
    delete gKeyNames;
    // Null again, so lookups take their fallbacks and a later create allocates afresh.
    gKeyNames = nullptr;
}

int KeyNameToCode(const std::string& name)
{
    if (gKeyNames == nullptr)
        return kNoKeyCode;
    const auto found = gKeyNames->codeByName.find(name);
    return found != gKeyNames->codeByName.end() ? found->second : kNoKeyCode;
}

// A found name is a reference into the table, so it must not be used after DestroyKeyNameTable.
const std::string& KeyCodeToName(int code)
{
    if (gKeyNames == nullptr)
        return EmptyName();
    const auto found = gKeyNames->nameByCode.find(code);
    return found != gKeyNames->nameByCode.end() ? found->second : EmptyName();
}

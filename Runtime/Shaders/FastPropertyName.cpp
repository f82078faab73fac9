/*
 * Turns name text into a number and gives the same text the same number until the table is freed.
 * Init looks in the shared table first, then in the built-in lists, and only then takes the next
 * ordinary number; GetName goes the other way. The table is made by the first Init that has a
 * name, and it is read and changed under one mutex.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Threads/Mutex.h"

#include <map>
#include <string>

namespace
{
const char kNotInitializedName[] = "<noninit>";

// Name text (owned copy, strcmp order) to number; built-in names are stored with their tags.
struct PropertyNameTable
{
    std::map<std::string, int32_t> names;
    int32_t nextOrdinary = 0;
};

// Made on first use: names may be interned from other files' static initialisers.
Mutex& TableMutex()
{
    static Mutex mutex;
    return mutex;
}

PropertyNameTable* gTable = nullptr;

// Tries the vector, matrix and texture lists in that order and returns -1 for a name in none of
// them. Position 5 of the vector list gives 0x40000005.
int32_t BuiltinNumber(const char* name)
{
    int position;
    if (IsVectorBuiltinParam(name, &position))
        return static_cast<int32_t>(FastPropertyName::kBuiltinVectorTag | static_cast<uint32_t>(position));
    if (IsMatrixBuiltinParam(name, &position))
        return static_cast<int32_t>(FastPropertyName::kBuiltinMatrixTag | static_cast<uint32_t>(position));
    if (IsTexEnvBuiltinParam(name, &position))
        return static_cast<int32_t>(FastPropertyName::kBuiltinTexEnvTag | static_cast<uint32_t>(position));
    return -1;
}
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    Mutex::AutoLock lock(TableMutex());
    if (gTable == nullptr)
        gTable = new PropertyNameTable();

    auto found = gTable->names.find(name);
    if (found != gTable->names.end())
    {
        index = found->second;
        return;
    }
    int32_t number = BuiltinNumber(name);
    if (number == -1)
        number = gTable->nextOrdinary++;
    gTable->names.emplace(name, number);
    index = number;
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNotInitializedName;
    const char* builtin = nullptr;
    // Built-in text comes from the built-in lists, so this path needs neither the lock nor the
    // table.
    if (IsBuiltinVector())
        builtin = GetBuiltinVectorParamName(BuiltinIndex());
    else if (IsBuiltinMatrix())
        builtin = GetBuiltinMatrixParamName(BuiltinIndex());
    else if (IsBuiltinTexEnv())
        builtin = GetBuiltinTexEnvParamName(BuiltinIndex());
    if (IsBuiltin())
        return builtin != nullptr ? builtin : kNotInitializedName;

    Mutex::AutoLock lock(TableMutex());
    if (gTable != nullptr)
    {
        // The map is keyed by text, so finding a number means walking it. Map nodes stay put on
        // later inserts, which keeps the returned pointer usable.
        for (const auto& entry : gTable->names)
        {
            if (entry.second == index)
                return entry.first.c_str();
        }
    }
    return kNotInitializedName;
}

void CleanupFastPropertyNameTable()
{
    Mutex::AutoLock lock(TableMutex());
    delete gTable;
    gTable = nullptr;
}

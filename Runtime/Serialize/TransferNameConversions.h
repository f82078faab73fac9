#pragma once
// Former names that stored data may carry: type renames (old type name -> new, duplicates kept in
// registration order) and field renames ((class, current field) -> former field names). Both hold
// pointers to string literals. Written only during start-up, before loading begins; the binary reader
// matches fields by position and does not consult them.

#include <cstring>
#include <map>
#include <set>
#include <utility>

struct CStringLess
{
    // Byte-wise, as unsigned characters.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct ClassAndFieldLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int byClass = std::strcmp(a.first, b.first);
        if (byClass != 0)
            return byClass < 0;
        return std::strcmp(a.second, b.second) < 0;
    }
};

class TransferNameConversions
{
public:
    typedef std::multimap<const char*, const char*, CStringLess> TypeRenames;
    typedef std::set<const char*, CStringLess> FormerNames;
    typedef std::map<std::pair<const char*, const char*>, FormerNames, ClassAndFieldLess> FieldRenames;

    // The process's tables, created on first use. StaticInitialize and StaticDestroy are the
    // start-up and clean-up pair of the runtime.
    static TransferNameConversions& Get();
    static void StaticInitialize();
    static void StaticDestroy();

    TypeRenames m_TypeRenames;
    FieldRenames m_FieldRenames;
};

void RegisterFieldRename(const char* className, const char* formerFieldName, const char* currentFieldName);
void RegisterTypeRename(const char* oldTypeName, const char* newTypeName);
// The type renames the persistent manager enters when it is constructed (the mesh filter class
// registers its own "PPtr<LodMesh>" rename).
void RegisterPersistentTypeRenames();

/*
 * Holds the table of engine classes and drives their start-up and shut-down. Registration stubs
 * first store callbacks by class ID; InitializeAllClasses then runs the registerClass callbacks,
 * settles the class ID bound and builds a bit table of ancestry from the records. The initialize,
 * postInitialize and cleanup passes walk the same callback table afterwards. All of it lives in
 * one registry created on first use and freed by StaticDestroy.
 */
#include "Runtime/BaseClasses/Object.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <map>

// Defined with the instance-ID table in Object.cpp.
void CreateInstanceIDTable();
void DestroyInstanceIDTable();

// Published by InitializeAllClasses. The bits pointer refers to storage owned by the registry, so
// StaticDestroy has to reset both values along with it.
int gClassDerivationStride = 0;
const UInt32* gClassDerivationBits = nullptr;

namespace
{
// Class IDs are stored in 12 bits of every object.
const int kClassIDLimit = 4096;

struct ClassCallbacks
{
    ClassCallback* registerClass = nullptr;
    ClassCallback* initialize = nullptr;
    ClassCallback* postInitialize = nullptr;
    ClassCallback* cleanup = nullptr;
};

struct ClassRegistry
{
    // Map nodes keep their addresses when others are added, which is what lets the base pointers
    // and byClassID point straight at these records.
    std::map<int, Object::RTTI> classes;
    // The same records by class ID (objects are made by class ID, one look-up each).
    std::vector<const Object::RTTI*> byClassID = std::vector<const Object::RTTI*>(kClassIDLimit, nullptr);
    std::map<std::string, int> names;
    // One more than the highest allowed class ID; 0 means not set, and InitializeAllClasses then
    // derives it from the registered classes.
    int bound = 0;
    // bit (base + bound * derived)
    std::vector<UInt32> derivation;
    std::vector<UInt32> registered;
    // Indexed by class ID and allocated at the first callback registration. While it is null the
    // passes do nothing.
    std::vector<ClassCallbacks>* callbacks = nullptr;
    std::vector<ClassCallback*> moduleHooks;
};

ClassRegistry* gRegistry = nullptr;

// Creates the registry on demand, so a class can register before anyone has called
// StaticInitialize.
ClassRegistry& Registry()
{
    if (gRegistry == nullptr)
        Object::StaticInitialize();
    return *gRegistry;
}

void SetBit(std::vector<UInt32>& bits, size_t bit)
{
    // Bit 37 is bit 5 of word 1: 37 >> 5 = 1 and 37 & 31 = 5.
    bits[bit >> 5] |= 1u << (bit & 31);
}

// Runs one callback of every entry in ascending class ID; the table may grow during the pass.
void RunPass(ClassCallback* ClassCallbacks::*which)
{
    ClassRegistry& registry = Registry();
    // The pointer and size are read again on each step because a callback may resize the table. An
    // entry added above the current ID still runs in this pass; one added below it does not.
    for (size_t i = 0; registry.callbacks != nullptr && i < registry.callbacks->size(); ++i)
    {
        ClassCallback* callback = (*registry.callbacks)[i].*which;
        if (callback != nullptr)
            callback();
    }
}
} // namespace

void Object::StaticInitialize()
{
    if (gRegistry == nullptr)
        gRegistry = new ClassRegistry();
}

void Object::StaticDestroy()
{
    // The callback table is a raw pointer that the registry's own deletion would not free.
    if (gRegistry != nullptr)
        delete gRegistry->callbacks;
    delete gRegistry;
    gRegistry = nullptr;
    gClassDerivationStride = 0;
    gClassDerivationBits = nullptr;
    DestroyInstanceIDTable();
}

void Object::RegisterClass(int classID, int baseClassID, const std::string& name, int size, FactoryFunction* factory, bool isAbstract,
                           bool checksConsistency)
{
    if (classID < 0 || classID >= kClassIDLimit)
    {
        ErrorString(Format("Can't register class '%s': class ID %d does not fit in 12 bits", name.c_str(), classID));
        return;
    }
    ClassRegistry& registry = Registry();
    // The first registration of an ID wins; a repeated one is ignored without a message.
    if (registry.classes.count(classID) != 0)
        return;
    // The base must already be registered: if it is not found, the record's base stays null and is
    // not filled in later. The search precedes the insertion below, so a class naming itself as
    // its base also gets null and cannot form an endless chain.
    std::map<int, RTTI>::iterator base = registry.classes.find(baseClassID);
    RTTI& record = registry.classes[classID];
    record.base = base != registry.classes.end() ? &base->second : nullptr;
    record.factory = factory;
    record.classID = classID;
    record.className = name;
    record.size = size;
    record.isAbstract = isAbstract;
    record.checksConsistency = checksConsistency;
    registry.names[record.className] = classID;
    registry.byClassID[size_t(classID)] = &record;
}

const Object::RTTI* Object::ClassIDToRTTI(int classID)
{
    if (classID < 0 || classID >= kClassIDLimit)
        return nullptr;
    return Registry().byClassID[size_t(classID)];
}

bool Object::ClassChecksConsistency(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    // An ID without a record counts as checking consistency.
    return rtti == nullptr || rtti->checksConsistency;
}

const std::string& Object::ClassIDToString(int classID)
{
    // Static, so the reference returned for an unknown class stays valid after the call.
    static const std::string kEmpty;
    const RTTI* rtti = ClassIDToRTTI(classID);
    return rtti != nullptr ? rtti->className : kEmpty;
}

int Object::StringToClassID(const std::string& name)
{
    ClassRegistry& registry = Registry();
    std::map<std::string, int>::const_iterator found = registry.names.find(name);
    return found != registry.names.end() ? found->second : -1;
}

int Object::StringToClassID(const char* name)
{
    return StringToClassID(std::string(name));
}

int Object::GetSuperClassID(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    // 0 stands both for an unknown class and for one without a base.
    return rtti != nullptr && rtti->base != nullptr ? rtti->base->classID : 0;
}

void Object::FindAllDerivedClasses(int baseClassID, std::vector<SInt32>& classIDs, bool onlyNonAbstract)
{
    // Matches are appended in ascending class ID; what the vector already holds is kept.
    for (const auto& entry : Registry().classes)
    {
        if (onlyNonAbstract && entry.second.isAbstract)
            continue;
        if (IsDerivedFrom(entry.first, baseClassID))
            classIDs.push_back(entry.first);
    }
}

void RegisterMaximumClassID(int bound)
{
    Registry().bound = bound;
}

void RegisterInitializeClassCallbacks(int classID, ClassCallback* registerClass, ClassCallback* initialize,
                                      ClassCallback* postInitialize, ClassCallback* cleanup)
{
    if (classID < 0 || classID >= kClassIDLimit)
    {
        ErrorString(Format("Can't register the callbacks of class ID %d: it does not fit in 12 bits", classID));
        return;
    }
    ClassRegistry& registry = Registry();
    if (registry.callbacks == nullptr)
        registry.callbacks = new std::vector<ClassCallbacks>();
    // Class ID 8 needs 9 entries. The gaps are filled with entries whose callbacks are all null,
    // which the passes skip.
    if (registry.callbacks->size() < size_t(classID) + 1)
        registry.callbacks->resize(size_t(classID) + 1);
    ClassCallbacks& entry = (*registry.callbacks)[classID];
    // Only a non-null callback marks an entry as taken, so a class registered with four nulls does
    // not trigger the error when its ID is registered again.
    if (entry.registerClass != nullptr || entry.initialize != nullptr || entry.postInitialize != nullptr || entry.cleanup != nullptr)
        FatalErrorString(Format("ClassID: %d is already registered. ClassID's have to be unique", classID));
    entry.registerClass = registerClass;
    entry.initialize = initialize;
    entry.postInitialize = postInitialize;
    entry.cleanup = cleanup;
}

void AddModuleClassRegistration(ClassCallback* hook)
{
    Registry().moduleHooks.push_back(hook);
}

void RunModuleClassRegistrations()
{
    // The list may grow while it runs: a hook can add another module's hook.
    ClassRegistry& registry = Registry();
    // Indexing is needed here because adding a hook can reallocate the list and would invalidate
    // an iterator.
    for (size_t i = 0; i < registry.moduleHooks.size(); ++i)
        registry.moduleHooks[i]();
}

// The registration stubs of the engine's classes (RegisterClass_<Name>, made by IMPLEMENT_CLASS).
int RegisterClass_GameObject();
int RegisterClass_Component();
int RegisterClass_LevelGameManager();
int RegisterClass_GlobalGameManager();
int RegisterClass_Behaviour();
int RegisterClass_GameManager();
int RegisterClass_EditorExtension();
int RegisterClass_TagManager();
int RegisterClass_NamedObject();
int RegisterClass_Transform();

void RegisterAllClasses()
{
    RegisterMaximumClassID(kPlayerClassIDBound);
    // In any order: callbacks are stored by class ID. Each class adds its stub here as it lands.
    RegisterClass_GameObject();
    RegisterClass_Component();
    RegisterClass_LevelGameManager();
    RegisterClass_GlobalGameManager();
    RegisterClass_Behaviour();
    RegisterClass_GameManager();
    RegisterClass_EditorExtension();
    RegisterClass_TagManager();
    RegisterClass_NamedObject();
    RegisterClass_Transform();
    RunModuleClassRegistrations();
}

void InitializeAllClasses()
{
    // Comes before the callback passes and the early return, so the table exists even when no
    // class has registered callbacks.
    CreateInstanceIDTable();
    ClassRegistry& registry = Registry();
    if (registry.callbacks == nullptr)
        return;
    // This pass must finish before the bound is checked and the ancestry built, since both read
    // the class records as they then stand.
    RunPass(&ClassCallbacks::registerClass);

    const int highest = registry.classes.empty() ? 0 : registry.classes.rbegin()->first + 1;
    if (registry.bound == 0)
        registry.bound = highest;
    else if (registry.bound < highest)
        FatalErrorString("Predefined maximum classID is too low. Please change RegisterMaximumClassID in RegisterAllClasses to the highest possible classID used in a player + 1.");

    const size_t bound = size_t(registry.bound);
    // Rounded up to whole 32-bit words: a bound of 10 needs 100 bits, so 131 / 32 = 4 words.
    registry.derivation.assign((bound * bound + 31) / 32, 0);
    registry.registered.assign((bound + 31) / 32, 0);
    for (const auto& entry : registry.classes)
    {
        const size_t derived = size_t(entry.first);
        // The map is in ascending ID order, so all later classes are out of range too.
        if (derived >= bound)
            break;
        SetBit(registry.registered, derived);
        // The walk starts at the class itself, so each class counts as derived from itself. With
        // bound 10, a class 8 whose base is 2 sets bits 8 + 80 = 88 and 2 + 80 = 82.
        for (const Object::RTTI* ancestor = &entry.second; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (size_t(ancestor->classID) < bound)
                SetBit(registry.derivation, size_t(ancestor->classID) + bound * derived);
        }
    }
    gClassDerivationStride = registry.bound;
    gClassDerivationBits = registry.derivation.data();
}

void CallInitializeClass()
{
    RunPass(&ClassCallbacks::initialize);
}

void CallPostInitializeClass()
{
    RunPass(&ClassCallbacks::postInitialize);
}

void CleanupAllClasses()
{
    // Runs first, while the callback table and the instance-ID table still exist. The class
    // records outlive this function and go with StaticDestroy.
    RunPass(&ClassCallbacks::cleanup);
    ClassRegistry& registry = Registry();
    delete registry.callbacks;
    registry.callbacks = nullptr;
    DestroyInstanceIDTable();
}

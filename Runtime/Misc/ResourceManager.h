#pragma once
// Finding assets by name instead of by reference.
//
// The built-in resource table names the engine's own assets (default shaders, the default font,
// primitive meshes, GUI skin textures, a few script classes) by file name and class; their objects
// live in the built-in resources file and are read on first use.
//
// ResourceManager (class 147, manager slot 13) is the global manager of "mainData" that maps the
// lower-case paths of the game's resource assets to objects, and records per asset the objects it
// depends on, so that loading an asset by path also loads what it needs.
//
// Main thread only. The built-in table is filled once before the first frame and only read after.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One entry of the engine's fixed table of built-in resources: where the object sits in the
// resources file, the name it is asked for by and its class name.
struct BuiltinResourceName
{
    SInt32 localID;
    const char* name;
    const char* className;
};
// The table in its fixed order (115 entries); what the data builder fills the file from.
const BuiltinResourceName* GetBuiltinResourceNames(size_t& count);

class BuiltinResourceManager
{
public:
    struct Resource
    {
        // Points into the engine's constant table of names.
        const char* name;
        // -1 when the class is not part of this build.
        int classID;
        SInt32 localID;
        SInt32 instanceID;
        // Its object could not be loaded and that was said: a damaged resources file names each
        // missing resource once, however often it is asked for.
        mutable bool reportedMissing = false;
    };

    // The path the data names the built-in resources file by.
    static const char kResourcePath[];

    // Fills the table with the engine's entries, sorted by name (byte order) and class ID, each
    // with the persistent manager's instance ID for its place in the resources file. Refused
    // (logged) without a persistent manager and when already filled.
    void InitializeResources();
    bool IsInitialized() const { return m_Initialized; }
    // Empty until filled.
    const std::string& GetResourcePath() const { return m_ResourcePath; }
    const std::vector<Resource>& GetResources() const { return m_Resources; }
    // The entry of exactly this name and class, or null.
    const Resource* Find(int classID, const char* name) const;

private:
    std::vector<Resource> m_Resources;
    std::string m_ResourcePath;
    bool m_Initialized = false;
};

// The process-wide built-in resource table (made by the runtime's start-up, freed at its clean-up).
BuiltinResourceManager& GetResourceManager();
// Ends the table, as the runtime's clean-up does; the next GetResourceManager makes an empty one.
// Its instance IDs are those of the persistent manager it was filled from: a host that replaces
// that manager ends the table with it.
void DestroyBuiltinResourceTable();
// The player's graphics start-up fills the table.
void InitializeBuiltinResources();

class ResourceManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // A resource path and an object stored under it. Several objects may share a path.
    typedef std::pair<std::string, PPtr<Object>> Entry;
    // In key order (byte comparison); entries with equal keys keep their file order.
    typedef std::vector<Entry> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    // The objects one resource object needs loaded with it.
    struct Dependency
    {
        DECLARE_SERIALIZED_TYPE(ResourceManager_Dependency)
        PPtr<Object> m_Object;
        std::vector<PPtr<Object>> m_Dependencies;
    };

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Its references do not keep objects alive: unused resources may be unloaded and read again.
    bool IsExcludedFromDependencyTracking() const override { return true; }

    // The entries whose key equals the lower-cased path.
    Range FindPathRange(const std::string& path) const;
    const Container& GetAllEntries() const { return m_Container; }
    const std::vector<Dependency>& GetDependentAssets() const { return m_DependentAssets; }
    // Reads everything the object depends on, depth first in dependency order; every object is
    // visited once per call, so cycles end.
    void PreloadDependencies(SInt32 instanceID);

    // Loading by path with the type given as a class ID: the first entry of the lower-cased path
    // whose object derives from the class, or is a game object with a component that does (then
    // the component); its dependencies are read. Null when none.
    Object* Load(const std::string& path, int classID);
    // Every entry whose key is the path or lies below it after a "/" (letter case ignored; an
    // empty path takes all), in key order, each giving its object or component as Load does.
    std::vector<Object*> LoadAll(const std::string& path, int classID);

    // The same with the type decided by the caller: the matcher gets each entry's object (read when
    // needed, never null) and answers the object or one of its components, or null to go on.
    typedef Object* Matcher(Object& object, void* userData);
    Object* Load(const std::string& path, Matcher* match, void* userData);
    std::vector<Object*> LoadAll(const std::string& path, Matcher* match, void* userData);

    // The table's object of exactly (name, class), when the object in the resources file derives
    // from the class; otherwise null ("The resource <name> could not be loaded from the resource
    // file!" is logged when the entry exists but its object cannot be read or has another class).
    static Object* GetBuiltinResource(BuiltinResourceManager& table, int classID, const std::string& name);

private:
    Container m_Container;
    std::vector<Dependency> m_DependentAssets;
};

// The ResourceManager in manager slot 13, or null.
ResourceManager* GetResourceManagerFromSlot();

int RegisterClass_ResourceManager();

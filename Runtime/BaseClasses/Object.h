#pragma once
// The root of every persistent engine object, and the registries that know them: the class registry
// (class ID -> record, name -> class ID, a derivation bit matrix, per-class start-up callbacks) and
// the instance-ID table of live objects. Objects are created through the registry's factories and
// destroyed only through it; holders keep instance IDs or PPtrs.
//
// Threads: the class registry is written on the main thread during start-up and shut-down and read
// from any thread afterwards. The instance-ID table is written under the object mutex
// (LockObjectCreation), except by the NoLock operations whose callers hold it.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <atomic>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

class StreamReader;
class StreamWriter;
class RemapPPtrTransfer;
class TypeTreeBuilder;

enum ObjectCreationMode
{
    // Registration takes the object mutex.
    kCreateObjectDefault = 0,
    // Made on the loading thread: an object given an instance ID is not registered; the main thread
    // registers it when it integrates the object.
    kCreateObjectFromNonMainThread = 1,
    // The caller holds the object mutex.
    kCreateObjectDefaultNoLock = 2,
};

// Codes of Object::InvokeEvent.
enum ObjectEventCode
{
    kBecameVisibleEvent = 0,
    kBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
};

class Object
{
public:
    typedef Object* FactoryFunction(MemLabelIdentifier label, ObjectCreationMode mode);

    struct RTTI
    {
        RTTI* base;
        FactoryFunction* factory;
        int classID;
        std::string className;
        int size;
        bool isAbstract;
        // The class or a base below Object declares CheckConsistency: a loaded object's check
        // may do something (classes registered by hand are assumed to).
        bool checksConsistency;
    };

    typedef void EventCallback(void* userData, Object* sender, int eventCode);

    Object(MemLabelIdentifier label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations, in this order after the destructor.
    virtual ~Object();
    // Gives device or kit resources back; true when something was released.
    virtual bool ReleaseEngineResources() { return false; }
    // After a read (mode 0, 1 or 3), a run-time creation or serialized copy (4), or an activation (8).
    virtual void CompleteLoad(int mode) {}
    // On the loading thread, right after a threaded read.
    virtual void PrepareOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ApplyContextDefaults() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    // True for classes whose objects the reference tracking of asset unloading leaves alone.
    virtual bool IsExcludedFromDependencyTracking() const { return false; }
    virtual void SetHideFlags(int flags);
    virtual int GetRuntimeMemorySize() const { return 0; }
    // Every class answers its own class ID.
    virtual int QueryClassID() const { return ClassID(Object); }
    // True where the serialized fields depend on the instance (script components).
    virtual bool HasVariableSerializedLayout() const { return false; }
    // The four instances of each class's one templated Transfer routine.
    virtual void TransferWrite(StreamWriter& transfer) {}
    virtual void TransferRead(StreamReader& transfer) {}
    virtual void TransferRemap(RemapPPtrTransfer& transfer) {}
    virtual void TransferTypeTree(TypeTreeBuilder& transfer) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) {}

    static const char* GetClassStringStatic() { return "Object"; }
    static int GetClassIDStatic() { return ClassID(Object); }
    // The register callback of the base-first chain: (0, no base, "Object", abstract, no factory).
    static void InternalRegisterClass();

    // 0 until registered, and again 0 once unregistered.
    SInt32 GetInstanceID() const { return m_InstanceID; }
    // The class-ID bits, written when the object is registered.
    int GetClassID() const { return int(m_PackedWord >> 20); }
    const std::string& GetClassName() const { return ClassIDToString(GetClassID()); }
    MemLabelIdentifier GetMemoryLabel() const { return MemLabelIdentifier(m_PackedWord & 0x3FFF); }
    int GetHideFlags() const { return int((m_PackedWord >> 15) & 0xF); }
    // Set while the persistent manager knows the object's file identity.
    bool IsPersistent() const { return (m_PackedWord & (1u << 19)) != 0; }
    void SetPersistent(bool persistent);
    // Marks transforms driven by animation curves.
    bool GetAnimationMark() const { return (m_PackedWord & (1u << 14)) != 0; }
    void SetAnimationMark(bool mark);

    // The link to the object's managed wrapper. A wrapper is stored with the collector handle that
    // pins it; null breaks an existing link (the wrapper forgets the object, the handle is freed).
    // Set on the main thread or under the object lock (the loading thread attaches wrappers there);
    // read from any thread without the lock: a reader sees no wrapper or a pinned one.
    void SetCachedScriptingObject(void* wrapper);
    void* GetCachedScriptingObject() const { return m_CachedScriptingObject.load(std::memory_order_acquire); }
    UInt32 GetScriptingHandle() const { return m_ScriptingHandle; }

    // Listeners. An entry is (callback, user data); the newest is called first.
    void AddEvent(EventCallback* callback, void* userData);
    // Removes the first entry with both the same callback and user data; safe inside InvokeEvent.
    void RemoveEvent(EventCallback* callback, void* userData);
    bool HasEvent(EventCallback* callback, void* userData) const;
    void InvokeEvent(int eventCode);

    // Class registry.
    static void RegisterClass(int classID, int baseClassID, const std::string& name, int size, FactoryFunction* factory, bool isAbstract,
                              bool checksConsistency = true);
    static const RTTI* ClassIDToRTTI(int classID);
    // Whether CheckConsistency can do anything for objects of the class (true for an unknown one).
    static bool ClassChecksConsistency(int classID);
    // A shared empty string for an unknown class.
    static const std::string& ClassIDToString(int classID);
    // -1 when unknown.
    static int StringToClassID(const std::string& name);
    static int StringToClassID(const char* name);
    // 0 when the class has no base or is unknown.
    static int GetSuperClassID(int classID);
    // One bit of the derivation matrix; false for class IDs outside the matrix.
    static bool IsDerivedFrom(int derivedClassID, int baseClassID);
    // Appends every registered class deriving from baseClassID (itself included), ascending.
    static void FindAllDerivedClasses(int baseClassID, std::vector<SInt32>& classIDs, bool onlyNonAbstract);
    // The registry tables: the runtime's start-up and clean-up pair. Destroying them forgets every
    // class, callback and the instance-ID table.
    static void StaticInitialize();
    static void StaticDestroy();

    // Creation through the class's factory, which allocates the object under label (the engine's
    // objects live under kMemBaseObject). instanceID 0 takes a fresh run-time ID. Null for an
    // unknown or abstract class, for a label the memory manager refuses, and for an instance ID that
    // belongs to a live object (logged; the new object is destroyed).
    static Object* CreateByClassID(int classID, SInt32 instanceID = 0, MemLabelIdentifier label = kMemBaseObject,
                                   ObjectCreationMode mode = kCreateObjectDefault);

    // The next run-time ID (the counter starts at -10 and steps by -2), class-ID bits, table entry.
    static Object* AssignNewInstanceID(Object* object);
    static Object* AssignNewInstanceIDNoLock(Object* object);
    // Enters the object under its current instance ID; false when the ID is taken (the earlier
    // object stays registered) or 0.
    static bool RegisterInstanceID(Object* object);
    static bool RegisterInstanceIDNoLock(Object* object);
    // Writes the class-ID bits from QueryClassID, then enters the object (objects read on the loading
    // thread). RegisterLoadedObject takes the object mutex.
    static bool RegisterWithClassIDNoLock(Object* object);
    static bool RegisterLoadedObject(Object* object);
    static bool RegisterLoadedObjectNoLock(Object* object) { return RegisterWithClassIDNoLock(object); }
    // RegisterWithClassIDNoLock for each of `count` objects, with the same outcome as one after
    // the other in array order (of objects under one ID the first is entered): registered[i] tells
    // whether objects[i] was entered, classIDs[i] is its class as written. With knownInstanceIDs,
    // the objects' class bits were written when they were made (by CreateByClassID) and classIDs[i]
    // and knownInstanceIDs[i] hold their classes and IDs on entry: the objects themselves are not
    // read, only entered.
    static void RegisterLoadedObjectsNoLock(Object* const* objects, size_t count, int* classIDs, bool* registered,
                                            const SInt32* knownInstanceIDs = nullptr);
    // Room in the instance-ID table for `count` more objects, so that registering a batch grows
    // it at most once.
    static void ReserveInstanceIDsNoLock(size_t count);
    // Warms the instance-ID table's slot of the ID for a registration or look-up coming soon.
    static void PrefetchInstanceIDNoLock(SInt32 instanceID);
    // Counts every removal of an object from the instance-ID table (and the table's destruction).
    // While it stands still, an ID seen registered to an object still names that object: entries
    // are never overwritten, only removed.
    static UInt64 GetInstanceIDRemovalCount();

    // Once the persistent manager exists: run-time IDs continue at -10002 unless already lower.
    static void SkipReservedInstanceIDs();
    static void ReserveRuntimeInstanceIDs() { SkipReservedInstanceIDs(); }

    static Object* IDToPointer(SInt32 instanceID);
    static Object* IDToPointerNoLock(SInt32 instanceID);

    // Live objects whose class derives from classID; with sort, ascending by instance ID.
    static int FindAllDerivedObjectIDs(int classID, std::vector<SInt32>* instanceIDs, bool sort);
    static int FindAllDerivedObjects(int classID, std::vector<Object*>* objects, bool sort);

    // The halves of destruction (the caller holds the object mutex): Unregister sends the destroy
    // event to the listeners, removes the object from the table and zeroes its ID;
    // DeleteUnregisteredObject destructs it and frees its storage under the label in its packed word.
    static void Unregister(Object* object);
    static void DeleteUnregisteredObject(Object* object);
    // Unregisters and deletes every live object of the IDs, with no checks and no messages; IDs
    // that name no live object (or one already destroyed by an earlier destructor) are passed
    // over. The caller holds the object mutex. A long list goes in address order, not the order
    // given, and erases the table's entries of the objects it deleted at its end: until then the
    // table's readers pass over them, and an ID among them can be registered again.
    static void DestroyObjectsByIDNoLock(const SInt32* instanceIDs, size_t count);

private:
    // Unregister; fetchTableAhead fetches the objects of the next buckets (for destruction in
    // table order).
    static void UnregisterEntry(Object* object, bool fetchTableAhead);
    void SetClassIDBits(int classID);
    void FreeEventEntries();
    void SweepRemovedEvents();

public:
    // One listener: a block of the "EventManager" pool (GetEventEntryPool).
    struct EventEntry;

private:

    SInt32 m_InstanceID = 0;
    // Bits 0-13 memory label, 14 animation mark, 15-18 hide flags, 19 persistent, 20-31 class ID.
    UInt32 m_PackedWord;
    EventEntry* m_EventIndex = nullptr;
    UInt32 m_ScriptingHandle = 0;
    std::atomic<void*> m_CachedScriptingObject{nullptr};
};

// What the scripting host does for the wrapper link of every object: pin a wrapper (answering its
// collector handle) and release one (clear its cached native pointer, free the handle). Installed
// once when the scripting runtime starts; until then wrappers are stored unpinned.
struct ScriptingWrapperHooks
{
    UInt32 (*pin)(void* wrapper);
    void (*release)(void* wrapper, UInt32 handle);
};
void SetScriptingWrapperHooks(const ScriptingWrapperHooks* hooks);

class MemoryPool;
// The pool every listener entry comes from: "EventManager", one Object::EventEntry a block,
// 4096-byte bubbles under the "BaseObject" label. Made by the first AddEvent or the runtime's
// start-up (null until then), deleted by the runtime's clean-up.
MemoryPool* GetEventEntryPool();

typedef void ClassCallback();

// The class-ID bound of the derivation matrix, finalized by InitializeAllClasses.
void RegisterMaximumClassID(int bound);
// Stores a class's register, initialize, post-initialize and clean-up callbacks (any may be null).
// A second registration for a class logs "ClassID: %d is already registered. ClassID's have to be
// unique" and replaces the first.
void RegisterInitializeClassCallbacks(int classID, ClassCallback* registerClass, ClassCallback* initialize,
                                      ClassCallback* postInitialize, ClassCallback* cleanup);
// Presets the bound to 221, calls the registration stub of every engine class, then the module hooks.
void RegisterAllClasses();
// Module hooks register the classes of optional modules, in the order they were added.
void AddModuleClassRegistration(ClassCallback* hook);
void RunModuleClassRegistrations();
// Creates the instance-ID table, runs the register callbacks in ascending class ID, fixes the bound
// and builds the derivation matrix.
void InitializeAllClasses();
void CallInitializeClass();
void CallPostInitializeClass();
// The clean-up callbacks, then the callback table and the instance-ID table are freed.
void CleanupAllClasses();

// The recursive object mutex around the instance-ID table. Taken inside the persistent manager's
// locks, never around them.
void LockObjectCreation();
void UnlockObjectCreation();

// A persistent object is first detached from its file; then, under the object mutex, unregistered
// (listeners hear of it while it is still in the table), destructed and freed. Null is ignored.
void DestroySingleObject(Object* object);
// The same without the persistent-manager step.
void DestroyObjectLocked(Object* object);
// Unregister and delete; the caller holds the object mutex.
void DeleteObjectInternal(Object* object);
// Leaves memory but keeps its place in its file: resolving its ID later reads it again.
void UnloadObject(Object* object);

// Replaces every ID of the array that is in the table by 0; the caller holds the object mutex.
void ZeroAliveInstanceIDs(SInt32* instanceIDs, int count);
inline void RemoveLoadedInstanceIDs(SInt32* instanceIDs, int count) { ZeroAliveInstanceIDs(instanceIDs, count); }

// Physics contact and animation-event dispatch forbid immediate destruction of components meanwhile.
void SetImmediateDestroyForbidden(bool forbidden);
bool IsImmediateDestroyForbidden();

// Bound and bits of the derivation matrix: bit (base + stride * derived), for readers that test
// derivation in bulk (scripting class tables, the load completion queue).
extern int gClassDerivationStride;
extern const UInt32* gClassDerivationBits;

// The instance-ID table's removal count: written under the object mutex only (a load and a store,
// no read-modify-write), read anywhere.
extern std::atomic<UInt64> gInstanceIDRemovals;

inline UInt64 Object::GetInstanceIDRemovalCount()
{
    return gInstanceIDRemovals.load(std::memory_order_acquire);
}

inline bool Object::IsDerivedFrom(int derivedClassID, int baseClassID)
{
    const unsigned stride = unsigned(gClassDerivationStride);
    if (unsigned(derivedClassID) >= stride || unsigned(baseClassID) >= stride)
        return false;
    const size_t bit = size_t(baseClassID) + size_t(stride) * size_t(derivedClassID);
    return (gClassDerivationBits[bit >> 5] & (1u << (bit & 31))) != 0;
}

// The factory of a class: the instance is allocated under the given label and constructed in place.
// Null when the memory manager refuses the label or has no memory.
template<class T>
Object* ProduceObject(MemLabelIdentifier label, ObjectCreationMode mode)
{
    void* storage = ILVAR_MALLOC_ALIGNED(label, sizeof(T), alignof(T));
    return storage != nullptr ? new (storage) T(label, mode) : nullptr;
}

// Whether T or a base below Object declares CheckConsistency: &T::CheckConsistency then names that
// class's member. One declared out of reach (private or protected) counts as declared.
template<class T, class = void>
struct DeclaresConsistencyCheck : std::true_type
{
};
template<class T>
struct DeclaresConsistencyCheck<T, std::void_t<decltype(&T::CheckConsistency)>>
    : std::bool_constant<!std::is_same<decltype(&T::CheckConsistency), void (Object::*)()>::value>
{
};

// ---- Class declaration and implementation macros ----
//
// In the class body:
//     REGISTER_DERIVED_CLASS(Transform, Component)
//     DECLARE_OBJECT_SERIALIZE()
// In the class's .cpp, after the template Transfer routine:
//     IMPLEMENT_CLASS(Transform)              (or IMPLEMENT_ABSTRACT_CLASS, IMPLEMENT_CLASS_WITH_INIT)
//     IMPLEMENT_OBJECT_SERIALIZE(Transform)
// The class's constructor takes (MemLabelIdentifier, ObjectCreationMode). The registration stub
// RegisterClass_<Name>() is what RegisterAllClasses calls.

#define REGISTER_DERIVED_CLASS(NAME, SUPERNAME)                        \
public:                                                                \
    typedef SUPERNAME Super;                                           \
    static const char* GetClassStringStatic() { return #NAME; }        \
    static int GetClassIDStatic() { return ClassID(NAME); }            \
    int QueryClassID() const override { return ClassID(NAME); }        \
    static void InternalRegisterClass();

#define DECLARE_OBJECT_SERIALIZE()                                     \
public:                                                                \
    template<class TransferFunction>                                   \
    void Transfer(TransferFunction& transfer);                         \
    void TransferWrite(StreamWriter& transfer) override;               \
    void TransferRead(StreamReader& transfer) override;                \
    void TransferRemap(RemapPPtrTransfer& transfer) override;          \
    void TransferTypeTree(TypeTreeBuilder& transfer) override;

// Needs Runtime/Serialize/TransferFunctions/SerializeTransfer.h. The Transfer routine is instantiated
// here once for each transfer function, so derived classes elsewhere link against it.
#define IMPLEMENT_OBJECT_SERIALIZE(NAME)                                                 \
    template void NAME::Transfer<StreamWriter>(StreamWriter&);                           \
    template void NAME::Transfer<StreamReader>(StreamReader&);                           \
    template void NAME::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);                 \
    template void NAME::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                     \
    void NAME::TransferWrite(StreamWriter& transfer) { Transfer(transfer); }             \
    void NAME::TransferRead(StreamReader& transfer) { Transfer(transfer); }              \
    void NAME::TransferRemap(RemapPPtrTransfer& transfer) { Transfer(transfer); }        \
    void NAME::TransferTypeTree(TypeTreeBuilder& transfer)                               \
    {                                                                                    \
        transfer.OpenNode("Base", NAME::GetClassStringStatic(), this, kNoTransferMetaFlags); \
        Transfer(transfer);                                                              \
        transfer.CloseNode();                                                            \
    }

#define IMPLEMENT_CLASS_FULL(NAME, FACTORY, IS_ABSTRACT, INITIALIZE, POST_INITIALIZE, CLEANUP)          \
    void NAME::InternalRegisterClass()                                                                  \
    {                                                                                                   \
        if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == nullptr)                                \
            Super::InternalRegisterClass();                                                             \
        Object::RegisterClass(ClassID(NAME), Super::GetClassIDStatic(), #NAME, int(sizeof(NAME)), FACTORY, \
                              IS_ABSTRACT, DeclaresConsistencyCheck<NAME>::value);                      \
    }                                                                                                   \
    int RegisterClass_##NAME()                                                                          \
    {                                                                                                   \
        RegisterInitializeClassCallbacks(ClassID(NAME), &NAME::InternalRegisterClass, INITIALIZE,       \
                                         POST_INITIALIZE, CLEANUP);                                     \
        return ClassID(NAME);                                                                           \
    }

#define IMPLEMENT_CLASS(NAME) IMPLEMENT_CLASS_FULL(NAME, &ProduceObject<NAME>, false, nullptr, nullptr, nullptr)
#define IMPLEMENT_CLASS_WITH_INIT(NAME, INITIALIZE, POST_INITIALIZE, CLEANUP) \
    IMPLEMENT_CLASS_FULL(NAME, &ProduceObject<NAME>, false, INITIALIZE, POST_INITIALIZE, CLEANUP)
#define IMPLEMENT_ABSTRACT_CLASS(NAME) IMPLEMENT_CLASS_FULL(NAME, nullptr, true, nullptr, nullptr, nullptr)

#pragma once
// Shared by the script field walk (ScriptFieldTransfer.cpp) and the array and list families
// (ScriptArrayTransfer.cpp): the walk context, the records in which values cross between managed
// memory and the transfers, and the per-transfer-kind steps. Runtime/Mono only.

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptValueRecords.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <cstring>
#include <type_traits>

class ScriptingManager;

// Meta flags of every script field node, of bools, and of the engine vector nodes when opened.
enum : UInt32
{
    kScriptFieldMetaFlags = 0x800,
    kScriptBoolMetaFlags = 0x900,
    kScriptVectorMetaFlags = 0x200000,
    kScriptBoolArrayMetaFlags = 0x100,
};

// The deepest nesting whose nested classes are still walked.
const int kMaxScriptNestingDepth = 7;

struct ScriptTransferContext
{
    // Null while only the type tree of an array element is built.
    MonoObject* object;
    MonoClass* klass;
    bool serializePrivate;
    const ScriptingManager* manager;
    int depth;
};

// The whole walk of one class (base classes first); false when it ended early at the depth limit.
template<class TransferFunction>
bool TransferScriptFields(ScriptTransferContext& context, TransferFunction& transfer);

// One array or list field; nothing when its type is not a supported array or list.
template<class TransferFunction>
void TransferScriptArrayField(MonoObject* owner, MonoClassField* field, const ScriptTransferContext& context, TransferFunction& transfer);

// Common classes and helpers.
MonoClass* CommonClass(const ScriptTransferContext& context, int slot);
// The object held in a reference field; a null field of an owner gets a new object of the class
// (its constructor run, an exception logged) stored into it. Null without an owner.
MonoObject* GetOrCreateFieldObject(MonoObject* owner, MonoClassField* field, MonoClass* klass);
// A new object of the class with its constructor run (an exception logged).
MonoObject* CreateConstructedObject(MonoClass* klass);
// Accepts a serializable script class: serializable, not of the class library's core, in one of
// the loaded script assemblies.
bool IsSerializableScriptClass(const ScriptTransferContext& context, MonoClass* klass);
// The native record behind a managed AnimationCurve, Gradient, RectOffset or GUIStyle (its first
// field); null for null.
void* GetNativeRecord(MonoObject* managed);
// Stores a managed object into a reference field or an array slot with the collector's barrier.
void SetFieldObject(MonoObject* owner, MonoClassField* field, MonoObject* value);
// The managed object for an instance ID read from a stream, or null: none, or one that is not of the
// field's class (a reference of the wrong type is stored as null: storing it would break the field's
// type, and data written by this system always matches).
MonoObject* ReferenceToManaged(SInt32 instanceID, MonoClass* fieldClass, bool loadingThread);
void LogUnsupportedEnum(MonoClassField* field);
// The type code an enum stands for (U1 or I4), or 0 when its underlying type is unsupported.
int EnumStorageTypeCode(MonoClass* enumClass);

// ---- Records of the engine value types ----

struct ScriptRect
{
    float x, y, width, height;
    static const char* GetTypeString() { return "Rectf"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

struct ScriptColor
{
    float r, g, b, a;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(r, "r", 1);
        transfer.Transfer(g, "g", 1);
        transfer.Transfer(b, "b", 1);
        transfer.Transfer(a, "a", 1);
    }
};

// r in the lowest byte, as the managed Color32 lays out its four bytes.
struct ScriptColor32
{
    UInt32 rgba;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(rgba, "rgba", "UInt32", 1);
    }
};

struct ScriptLayerMask
{
    UInt32 bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(bits, "m_Bits", "UInt32", 0x400001);
    }
};

// Column-major in memory (element (r, c) at 4c + r); serialized row by row as "e<r><c>".
struct ScriptMatrix
{
    float data[16];
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data[4 * column + row], kNames[4 * row + column]);
        }
    }
};

struct ScriptBounds
{
    Vector3f center;
    Vector3f extent;
    static const char* GetTypeString() { return "AABB"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(center, "m_Center", kScriptVectorMetaFlags);
        transfer.Transfer(extent, "m_Extent", kScriptVectorMetaFlags);
    }
};

// An object reference under a type name made at run time ("PPtr<$Enemy>").
struct ScriptReference
{
    SInt32 instanceID;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class T>
    void Transfer(T& transfer) { TransferPPtrInstanceID(instanceID, transfer); }
};

// The engine value types a script field or array element may hold, each moved as one record.
enum ScriptValueKind
{
    kScriptValueNone,
    kScriptValueVector2,
    kScriptValueVector3,
    kScriptValueVector4,
    kScriptValueQuaternion,
    kScriptValueRect,
    kScriptValueMatrix,
    kScriptValueBounds,
    kScriptValueColor,
    kScriptValueColor32,
    kScriptValueLayerMask,
};

ScriptValueKind GetScriptValueKind(const ScriptTransferContext& context, MonoClass* klass);

// Calls visit(std::type_identity<Record>(), flags) with the kind's record and the meta flags its
// field node gains when opened (the engine vectors and the float colour).
template<class Visit>
void VisitScriptValueRecord(ScriptValueKind kind, Visit&& visit)
{
    switch (kind)
    {
        case kScriptValueVector2: visit(std::type_identity<Vector2f>(), TransferMetaFlags(kScriptVectorMetaFlags)); break;
        case kScriptValueVector3: visit(std::type_identity<Vector3f>(), TransferMetaFlags(kScriptVectorMetaFlags)); break;
        case kScriptValueVector4: visit(std::type_identity<Vector4f>(), TransferMetaFlags(kScriptVectorMetaFlags)); break;
        case kScriptValueQuaternion: visit(std::type_identity<Quaternionf>(), TransferMetaFlags(kScriptVectorMetaFlags)); break;
        case kScriptValueRect: visit(std::type_identity<ScriptRect>(), TransferMetaFlags(0)); break;
        case kScriptValueMatrix: visit(std::type_identity<ScriptMatrix>(), TransferMetaFlags(0)); break;
        case kScriptValueBounds: visit(std::type_identity<ScriptBounds>(), TransferMetaFlags(0)); break;
        case kScriptValueColor: visit(std::type_identity<ScriptColor>(), TransferMetaFlags(kScriptVectorMetaFlags)); break;
        case kScriptValueColor32: visit(std::type_identity<ScriptColor32>(), TransferMetaFlags(0)); break;
        case kScriptValueLayerMask: visit(std::type_identity<ScriptLayerMask>(), TransferMetaFlags(0)); break;
        case kScriptValueNone: break;
    }
}

// ---- Per-transfer-kind steps ----

template<class T>
constexpr bool kIsTypeTree = std::is_same<T, TypeTreeBuilder>::value;
template<class T>
constexpr bool kIsRemap = std::is_same<T, RemapPPtrTransfer>::value;

// Reading, or a reference visit that writes back: managed memory receives values.
template<class T>
bool StoresIntoManaged(T& transfer)
{
    if constexpr (kIsRemap<T>)
        return transfer.IsWritingBack();
    else
        return transfer.IsReading();
}

template<class T>
void BeginNode(T& transfer, const char* name, const char* typeName, TransferMetaFlags flags)
{
    if constexpr (kIsTypeTree<T>)
        transfer.OpenNode(name, typeName, nullptr, flags);
}

template<class T>
void EndNode(T& transfer)
{
    if constexpr (kIsTypeTree<T>)
        transfer.CloseNode();
}

// A value kept as raw bytes in managed memory (address null: zeros, nothing stored).
template<class Record, class T>
void TransferRawValue(T& transfer, void* address, const char* name, TransferMetaFlags flags)
{
    // The type tree describes the field where it lies in the instance (its nodes keep that address;
    // the animation binder writes there). The builder reads no value.
    if constexpr (kIsTypeTree<T>)
    {
        if (address != nullptr && reinterpret_cast<uintptr_t>(address) % alignof(Record) == 0)
        {
            transfer.Transfer(*static_cast<Record*>(address), name, flags);
            return;
        }
    }
    Record record{};
    if (address != nullptr)
        memcpy(&record, address, sizeof(Record));
    transfer.Transfer(record, name, flags);
    if (transfer.IsReading() && address != nullptr)
        memcpy(address, &record, sizeof(Record));
}

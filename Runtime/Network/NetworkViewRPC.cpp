// RPCs between scripts: the sender's checks of the managed arguments against the method's declaration
// and their encoding, the receiver's look-up of the method on the game object's scripts and the call.
// A script's own state packing (OnSerializeNetworkView) through a managed BitStream. Main thread.
#include "Runtime/Network/NetworkView.h"

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/StringCompressor.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <memory>
#include <vector>

using netkit::BitStream;
using netkit::SystemAddress;

namespace
{
const size_t kMaxRPCStringBytes = 4095;

void ViewError(const NetworkView& view, const std::string& text)
{
    NetworkManager* m = NetworkManager::Get();
    if (m && m->GetDebugLevel() < 0)
        return;
    LogMessage(text, view.GetLogContext(), __FILE__, __LINE__, kError);
}

ScriptingClassPtr Common(int slot)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetCommonClass(slot) : nullptr;
}

// kAbsent lets the walk over the game object's scripts go on to the next one, while kError ends
// the whole call.
enum class Lookup { kFound, kAbsent, kError };

// The script's RPC method of that name. peer: the sender of a call that arrived, whose repeated
// refusals are counted rather than logged each; null for this peer's own call.
Lookup FindRPCMethod(Component& component, const std::string& name, NetworkView& view, ScriptingMethodPtr& method,
    const SystemAddress* peer = nullptr)
{
    method = nullptr;
    MonoBehaviour* script = dynamic_cast<MonoBehaviour*>(&component);
    if (!script)
    {
        ViewError(view, "RPC call failed because the observed object is not a script.");
        return Lookup::kError;
    }
    NetworkManager* m = peer ? NetworkManager::Get() : nullptr;
    MonoScriptCache* cache = script->GetScriptCache();
    ScriptingMethodPtr found = cache ? cache->FindMethod(name.c_str()) : nullptr;
    if (found)
    {
        // A method of the right name without the attribute is an error, not an absence, so it ends
        // the search even if a later script has a proper RPC of that name.
        if (!MethodHasAttribute(found, Common(kCommonRPC)))
        {
            const char* format = "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC attribute in front of the function declaration";
            if (m)
                m->PeerError(*peer, format, name.c_str(), script->GetScriptClassName().c_str());
            else
                ViewError(view, Format(format, name.c_str(), script->GetScriptClassName().c_str()));
            return Lookup::kError;
        }
        method = found;
        return Lookup::kFound;
    }
    // The missing method is an ordinary absence only if the script has an instance; without one
    // the script did not load, and that is reported instead.
    if (script->GetInstance() != nullptr)
        return Lookup::kAbsent;
    const char* format = "RPC call failed because the script couldn't be loaded. The function was '%s'.";
    if (m)
        m->PeerError(*peer, format, name.c_str());
    else
        ViewError(view, Format(format, name.c_str()));
    return Lookup::kError;
}

// Mono gives the parameter types only through an iterator, so each call walks from the first one
// to index. The index must be below the method's parameter count, since the iterator yields null
// past the end.
MonoType* ParameterType(ScriptingMethodPtr method, int index)
{
    MonoMethodSignature* signature = mono_method_signature(method->monoMethod);
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = mono_signature_get_params(signature, &iterator);
    return type;
}

std::string TypeName(MonoType* type)
{
    // Mono allocates this buffer for the caller, so the name is copied and the buffer then
    // released with mono_free.
    char* name = mono_type_get_name(type);
    std::string text = name ? name : "";
    mono_free(name);
    return text;
}

// The structs a caller may pass. NetworkMessageInfo is left out because the receiver fills it in
// itself, so an argument of that type is refused.
bool IsSupportedValueClass(MonoClass* klass)
{
    return klass == Common(kCommonNetworkPlayer) || klass == Common(kCommonNetworkViewID) || klass == Common(kCommonVector3) ||
           klass == Common(kCommonQuaternion);
}

// Single-dimension arrays share one type code, so the element class has to tell byte[] from, say,
// int[].
bool IsByteArray(MonoType* type)
{
    MonoClass* arrayClass = mono_class_from_mono_type(type);
    return arrayClass && mono_class_get_element_class(arrayClass) == mono_get_byte_class();
}

// One argument's plain form.
void WriteArgument(BitStream& stream, MonoObject* argument, int code, MonoClass* klass)
{
    // The last constructor argument is false for writing here and true for reading in
    // CallRPCMethod. The two functions must treat each type alike and in the same order, because
    // the receiver decodes by its own declaration alone.
    StatePacker packer(stream, nullptr, nullptr, 0, false);
    // Strings and arrays are objects already; the other supported types arrive boxed, and unboxing
    // gives the address of the raw value.
    void* value = code == MONO_TYPE_STRING || code == MONO_TYPE_SZARRAY ? nullptr : mono_object_unbox(argument);
    switch (code)
    {
        case MONO_TYPE_BOOLEAN: { bool b = *static_cast<uint8_t*>(value) != 0; packer.Serialize(b); break; }
        case MONO_TYPE_I4: packer.Serialize(*static_cast<int32_t*>(value)); break;
        case MONO_TYPE_R4: packer.Serialize(*static_cast<float*>(value)); break;
        case MONO_TYPE_STRING:
        {
            std::string text = ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(argument));
            packer.Serialize(text);
            break;
        }
        case MONO_TYPE_SZARRAY:
        {
            ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(argument);
            int32_t count = int32_t(GetScriptingArrayLength(array));
            packer.Serialize(count);
            packer.Serialize(static_cast<uint8_t*>(GetScriptingArrayStart(array, 1)), size_t(count));
            break;
        }
        // CheckDeclaration lets through four structs only, so the last branch can take what
        // remains as a quaternion. A fifth supported struct needs a branch of its own here and in
        // CallRPCMethod.
        case MONO_TYPE_VALUETYPE:
            if (klass == Common(kCommonNetworkPlayer))
                packer.Serialize(*static_cast<int32_t*>(value));
            else if (klass == Common(kCommonNetworkViewID))
            {
                // Filled byte by byte from the managed value, so the managed NetworkViewID has to
                // keep the native 12-byte layout: prefix, number, kind.
                NetworkViewID id;
                std::memcpy(&id, value, sizeof(id));
                packer.Serialize(id);
            }
            else if (klass == Common(kCommonVector3))
                packer.Serialize(*static_cast<Vector3f*>(value));
            else
                packer.Serialize(*static_cast<Quaternionf*>(value));
            break;
        default: break;
    }
}

// Checks the arguments against one declaration; writes them when write is set.
bool CheckDeclaration(ScriptingMethodPtr method, const std::string& name, ScriptingArrayPtr arguments, BitStream* write, NetworkView& view)
{
    // Arguments are written as they pass, so a failure can leave the stream half filled; the
    // callers then drop it without sending.
    const int declared = GetMethodParameterCount(method);
    const int supplied = arguments ? int(GetScriptingArrayLength(arguments)) : 0;
    // One argument fewer is allowed because a trailing NetworkMessageInfo is not supplied by the
    // caller. A declaration of (string, int, NetworkMessageInfo) has 3 parameters and takes 2
    // arguments: the loop checks those at 0 and 1, then requires the info type at index 2.
    if (supplied != declared && supplied != declared - 1)
    {
        ViewError(view, Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. Expected %d but got %d parameters.",
            name.c_str(), declared, supplied));
        return false;
    }
    for (int i = 0; i < declared; ++i)
    {
        MonoType* type = ParameterType(method, i);
        const int code = mono_type_get_type(type);
        MonoClass* klass = mono_class_from_mono_type(type);
        if (i == supplied)
        {
            if (code != MONO_TYPE_VALUETYPE || klass != Common(kCommonNetworkMessageInfo))
            {
                ViewError(view, Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. Expected %d but got %d parameters.",
                    name.c_str(), declared, supplied));
                return false;
            }
            break;
        }
        MonoObject* argument = reinterpret_cast<MonoObject*>(GetScriptingArrayObject(arguments, size_t(i)));
        // The checks below need the argument's class, and WriteArgument has no form for null, so
        // null is refused for strings and arrays too.
        if (!argument)
        {
            ViewError(view, Format("Sending RPC failed because '%s' parameter %d was null", name.c_str(), i));
            return false;
        }
        MonoClass* argumentClass = mono_object_get_class(argument);
        MonoType* argumentType = mono_class_get_type(argumentClass);
        const int argumentCode = mono_type_get_type(argumentType);
        // Type codes must be equal, as nothing is converted: an int given for a float parameter is
        // refused. Structs share one code, so for them the classes are compared as well.
        if (argumentCode != code || (code == MONO_TYPE_VALUETYPE && argumentClass != klass))
        {
            ViewError(view, Format("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'",
                name.c_str(), i, TypeName(type).c_str(), TypeName(argumentType).c_str()));
            return false;
        }
        // Both sides are tested for byte[], because an int[] argument has the same type code as a
        // byte[] parameter.
        const bool supported = code == MONO_TYPE_BOOLEAN || code == MONO_TYPE_I4 || code == MONO_TYPE_R4 || code == MONO_TYPE_STRING ||
                               (code == MONO_TYPE_VALUETYPE && IsSupportedValueClass(klass)) ||
                               (code == MONO_TYPE_SZARRAY && IsByteArray(type) && IsByteArray(argumentType));
        if (!supported)
        {
            ViewError(view, Format("Sending RPC failed because '%s' parameter %d (%s) is not supported.", name.c_str(), i, TypeName(type).c_str()));
            return false;
        }
        if (code == MONO_TYPE_STRING &&
            ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(argument)).size() > kMaxRPCStringBytes)
            ViewError(view, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        if (write)
            WriteArgument(*write, argument, code, klass);
    }
    return true;
}

// 16-byte aligned scratch of at least 1024 bytes for one call's arguments.
class ScratchArena
{
public:
    // Rounds the size up to a multiple of 16, so that each slot starts aligned: 1 byte takes 16,
    // and a 1024-byte block holds 64 such slots. When the last block is too full a new one is
    // opened, of 1024 bytes or as large as the request. The earlier blocks are kept, so pointers
    // already handed out stay valid until the arena goes.
    void* Allocate(size_t size)
    {
        size = (size + 15) & ~size_t(15);
        if (m_Blocks.empty() || m_Used + size > m_BlockSize)
        {
            m_BlockSize = std::max<size_t>(1024, size);
            m_Blocks.emplace_back(new (std::align_val_t(16)) uint8_t[m_BlockSize]);
            m_Used = 0;
        }
        void* p = m_Blocks.back().get() + m_Used;
        m_Used += size;
        std::memset(p, 0, size);
        return p;
    }

private:
    // Memory from the aligned new must go back through the aligned delete with the same alignment,
    // which the default deleter would not use.
    struct Free { void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); } };
    std::vector<std::unique_ptr<uint8_t[], Free>> m_Blocks;
    size_t m_BlockSize = 0;
    size_t m_Used = 0;
};

enum class CallResult { kDone, kFailed };

// Decodes the arguments by the receiver's own declaration and calls the method. The script is not
// called until all arguments are decoded, so a mismatch halfway never reaches it. Each entry of
// the argument array has the form mono_runtime_invoke expects: the address of the raw value for a
// value type, the object pointer itself for a string or array.
CallResult CallRPCMethod(MonoBehaviour& script, ScriptingMethodPtr method, BitStream& stream, const SystemAddress& sender,
    NetworkViewID viewID, double timestamp, NetworkView& view)
{
    NetworkManager* m = NetworkManager::Get();
    const int count = GetMethodParameterCount(method);
    // Must outlive the invoke below, as the argument array points into it.
    ScratchArena arena;
    std::vector<void*> arguments(size_t(count), nullptr);
    StatePacker packer(stream, nullptr, nullptr, 0, true);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
    {
        MonoType* type = ParameterType(method, i);
        const int code = mono_type_get_type(type);
        MonoClass* klass = mono_class_from_mono_type(type);
        switch (code)
        {
            case MONO_TYPE_BOOLEAN:
            {
                bool b = false;
                packer.Serialize(b);
                uint8_t* slot = static_cast<uint8_t*>(arena.Allocate(1));
                *slot = b ? 1 : 0;
                arguments[size_t(i)] = slot;
                break;
            }
            case MONO_TYPE_I4:
            case MONO_TYPE_R4:
            {
                void* slot = arena.Allocate(4);
                if (code == MONO_TYPE_I4)
                    packer.Serialize(*static_cast<int32_t*>(slot));
                else
                    packer.Serialize(*static_cast<float*>(slot));
                arguments[size_t(i)] = slot;
                break;
            }
            case MONO_TYPE_STRING:
            {
                // A string that is not whole is a call that does not match, not a null argument.
                std::string text;
                if (!netkit::DecodeString(stream, text))
                {
                    ok = false;
                    break;
                }
                arguments[size_t(i)] = CreateManagedStringFromStdString(text);
                if (arguments[size_t(i)] == nullptr)
                    arguments[size_t(i)] = CreateManagedString("");
                break;
            }
            case MONO_TYPE_SZARRAY:
            {
                int32_t length = 0;
                packer.Serialize(length);
                // The length is checked before the buffer is allocated: 1000 bytes need 8000
                // unread bits, so a length beyond what the stream still holds fails here. A
                // negative length is ruled out before the cast to size_t.
                if (!packer.IsOk() || !IsByteArray(type) || length < 0 || size_t(length) * 8 > stream.GetNumberOfUnreadBits())
                {
                    ok = false;
                    break;
                }
                std::vector<uint8_t> bytes(static_cast<size_t>(length));
                packer.Serialize(bytes.data(), bytes.size());
                arguments[size_t(i)] = CreateManagedByteArray(bytes.data(), bytes.size());
                break;
            }
            case MONO_TYPE_VALUETYPE:
            {
                // Takes nothing from the stream: this side fills it in from what it knows of the
                // call, which is why the sender leaves it out.
                if (klass == Common(kCommonNetworkMessageInfo))
                {
                    NetworkMessageInfo* info = static_cast<NetworkMessageInfo*>(arena.Allocate(sizeof(NetworkMessageInfo)));
                    info->timestamp = timestamp;
                    info->sender = m ? m->GetPlayerID(sender) : -1;
                    info->viewID = viewID;
                    arguments[size_t(i)] = info;
                }
                else if (klass == Common(kCommonNetworkPlayer))
                {
                    void* slot = arena.Allocate(4);
                    packer.Serialize(*static_cast<int32_t*>(slot));
                    arguments[size_t(i)] = slot;
                }
                else if (klass == Common(kCommonNetworkViewID))
                {
                    NetworkViewID* slot = static_cast<NetworkViewID*>(arena.Allocate(sizeof(NetworkViewID)));
                    packer.Serialize(*slot);
                    arguments[size_t(i)] = slot;
                }
                else if (klass == Common(kCommonVector3))
                {
                    Vector3f* slot = static_cast<Vector3f*>(arena.Allocate(sizeof(Vector3f)));
                    packer.Serialize(*slot);
                    arguments[size_t(i)] = slot;
                }
                else if (klass == Common(kCommonQuaternion))
                {
                    Quaternionf* slot = static_cast<Quaternionf*>(arena.Allocate(sizeof(Quaternionf)));
                    packer.Serialize(*slot);
                    arguments[size_t(i)] = slot;
                }
                else
                    ok = false;
                break;
            }
            default: ok = false; break;
        }
        // The value cases do not test the packer themselves; a failed read shows up here and ends
        // the loop before the next parameter.
        ok = ok && packer.IsOk();
    }
    if (!ok)
    {
        // A peer's call: its repeats are counted, not logged each.
        if (m)
            m->PeerError(sender, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                GetMethodName(method), script.GetScriptClassName().c_str());
        return CallResult::kFailed;
    }
    if (!CheckScriptingThreadAttached())
        return CallResult::kFailed;
    ScriptingObjectPtr instance = script.GetInstance();
    if (!instance)
        return CallResult::kFailed;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr returned = mono_runtime_invoke(method->monoMethod, instance, count ? arguments.data() : nullptr, &exception);
    if (exception)
    {
        LogManagedException(exception, script.GetInstanceID(), "");
        return CallResult::kFailed;
    }
    // A void method returns null; a returned object goes to StartCoroutineChecked, so that an RPC
    // can run as a coroutine.
    if (returned)
        script.StartCoroutineChecked(method, returned);
    return CallResult::kDone;
}

// The manager an RPC of a view in the group goes out through, or null with the reason logged.
NetworkManager* ManagerForRPC(const std::string& name, int group)
{
    NetworkManager* m = NetworkManager::Get();
    if (!m || (!m->IsServer() && !m->IsClient()))
    {
        ErrorString("Can't send RPC function since no connection was started.");
        return nullptr;
    }
    if (!m->GetSendingEnabled(group))
    {
        m->NetworkInfo("RPC %s is ignored since the group of its network view is disabled.", name.c_str());
        return nullptr;
    }
    return m;
}
} // namespace

// Checks the arguments against each script on the object that has the method, and encodes them
// once. A script without the method is skipped, but one whose declaration does not accept the
// arguments fails the whole call, even after an earlier script has accepted them.
bool MarshalRPCArguments(GameObject& gameObject, const std::string& name, BitStream& stream, ScriptingArrayPtr arguments, NetworkView& view)
{
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!dynamic_cast<MonoBehaviour*>(&component))
            continue;
        ScriptingMethodPtr method = nullptr;
        Lookup lookup = FindRPCMethod(component, name, view, method);
        if (lookup == Lookup::kError)
            return false;
        if (lookup == Lookup::kAbsent)
            continue;
        // The first script writes, the later ones are only checked.
        if (!CheckDeclaration(method, name, arguments, found ? nullptr : &stream, view))
            return false;
        found = true;
    }
    if (!found)
        ViewError(view, Format("RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name.c_str(),
            gameObject.GetName()));
    return found;
}

// Runs the method on the first script that can take the call and then stops. A script on which the
// decoding or the call fails is passed over for the next one that has the method, whereas a
// look-up error ends the search.
void InvokeRPC(GameObject& gameObject, const std::string& name, BitStream& stream, const SystemAddress& sender, NetworkViewID viewID,
    double timestamp, NetworkView& view)
{
    const size_t start = stream.GetReadOffset();
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!dynamic_cast<MonoBehaviour*>(&component))
            continue;
        ScriptingMethodPtr method = nullptr;
        Lookup lookup = FindRPCMethod(component, name, view, method, &sender);
        if (lookup == Lookup::kError)
            return;
        if (lookup == Lookup::kAbsent)
            continue;
        found = true;
        // A failed attempt may have consumed part of the arguments, so each script starts again
        // from the first one.
        stream.SetReadOffset(start);
        if (CallRPCMethod(static_cast<MonoBehaviour&>(component), method, stream, sender, viewID, timestamp, view) == CallResult::kDone)
            return;
    }
    if (!found)
    {
        if (NetworkManager* m = NetworkManager::Get())
            m->PeerError(sender, "RPC call failed because the function '%s' does not exist in any script attached to'%s'", name.c_str(),
                gameObject.GetName());
    }
}

// Sends the call as view ID, three mode bits and arguments. A local run decodes the same encoded
// arguments as a remote one, so both go through the same checks and conversions.
void NetworkView::RPC(const std::string& name, int mode, ScriptingArrayPtr arguments)
{
    NetworkManager* m = ManagerForRPC(name, m_Group);
    if (!m)
        return;
    GameObject* go = GetGameObject();
    if (!go)
        return;
    BitStream stream;
    m_ViewID.Write(stream);
    uint8_t bits = uint8_t(mode & 7);
    stream.WriteBits(&bits, 3);
    // Where the local run starts reading: bit 19 after a 16-bit view ID, bit 35 after a 32-bit
    // one.
    const size_t argumentsStart = stream.GetNumberOfBitsUsed();
    if (!MarshalRPCArguments(*go, name, stream, arguments, *this))
        return;
    // All runs here too; Server runs here only when this peer is the server.
    if ((mode & 3) == 2 || ((mode & 3) == 0 && m->IsServer()))
    {
        // Only the low two mode bits decide on a local run, so mode 6 runs here just as mode 2
        // does. The run gets a stream object of its own, which leaves the read position of the
        // outgoing one alone.
        BitStream local(stream.GetData(), stream.GetNumberOfBytesUsed(), stream.GetNumberOfBitsUsed());
        local.SetReadOffset(argumentsStart);
        // Milliseconds become the seconds of a message timestamp: 2500 gives 2.5. The local run
        // comes before PerformRPC, so an RPC that the method itself sends gets there ahead of this
        // one.
        InvokeRPC(*go, name, local, m->GetOwnAddress(), m_ViewID, double(netkit::Peer::GetTime()) / 1000.0, *this);
    }
    // The local call may have destroyed the view's game object; the stream is ours still.
    m->PerformRPC(name, mode, stream, m_ViewID, uint32_t(m_Group));
}

// Sends to one player, with the mode bits set to 3 for the targeted form. A routing bit sits
// between mode and arguments: 0 when this peer has a record of the target, 1 followed by the
// player number when a client has none. The method is not run locally.
void NetworkView::RPCToPlayer(const std::string& name, int playerID, ScriptingArrayPtr arguments)
{
    NetworkManager* m = ManagerForRPC(name, m_Group);
    if (!m)
        return;
    GameObject* go = GetGameObject();
    if (!go)
        return;
    BitStream stream;
    m_ViewID.Write(stream);
    uint8_t bits = 3;
    stream.WriteBits(&bits, 3);
    PlayerRecord* target = m->GetPlayerRecord(playerID);
    if (target)
        stream.Write0();
    else if (m->IsClient())
    {
        stream.Write1();
        stream.Write(int32_t(playerID));
        // The packet goes to the record of player 0, while the number written above names the real
        // destination.
        target = m->GetPlayerRecord(0);
    }
    else
    {
        ViewError(*this, "Can't send RPC function because the target is not connected to the server.");
        return;
    }
    if (MarshalRPCArguments(*go, name, stream, arguments, *this))
        m->PerformRPCSpecificTarget(name, target, stream, uint32_t(m_Group));
}

// ---- a script's own state ----

void* GetManagedPointerField(ScriptingObjectPtr object)
{
    // Stays null for a null object or a class without m_Ptr, and reads as null once
    // SerializeScriptState has cleared the field, so callers must test the result.
    void* pointer = nullptr;
    if (!object)
        return pointer;
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), "m_Ptr"))
        mono_field_get_value(object, field, &pointer);
    return pointer;
}

void SetManagedPointerField(ScriptingObjectPtr object, void* pointer)
{
    if (!object)
        return;
    // The field holds the pointer as a plain value, so Mono is given the address of the variable,
    // unlike in SetReferenceField.
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), "m_Ptr"))
        mono_field_set_value(object, field, &pointer);
}

// Lets the script read or write its own state through a managed BitStream wrapped round the
// caller's packer. With an inactive object, no instance or no callback it returns without touching
// the packer.
void SerializeScriptState(MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info, NetworkView&)
{
    GameObject* go = script.GetGameObject();
    ScriptingObjectPtr instance = script.GetInstance();
    ScriptingMethodPtr method = script.GetCallback(kSerializeNetworkViewMethod);
    if (!go || !go->IsActive() || !instance || !method)
        return;
    if (!CheckScriptingThreadAttached())
        return;
    ScriptingClassPtr bitStreamClass = Common(kCommonBitStream);
    if (!bitStreamClass)
        return;
    ScriptingObjectPtr bitStream = CreateManagedObject(bitStreamClass);
    SetManagedPointerField(bitStream, &packer);
    NetworkMessageInfo copy = info;
    void* arguments[2] = {bitStream, &copy};
    ScriptingObjectPtr exception = nullptr;
    mono_runtime_invoke(method->monoMethod, instance, arguments, &exception);
    // A BitStream kept by the script is dead from here on.
    SetManagedPointerField(bitStream, nullptr);
    // Mono hands the exception back rather than throwing it through this function, so the pointer
    // above is cleared whether or not the script failed.
    if (exception)
        LogManagedException(exception, script.GetInstanceID(), "");
}

// Passes the script a copy of the instantiation's message info. The caller has looked up the
// method already; a null method or a script without an instance is skipped without an error.
void InvokeOnNetworkInstantiate(MonoBehaviour& script, ScriptingMethodPtr method, const NetworkMessageInfo& info)
{
    ScriptingObjectPtr instance = script.GetInstance();
    if (!instance || !method || !CheckScriptingThreadAttached())
        return;
    NetworkMessageInfo copy = info;
    void* arguments[1] = {&copy};
    ScriptingObjectPtr exception = nullptr;
    mono_runtime_invoke(method->monoMethod, instance, arguments, &exception);
    if (exception)
        LogManagedException(exception, script.GetInstanceID(), "");
}

namespace
{
template<class T>
void SetField(MonoObject* object, const char* name, T value)
{
    // Mono copies as many bytes as the field's own type has, so T must match its width, and the
    // callers spell out int32_t for that reason. A name that is not found is ignored.
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name))
        mono_field_set_value(object, field, &value);
}

// The runtime takes a reference field's new value as the object pointer itself.
void SetReferenceField(MonoObject* object, const char* name, void* reference)
{
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name))
        mono_field_set_value(object, field, reference);
}
} // namespace

// Builds one managed host object per entry, in the same order. An empty list asks for an array of
// length 0, whereas null is returned when the class is not available.
ScriptingArrayPtr HostListToManaged(const std::vector<HostData>& hosts)
{
    ScriptingClassPtr hostClass = Common(kCommonHostData);
    if (!hostClass)
        return nullptr;
    ScriptingArrayPtr array = CreateManagedArray(hostClass, hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& h = hosts[i];
        MonoObject* object = reinterpret_cast<MonoObject*>(CreateManagedObject(hostClass));
        SetField<int32_t>(object, "m_Nat", h.useNat);
        SetReferenceField(object, "m_GameType", CreateManagedStringFromStdString(h.gameType));
        SetReferenceField(object, "m_GameName", CreateManagedStringFromStdString(h.gameName));
        SetField<int32_t>(object, "m_ConnectedPlayers", h.connectedPlayers);
        SetField<int32_t>(object, "m_PlayerLimit", h.playerLimit);
        SetReferenceField(object, "m_IP", StringVectorToManagedArray(h.ip));
        SetField<int32_t>(object, "m_Port", h.port);
        SetField<int32_t>(object, "m_PasswordProtected", h.passwordProtected ? 1 : 0);
        SetReferenceField(object, "m_Comment", CreateManagedStringFromStdString(h.comment));
        SetReferenceField(object, "m_GUID", CreateManagedStringFromStdString(h.guid));
        SetScriptingArrayObject(array, i, reinterpret_cast<ScriptingObjectPtr>(object));
    }
    return array;
}

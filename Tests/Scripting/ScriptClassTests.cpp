// Script assets and the callback tables of their classes: kinds of class, callback slots with their
// signature diagnostics, native messages, and the scripting manager's script set.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Scripting/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A script asset naming IlvarTests.<className> of the test assembly, resolved.
MonoScript* MakeScript(const char* className)
{
    // Init only stores the names; CompleteLoad looks up the class and fills the callback table, so
    // the table can't be asked for before it. The caller owns the script and must end it with
    // DestroySingleObject.
    MonoScript* script = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
    script->Init(className, "IlvarTests", "IlvarScriptingTests.dll");
    script->CompleteLoad(0);
    return script;
}

int MessageSlot(const char* name)
{
    // Messages share one table with the fixed callbacks and lie behind them: a message with ID 3
    // has the slot kMessageMethodSlotBase + 3.
    return kMessageMethodSlotBase + GameObject::GetMessageHandler().MessageNameToID(name);
}

// One script class and what resolving it must give. A slot named in neither list isn't checked.
struct ScriptCase
{
    const char* className;
    int scriptType;
    std::vector<int> setSlots;
    std::vector<int> emptySlots;
    // The complete log in order; an empty list demands that nothing is logged.
    std::vector<std::string> diagnostics;
};

TEST(ScriptClasses, CallbackTablesAndTheirDiagnostics)
{
    // A plain Start fills both start slots, while a Start that is a coroutine fills only
    // kCoroutineStartMethod. A static Update is passed over silently, whereas one that is a
    // coroutine or takes parameters is passed over with a message.
    const ScriptCase cases[] = {
        {"StartCoroutineScript", kScriptTypeMonoBehaviourDerived, {kCoroutineStartMethod}, {kStartMethod}, {}},
        {"StartPlainScript", kScriptTypeMonoBehaviourDerived, {kStartMethod, kCoroutineStartMethod, kUpdateMethod}, {kLateUpdateMethod}, {}},
        {"UpdateCoroutineScript", kScriptTypeMonoBehaviourDerived, {}, {kUpdateMethod}, {"Script error: Update() can not be a coroutine."}},
        {"UpdateWithParameterScript", kScriptTypeMonoBehaviourDerived, {}, {kUpdateMethod}, {"Script error: Update() can not take parameters."}},
        {"RenderImageOneParameterScript", kScriptTypeMonoBehaviourDerived, {}, {kRenderImageFilterMethod},
         {"Script error: OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."}},
        {"RenderImageScript", kScriptTypeMonoBehaviourDerived, {kRenderImageFilterMethod}, {}, {}},
        {"PublicDerivedUpdateScript", kScriptTypeMonoBehaviourDerived, {kUpdateMethod}, {}, {}},
        {"StaticUpdateScript", kScriptTypeMonoBehaviourDerived, {}, {kUpdateMethod}, {}},
        {"AssetScript", kScriptTypeScriptableObjectDerived, {kEnableMethod}, {}, {}},
        {"AbstractScript", kScriptTypeClassIsAbstract, {}, {}, {}},
        {"NotAScript", kScriptTypeClassNotDerived, {}, {}, {}},
        {"GenericScript`1", kScriptTypeClassIsGeneric, {}, {}, {}},
        {"NoSuchScript", kScriptTypeClassMissing, {}, {}, {}},
    };
    for (const ScriptCase& c : cases)
    {
        // Has to exist before the script is made, because the diagnostics are logged while the
        // class is resolved. A new recorder for each case keeps one case's messages out of the
        // next.
        LogRecorder log;
        MonoScript* script = MakeScript(c.className);
        // Even a class that doesn't exist gets a table; the failure shows in the script type, not
        // in a null pointer. The checks below dereference the table, hence the assertion.
        ASSERT_NE(script->GetScriptCache(), nullptr);
        EXPECT_EQ(script->GetScriptType(), c.scriptType) << c.className;
        for (int slot : c.setSlots)
            EXPECT_NE(script->GetScriptCache()->GetMethod(slot), nullptr) << c.className << " slot " << slot;
        for (int slot : c.emptySlots)
            EXPECT_EQ(script->GetScriptCache()->GetMethod(slot), nullptr) << c.className << " slot " << slot;
        EXPECT_EQ(log.Messages(), c.diagnostics) << c.className;
        for (uint32_t mode : log.Modes())
            EXPECT_EQ(mode, 0x804u);
        // Types below zero must have a table with no entries at all, which is stronger than a few
        // named slots being empty.
        if (c.scriptType < 0)
        {
            EXPECT_TRUE(script->GetScriptCache()->methods.empty()) << c.className;
        }
        DestroySingleObject(script);
    }
}

TEST(ScriptClasses, TheDerivedClassesMethodHidesTheBaseOne)
{
    MonoScript* script = MakeScript("PublicDerivedUpdateScript");
    ScriptingMethodPtr update = script->GetScriptCache()->GetMethod(kUpdateMethod);
    ASSERT_NE(update, nullptr);
    ScriptingMethodLookup& methods = GetScriptingManager().GetScriptingMethodRegistry();
    // The lookup is confined to the class itself, so an equal pointer proves that the slot holds
    // the derived class's Update and not one found in a base class.
    EXPECT_EQ(update, methods.GetMethod(script->GetClass(), "Update", kScriptingMethodThisClassOnly));
    EXPECT_EQ(script->GetScriptCache()->FindMethod("Update"), update);
    EXPECT_EQ(script->GetScriptCache()->FindMethod("NoSuchMethod"), nullptr);
    DestroySingleObject(script);
}

TEST(ScriptClasses, MessageParametersAreCheckedAgainstTheMessage)
{
    struct Case
    {
        const char* className;
        const char* message;
        // Whether the message's slot must hold a method after the class is resolved.
        bool accepted;
        std::vector<std::string> diagnostics;
    };
    // A method may leave the parameter out, as CollisionNoParameterScript does, but one of the
    // wrong type costs it the slot. For PauseIntScript the type's name in the diagnostic is blank,
    // and the comparison expects it exactly so.
    const Case cases[] = {
        {"CollisionIntScript", "OnCollisionEnter", false,
         {"Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be ignored."}},
        {"CollisionNoParameterScript", "OnCollisionEnter", true, {}},
        {"TriggerComponentScript", "OnTriggerEnter", true, {}},
        {"PauseScript", "OnApplicationPause", true, {}},
        {"PauseIntScript", "OnApplicationPause", false,
         {"Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message will be ignored."}},
    };
    for (const Case& c : cases)
    {
        LogRecorder log;
        MonoScript* script = MakeScript(c.className);
        EXPECT_EQ(script->GetScriptCache()->GetMethod(MessageSlot(c.message)) != nullptr, c.accepted) << c.className;
        EXPECT_EQ(log.Messages(), c.diagnostics) << c.className;
        DestroySingleObject(script);
    }

    // A message that is not sent to scripts never gets a method.
    MonoScript* script = MakeScript("ModifyMeshScript");
    // The class does have the method, and a search by name finds it. That makes the empty slot
    // below a matter of the message and not of a missing method.
    EXPECT_NE(script->GetScriptCache()->FindMethod("OnDidModifyMesh"), nullptr);
    EXPECT_EQ(script->GetScriptCache()->GetMethod(MessageSlot("OnDidModifyMesh")), nullptr);
    DestroySingleObject(script);
}

TEST(ScriptClasses, TablesAreSharedByReference)
{
    MonoScript* script = MakeScript("StartPlainScript");
    MonoScriptCache* cache = script->GetScriptCache();
    // The script holds the first reference and this adds the second, so the count goes from 1 to
    // 2. Destroying the script takes it back to 1, and the table with its methods must outlive the
    // script.
    cache->Retain();
    EXPECT_EQ(cache->refCount.load(), 2);
    DestroySingleObject(script);
    EXPECT_EQ(cache->refCount.load(), 1);
    EXPECT_NE(cache->GetMethod(kUpdateMethod), nullptr);
    // Gives up the last reference; the pointer must not be used after this.
    cache->Release();
}

TEST(ScriptClasses, ScriptsMadeAtRunTimeJoinTheScriptSet)
{
    ScriptingManager& manager = GetScriptingManager();
    ScriptingClassPtr klass = GetMonoManager().FindClass("IlvarTests", "StartPlainScript");
    // Starts from a class the runtime already has, where the other tests start from names, and
    // enters the new script into the manager's set without a separate call to RegisterScript.
    MonoScript* script = CreateScriptForClass(klass);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetClass(), klass);
    EXPECT_EQ(script->GetScriptFullClassName(), "IlvarTests.StartPlainScript");
    // The name is the assembly's full display name here, not the file name that Init was given in
    // the other tests. A lookup with FindScript has to use the same form, so the calls below pass
    // the script's own name back.
    EXPECT_EQ(script->GetAssemblyName(), "IlvarScriptingTests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(manager.FindScriptByClassName("StartPlainScript"), script);
    EXPECT_EQ(manager.FindScript("StartPlainScript", "IlvarTests", script->GetAssemblyName()), script);
    // The namespace takes part in the match: the right class name and assembly aren't enough.
    EXPECT_EQ(manager.FindScript("StartPlainScript", "Other", script->GetAssemblyName()), nullptr);
    EXPECT_EQ(manager.FindScriptForClass(klass), script);
    DestroySingleObject(script);
    // The entry of the destroyed script is dropped by the next walk.
    EXPECT_EQ(manager.FindScriptByClassName("StartPlainScript"), nullptr);
    // Holds only after the lookup above, since destroying the script by itself leaves its entry in
    // the set. It also needs the earlier tests to have left no scripts there.
    EXPECT_TRUE(manager.GetScripts().empty());
}

// Serializes an object into a plain byte vector through the same stream writer for scripts and for
// the manager. Writing must be completed before the vector is used. The check is an EXPECT because
// an ASSERT can't be used in a function that returns a value.
template<class T>
std::vector<UInt8> WriteObject(T& object)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer(0);
    writer.GetCache().InitWrite(cacher);
    object.TransferWrite(writer);
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    return bytes;
}

template<class T>
void ReadObject(T& object, const std::vector<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader(0);
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    object.TransferRead(reader);
    // The end position must equal the size, so a reader that takes fewer fields than were written
    // fails here even if the fields it did read are right.
    EXPECT_EQ(reader.GetCache().EndRead(), bytes.size());
}

TEST(ScriptClasses, ScriptAssetsAndTheManagerRoundTrip)
{
    MonoScript* script = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
    script->SetName("Player");
    // Set to a text that must not come through: the copy's script text has to be empty.
    script->SetScriptTextRaw("not serialized");
    script->SetExecutionOrder(-5);
    script->Init("StartPlainScript", "IlvarTests", "IlvarScriptingTests.dll");
    MonoScript* copy = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
    ReadObject(*copy, WriteObject(*script));
    EXPECT_STREQ(copy->GetName(), "Player");
    EXPECT_EQ(copy->GetScriptText(), "");
    EXPECT_EQ(copy->GetExecutionOrder(), -5);
    EXPECT_EQ(copy->GetClassName(), "StartPlainScript");
    EXPECT_EQ(copy->GetNameSpace(), "IlvarTests");
    EXPECT_EQ(copy->GetAssemblyName(), "IlvarScriptingTests.dll");
    // Reading restores the names but resolves nothing; the table appears only with CompleteLoad,
    // as for a script made by hand.
    EXPECT_EQ(copy->GetScriptCache(), nullptr);
    copy->CompleteLoad(1);
    EXPECT_EQ(copy->GetScriptType(), kScriptTypeMonoBehaviourDerived);

    // The manager's script set and assembly names.
    MonoManager& manager = GetMonoManager();
    manager.RegisterScript(script);
    // The bytes are taken while the set and the names are still filled. Both are emptied before
    // reading, so what is found afterwards can only have come from the bytes.
    const std::vector<UInt8> bytes = WriteObject(manager);
    manager.GetScripts().clear();
    // A copy, not a reference: the next line empties the manager's own list, which would otherwise
    // leave nothing to compare with.
    const std::vector<std::string> names = manager.GetAssemblyNames();
    manager.SetAssemblyNames({});
    ReadObject(manager, bytes);
    EXPECT_EQ(manager.GetAssemblyNames(), names);
    ASSERT_EQ(manager.GetScripts().size(), 1u);
    // The set refers to scripts by instance ID, so the entry read back names the same living
    // script.
    EXPECT_EQ(manager.GetScripts().begin()->GetInstanceID(), script->GetInstanceID());
    // Cleared before the scripts are destroyed, so that no stale entry is left for tests that
    // expect an empty set.
    manager.GetScripts().clear();
    DestroySingleObject(script);
    DestroySingleObject(copy);
}
} // namespace

// The managed-native object link, the string conversions, text assets and the registration of the
// engine's internal calls.

#include "Classes/Services/AdBindings.h"
#include "Classes/Services/GameCenterBindings.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Scripting/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Starts as "unset" so that a call which never reaches ObjectCalls_TakeText can be told from one
// which delivers an empty string.
std::string gTakenText = "unset";

// Runs when managed code calls TakeText. It leaves the converted text in gTakenText for the test
// to compare, and a null managed string is stored as "".
void ObjectCalls_TakeText(ScriptingStringPtr text)
{
    gTakenText = ManagedStringToString(text);
}

int ObjectCalls_TagIndex(ScriptingStringPtr tag)
{
    return TagToIndex(tag);
}

// Each entry pairs a managed name, written Namespace.Class::Method, with a function address. The
// cast drops the function's type, so the compiler cannot notice a parameter or return type that
// differs from the managed declaration; both sides must be changed together.
const InternalCall kTestCalls[] = {
    {"IlvarTests.ObjectCalls::TakeText", reinterpret_cast<const void*>(&ObjectCalls_TakeText)},
    {"IlvarTests.ObjectCalls::TagIndex", reinterpret_cast<const void*>(&ObjectCalls_TagIndex)},
};

// The comma expression turns the installation into an initializer, so it runs during static
// initialization, before the tests do. kTestCalls has to stay above it, as objects of one file are
// initialized from top to bottom.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarScriptingTests.dll", {InternalCallTable(kTestCalls)}, &RegisterScriptingTestClasses), true);

ScriptingClassPtr EngineClass(const char* name)
{
    return GetMonoManager().FindClass(kEngineNamespace, name);
}

// Calls IlvarTests.ObjectCases.<method> with the given wrappers.
ScriptingObjectPtr CallCase(const char* method, std::initializer_list<ScriptingObjectPtr> arguments)
{
    // The method is found by name at run time, so a renamed managed method shows up as a failing
    // test and not as a build error. Arguments are added in list order, which must be the order of
    // the managed parameters.
    ScriptingInvocation invocation("IlvarTests", "ObjectCases", method);
    for (ScriptingObjectPtr argument : arguments)
        invocation.AddObject(argument);
    EXPECT_TRUE(invocation.Check()) << method;
    return invocation.InvokeChecked();
}

// A managed bool comes back as a boxed object, and a boxed false is not null either. The result
// must therefore be unboxed, not tested as a pointer.
bool CallCaseBool(const char* method, std::initializer_list<ScriptingObjectPtr> arguments)
{
    return IsBoxedTrue(CallCase(method, arguments));
}

// The cast holds only for managed methods that return a string. A null result also reads as "", so
// an expected "" does not tell null from empty.
std::string CallCaseString(const char* method, std::initializer_list<ScriptingObjectPtr> arguments)
{
    return ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(CallCase(method, arguments)));
}

// The caller owns the object and has to end it with DestroySingleObject; nothing here does so for
// it.
Object* MakeObject(int classID)
{
    return Object::CreateByClassID(classID);
}

TEST(ScriptingObjectLink, ManagedObjectFieldsFollowTheRuntimesLayout)
{
    // Engine code lays ManagedObjectFields over the memory behind the managed object's header. The
    // expected offset is thus the header size plus the member's offset in the struct. If a field
    // were moved on one side only, the instance ID and the native pointer would be read from the
    // wrong place.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("Object", "m_InstanceID"), long(kManagedObjectHeaderSize + offsetof(ManagedObjectFields, instanceID)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("Object", "m_CachedPtr"), long(kManagedObjectHeaderSize + offsetof(ManagedObjectFields, cachedPtr)));
}

TEST(ScriptingObjectLink, AWrapperIsMadeOnceFromTheNearestManagedClass)
{
    Object* camera = MakeObject(ClassID(Camera));
    Object* skybox = MakeObject(ClassID(Skybox));
    // The first request makes the wrapper and ties it to the camera. The lines below follow that
    // link in both directions: from the wrapper by instance ID and cached pointer, from the camera
    // by its GC handle.
    ScriptingObjectPtr wrapper = GetManagedWrapper(camera);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetManagedObjectClass(wrapper), EngineClass("Camera"));
    EXPECT_EQ(GetManagedWrapper(camera), wrapper);
    EXPECT_EQ(GetInstanceIDFromManagedObject(wrapper), camera->GetInstanceID());
    EXPECT_EQ(GetCachedPtrFromManagedObject(wrapper), camera);
    EXPECT_EQ(ManagedObjectToObject(wrapper), camera);
    EXPECT_EQ(GetGCHandleTarget(camera->GetScriptingHandle()), wrapper);
    // Once an object has its wrapper, both values of the flag return that same one.
    EXPECT_EQ(InstanceIDToManagedWrapper(camera->GetInstanceID(), false), wrapper);
    EXPECT_EQ(InstanceIDToManagedWrapper(camera->GetInstanceID(), true), wrapper);

    // Skybox has no managed class of its own: its wrapper is a Camera.
    ScriptingObjectPtr skyboxWrapper = GetManagedWrapper(skybox);
    EXPECT_EQ(GetManagedObjectClass(skyboxWrapper), EngineClass("Camera"));
    EXPECT_EQ(ScriptingObjectToObject<Object>(skyboxWrapper), skybox);
    // The conversion checks the native object's class, not the wrapper's. The skybox's wrapper is
    // a managed Camera yet leads back to the skybox, while a real camera asked for as a Skybox
    // gives null.
    EXPECT_EQ(ScriptingObjectToObjectOfClass(wrapper, ClassID(Skybox)), nullptr);
    EXPECT_EQ(GetManagedWrapper(nullptr), nullptr);
    // No native object is involved here: a class ID alone is enough to get an unattached wrapper.
    EXPECT_EQ(CreateManagedWrapperForClassID(ClassID(MonoManager)) != nullptr, true);
    DestroySingleObject(camera);
    DestroySingleObject(skybox);
}

TEST(ScriptingObjectLink, ThreadsWrappingAtOnceGetOneWrapper)
{
    Object* camera = MakeObject(ClassID(Camera));
    const int kThreads = 4;
    std::vector<ScriptingObjectPtr> results(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&, i] {
            ASSERT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
            // Every thread makes its own candidate before the gate, so that four different
            // wrappers compete for one camera.
            ScriptingObjectPtr candidate = CreateManagedWrapperForClassID(ClassID(Camera));
            ++ready;
            // The gate opens when the count reaches 4, which brings the attach calls as close
            // together as possible.
            while (ready.load() != kThreads)
                std::this_thread::yield();
            // The return value is the wrapper the camera ended up with, which need not be the
            // candidate passed in. Each thread writes its own element, so the vector needs no
            // lock.
            results[size_t(i)] = AttachManagedWrapper(candidate, camera);
            DetachCurrentThreadFromScripting();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Checked before the comparison, since four null results would also be equal to each other.
    ASSERT_NE(results[0], nullptr);
    for (ScriptingObjectPtr result : results)
        EXPECT_EQ(result, results[0]);
    EXPECT_EQ(GetManagedWrapper(camera), results[0]);
    DestroySingleObject(camera);
}

TEST(ScriptingObjectLink, TheMainThreadReadsWrappersWhileTheLoadingThreadAttachesThem)
{
    // The loading thread wraps objects (under the object lock) while the main thread asks the same
    // objects for their wrappers without it; both end with the one wrapper each object has.
    const int kObjects = 200;
    std::vector<Object*> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(MakeObject(ClassID(Camera)));
    std::vector<ScriptingObjectPtr> loaded(kObjects, nullptr);
    std::atomic<bool> started{false};
    std::thread loader([&] {
        ASSERT_NE(AttachCurrentThreadToScripting(GetScriptingRootDomain()), nullptr);
        started = true;
        for (int i = 0; i < kObjects; ++i)
            loaded[size_t(i)] = InstanceIDToManagedWrapper(objects[size_t(i)]->GetInstanceID(), true);
        DetachCurrentThreadFromScripting();
    });
    // Waits until the loader is attached and about to wrap, so that the two loops overlap.
    while (!started.load())
        std::this_thread::yield();
    std::vector<ScriptingObjectPtr> read(kObjects, nullptr);
    // Runs from 199 down to 0 while the loader runs from 0 up. Each side is thus likely to be
    // first for some objects, and the two to meet somewhere between.
    for (int i = kObjects - 1; i >= 0; --i)
        read[size_t(i)] = GetManagedWrapper(objects[size_t(i)]);
    // The elements of loaded are plain pointers written by the other thread; they may be read only
    // after the join.
    loader.join();
    for (int i = 0; i < kObjects; ++i)
    {
        EXPECT_NE(read[size_t(i)], nullptr) << i;
        EXPECT_EQ(read[size_t(i)], loaded[size_t(i)]) << i;
        EXPECT_EQ(GetManagedWrapper(objects[size_t(i)]), read[size_t(i)]) << i;
        DestroySingleObject(objects[size_t(i)]);
    }
}

TEST(ScriptingObjectLink, ADestroyedObjectEqualsNullButStaysReferenced)
{
    Object* first = MakeObject(ClassID(Camera));
    Object* second = MakeObject(ClassID(Camera));
    ScriptingObjectPtr a = GetManagedWrapper(first);
    ScriptingObjectPtr b = GetManagedWrapper(second);
    // Kept now because the native object cannot be asked for its ID after it is destroyed.
    const int firstID = first->GetInstanceID();

    EXPECT_TRUE(CallCaseBool("IsAlive", {a}));
    EXPECT_TRUE(CallCaseBool("AreEqual", {a, a}));
    EXPECT_FALSE(CallCaseBool("AreEqual", {a, b}));
    EXPECT_FALSE(CompareBaseObjects(a, nullptr));

    DestroySingleObject(first);
    // Destruction clears the wrapper's native pointer but leaves its instance ID. The managed
    // reference stays usable and merely compares equal to null.
    EXPECT_EQ(GetCachedPtrFromManagedObject(a), nullptr);
    EXPECT_EQ(GetInstanceIDFromManagedObject(a), firstID);
    EXPECT_TRUE(CompareBaseObjects(a, nullptr));
    EXPECT_TRUE(CallCaseBool("IsDeadButReferenced", {a}));
    EXPECT_FALSE(CallCaseBool("AreEqual", {a, b}));

    DestroySingleObject(second);
    // Both wrappers now count as null, so they equal each other although they are two managed
    // objects. With only the first destroyed they were still different.
    EXPECT_TRUE(CallCaseBool("AreEqual", {a, b}));
    EXPECT_TRUE(CompareBaseObjects(nullptr, nullptr));
}

TEST(ScriptingObjectLink, AnInstanceCallOnADestroyedObjectRaisesAnEmptyNullReference)
{
    TextAsset* asset = static_cast<TextAsset*>(MakeObject(ClassID(TextAsset)));
    asset->SetScriptText("hello");
    ScriptingObjectPtr wrapper = GetManagedWrapper(asset);
    EXPECT_EQ(GetManagedObjectClass(wrapper), EngineClass("TextAsset"));
    EXPECT_EQ(CallCaseString("ReadText", {wrapper}), "hello");
    DestroySingleObject(asset);
    // The wrapper outlives its asset, so it can still be passed to managed code; only the access
    // to the native text fails.
    EXPECT_EQ(CallCaseString("ReadTextMessage", {wrapper}), "");
    // A wrapper of the wrong engine class counts as missing too.
    Object* camera = MakeObject(ClassID(Camera));
    // Built by hand because CallCase expects Check to succeed, and here it must fail. The
    // invocation is never run.
    ScriptingInvocation wrongClass("IlvarTests", "ObjectCases", "ReadTextMessage");
    wrongClass.AddObject(GetManagedWrapper(camera));
    EXPECT_FALSE(wrongClass.Check());
    DestroySingleObject(camera);
}

TEST(ScriptingStrings, RoundTripsOfEngineText)
{
    // Lengths 256 and 257 test two neighbouring sizes, and the next case puts a two-byte character
    // after 300 plain ones. The last text has 14 UTF-8 bytes but 9 UTF-16 units, as the final
    // character takes a surrogate pair, so neither length can stand in for the other.
    const std::string cases[] = {
        "",
        "short ascii",
        std::string(256, 'a'),
        std::string(257, 'b'),
        std::string(300, 'c') + "\xC3\xA9",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(ManagedStringToString(CreateManagedStringFromStdString(text)), text) << text.size();

    // Text the runtime cannot take as UTF-8 becomes the empty string, never null.
    for (const char* invalid : {"ab\xE9" "cd", "\xC3", "\xED\xA0\x80"})
    {
        // The three texts fail in different ways: a lead byte followed by a plain letter, a
        // sequence cut off after its first byte, and an encoded surrogate. The first literal is
        // split because "cd" would otherwise be read as more digits of the hex escape.
        ScriptingStringPtr managed = CreateManagedString(invalid);
        ASSERT_NE(managed, nullptr);
        EXPECT_EQ(ManagedStringToString(managed), "");
    }
    EXPECT_EQ(ManagedStringToString(nullptr), "");
    EXPECT_EQ(ManagedStringToString(CreateManagedString(nullptr)), "");
    // These helpers take the address of the string reference, not the reference itself, hence
    // &argument.
    ScriptingStringPtr argument = CreateManagedString("four");
    EXPECT_EQ(ManagedStringArgLength(&argument), 4);
    EXPECT_EQ(ManagedStringArgToString(&argument), "four");
    EXPECT_EQ(ManagedStringToPropertyName(&argument), FastPropertyName("four").index);
    ScriptingStringPtr none = nullptr;
    // A null name gives -1 and not the index of some property name.
    EXPECT_EQ(ManagedStringToPropertyName(&none), -1);
}

TEST(ScriptingStrings, ANullStringReachesTheEngineAsEmpty)
{
    ScriptingInvocation passNull("IlvarTests", "ObjectCases", "PassNullText");
    // Set again so that the "" expected below can come only from the call.
    gTakenText = "unset";
    // The invocation has no arguments; the null is passed on by the managed method itself.
    passNull.InvokeChecked();
    EXPECT_EQ(gTakenText, "");

    const std::string longText(257, 'z');
    ScriptingInvocation pass("IlvarTests", "ObjectCases", "PassText");
    pass.AddString(longText.c_str());
    pass.InvokeChecked();
    EXPECT_EQ(gTakenText, longText);
}

TEST(ScriptingStrings, ArraysOfEngineValues)
{
    ScriptingArrayPtr strings = StringVectorToManagedArray({"one", "two"});
    ASSERT_EQ(GetScriptingArrayLength(strings), 2u);
    EXPECT_EQ(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(strings, 1))), "two");
    EXPECT_EQ(GetScriptingArrayLength(nullptr), 0u);
    ScriptingArrayPtr bytes = CreateManagedByteArray("abc", 3);
    EXPECT_EQ(GetScriptingArrayLength(bytes), 3u);
    // The element at 2 is the last of the three bytes, so the pointer stands at the array's first
    // element and the 1 passed is not a starting index.
    EXPECT_EQ(static_cast<const char*>(GetScriptingArrayStart(bytes, 1))[2], 'c');
}

// ---- Text assets ----

TEST(TextAssets, TextsTheRuntimeRefusesKeepOnlyTheirLowBytes)
{
    struct Case
    {
        std::string text;
        bool keepAsIs;
        std::string stored;
    };
    // The filter works on the text as a whole. Valid UTF-8 keeps its high bytes, as in the second
    // case, while one bad byte makes the text lose every byte from 0x7F up: the fourth case drops
    // both 0x7F and 0xE9 and stores "ab". With keepAsIs the same kind of text is stored untouched.
    const Case cases[] = {
        {"plain text", false, "plain text"},
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
        {"caf\xE9!", false, "caf!"},
        {"a\x7F" "b\xE9", false, "ab"},
        {"caf\xE9!", true, "caf\xE9!"},
    };
    TextAsset* asset = static_cast<TextAsset*>(MakeObject(ClassID(TextAsset)));
    for (const Case& c : cases)
    {
        asset->SetScriptText(c.text, c.keepAsIs);
        EXPECT_EQ(asset->GetScriptText(), c.stored) << c.text;
    }
    // The raw setter skips the filter, so even a lone 0xE9 is stored.
    asset->SetScriptTextRaw("\xE9");
    EXPECT_EQ(asset->GetScriptText(), "\xE9");
    EXPECT_EQ(asset->GetScriptClassName(), "");
    DestroySingleObject(asset);
}

TEST(TextAssets, TheStreamHoldsTheScriptBeforeThePathAligned)
{
    TextAsset* asset = static_cast<TextAsset*>(MakeObject(ClassID(TextAsset)));
    asset->SetName("n");
    asset->SetScriptText("hello");
    asset->SetPathName("p");

    std::vector<UInt8> bytes;
    {
        // The block ends the writer and its cacher before the bytes are compared. CompleteWriting
        // has to come first, while both still exist.
        MemoryCacheWriter cacher(bytes);
        StreamWriter writer(0);
        writer.GetCache().InitWrite(cacher);
        asset->TransferWrite(writer);
        EXPECT_TRUE(writer.GetCache().CompleteWriting());
    }
    // m_Name: 1 + 3 padding; m_Script: 5 + 3 padding; m_PathName: 1 + 3 padding.
    const std::vector<UInt8> expected = {1, 0, 0, 0, 'n', 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 1, 0, 0, 0, 'p', 0, 0, 0};
    // Each string is a four-byte length, low byte first, then its characters, then zeros up to a
    // multiple of four: 8 + 12 + 8 = 28 bytes.
    EXPECT_EQ(bytes, expected);

    TextAsset* copy = static_cast<TextAsset*>(MakeObject(ClassID(TextAsset)));
    {
        MemoryCacheReader cacher(bytes);
        StreamReader reader(0);
        reader.GetCache().InitRead(cacher, 0, bytes.size());
        copy->TransferRead(reader);
        // EndRead gives the position reached, 28 here. Equality shows that reading took in the
        // last padding too and left nothing over.
        EXPECT_EQ(reader.GetCache().EndRead(), bytes.size());
    }
    EXPECT_EQ(copy->GetScriptText(), "hello");
    EXPECT_EQ(copy->GetPathName(), "p");
    EXPECT_STREQ(copy->GetName(), "n");
    DestroySingleObject(asset);
    DestroySingleObject(copy);
}

TEST(TextAssets, ScriptsReadTextAndBytes)
{
    TextAsset* asset = static_cast<TextAsset*>(MakeObject(ClassID(TextAsset)));
    asset->SetScriptText("caf\xC3\xA9");
    ScriptingObjectPtr wrapper = GetManagedWrapper(asset);
    EXPECT_EQ(CallCaseString("ReadText", {wrapper}), "caf\xC3\xA9");
    ScriptingObjectPtr count = CallCase("ByteCount", {wrapper});
    ASSERT_NE(count, nullptr);
    DestroySingleObject(asset);
}

// ---- Registration ----

TEST(InternalCallRegistration, EveryManagedInternalCallIsRegisteredExactlyOnce)
{
    std::vector<std::string> registered;
    // The shell registers the Game Center and ads' calls itself, beside the engine's (Classes/main.cpp).
    std::vector<InternalCallTable> tables = GetAllInternalCallTables();
    tables.push_back(GetGameCenterBindings());
    tables.push_back(GetAdBindings());
    for (InternalCallTable table : tables)
    {
        for (const InternalCall& call : table)
        {
            registered.push_back(call.name);
            EXPECT_NE(call.function, nullptr) << call.name;
        }
    }
    // Sorting serves two purposes: equal names become neighbours, which is all adjacent_find can
    // detect, and binary_search below needs sorted input.
    std::vector<std::string> sorted = registered;
    std::sort(sorted.begin(), sorted.end());
    const auto duplicate = std::adjacent_find(sorted.begin(), sorted.end());
    // The message is built only when the check fails, so *duplicate is never read at the end
    // position.
    EXPECT_EQ(duplicate, sorted.end()) << "registered twice: " << *duplicate;

    // The names declared on the managed side are compared in both directions: a registered name
    // without a declaration fails in the first loop, a declared one without a registration in the
    // second.
    std::vector<std::string> declared = MonoTestHost::EngineInternalCallNames();
    std::sort(declared.begin(), declared.end());
    for (const std::string& name : sorted)
        EXPECT_TRUE(std::binary_search(declared.begin(), declared.end(), name)) << "registered, not declared: " << name;
    // The shell registers the on-screen keyboards' calls itself (Classes/UI/KeyboardBindings.h, checked
    // in Tests/IMGUI/GUITextFieldTests.cpp).
    for (const std::string& name : declared)
    {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (name.rfind("IlvarEngine.TouchScreenKeyboard::", 0) == 0 || name.rfind("IlvarEngine.iPhoneKeyboard::", 0) == 0)
            continue;
        EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), name)) << "declared, not registered: " << name;
    }
}
} // namespace

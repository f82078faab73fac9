/*
 * Captures log entries for tests and supplies four small engine classes. The log hook appends each
 * message and its mode to one static record, which every recorder reads, so a recorder holds no
 * data itself. Creating one empties that record and installs the hook, and destroying it removes
 * the hook. The engine classes do little more than answer their class ID, and their register
 * functions are passed on as class initialization callbacks.
 */
#include "Tests/Scripting/ScriptingTestSupport.h"

#include "Runtime/BaseClasses/Component.h"

namespace
{
struct Recorded
{
    // Guards both lists, since entries can arrive from other threads.
    Mutex mutex;
    std::vector<std::string> messages;
    std::vector<uint32_t> modes;
};

Recorded& Records()
{
    static Recorded records;
    return records;
}

class TestCamera : public Object
{
public:
    TestCamera(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    int QueryClassID() const override { return ClassID(Camera); }
};

class TestSkybox : public TestCamera
{
public:
    TestSkybox(MemLabelIdentifier label, ObjectCreationMode mode) : TestCamera(label, mode) {}
    int QueryClassID() const override { return ClassID(Skybox); }
};

class TestCollider : public Component
{
public:
    TestCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    int QueryClassID() const override { return ClassID(Collider); }
};

void RegisterTestCollider()
{
    // The final true, unlike the false of the other three, marks this class as abstract.
    Object::RegisterClass(ClassID(Collider), ClassID(Component), "Collider", int(sizeof(TestCollider)), &ProduceObject<TestCollider>, true);
}

class TestBoxCollider : public TestCollider
{
public:
    TestBoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : TestCollider(label, mode) {}
    int QueryClassID() const override { return ClassID(BoxCollider); }
};

void RegisterTestBoxCollider()
{
    Object::RegisterClass(ClassID(BoxCollider), ClassID(Collider), "BoxCollider", int(sizeof(TestBoxCollider)), &ProduceObject<TestBoxCollider>, false);
}

void RegisterTestCamera()
{
    Object::RegisterClass(ClassID(Camera), ClassID(Object), "Camera", int(sizeof(TestCamera)), &ProduceObject<TestCamera>, false);
}

void RegisterTestSkybox()
{
    // Camera as the parent gives this class, which has no managed class, an ancestor to fall back
    // to.
    Object::RegisterClass(ClassID(Skybox), ClassID(Camera), "SkyboxStandIn", int(sizeof(TestSkybox)), &ProduceObject<TestSkybox>, false);
}
} // namespace

LogRecorder::LogRecorder()
{
    Recorded& records = Records();
    Mutex::AutoLock lock(records.mutex);
    records.messages.clear();
    records.modes.clear();
    SetLogPreprocessHook(&Hook);
}

LogRecorder::~LogRecorder()
{
    // Clears the hook without restoring an earlier one, so recorders must not overlap: the end of
    // one would stop the other.
    SetLogPreprocessHook(nullptr);
}

void LogRecorder::Hook(const std::string& message, std::string&, std::string&, int, std::string&, int*, uint32_t mode, int)
{
    Recorded& records = Records();
    Mutex::AutoLock lock(records.mutex);
    // Both lists grow under one lock, so equal indexes belong to the same entry.
    records.messages.push_back(message);
    records.modes.push_back(mode);
}

std::vector<std::string> LogRecorder::Messages()
{
    Recorded& records = Records();
    Mutex::AutoLock lock(records.mutex);
    // The copy is made before the lock is released.
    return records.messages;
}

std::vector<uint32_t> LogRecorder::Modes()
{
    Recorded& records = Records();
    Mutex::AutoLock lock(records.mutex);
    return records.modes;
}

void RegisterScriptingTestClasses()
{
    RegisterInitializeClassCallbacks(ClassID(Camera), &RegisterTestCamera, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallbacks(ClassID(Skybox), &RegisterTestSkybox, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallbacks(ClassID(Collider), &RegisterTestCollider, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallbacks(ClassID(BoxCollider), &RegisterTestBoxCollider, nullptr, nullptr, nullptr);
}

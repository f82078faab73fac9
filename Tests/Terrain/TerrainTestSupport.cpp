/*
 * Records the terrain change messages that reach probe components on test game objects, and
 * destroys the objects a test made once it ends. The probe class is registered through the
 * function handed to StartObjectModel; its handler appends each message to a function-static list
 * and then runs the hook, if one is set. List and hook are shared by the whole process, so the
 * fixture's SetUp empties the list and TearDown the hook. Log capture at the end works alike, with
 * a callback filling another static list.
 */
#include "Tests/Terrain/TerrainTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tools/databuilder/DataBuilder.h"

#include <algorithm>

namespace terraintest
{
enum
{
    CLASS_TerrainChangeProbe = 7,
};

class TerrainChangeProbe : public Component
{
    REGISTER_DERIVED_CLASS(TerrainChangeProbe, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TerrainChangeProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass();
};

template<class TransferFunction>
void TerrainChangeProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

namespace
{
void OnTerrainChanged(Object* receiver, int, MessageData& data)
{
    GameObject* owner = static_cast<Component*>(receiver)->GetGameObject();
    // A probe without a game object is recorded under instance ID 0.
    Changes().push_back({owner != nullptr ? owner->GetInstanceID() : 0, data.GetInt()});
    if (ChangeHook())
        ChangeHook()(data.GetInt());
}
} // namespace

void TerrainChangeProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(TerrainChangeProbe), kOnTerrainChanged, &OnTerrainChanged, kMessageParameterInt);
}

IMPLEMENT_CLASS_WITH_INIT(TerrainChangeProbe, &TerrainChangeProbe::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(TerrainChangeProbe)

std::function<void(int flags)>& ChangeHook()
{
    static std::function<void(int flags)> hook;
    return hook;
}

std::vector<TerrainChange>& Changes()
{
    static std::vector<TerrainChange> changes;
    return changes;
}

namespace
{
void RegisterTestClasses()
{
    RegisterClass_TerrainChangeProbe();
}
} // namespace

void StartTerrainObjectModel()
{
    databuilder::StartObjectModel(&RegisterTestClasses);
}

void TerrainTest::TearDown()
{
    ChangeHook() = nullptr;
    // Newest first, and by instance ID rather than pointer: an object that is already gone looks
    // up as null and is skipped, so a test may destroy its own objects early.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        Object* object = Object::IDToPointer(*it);
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
            objectmodeltest::DestroyGameObject(gameObject);
        else if (object != nullptr)
            DestroySingleObject(object);
    }
    m_Objects.clear();
}

TerrainData* TerrainTest::NewTerrain()
{
    TerrainData* terrain = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
    m_Objects.push_back(terrain->GetInstanceID());
    terrain->GetHeightmap().SetResolution(33);
    terrain->CompleteLoad(4);
    return terrain;
}

GameObject* TerrainTest::NewUser(const char* name)
{
    GameObject* gameObject = objectmodeltest::MakeGameObject(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    AddComponent(*gameObject, ClassID(TerrainChangeProbe));
    return gameObject;
}

// Takes the object out of TearDown's care, so the caller has to see to its destruction. An ID that
// is not listed changes nothing.
void TerrainTest::Forget(SInt32 instanceID)
{
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), instanceID), m_Objects.end());
}
} // namespace terraintest

#include "Runtime/Utilities/LogAssert.h"

namespace terraintest
{
namespace
{
std::vector<std::string>& CapturedMessages()
{
    static std::vector<std::string> messages;
    return messages;
}
void CaptureLog(const std::string& message, const std::string&, int)
{
    CapturedMessages().push_back(message);
}
} // namespace

LogCapture::LogCapture()
{
    // Cleared at the start, not at the end, so each capture begins empty. The list and the
    // callback are shared: of two captures alive at once, the first to end would stop both.
    CapturedMessages().clear();
    SetLogCallback(&CaptureLog, false);
}
LogCapture::~LogCapture()
{
    SetLogCallback(nullptr, false);
}
const std::vector<std::string>& LogCapture::Messages() const
{
    return CapturedMessages();
}
} // namespace terraintest

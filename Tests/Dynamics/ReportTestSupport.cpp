/*
 * Records what physics messages deliver, for tests to read back after a step. ReportListener
 * registers one shared handler for its messages; the handler turns each delivery into a
 * HeardReport, appends it to a process-wide list and then runs the optional action of the test.
 * The list is not emptied here, so tests clear it themselves. The test classes have to be
 * registered through EnsureReportTestClasses before a test adds them.
 */
#include "Tests/Dynamics/ReportTestSupport.h"

#include <cstring>

namespace
{
// The type of the message data decides which field is filled; the other fields keep their
// defaults.
void Hear(Object* receiver, int messageID, MessageData& data)
{
    HeardReport report;
    GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObject();
    report.receiver = gameObject != nullptr ? gameObject->GetName() : "";
    report.message = GameObject::GetMessageHandler().MessageIDToName(messageID);
    report.immediateDestroyForbidden = IsImmediateDestroyForbidden();
    if (data.type == ClassID(Collider))
        report.other = static_cast<Collider*>(data.GetObject());
    else if (data.type == kMessageParameterCollision)
        GetCollisionOfReceiver(*static_cast<const ContactRecord*>(data.GetPointer()), report.collision);
    else if (data.type == kMessageParameterFloatAsInt)
    {
        // The impulse travels as the bit pattern of a float in an int. Copying the bits restores
        // it, where a conversion would turn 12.5 into 1095237632.
        const int bits = data.GetInt();
        std::memcpy(&report.impulse, &bits, sizeof(bits));
    }
    // Kept before the action runs, so the action finds this report in the list. It is handed the
    // local copy and may therefore clear the list.
    HeardReports().push_back(report);
    if (AfterEachReport())
        AfterEachReport()(report);
}

void RegisterReportTestClasses()
{
    RegisterClass_ReportListener();
    RegisterClass_TestJoint();
}
} // namespace

IMPLEMENT_CLASS_WITH_INIT(ReportListener, &ReportListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_CLASS(TestJoint)

std::vector<HeardReport>& HeardReports()
{
    static std::vector<HeardReport> heard;
    return heard;
}

std::function<void(const HeardReport&)>& AfterEachReport()
{
    static std::function<void(const HeardReport&)> action;
    return action;
}

std::vector<std::string> HeardReportLines()
{
    std::vector<std::string> lines;
    for (const HeardReport& report : HeardReports())
        lines.push_back(report.receiver + " " + report.message);
    return lines;
}

void ReportListener::SetMask(int mask)
{
    m_Mask = mask;
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetSupportedMessagesDirty();
}

void ReportListener::InitializeClass()
{
    for (const MessageIdentifier* message :
         {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay, &kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay, &kOnJointBreak})
        GameObject::RegisterMessageHandler(ClassID(ReportListener), *message, &Hear, message->parameterClassID);
}

// The static initialiser runs once per process: the first caller's kit counts, and later calls do
// nothing.
void EnsureReportTestClasses(TestKit kit)
{
    static const bool done = [kit] {
        AddModuleClassRegistration(&RegisterReportTestClasses);
        EnsurePhysicsClasses(kit);
        return true;
    }();
    (void)done;
}

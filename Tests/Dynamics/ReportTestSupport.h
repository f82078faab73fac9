#pragma once
// A component that hears the trigger, collision and joint-break messages of its game object and
// keeps what each delivery carried, and a component that stands for a joint: the user data of a kit
// joint made by the test.

#include "Runtime/Dynamics/Collision.h"
#include "Tests/Dynamics/PhysicsTestSupport.h"

#include <functional>
#include <string>
#include <vector>

enum ReportTestClassIDs
{
    CLASS_ReportListener = 10,
    CLASS_TestJoint = 14,
};

struct HeardReport
{
    std::string receiver;  // the game object's name
    std::string message;
    Collider* other = nullptr;  // trigger messages
    Collision collision{};      // collision messages, as the receiver sees the record
    float impulse = 0.0f;       // "OnJointBreak"
    bool immediateDestroyForbidden = false;
};

std::vector<HeardReport>& HeardReports();
// "<receiver> <message>" of every report heard, in order.
std::vector<std::string> HeardReportLines();
// Run after each report is kept, for tests that act on a delivery; empty unless a test sets it.
std::function<void(const HeardReport&)>& AfterEachReport();

class ReportListener : public Component
{
    REGISTER_DERIVED_CLASS(ReportListener, Component)
public:
    ReportListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // 2 (enter and exit) by default: the body's actor then reports begin and end of touch; 1 adds
    // the continued touches.
    int QueryMessageMask() override { return m_Mask; }
    void SetMask(int mask);
    static void InitializeClass();

private:
    int m_Mask = 2;
};

class TestJoint : public Component
{
    REGISTER_DERIVED_CLASS(TestJoint, Component)
public:
    TestJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

int RegisterClass_ReportListener();
int RegisterClass_TestJoint();

// The physics classes over the kit together with the two test classes, once per process.
void EnsureReportTestClasses(TestKit kit);

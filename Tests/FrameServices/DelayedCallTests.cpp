#include "Tests/FrameServices/FrameServicesTestSupport.h"

#include <limits>

#include <gtest/gtest.h>

using namespace frameservicestest;

namespace
{
// The user data of every entry is its label; calls record "<label>@<pass>" and clean-ups
// "cleanup:<label>".
void RecordCall(Object*, void* userData)
{
    Calls().push_back(std::string(static_cast<const char*>(userData)) + "@" + CurrentPass());
}

void RecordOtherCall(Object*, void* userData)
{
    Calls().push_back(std::string("other:") + static_cast<const char*>(userData) + "@" + CurrentPass());
}

void RecordCleanup(void* userData)
{
    Calls().push_back(std::string("cleanup:") + static_cast<const char*>(userData));
}

void* Label(const char* label)
{
    return const_cast<char*>(label);
}

bool SameLabel(void* callUserData, void* cancelUserData)
{
    return std::string(static_cast<const char*>(callUserData)) == static_cast<const char*>(cancelUserData);
}

typedef std::vector<std::string> Names;

class DelayedCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Target = MakeGameObject("target");
        m_TargetID = m_Target->GetInstanceID();
        // Past the frames after a reset that do not follow real time.
        m_Loop.RunFrame(0.1);
        m_Loop.RunFrame(0.1);
        Calls().clear();
    }
    void TearDown() override
    {
        if (Object::IDToPointer(m_TargetID) != nullptr)
            DestroyGameObject(m_Target);
    }

    DelayedCallManager& Manager() { return m_Loop.DelayedCalls(); }
    void Call(const char* label, float delay, int mode, float repeatRate = 0.0f,
              DelayedCallManager::DelayedCall* callback = &RecordCall)
    {
        Manager().CallDelayed(callback, m_Target, delay, Label(label), repeatRate, &RecordCleanup, mode);
    }
    Names Frame(double realSeconds = 0.05)
    {
        Calls().clear();
        m_Loop.RunFrame(realSeconds);
        Names calls = Calls();
        Calls().clear();
        return calls;
    }

    FrameLoopHarness m_Loop;
    GameObject* m_Target = nullptr;
    SInt32 m_TargetID = 0;
};
} // namespace

TEST_F(DelayedCalls, EntriesDueAtTheSameTimeRunInTheOrderTheyWereMade)
{
    Call("a", 0.5f, 2);
    Call("b", 0.5f, 2);
    Call("c", 0.5f, 2);
    Call("early", 0.3f, 2);
    EXPECT_TRUE(Frame(0.2).empty());
    EXPECT_EQ(Frame(0.2), (Names{"early@2u", "cleanup:early"}));
    EXPECT_EQ(Frame(0.2), (Names{"a@2u", "cleanup:a", "b@2u", "cleanup:b", "c@2u", "cleanup:c"}));
    EXPECT_EQ(Manager().GetEntryCount(), 0);
}

TEST_F(DelayedCalls, EachModeRunsInThePassesOfItsBits)
{
    const struct
    {
        int mode;
        Names calls;
    } cases[] = {
        {1, {"x@1", "cleanup:x"}},
        {2, {"x@2u", "cleanup:x"}},
        {4, {"x@4", "cleanup:x"}},
        {32, {"x@32", "cleanup:x"}},
        {16, {}},
        // The start-up call of a script: whichever of 4, 1 and 2 comes first.
        {7, {"x@4", "cleanup:x"}},
        {3, {"x@1", "cleanup:x"}},
    };
    for (const auto& c : cases)
    {
        Call("x", c.mode == 7 ? -10.0f : 0.0f, c.mode);
        EXPECT_EQ(Frame(), c.calls) << c.mode;
        Manager().ClearAll();
    }

    Call("loaded", 0.0f, 16);
    Frame();
    Calls().clear();
    m_Loop.FinishLevelLoad();
    EXPECT_EQ(Calls(), (Names{"loaded@16", "cleanup:loaded"}));

    // A pass leaves due entries of other modes alone.
    Calls().clear();
    Call("later", 0.0f, 2);
    m_Loop.RunDelayedCalls(4, "4");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Manager().GetEntryCount(), 1);
}

TEST_F(DelayedCalls, EntryMadeDuringAPassWaitsForALaterPass)
{
    // From a callback in the pass after Update: delay 0 with mode 3 runs after LateUpdate, mode 10
    // (not before the next frame) in the next frame's first pass 2.
    auto schedule = [](Object* object, void*) {
        Calls().push_back("schedule@" + CurrentPass());
        GetDelayedCallManager().CallDelayed(&RecordCall, object, 0.0f, Label("now"), 0.0f, nullptr, 3);
        GetDelayedCallManager().CallDelayed(&RecordCall, object, 0.0f, Label("nextFrame"), 0.0f, nullptr, 10);
    };
    Manager().CallDelayed(schedule, m_Target, 0.0f, nullptr, 0.0f, nullptr, 2);
    EXPECT_EQ(Frame(), (Names{"schedule@2u", "now@2l"}));
    EXPECT_EQ(Frame(), (Names{"nextFrame@2u"}));
}

TEST_F(DelayedCalls, RepeatingEntriesCatchUpOrRunOncePerFrame)
{
    // An entry due much later must not end the catch-up early.
    Call("far", 100.0f, 2);
    Call("fast", 0.01f, 2, 0.01f);
    Frame(0.05);
    const Names calls = Frame(0.05);
    EXPECT_GE(calls.size(), 4u);
    EXPECT_LE(calls.size(), 6u);
    EXPECT_EQ(calls.front(), "fast@2u");
    Manager().CancelCallDelayed(m_TargetID, &RecordCall, &SameLabel, Label("fast"));
    EXPECT_EQ(Frame(), (Names{}));

    // Polling: a negative rate with the next-frame bit runs once per frame until cancelled.
    Manager().CallDelayed(&RecordCall, m_Target, 0.0f, Label("poll"), -1.0f, &RecordCleanup, 10);
    EXPECT_EQ(Frame(), (Names{"poll@2u"}));
    EXPECT_EQ(Frame(), (Names{"poll@2u"}));
    EXPECT_TRUE(Manager().HasDelayedCall(m_TargetID, &RecordCall));
    Manager().CancelAllCallDelayed(m_TargetID, &RecordOtherCall, &RecordCall);
    EXPECT_EQ(Calls(), (Names{"cleanup:poll", "cleanup:far"}));
    EXPECT_FALSE(Manager().HasDelayedCall(m_TargetID, &RecordCall));
}

TEST_F(DelayedCalls, CatchUpEndsWhenTheDueTimeStopsAdvancing)
{
    const struct
    {
        double gameTime;
        float repeatRate;
    } cases[] = {
        // Below the float precision of a game time of eleven days: the due time never moves.
        {1.0e6, 0.01f},
        // Backwards.
        {10.0, -1.0f},
        {10.0, -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
    {
        m_Loop.Time().SetTime(c.gameTime);
        // Two at one due time: each copy lands behind the other.
        Call("stuck", 0.0f, 3, c.repeatRate);
        Call("stuck", 0.0f, 3, c.repeatRate);
        for (size_t updates = 1; updates <= 3; ++updates)
        {
            Manager().Update(2);
            EXPECT_EQ(Calls().size(), 2 * updates) << c.gameTime << " " << c.repeatRate;
        }
        Manager().ClearAll();
        Calls().clear();
    }

    // A delay that is not a number never comes due.
    Call("never", std::numeric_limits<float>::quiet_NaN(), 2);
    Call("soon", 0.0f, 2);
    Manager().Update(2);
    EXPECT_EQ(Calls(), (Names{"soon@", "cleanup:soon"}));
    EXPECT_TRUE(Manager().HasDelayedCall(m_TargetID, &RecordCall, &SameLabel, Label("never")));
}

TEST_F(DelayedCalls, GoneObjectsGetTheCleanUpInsteadOfTheCall)
{
    Call("orphan", 0.0f, 2);
    DestroyGameObject(m_Target);
    EXPECT_EQ(Frame(), (Names{"cleanup:orphan"}));
    EXPECT_EQ(Manager().GetEntryCount(), 0);
}

TEST_F(DelayedCalls, CancellingTheNextEntryInsideACallbackIsSafe)
{
    auto cancelNext = [](Object* object, void*) {
        Calls().push_back("cancel");
        GetDelayedCallManager().CancelCallDelayed(object->GetInstanceID(), &RecordCall, &SameLabel, Label("b"));
    };
    Call("a", 0.0f, 2);
    Manager().CallDelayed(cancelNext, m_Target, 0.0f, nullptr, 0.0f, nullptr, 2);
    Call("b", 0.0f, 2);
    Call("c", 0.0f, 2);
    EXPECT_EQ(Frame(), (Names{"a@2u", "cleanup:a", "cancel", "cleanup:b", "c@2u", "cleanup:c"}));
    EXPECT_EQ(Manager().GetEntryCount(), 0);
}

TEST_F(DelayedCalls, ClearingRunsEveryCleanUp)
{
    Call("first", 5.0f, 2);
    Call("second", 1.0f, 2, 1.0f);
    Manager().ClearAll();
    EXPECT_EQ(Calls(), (Names{"cleanup:second", "cleanup:first"}));
    EXPECT_EQ(Manager().GetEntryCount(), 0);
}

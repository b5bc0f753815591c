#include "GameCodeFixture.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace
{
struct CallLog
{
    std::vector<double> times; // frame clock when run
    int cleanups = 0;
};

TestClock* s_Clock = nullptr;

int Record(Object*, void* userData)
{
    static_cast<CallLog*>(userData)->times.push_back(s_Clock->frameTime);
    return 1;
}

void Cleanup(void* userData)
{
    ++static_cast<CallLog*>(userData)->cleanups;
}

int MatchNone(void*, void*) { return 0; }
int MatchAll(void*, void*) { return 1; }

class DelayedCallTest : public GameCodeTest
{
protected:
    void SetUp() override
    {
        GameCodeTest::SetUp();
        s_Clock = &m_Clock;
        m_Target = NewGameObject("target");
    }
    GameObject* m_Target = nullptr;
};
}

TEST_F(DelayedCallTest, PhasesAndFrames)
{
    CallLog frame, fixed, nextFrame;
    m_DelayedCalls->CallDelayed(&Record, m_Target->GetInstanceID(), &frame, nullptr, kRunDynamicFrameRate, 0.0f);
    m_DelayedCalls->CallDelayed(&Record, m_Target->GetInstanceID(), &fixed, nullptr, kRunFixedFrameRate, 0.0f);
    m_DelayedCalls->CallDelayed(&Record, m_Target->GetInstanceID(), &nextFrame, nullptr, kRunDynamicFrameRate | kWaitForNextFrame, -5.0f);

    m_DelayedCalls->Update(kRunFixedFrameRate);
    EXPECT_EQ(1u, fixed.times.size());
    EXPECT_TRUE(frame.times.empty()); // another phase; does not hold the pass back
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1u, frame.times.size());
    EXPECT_TRUE(nextFrame.times.empty()); // frame 0: waits for frame 1
    m_Clock.frame = 1;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1u, nextFrame.times.size());
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
    EXPECT_EQ(0, frame.cleanups); // no clean-up given
}

TEST_F(DelayedCallTest, ScheduledDuringAPassRunsInTheNextPass)
{
    CallLog inner;
    struct Outer
    {
        DelayedCallManager* manager;
        int32_t target;
        CallLog* inner;
    } outer = { m_DelayedCalls, m_Target->GetInstanceID(), &inner };
    auto schedule = [](Object*, void* userData) -> int {
        Outer* o = static_cast<Outer*>(userData);
        o->manager->CallDelayed(&Record, o->target, o->inner, &Cleanup, kRunDynamicFrameRate, 0.0f);
        return 0;
    };
    m_DelayedCalls->CallDelayed(schedule, m_Target->GetInstanceID(), &outer, nullptr, kRunDynamicFrameRate, 0.0f);
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(inner.times.empty());
    m_DelayedCalls->Update(kRunDynamicFrameRate); // the second frame-phase pass
    EXPECT_EQ(1u, inner.times.size());
    EXPECT_EQ(1, inner.cleanups); // the callback answered 1
}

TEST_F(DelayedCallTest, RepeatingCallCatchesUpOnItsGrid)
{
    CallLog log;
    m_Clock.frameTime = 10.0;
    m_DelayedCalls->CallDelayed(&Record, m_Target->GetInstanceID(), &log, &Cleanup, kRunDynamicFrameRate, -0.35f, 0.1f);
    m_DelayedCalls->Update(kRunStartupFrame); // a pass in which it was not scheduled
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(4u, log.times.size());
    EXPECT_EQ(0, log.cleanups);
    m_Clock.frameTime = 10.04;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(4u, log.times.size());
    m_Clock.frameTime = 10.06;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(5u, log.times.size());
    EXPECT_EQ(1, m_DelayedCalls->GetCallCount());
    m_DelayedCalls->ClearAll();
    EXPECT_EQ(1, log.cleanups);
}

TEST_F(DelayedCallTest, CallsOfObjectsThatAreGoneAreDropped)
{
    CallLog log;
    m_DelayedCalls->CallDelayed(&Record, m_Target->GetInstanceID(), &log, &Cleanup, kRunDynamicFrameRate, 1.0f);
    DestroyObject(m_Target);
    m_Clock.frameTime = 2.0;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(log.times.empty());
    EXPECT_EQ(1, log.cleanups);
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());

    // A delayed destruction of nothing is dropped when due.
    DestroyObjectDelayed(nullptr, 0.5f);
    EXPECT_EQ(1, m_DelayedCalls->GetCallCount());
    m_Clock.frameTime = 3.0;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
}

TEST_F(DelayedCallTest, Cancelling)
{
    CallLog a, b;
    const int32_t id = m_Target->GetInstanceID();
    auto other = [](Object*, void*) -> int { return 0; };
    m_DelayedCalls->CallDelayed(&Record, id, &a, &Cleanup, kRunDynamicFrameRate, 1.0f);
    m_DelayedCalls->CallDelayed(other, id, &b, &Cleanup, kRunDynamicFrameRate, 1.0f);
    m_DelayedCalls->CallDelayed(nullptr, id, &b, &Cleanup, kRunDynamicFrameRate, 1.0f);

    m_DelayedCalls->CancelCallDelayed(id, &Record, &MatchNone, nullptr);
    EXPECT_EQ(3, m_DelayedCalls->GetCallCount());
    m_DelayedCalls->CancelCallDelayed(id, &Record, &MatchAll, nullptr);
    EXPECT_EQ(2, m_DelayedCalls->GetCallCount());
    EXPECT_EQ(1, a.cleanups);
    m_DelayedCalls->CancelCallDelayedEither(id, other, nullptr);
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
    EXPECT_EQ(2, b.cleanups);
}

TEST_F(DelayedCallTest, ClearAllRunsPendingDestruction)
{
    GameObject* doomed = NewGameObject("doomed");
    const int32_t doomedID = doomed->GetInstanceID();
    CallLog log;
    DestroyObjectDelayed(doomed, 100.0f);
    m_DelayedCalls->CallDelayed(&Record, m_Target->GetInstanceID(), &log, &Cleanup, kRunDynamicFrameRate, 100.0f);
    m_DelayedCalls->ClearAll();
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
    EXPECT_TRUE(log.times.empty()); // not flagged to run at shut-down
    EXPECT_EQ(1, log.cleanups);
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
}

TEST_F(DelayedCallTest, NotANumberDueTimeNeverRunsAndHoldsNothingBack)
{
    // Calls filed before and after a not-a-number call still run, in time
    // order; the not-a-number call stays and never runs, even on a clock at
    // +infinity.
    struct Entry
    {
        std::vector<int>* order;
        int id;
    };
    std::vector<int> order;
    auto note = [](Object*, void* userData) -> int {
        Entry* e = static_cast<Entry*>(userData);
        e->order->push_back(e->id);
        return 0;
    };
    const float delays[] = { 5.0f, std::nanf(""), 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 2.5f };
    const int expected[] = { 2, 3, 4, 8, 5, 6, 0, 7 };
    std::vector<Entry> entries;
    for (int i = 0; i < 9; ++i)
        entries.push_back(Entry{ &order, i });
    for (int i = 0; i < 9; ++i)
        m_DelayedCalls->CallDelayed(note, m_Target->GetInstanceID(), &entries[i], nullptr, kRunDynamicFrameRate, delays[i]);

    m_Clock.frameTime = 2.0;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<int>{ 2, 3, 4 }), order);
    m_Clock.frameTime = 1e9;
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(std::vector<int>(std::begin(expected), std::end(expected)), order);
    EXPECT_EQ(1, m_DelayedCalls->GetCallCount());

    // A repeating call whose rate is not a number runs once, then never again.
    m_DelayedCalls->CallDelayed(note, m_Target->GetInstanceID(), &entries[0], nullptr, kRunDynamicFrameRate, 0.0f, std::nanf(""));
    m_Clock.frameTime = std::numeric_limits<double>::infinity();
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    m_DelayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(9u, order.size());
    EXPECT_EQ(0, order.back());
    EXPECT_EQ(2, m_DelayedCalls->GetCallCount());
}

TEST_F(DelayedCallTest, CallsWithoutACallbackAreDroppedWithTheirCleanUp)
{
    // A record may carry no callback (cancelling matches such records): when
    // it is due, or flagged for the shut-down pass, it is dropped and its
    // clean-up runs once.
    const struct
    {
        int flags;
        float repeatRate;
        bool clearAll; // reached by the shut-down pass instead of a frame pass
    } cases[] = {
        { kRunDynamicFrameRate, 0.0f, false },
        { kRunDynamicFrameRate, 0.5f, false },
        { kRunDynamicFrameRate | kCallOnClearAll, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        CallLog log;
        m_DelayedCalls->CallDelayed(nullptr, m_Target->GetInstanceID(), &log, &Cleanup, c.flags, 1.0f, c.repeatRate);
        m_Clock.frameTime += 2.0;
        if (c.clearAll)
            m_DelayedCalls->ClearAll();
        else
            m_DelayedCalls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(1, log.cleanups) << c.flags << " " << c.repeatRate;
        EXPECT_EQ(0, m_DelayedCalls->GetCallCount()) << c.flags << " " << c.repeatRate;
    }
}

namespace
{
struct Runs
{
    DelayedCallManager* manager;
    int32_t target;
    int count;
};

// Stops itself after many calls, so that a pass that would not end does.
int CountRun(Object*, void* userData)
{
    Runs* r = static_cast<Runs*>(userData);
    if (++r->count == 1000)
        r->manager->CancelCallDelayed(r->target, &CountRun, nullptr, nullptr);
    return 0;
}
}

TEST_F(DelayedCallTest, ARepeatingCallWhoseGridCannotAdvanceRunsOncePerPass)
{
    // A due time that adding the rate leaves unchanged (an infinite or a
    // huge negative delay, a rate too small for the time) never catches up
    // with the clock: the call runs once in each pass instead of holding
    // the pass forever.
    const struct
    {
        float delay;
        float rate;
    } cases[] = {
        { -std::numeric_limits<float>::infinity(), 1.0f },
        { -3e38f, 0.5f },
        { 0.0f, 1e-30f },
    };
    m_Clock.frameTime = 1.0;
    for (const auto& c : cases)
    {
        Runs runs = { m_DelayedCalls, m_Target->GetInstanceID(), 0 };
        m_DelayedCalls->CallDelayed(&CountRun, m_Target->GetInstanceID(), &runs, nullptr, kRunDynamicFrameRate, c.delay, c.rate);
        m_DelayedCalls->Update(kRunStartupFrame);
        m_DelayedCalls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(1, runs.count) << c.delay << " " << c.rate;
        m_DelayedCalls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(2, runs.count) << c.delay << " " << c.rate;
        EXPECT_EQ(1, m_DelayedCalls->GetCallCount());
        m_DelayedCalls->CancelCallDelayed(m_Target->GetInstanceID(), &CountRun, nullptr, nullptr);
        EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
    }
}

namespace
{
// A shut-down call that schedules more work, as a destroyed script's
// clean-up code may: a plain call and another shut-down call.
struct Rescheduler
{
    DelayedCallManager* manager;
    int32_t target;
    CallLog* plain;
    CallLog* flagged;
};

int Reschedule(Object*, void* userData)
{
    Rescheduler* r = static_cast<Rescheduler*>(userData);
    r->manager->CallDelayed(&Record, r->target, r->plain, &Cleanup, kRunDynamicFrameRate, 1.0f);
    r->manager->CallDelayed(&Record, r->target, r->flagged, &Cleanup, kCallOnClearAll, 1.0f);
    return 0;
}

// A shut-down call that schedules itself again each time it runs.
int RescheduleSelf(Object*, void* userData)
{
    Rescheduler* r = static_cast<Rescheduler*>(userData);
    r->flagged->times.push_back(0.0);
    r->manager->CallDelayed(&RescheduleSelf, r->target, r, nullptr, kCallOnClearAll, 1.0f);
    return 0;
}
}

TEST_F(DelayedCallTest, ClearAllLeavesNothingScheduledByItsOwnCalls)
{
    // Calls scheduled while the manager is cleared are freed too: their
    // clean-ups run once, their calls (even shut-down ones) do not, so a
    // shut-down call that schedules another cannot keep the clear going.
    CallLog plain, flagged;
    Rescheduler rescheduler = { m_DelayedCalls, m_Target->GetInstanceID(), &plain, &flagged };
    m_DelayedCalls->CallDelayed(&Reschedule, m_Target->GetInstanceID(), &rescheduler, nullptr, kCallOnClearAll, 5.0f);
    m_DelayedCalls->ClearAll();
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
    EXPECT_TRUE(plain.times.empty());
    EXPECT_EQ(1, plain.cleanups);
    EXPECT_TRUE(flagged.times.empty());
    EXPECT_EQ(1, flagged.cleanups);

    CallLog runs;
    Rescheduler self = { m_DelayedCalls, m_Target->GetInstanceID(), &plain, &runs };
    m_DelayedCalls->CallDelayed(&RescheduleSelf, m_Target->GetInstanceID(), &self, nullptr, kCallOnClearAll, 1.0f);
    m_DelayedCalls->ClearAll();
    EXPECT_EQ(0, m_DelayedCalls->GetCallCount());
    EXPECT_EQ(1u, runs.times.size()); // ran once, as a call pending at the clear
}

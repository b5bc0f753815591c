#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
typedef std::vector<std::string> Events;

class TestOperation : public AsyncOperation
{
public:
    explicit TestOperation(MemLabelId label) : AsyncOperation(label) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// An enumerator that, while it runs, stops every coroutine of a behaviour
// or destroys the behaviour's game object.
class Stopper : public XentraIEnumerator
{
public:
    enum Action
    {
        kStopAllInMoveNext,
        kStopAllInCurrent,
        kDestroyInMoveNext
    };
    static MonoBehaviour* s_Target;
    int32_t action = kStopAllInMoveNext;

    bool MoveNext() override
    {
        Journal().push_back("stopper:step");
        if (action == kStopAllInCurrent)
            return true;
        Act();
        return false;
    }
    XentraObject* get_Current() override
    {
        Act();
        return nullptr;
    }

private:
    void Act()
    {
        MonoBehaviour* target = s_Target;
        s_Target = nullptr;
        if (!target)
            return;
        if (action == kDestroyInMoveNext)
            DestroyObjectImmediate(target->GetGameObjectPtr());
        else
            StopAllCoroutines(*target);
    }
};
MonoBehaviour* Stopper::s_Target = nullptr;

void RegisterStopper(XentraImage* image) { XentraClassBuilder<Stopper, XentraIEnumerator>(image, "Tests", "Stopper"); }

ScriptingObjectPtr NewStopper(int action, MonoBehaviour* target)
{
    static const bool declared = [] {
        xentra_declare_assembly("CoroutineTestScripts.dll", &RegisterStopper);
        return xentra_domain_assembly_open(xentra_domain_get(), "CoroutineTestScripts.dll") != nullptr;
    }();
    if (!declared)
        return nullptr;
    Stopper* stopper = xentra_new<Stopper>();
    stopper->action = action;
    Stopper::s_Target = target;
    return stopper;
}

class CoroutineTest : public ScriptHostingTest
{
protected:
    void SetUp() override
    {
        ScriptHostingTest::SetUp();
        m_Host = AddScript(*NewGameObject("h"), "Host");
        m_Recorder = AddScript(*NewGameObject("a"), "Recorder");
        Journal().clear();
    }

    ScriptingObjectPtr Start(ScriptingObjectPtr routine) { return StartCoroutineManaged(*m_Host, routine); }
    static Coroutine* RecordOf(ScriptingObjectPtr handle)
    {
        return handle ? *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(handle) + 16) : nullptr;
    }
    size_t ManagedExceptionLogs() const
    {
        return static_cast<size_t>(std::count_if(Logs().begin(), Logs().end(), [](const CapturedLog& log) { return log.mode == kLogModeException; }));
    }
    bool Has(const std::string& entry) const
    {
        return std::find(Journal().begin(), Journal().end(), entry) != Journal().end();
    }
    // The frame (1-based) in which the entry first appears, 0 when it never does.
    int FramesUntil(const std::string& entry, int maximum)
    {
        for (int frame = 1; frame <= maximum; ++frame)
        {
            Frame();
            if (Has(entry))
                return frame;
        }
        return 0;
    }
    // Whether a comes before b in the journal.
    bool Before(const std::string& a, const std::string& b) const
    {
        auto ia = std::find(Journal().begin(), Journal().end(), a);
        auto ib = std::find(Journal().begin(), Journal().end(), b);
        return ia != Journal().end() && ib != Journal().end() && ia < ib;
    }
    int ListedCount()
    {
        int count = 0;
        CoroutineListNode& head = m_Host->GetActiveCoroutines();
        for (CoroutineListNode* node = head.next; node != &head; node = node->next)
            ++count;
        return count;
    }

    MonoBehaviour* m_Host = nullptr;
    MonoBehaviour* m_Recorder = nullptr;
};

TEST_F(CoroutineTest, NullAndSecondsResumeNoEarlierThanTheNextFrame)
{
    ASSERT_NE(Start(MakeRoutine(1, {nullptr})), nullptr);
    ASSERT_NE(Start(MakeRoutine(2, {NewWaitForSeconds(0.0f)})), nullptr);
    EXPECT_EQ(JournalOf("r"), (Events{"r1:0", "r2:0"}));
    // The frame passes of the starting frame do not resume them.
    m_Delayed->Update(kRunDynamicFrameRate);
    EXPECT_FALSE(Has("r1:1") || Has("r2:1"));
    Frame();
    EXPECT_TRUE(Has("r1:end") && Has("r2:end"));
    EXPECT_EQ(ListedCount(), 0);
}

// Seconds that are not a number wait for ever, said once as an error; the
// coroutines and delayed calls filed after it still run.
TEST_F(CoroutineTest, NotANumberSecondsWaitForEverAndHoldNothingBack)
{
    ASSERT_NE(Start(MakeRoutine(1, {NewWaitForSeconds(std::nanf(""))})), nullptr);
    const std::string text = "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.";
    ASSERT_EQ(CountLogs(text), 1);
    const CapturedLog* entry = nullptr;
    for (const CapturedLog& log : Logs())
        if (log.message == text)
            entry = &log;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mode, kLogModeError);
    EXPECT_EQ(entry->line, 359);
    Start(MakeRoutine(2, {nullptr, NewWaitForSeconds(0.05f)}));
    Frames(10);
    EXPECT_TRUE(Has("r2:end"));
    EXPECT_FALSE(Has("r1:1"));
    EXPECT_EQ(ListedCount(), 1);
    EXPECT_EQ(CountLogs(text), 1);
}

TEST_F(CoroutineTest, WaitForSecondsFollowsTheTimeManagersClock)
{
    Frame();
    const double start = m_Time->GetCurTime();
    Start(MakeRoutine(1, {NewWaitForSeconds(0.25f)}));
    const int frames = FramesUntil("r1:1", 10);
    ASSERT_GT(frames, 0);
    const double resumedAt = m_Time->GetFrameClock().time;
    EXPECT_GE(resumedAt - start, 0.25 - 1e-6);
    EXPECT_LT(resumedAt - start, 0.25 + 0.1 + 1e-6);
    EXPECT_GT(frames, 1);
}

TEST_F(CoroutineTest, EndOfFrameAndFixedStepResumeInTheirPasses)
{
    Frame();
    Journal().clear();
    Start(MakeRoutine(1, {NewEngineObject("WaitForEndOfFrame")}));
    Start(MakeRoutine(2, {NewEngineObject("WaitForFixedUpdate")}));
    Frame();
    // End of frame: after the late updates of the same frame.
    EXPECT_TRUE(Before("a:LateUpdate", "r1:1"));
    // Fixed step: in the fixed-step pass, after the fixed updates and before
    // the frame's updates.
    for (int frame = 0; frame < 3 && !Has("r2:1"); ++frame)
    {
        Journal().clear();
        Frame();
    }
    EXPECT_TRUE(Before("a:FixedUpdate", "r2:1"));
    EXPECT_TRUE(Before("r2:1", "a:Update"));
}

TEST_F(CoroutineTest, NestedCoroutineResumesItsWaiterInTheSamePass)
{
    Start(MakeRoutine(1, {MakeRoutine(2, {nullptr})}));
    EXPECT_EQ(JournalOf("r"), (Events{"r1:0", "r2:0"}));
    Frame();
    EXPECT_EQ(JournalOf("r"), (Events{"r1:0", "r2:0", "r2:1", "r2:end", "r1:1", "r1:end"}));

    // An inner coroutine that ends in its first step: the outer one goes on
    // next frame.
    Journal().clear();
    Start(MakeRoutine(3, {MakeRoutine(4, {})}));
    EXPECT_EQ(JournalOf("r"), (Events{"r3:0", "r4:0", "r4:end"}));
    Frame();
    EXPECT_TRUE(Has("r3:end"));
}

TEST_F(CoroutineTest, YieldingACoroutineHandle)
{
    ScriptingObjectPtr running = Start(MakeRoutine(1, {nullptr}));
    ASSERT_NE(running, nullptr);
    // The first waiter waits; a second one is refused and never resumes.
    Start(MakeRoutine(2, {running}));
    Start(MakeRoutine(3, {running}));
    EXPECT_EQ(CountLogs("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"), 1);
    Frame();
    EXPECT_TRUE(Before("r1:end", "r2:1"));
    EXPECT_FALSE(Has("r3:1"));

    // A finished coroutine's handle resumes the yielder at once.
    Journal().clear();
    Start(MakeRoutine(4, {running}));
    EXPECT_EQ(JournalOf("r"), (Events{"r4:0", "r4:1", "r4:end"}));
}

TEST_F(CoroutineTest, ConditionalWaitPollsEveryFrame)
{
    g_WaitFlag = true;
    Start(MakeRoutine(1, {NewWaitWhileFlag()}));
    Frames(3);
    EXPECT_FALSE(Has("r1:1"));
    g_WaitFlag = false;
    EXPECT_EQ(FramesUntil("r1:1", 3), 1);
}

TEST_F(CoroutineTest, AsynchronousOperationResumesOnCompletion)
{
    TestOperation* operation = VELMO_NEW(TestOperation, kMemDefault, kMemDefault);
    ScriptingObjectPtr handle = NewEngineObject("AsyncOperation");
    *reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + 16) = operation;

    Start(MakeRoutine(1, {handle}));
    EXPECT_TRUE(AsyncOperationHasCoroutineCallback(operation));
    // A second coroutine yielding the same operation is told so and goes on next frame.
    Start(MakeRoutine(2, {handle}));
    EXPECT_EQ(CountLogs("This asynchronous operation is already being yielded from another coroutine."), 1);
    Frames(2);
    EXPECT_FALSE(Has("r1:1"));
    EXPECT_TRUE(Has("r2:end"));
    operation->done = true;
    operation->InvokeCompletion();
    EXPECT_TRUE(Has("r1:end"));
    EXPECT_FALSE(AsyncOperationHasCoroutineCallback(operation));

    // Stopping a coroutine that waits for an operation clears its callback.
    TestOperation* second = VELMO_NEW(TestOperation, kMemDefault, kMemDefault);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + 16) = second;
    Journal().clear();
    Start(MakeRoutine(3, {handle}));
    StopAllCoroutines(*m_Host);
    EXPECT_FALSE(AsyncOperationHasCoroutineCallback(second));
    second->done = true;
    second->InvokeCompletion();
    EXPECT_FALSE(Has("r3:1"));
    EXPECT_EQ(ListedCount(), 0);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(handle) + 16) = nullptr;
    operation->Release();
    second->Release();
}

TEST_F(CoroutineTest, CompletionRaisesTheHandlesEventOnceAndLogsWhatItRaises)
{
    SetInvokeCompletionEventFunction(&InvokeAsyncOperationCompletionEvent);
    struct Case
    {
        const char* callback;
        const char* journal;
        size_t errors;
    };
    const Case cases[] = {{"Completed", "completed AsyncOperation", 0}, {"Raise", "raise", 1}};
    for (const Case& c : cases)
    {
        Journal().clear();
        TestOperation* operation = VELMO_NEW(TestOperation, kMemDefault, kMemDefault);
        auto* handle = static_cast<VelmoEngine::AsyncOperation*>(NewEngineObject("AsyncOperation"));
        handle->m_Ptr = operation;
        handle->completionCallback = NewTestCallback(c.callback);
        operation->SetScriptingObject(handle);
        // One managed-exception entry for a raise (without the core
        // module's text extractor here, its text is empty). Other entries
        // may come from finalizers meanwhile.
        const size_t logged = ManagedExceptionLogs();
        operation->done = true;
        operation->InvokeCompletion();
        // The operation let go of its handle: a second completion reaches no script.
        operation->InvokeCompletion();
        EXPECT_EQ(Journal(), (Events{c.journal})) << c.callback;
        EXPECT_EQ(ManagedExceptionLogs() - logged, c.errors) << c.callback;
        handle->m_Ptr = nullptr;
        operation->Release();
    }
    SetInvokeCompletionEventFunction(nullptr);
}

TEST_F(CoroutineTest, StopVariants)
{
    // By name: both coroutines waiting on delayed calls stop.
    SetNextRoutine(MakeRoutine(1, {nullptr}));
    StartCoroutineByName(*m_Host, "Routine", nullptr);
    SetNextRoutine(MakeRoutine(2, {nullptr}));
    StartCoroutineByName(*m_Host, "Routine", nullptr);
    SetNextRoutine(MakeRoutine(3, {nullptr}));
    StartCoroutineByName(*m_Host, "Other", nullptr);
    StopCoroutineByName(*m_Host, "Routine");
    Frame();
    EXPECT_FALSE(Has("r1:1") || Has("r2:1"));
    EXPECT_TRUE(Has("r3:end"));

    // By enumerator and by handle.
    Journal().clear();
    ScriptingObjectPtr byEnumerator = MakeRoutine(4, {nullptr});
    Start(byEnumerator);
    ScriptingObjectPtr handle = Start(MakeRoutine(5, {nullptr}));
    Start(MakeRoutine(6, {nullptr}));
    StopCoroutineViaEnumerator(*m_Host, byEnumerator);
    StopCoroutineByObject(*m_Host, RecordOf(handle));
    Frame();
    EXPECT_EQ(JournalOf("r"), (Events{"r4:0", "r5:0", "r6:0", "r6:1", "r6:end"}));

    // Deactivating the game object stops everything.
    Journal().clear();
    Start(MakeRoutine(7, {nullptr}));
    Start(MakeRoutine(8, {MakeRoutine(9, {nullptr})}));
    m_Host->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(ListedCount(), 0);
    m_Host->GetGameObjectPtr()->SetActive(true);
    Frames(2);
    EXPECT_EQ(JournalOf("r"), (Events{"r7:0", "r8:0", "r9:0"}));
}

TEST_F(CoroutineTest, DestroyingTheBehaviourDropsItsCoroutines)
{
    Start(MakeRoutine(1, {nullptr}));
    Start(MakeRoutine(2, {MakeRoutine(3, {NewWaitForSeconds(0.2f)})}));
    // Destroyed without deactivation: the pending continuations must find
    // nothing of the behaviour afterwards.
    DestroyObject(m_Host);
    m_Host = nullptr;
    Frames(4);
    EXPECT_EQ(JournalOf("r"), (Events{"r1:0", "r2:0", "r3:0"}));
}

TEST_F(CoroutineTest, StartRequiresAnActiveGameObject)
{
    m_Host->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(Start(MakeRoutine(1, {nullptr})), nullptr);
    EXPECT_EQ(CountLogs("Coroutine couldn't be started because the the game object 'h' is inactive!"), 1);
    EXPECT_EQ(StartCoroutineByName(*m_Host, "Routine", nullptr), nullptr);
    EXPECT_EQ(CountLogs("Coroutine 'Routine' couldn't be started because the the game object 'h' is inactive!"), 1);
    EXPECT_TRUE(JournalOf("r").empty());

    m_Host->GetGameObjectPtr()->SetActive(true);
    EXPECT_EQ(StartCoroutineByName(*m_Host, "Missing", nullptr), nullptr);
    EXPECT_EQ(CountLogs("Coroutine 'Missing' couldn't be started!"), 1);
    // A coroutine that ends in its first step gives no handle.
    EXPECT_EQ(Start(MakeRoutine(2, {})), nullptr);
    EXPECT_TRUE(Has("r2:end"));
}

TEST_F(CoroutineTest, StartMayBeACoroutine)
{
    SetNextRoutine(MakeRoutine(1, {nullptr}));
    AddScript(*NewGameObject("c"), "CoroutineStart");
    Frame();
    EXPECT_EQ(JournalOf("r"), (Events{"r1:0"}));
    Frame();
    EXPECT_TRUE(Has("r1:end"));
}

TEST_F(CoroutineTest, ReleaseFromScriptUnlinksAListedRecord)
{
    // A record the script side still points at, listed on its behaviour
    // with no reference left: releasing it must leave the list intact.
    Coroutine* record = VELMO_NEW(Coroutine, kMemDefault);
    record->refCount = 0;
    record->referencedByScript = true;
    record->behaviour = m_Host;
    record->InsertAfter(m_Host->GetActiveCoroutines());
    Coroutine::ReleaseFromScript(record);
    EXPECT_EQ(CountLogs("coroutine->IsInList()"), 1);
    EXPECT_EQ(ListedCount(), 0);
    // Walks the list again; a freed record left in it would be read here.
    StopAllCoroutines(*m_Host);
    Start(MakeRoutine(1, {nullptr}));
    EXPECT_EQ(ListedCount(), 1);
}

TEST_F(CoroutineTest, HandleOutlivesItsRecordUntilReleasedFromScript)
{
    ScriptingObjectPtr handle = Start(MakeRoutine(1, {nullptr}));
    Coroutine* record = RecordOf(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->referencedByScript);
    Frame();
    // Finished: kept for the handle, no longer listed.
    EXPECT_TRUE(record->done);
    EXPECT_FALSE(record->IsInList());
    // The release its finalizer makes; the wrapper then lets go of the
    // freed record, so that its real finalizer finds nothing to release.
    Coroutine::ReleaseFromScript(record);
    *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(handle) + 16) = nullptr;
    EXPECT_EQ(CountLogs("coroutine->IsInList()"), 0);
}
} // namespace

namespace
{
TEST_F(CoroutineTest, StoppedWhileItStepsIsNotContinued)
{
    // The coroutine's own getter, or the first step of an inner coroutine it
    // yields, stops it or destroys its behaviour: nothing is scheduled for
    // it, and nothing of it runs again.
    struct Case
    {
        int action;
        bool nested;
    };
    const Case cases[] = {
        {Stopper::kStopAllInCurrent, false},
        {Stopper::kStopAllInMoveNext, true},
        {Stopper::kDestroyInMoveNext, true},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* host = AddScript(*NewGameObject("s"), "Host");
        Journal().clear();
        ScriptingObjectPtr stopper = NewStopper(c.action, host);
        ASSERT_NE(stopper, nullptr);
        EXPECT_EQ(StartCoroutineManaged(*host, c.nested ? MakeRoutine(1, {stopper}) : stopper), nullptr) << c.action;
        EXPECT_EQ(JournalOf("stopper:").size(), 1u) << c.action;
        if (c.action != Stopper::kDestroyInMoveNext)
        {
            CoroutineListNode& head = host->GetActiveCoroutines();
            EXPECT_TRUE(head.IsEmptyHead()) << c.action;
        }
        Frames(2);
        EXPECT_EQ(JournalOf("stopper:").size(), 1u) << c.action;
        EXPECT_FALSE(Has("r1:1")) << c.action;
        EXPECT_EQ(CountLogs("Coroutine continue failure"), 0) << c.action;
    }
}
} // namespace

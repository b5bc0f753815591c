/*
 * Starts delegate calls on worker threads and checks what comes back: results, callbacks,
 * exceptions, refused ends and what the garbage collector keeps. The fixture registers the managed
 * classes once, then gives each test a new Seen record, reached by the workers through s_Seen, and
 * an AsyncWork object kept by a handle. A test binds a delegate to an AsyncWork method by name,
 * starts it with Begin and takes its result with End, both going through the runtime's invoke.
 * Several of those methods block on the record's gate, so the test must open it before, or from
 * another thread during, the matching End.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Xentra/XentraTestGame.h"

namespace xentra_tests
{
namespace
{
// A one-shot event with a long timeout: a test that would hang fails.
class Event
{
public:
    // The flag changes under the lock so that a waiter cannot miss it between testing and
    // sleeping. It stays set, so a Wait that comes after Set returns at once, and a test need not
    // care which thread gets there first.
    void Set()
    {
        {
            std::lock_guard<std::mutex> held(m_Lock);
            m_Set = true;
        }
        m_Changed.notify_all();
    }
    // Returns true once the event is set, or false after 60 seconds. The predicate covers both an
    // event set earlier and a spurious wakeup.
    bool Wait()
    {
        std::unique_lock<std::mutex> held(m_Lock);
        return m_Changed.wait_for(held, std::chrono::seconds(60), [this] { return m_Set; });
    }
    void Reset()
    {
        std::lock_guard<std::mutex> held(m_Lock);
        m_Set = false;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Set = false;
};

// Game.Reckoner: a delegate from int to int with its asynchronous halves.
class Reckoner : public XentraMulticastDelegate
{
public:
    // The int is passed by address and the result comes back boxed. An exception arrives through
    // the out parameter and is raised again here, so the caller sees it as its own; a null result
    // reads as 0.
    int32_t Invoke(int32_t value)
    {
        void* args[1] = {&value};
        XentraException* raised = nullptr;
        XentraObject* result = xentra_delegate_invoke(this, args, &raised);
        if (raised)
            xentra_raise_exception(raised);
        return result ? *static_cast<int32_t*>(xentra_object_unbox(result)) : 0;
    }
    // The delegate's own argument goes last in the helper call, after the callback and the state,
    // although it comes first in the managed signature.
    XentraIAsyncResult* BeginInvoke(int32_t value, XentraAsyncCallback* callback, XentraObject* state)
    {
        return XentraBeginInvoke(this, callback, state, value);
    }
    int32_t EndInvoke(XentraIAsyncResult* result) { return XentraEndInvoke<int32_t>(this, result); }
};

// What the calls do; the test reads what they saw.
struct Seen
{
    Event gate;       // opened by the test
    Event held;       // a call has its object
    Event calledBack; // the completion callback ran
    // These flags are atomic because a worker writes them while the test's thread may read them.
    std::atomic<bool> workerAttached{false};
    std::atomic<bool> onMainThread{false};
    std::atomic<bool> finished{false};
    std::thread::id mainThread;
    // A plain field: the worker writes it before setting held and the test reads it after waiting
    // for held, so the event's lock orders the two. The callback's fields below rely on calledBack
    // in the same way.
    XentraGCHandle weakHeld = kXentraNoHandle;
    std::atomic<int> arrived{0};
    // Must be set before the first call begins, since workers compare their arrival count with it.
    int expected = 0;
    std::mutex orderLock;
    std::vector<int> order;
    // Seen by the callback.
    bool completedInCallback = false;
    bool callbackOnWorker = false;
    XentraObject* stateInCallback = nullptr;
    int32_t endedInCallback = 0;
};
// The worker methods have no reference to the fixture, so they find the current test's record
// here. It is null between tests.
Seen* s_Seen = nullptr;

class AsyncWork : public XentraObject
{
public:
    // The thread facts are stored before the gate and finished after it, so finished stays false
    // for as long as the call is held.
    int32_t Doubled(int32_t value)
    {
        s_Seen->workerAttached = xentra_thread_is_attached();
        s_Seen->onMainThread = std::this_thread::get_id() == s_Seen->mainThread;
        s_Seen->gate.Wait();
        s_Seen->finished = true;
        return value * 2;
    }
    int32_t Failing(int32_t)
    {
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "The call failed"));
    }
    // Keeps a new object on this worker's stack alone while the test collects.
    __attribute__((noinline)) int32_t Holding(int32_t value)
    {
        // The volatile pointer keeps the reference in this frame and makes the last line read it
        // again after the collections.
        Tracked* volatile kept = xentra_new<Tracked>();
        kept->value = value;
        // A strong handle would keep the object alive by itself and the test would prove nothing.
        // The handle is stored before held is set, so the test finds it ready.
        s_Seen->weakHeld = xentra_gchandle_new_weakref(kept, false);
        s_Seen->held.Set();
        s_Seen->gate.Wait();
        return kept->value;
    }
    int32_t Noted(int32_t value)
    {
        std::lock_guard<std::mutex> held(s_Seen->orderLock);
        s_Seen->order.push_back(value);
        return value + 1;
    }
    int32_t Tagged(int32_t value)
    {
        std::lock_guard<std::mutex> held(s_Seen->orderLock);
        // Multiplying by ten marks the entry as coming from this method and not from Noted, so the
        // order list shows which of them ran first.
        s_Seen->order.push_back(value * 10);
        return value + 2;
    }
    // Returns only once every call of the batch runs at the same time.
    int32_t Gathering(int32_t value)
    {
        // The atomic increment gives each call its own count, so exactly one of them matches
        // expected and opens the gate for all. If too few calls run together, the wait times out
        // and -1 comes back, which no caller passes in as a value.
        if (++s_Seen->arrived == s_Seen->expected)
            s_Seen->gate.Set();
        return s_Seen->gate.Wait() ? value : -1;
    }
    int32_t Length(XentraString* text)
    {
        // Waiting before touching the string leaves time for the test to collect while the call
        // still needs its argument.
        s_Seen->gate.Wait();
        return text ? text->GetLength() : -1;
    }

    // Ends the call from inside its own callback, taking the delegate from the record. The cast
    // means it suits only calls begun on a Reckoner. calledBack is set last, so that everything
    // stored above is ready when the test wakes.
    void Done(XentraIAsyncResult* result)
    {
        s_Seen->completedInCallback = result->get_IsCompleted();
        s_Seen->callbackOnWorker = xentra_thread_is_attached() && std::this_thread::get_id() != s_Seen->mainThread;
        s_Seen->stateInCallback = result->get_AsyncState();
        XentraAsyncResult* record = static_cast<XentraAsyncResult*>(result);
        s_Seen->endedInCallback = static_cast<Reckoner*>(record->get_AsyncDelegate())->EndInvoke(result);
        s_Seen->calledBack.Set();
    }
    void Throwing(XentraIAsyncResult*)
    {
        // The event is set first because nothing after the raise would run.
        s_Seen->calledBack.Set();
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "The callback failed"));
    }
};

// Game.Measurer: a delegate from string to int.
class Measurer : public XentraMulticastDelegate
{
public:
    XentraIAsyncResult* BeginInvoke(XentraString* text, XentraAsyncCallback* callback, XentraObject* state)
    {
        return XentraBeginInvoke(this, callback, state, text);
    }
    int32_t EndInvoke(XentraIAsyncResult* result) { return XentraEndInvoke<int32_t>(this, result); }
};

// Holds what each test shares: the record, the work object, and helpers that bind delegates and
// call their managed members.
class AsyncCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xentra_domain_get();
        // SetUp runs for each test, but the classes stay registered for the life of the process,
        // so the flag limits registration to the first test.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
            const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
            XentraClassBuilder<Reckoner, XentraMulticastDelegate>(nullptr, "Game", "Reckoner", sealed)
                .Method("Invoke", &Reckoner::Invoke, virt)
                .Method("BeginInvoke", &Reckoner::BeginInvoke, virt)
                .Method("EndInvoke", &Reckoner::EndInvoke, virt);
            XentraClassBuilder<Measurer, XentraMulticastDelegate>(nullptr, "Game", "Measurer", sealed)
                .Method("BeginInvoke", &Measurer::BeginInvoke, virt)
                .Method("EndInvoke", &Measurer::EndInvoke, virt);
            XentraClassBuilder<AsyncWork, XentraObject>(nullptr, "Game", "AsyncWork")
                .Method("Doubled", &AsyncWork::Doubled)
                .Method("Failing", &AsyncWork::Failing)
                .Method("Holding", &AsyncWork::Holding)
                .Method("Noted", &AsyncWork::Noted)
                .Method("Tagged", &AsyncWork::Tagged)
                .Method("Gathering", &AsyncWork::Gathering)
                .Method("Length", &AsyncWork::Length)
                .Method("Done", &AsyncWork::Done)
                .Method("Throwing", &AsyncWork::Throwing);
            RegisterGameAssembly(); // Tracked and Mover
            xentra_domain_assembly_open(xentra_domain_get(), "Game");
        }
        // A new record means a closed gate and an empty order list for each test. The main
        // thread's id is taken here because SetUp runs on the same thread as the test body.
        m_Seen = std::make_unique<Seen>();
        m_Seen->mainThread = std::this_thread::get_id();
        s_Seen = m_Seen.get();
        // The fixture lives on the C++ heap, so it keeps a handle and not a bare pointer; the
        // handle holds the object until TearDown.
        m_Work = xentra_gchandle_new(xentra_new<AsyncWork>(), false);
    }
    void TearDown() override
    {
        xentra_gchandle_free(m_Work);
        // Calls still running read the record; it lives on with them.
        s_Seen = nullptr;
        // Gives up ownership without deleting. A worker can still be inside Set, notifying, when
        // the test it woke has already finished, and destroying the event then would pull it from
        // under that worker.
        m_Seen.release();
    }

    AsyncWork* Work() { return static_cast<AsyncWork*>(xentra_gchandle_get_target(m_Work)); }

    // Binds a delegate of class D to this test's work object. The method is looked up by name and
    // parameter count, so it must be among those registered in SetUp.
    template<class D>
    D* Bound(const char* method, int parameters = 1)
    {
        return static_cast<D*>(xentra_delegate_new(XentraClassBinding<D>::klass, Work(), XentraClassBinding<AsyncWork>::klass->FindMethod(method, parameters)));
    }
    XentraAsyncCallback* Callback(const char* method)
    {
        return static_cast<XentraAsyncCallback*>(
            xentra_delegate_new(XentraClassBinding<XentraAsyncCallback>::klass, Work(), XentraClassBinding<AsyncWork>::klass->FindMethod(method, 1)));
    }

    // The managed BeginInvoke member, as a script calls it.
    static XentraIAsyncResult* Begin(XentraDelegate* d, int32_t value, XentraAsyncCallback* callback = nullptr, XentraObject* state = nullptr,
                                     XentraException** raised = nullptr)
    {
        // The int goes in by address, while the references go in as they are. The order is that of
        // the managed signature: value, callback, state.
        void* args[3] = {&value, callback, state};
        XentraException* e = nullptr;
        XentraObject* r = xentra_runtime_invoke(d->GetClass()->FindMethod("BeginInvoke", 3), d, args, &e);
        // A caller that expects a refusal passes raised and checks it; for the others an exception
        // fails the test here.
        if (raised)
            *raised = e;
        else
            EXPECT_EQ(e, nullptr);
        return static_cast<XentraIAsyncResult*>(r);
    }
    // The managed EndInvoke member: the result, or 0 with the raised exception.
    static int32_t End(XentraDelegate* d, XentraIAsyncResult* result, XentraException** raised)
    {
        void* args[1] = {result};
        *raised = nullptr;
        XentraObject* r = xentra_runtime_invoke(d->GetClass()->FindMethod("EndInvoke", 1), d, args, raised);
        // An exception leaves no boxed result, so 0 alone does not tell success from failure;
        // callers look at raised as well.
        return r ? *static_cast<int32_t*>(xentra_object_unbox(r)) : 0;
    }

    std::unique_ptr<Seen> m_Seen;
    XentraGCHandle m_Work = kXentraNoHandle;
};

TEST_F(AsyncCalls, BeginReturnsAtOnceAndEndWaitsForTheWorkersResult)
{
    Reckoner* d = Bound<Reckoner>("Doubled");
    XentraIAsyncResult* result = Begin(d, 7);
    ASSERT_NE(result, nullptr);
    // This cannot race with the worker, because the gate is still closed and Doubled cannot
    // return.
    EXPECT_FALSE(result->get_IsCompleted());
    EXPECT_FALSE(result->get_CompletedSynchronously());
    // The gate opens while the end waits; an end that did not wait would
    // return before the call finished.
    std::thread opener([this] {
        // The delay makes it likely that End is already waiting when the gate opens. Correctness
        // does not rest on it: an earlier opening would still give 14.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_Seen->gate.Set();
    });
    XentraException* raised = nullptr;
    EXPECT_EQ(End(d, result, &raised), 14);
    opener.join();
    EXPECT_EQ(raised, nullptr);
    EXPECT_TRUE(m_Seen->finished);
    EXPECT_TRUE(result->get_IsCompleted());
    EXPECT_TRUE(m_Seen->workerAttached);
    EXPECT_FALSE(m_Seen->onMainThread);
    EXPECT_GE(xentra_async_call_worker_count(), 1);
}

TEST_F(AsyncCalls, TheCallbackRunsOnTheWorkerAfterCompletionWithTheState)
{
    // With the gate open from the start, the worker goes straight through the call to the
    // callback.
    m_Seen->gate.Set();
    Reckoner* d = Bound<Reckoner>("Doubled");
    XentraString* state = xentra_string_new("state");
    XentraIAsyncResult* result = Begin(d, 21, Callback("Done"), state);
    // Waiting here also settles who ends the call first. Without it, the test's own End could take
    // the result before the callback did.
    ASSERT_TRUE(m_Seen->calledBack.Wait());
    EXPECT_TRUE(m_Seen->completedInCallback);
    EXPECT_TRUE(m_Seen->callbackOnWorker);
    // Compares references, so the callback must be handed the very same object and not an equal
    // string.
    EXPECT_EQ(m_Seen->stateInCallback, state);
    EXPECT_EQ(result->get_AsyncState(), state);
    // The callback's own end took the result; a second end is refused.
    EXPECT_EQ(m_Seen->endedInCallback, 42);
    XentraException* raised = nullptr;
    End(d, result, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), xentra_core_classes().invalidOperationException);
}

TEST_F(AsyncCalls, AnExceptionOfTheCallIsRaisedAgainByEachEnd)
{
    Reckoner* d = Bound<Reckoner>("Failing");
    // Failing does not wait at the gate, so the call may or may not be over when End runs; the
    // exception must arrive either way.
    XentraIAsyncResult* result = Begin(d, 1);
    XentraException* raised = nullptr;
    End(d, result, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), xentra_core_classes().invalidOperationException);
    EXPECT_TRUE(xentra_string_equal_utf8(raised->message, "The call failed"));
    // Raised first on the worker, inside the call.
    EXPECT_NE(xentra_exception_get_stack_trace(raised), nullptr);
}

TEST_F(AsyncCalls, EndRefusesASecondEndAForeignRecordAndNull)
{
    m_Seen->gate.Set();
    Reckoner* d = Bound<Reckoner>("Doubled");
    // Has the same target and method as d, so its refusal shows that a record belongs to one
    // delegate object and not to an equal one.
    Reckoner* other = Bound<Reckoner>("Doubled");
    XentraIAsyncResult* result = Begin(d, 2);
    XentraException* raised = nullptr;
    End(other, result, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_TRUE(xentra_string_equal_utf8(raised->message, "The IAsyncResult object provided does not match this delegate."));
    // The refused end must not have used up the record: the right delegate still gets 2 * 2 = 4.
    EXPECT_EQ(End(d, result, &raised), 4);
    EXPECT_EQ(raised, nullptr);
    End(d, result, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), xentra_core_classes().invalidOperationException);
    EXPECT_TRUE(xentra_string_equal_utf8(raised->message, "EndInvoke can only be called once for each asynchronous operation."));
    End(d, nullptr, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), xentra_core_classes().argumentNullException);
}

TEST_F(AsyncCalls, ACombinedDelegateRunsEveryMemberInOrderAndEndsWithTheLastResult)
{
    Reckoner* d = static_cast<Reckoner*>(xentra_delegate_combine(Bound<Reckoner>("Noted"), Bound<Reckoner>("Tagged")));
    XentraIAsyncResult* result = Begin(d, 3);
    XentraException* raised = nullptr;
    // Noted gets 3, records 3 and returns 4; Tagged gets the same 3, records 30 and returns 5. The
    // earlier result is dropped and 5 is what End gives.
    EXPECT_EQ(End(d, result, &raised), 5);
    // Read without the lock, which is fine once End has returned, because both members have
    // finished by then.
    EXPECT_EQ(m_Seen->order, (std::vector<int>{3, 30}));
}

namespace
{
// The call's string is held only by its record once this returns.
__attribute__((noinline)) XentraGCHandle BeginMeasuring(Measurer* d)
{
    void* args[3] = {xentra_string_new("collected?"), nullptr, nullptr};
    XentraObject* r = xentra_runtime_invoke(d->GetClass()->FindMethod("BeginInvoke", 3), d, args, nullptr);
    // Only a weak handle leaves this function, and the function is not inlined, so the caller's
    // frame holds no pointer to the record or the string that could keep them alive.
    return xentra_gchandle_new_weakref(r, false);
}
} // namespace

TEST_F(AsyncCalls, TheCollectorSeesTheWorkersStackAndTheQueuedRecord)
{
    Reckoner* d = Bound<Reckoner>("Holding");
    XentraIAsyncResult* result = Begin(d, 77);
    // Collecting before this point could miss the object, since the worker might not have created
    // it yet.
    ASSERT_TRUE(m_Seen->held.Wait());
    for (int i = 0; i < 3; ++i)
        xentra_gc_collect();
    EXPECT_NE(xentra_gchandle_get_target(m_Seen->weakHeld), nullptr) << "an object on the worker's stack was collected";
    m_Seen->gate.Set();
    XentraException* raised = nullptr;
    // The worker reads 77 back from the object after the collections, so its contents must have
    // survived too.
    EXPECT_EQ(End(d, result, &raised), 77);
    xentra_gchandle_free(m_Seen->weakHeld);
}

TEST_F(AsyncCalls, ARecordAndItsArgumentsLiveUntilTheCallIsDone)
{
    Measurer* measurer = Bound<Measurer>("Length");
    XentraGCHandle weakRecord = BeginMeasuring(measurer);
    for (int i = 0; i < 3; ++i)
        xentra_gc_collect();
    XentraIAsyncResult* record = static_cast<XentraIAsyncResult*>(xentra_gchandle_get_target(weakRecord));
    ASSERT_NE(record, nullptr) << "the record of a running call was collected";
    // The gate opens only after the collections, so Length reads its string when the collector has
    // already had three chances to take it.
    m_Seen->gate.Set();
    void* args[1] = {record};
    XentraException* raised = nullptr;
    XentraObject* length = xentra_runtime_invoke(measurer->GetClass()->FindMethod("EndInvoke", 1), measurer, args, &raised);
    EXPECT_EQ(raised, nullptr);
    ASSERT_NE(length, nullptr);
    // "collected?" has ten characters; a null argument would have given -1.
    EXPECT_EQ(*static_cast<int32_t*>(xentra_object_unbox(length)), 10);
    xentra_gchandle_free(weakRecord);
}

TEST_F(AsyncCalls, CallsThatWaitForEachOtherEachGetAWorker)
{
    // None of the eight calls can return until all eight have arrived, so a pool that stopped at
    // fewer workers would leave them waiting until the timeout.
    constexpr int kCalls = 8;
    m_Seen->expected = kCalls;
    Reckoner* d = Bound<Reckoner>("Gathering");
    XentraGCHandle results[kCalls];
    // The array holds handles so that each record stays reachable until its own End.
    for (int i = 0; i < kCalls; ++i)
        results[i] = xentra_gchandle_new(Begin(d, i), false);
    for (int i = 0; i < kCalls; ++i)
    {
        XentraException* raised = nullptr;
        // Each call returns its own argument, so a result delivered to the wrong record would show
        // as a wrong number.
        EXPECT_EQ(End(d, static_cast<XentraIAsyncResult*>(xentra_gchandle_get_target(results[i])), &raised), i);
        xentra_gchandle_free(results[i]);
    }
    EXPECT_GE(xentra_async_call_worker_count(), kCalls);
}

// The callback's exception is logged on the worker; the worker and the
// process go on.
TEST_F(AsyncCalls, ACallbackThatRaisesLeavesLaterCallsRunning)
{
    m_Seen->gate.Set();
    Reckoner* d = Bound<Reckoner>("Doubled");
    XentraIAsyncResult* first = Begin(d, 1, Callback("Throwing"));
    XentraException* raised = nullptr;
    // The result is 2 whether or not the callback has run yet, since its exception must not
    // replace the call's own result.
    EXPECT_EQ(End(d, first, &raised), 2);
    ASSERT_TRUE(m_Seen->calledBack.Wait());
    // Begins and ends one call at a time with 10, 11 and 12, expecting 20, 22 and 24.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(End(d, Begin(d, 10 + i), &raised), 20 + 2 * i);
}

TEST_F(AsyncCalls, BeginRefusesByReferenceParameters)
{
    // Making the delegate succeeds, as the next check confirms; the refusal comes from
    // BeginInvoke.
    XentraDelegate* moving = xentra_delegate_new(XentraClassBinding<Reckoner>::klass, xentra_new<Mover>(),
                                                 XentraClassBinding<Mover>::klass->FindMethod("Move", 1));
    ASSERT_NE(moving, nullptr);
    XentraException* raised = nullptr;
    // Passing raised hands the exception back for checking, where Begin would otherwise count it
    // as a failure.
    Begin(moving, 1, nullptr, nullptr, &raised);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->GetClass()->GetName(), "NotSupportedException");
}
} // namespace
} // namespace xentra_tests

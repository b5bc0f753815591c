#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/Threads/CurrentThread.h"
#include "tests/Mono/MonoTestAssembly.h"

namespace
{
// Helpers that keep no managed pointer in the caller's frame.
__attribute__((noinline)) void AcquireNew(ScriptingGCHandle& record, int32_t kind, int32_t shots)
{
    Shooter* shooter = static_cast<Shooter*>(ScriptingObjectNew(MonoTestClass("Shooter")));
    shooter->shots = shots;
    record.Acquire(shooter, kind);
}

__attribute__((noinline)) int32_t ShotsOf(const ScriptingGCHandle& record)
{
    Shooter* shooter = static_cast<Shooter*>(record.Resolve());
    return shooter ? shooter->shots : -1;
}

// Runs the work on a thread of its own, attached to the runtime while it
// runs. The collector scans an attached thread's stack and registers only
// until it detaches, so whatever managed pointers the work leaves there
// (a live target it read, the free-list links of its allocations) keep
// nothing alive in a later collection.
template<class Work>
void OnAttachedThread(Work work)
{
    std::thread thread([&] {
        ScriptingThreadAttachScope::Enter(ScriptingGetDomain());
        work();
        if (ScriptingThreadIsAttached())
            ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    thread.join();
}

// Zeroes the stack below the caller. The calls made before (earlier tests
// included) leave managed pointers in that dead area: spilled registers,
// the allocator's link to the next free object of a size. The collector's
// own frames reach over it without writing every word, so it scans what is
// left there and would keep such an object alive.
__attribute__((noinline)) void ClearStackBelowCaller()
{
    char scratch[64 * 1024];
    std::memset(scratch, 0, sizeof(scratch));
    __asm__ __volatile__("" : : "r"(scratch) : "memory");
}

// A weak target with no other reference is collected, a strong one stays.
// The targets are made and read on attached threads that have ended before
// each collection, and the main thread's dead stack is cleared first, so no
// stale word anywhere the collector scans can hold the weak target: the
// first collection must take it, a few more are allowed only for the
// collector's own conservatism.
TEST(ScriptingGCHandle, WeakTargetsVanishStrongOnesStay)
{
    xentra_domain_get(); // the runtime is up, also when this test runs alone
    ScriptingGCHandle weak;
    ScriptingGCHandle strong;
    OnAttachedThread([&] {
        AcquireNew(weak, ScriptingGCHandle::kWeak, 5);
        AcquireNew(strong, ScriptingGCHandle::kStrong, 7);
    });
    EXPECT_EQ(weak.object, nullptr);
    EXPECT_NE(strong.object, nullptr);
    EXPECT_TRUE(xentra_gchandle_is_weak(static_cast<XentraGCHandle>(weak.handle)));
    EXPECT_FALSE(xentra_gchandle_is_weak(static_cast<XentraGCHandle>(strong.handle)));
    int32_t weakShots = 0;
    OnAttachedThread([&] { weakShots = ShotsOf(weak); });
    EXPECT_EQ(weakShots, 5) << "the weak target lives until a collection";

    bool collected = false;
    for (int i = 0; i < 3 && !collected; ++i)
    {
        ClearStackBelowCaller();
        xentra_gc_collect();
        OnAttachedThread([&] { collected = ShotsOf(weak) == -1; });
    }
    EXPECT_TRUE(collected);
    EXPECT_EQ(ShotsOf(strong), 7);
    EXPECT_EQ(strong.Resolve(), strong.object);

    for (ScriptingGCHandle* record : {&weak, &strong})
    {
        record->Release();
        record->Release();
        EXPECT_EQ(record->handle, -1);
        EXPECT_EQ(record->kind, ScriptingGCHandle::kNone);
        EXPECT_EQ(record->Resolve(), nullptr);
    }
}

TEST(ScriptingGCHandle, NullObjectGivesNoHandle)
{
    ScriptingGCHandle record;
    record.AcquireStrong(nullptr);
    EXPECT_FALSE(record.HasTarget());
    EXPECT_EQ(record.Resolve(), nullptr);
    record.Release();
}

TEST(ScriptingSupport, StringsConvertOnBothSidesOfTheStackLimit)
{
    xentra_domain_get(); // the runtime is up, also when this test runs alone
    EXPECT_TRUE(ScriptingStringToCore(nullptr).empty());
    EXPECT_EQ(ScriptingStringLength(nullptr), 0);
    const int stackChars = kScriptingStringStackChars;
    for (int length : {0, 1, stackChars, stackChars + 1, 4000})
    {
        std::string text(static_cast<size_t>(length), 'a');
        if (length > 0)
            text.replace(text.size() - 1, 1, "\xe2\x82\xac"); // one euro sign, three bytes
        ScriptingStringPtr managed = ScriptingStringNew(text.c_str());
        EXPECT_EQ(ScriptingStringLength(managed), length);
        EXPECT_EQ(std::string(ScriptingStringToCore(managed).c_str()), text) << length;
    }
}

TEST(ScriptingSupport, AttachScopeAttachesForeignThreadsOnly)
{
    SetMainThreadID();
    xentra_domain_get();
    ScriptingThreadAttachScope::Enter(ScriptingGetDomain());
    EXPECT_TRUE(ScriptingThreadIsAttached());

    bool before = true;
    bool after = false;
    std::thread worker([&] {
        before = ScriptingThreadIsAttached();
        ScriptingThreadAttachScope::Enter(ScriptingGetDomain());
        ScriptingThreadAttachScope::Leave();
        after = ScriptingThreadIsAttached();
        if (after)
            ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

TEST(ScriptingSupport, SerializationContextIsPerThreadAndClearedByTheReset)
{
    int context = 0;
    SetSerializationThreadLocal(&context);
    EXPECT_EQ(GetSerializationThreadLocal(), &context);

    void* seenByWorker = &context;
    std::thread worker([&] {
        seenByWorker = GetSerializationThreadLocal();
        int other = 0;
        SetSerializationThreadLocal(&other);
    });
    worker.join();
    EXPECT_EQ(seenByWorker, nullptr);
    EXPECT_EQ(GetSerializationThreadLocal(), &context);

    ResetSerializationThreadLocals();
    EXPECT_EQ(GetSerializationThreadLocal(), nullptr);
}
} // namespace

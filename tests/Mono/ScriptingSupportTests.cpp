#include <gtest/gtest.h>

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

TEST(ScriptingGCHandle, WeakTargetsVanishStrongOnesStay)
{
    ScriptingGCHandle weak;
    ScriptingGCHandle strong;
    AcquireNew(weak, ScriptingGCHandle::kWeak, 5);
    AcquireNew(strong, ScriptingGCHandle::kStrong, 7);
    EXPECT_EQ(weak.object, nullptr);
    EXPECT_NE(strong.object, nullptr);
    EXPECT_TRUE(xentra_gchandle_is_weak(static_cast<XentraGCHandle>(weak.handle)));
    EXPECT_FALSE(xentra_gchandle_is_weak(static_cast<XentraGCHandle>(strong.handle)));

    bool collected = false;
    for (int i = 0; i < 10 && !collected; ++i)
    {
        xentra_gc_collect();
        collected = ShotsOf(weak) == -1;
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

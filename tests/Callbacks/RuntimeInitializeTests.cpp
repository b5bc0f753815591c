/*
 * Exercises the registry of paired init and clean-up callbacks, and the RuntimeStatic holders
 * whose objects are made and destroyed around the same two passes. The recording callbacks receive
 * a small number in their user data pointer and log it in s_Events, so one vector shows which
 * entries ran and in what order. The registry is shared by the whole process, which is why the
 * tests clear s_Events before a pass and remove the entries they added by number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CallbackTestUtilities.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Callbacks/RuntimeStatic.h"

namespace
{
// Events of the test's own entries: +id for an init, -id for a clean-up.
std::vector<int> s_Events;

void RecordInit(void* userData)
{
    s_Events.push_back(static_cast<int>(reinterpret_cast<intptr_t>(userData)));
}

void RecordCleanup(void* userData)
{
    s_Events.push_back(-static_cast<int>(reinterpret_cast<intptr_t>(userData)));
}

// Packs the number into the pointer value itself, so there is nothing to allocate or free. Id(3)
// makes RecordInit log 3 and RecordCleanup log -3.
void* Id(int id)
{
    return reinterpret_cast<void*>(intptr_t(id));
}

typedef RegisterRuntimeInitializeAndCleanup Registry;
} // namespace

TEST(RuntimeInitializeAndCleanup, RunsByOrderOnceUntilCleanedUp)
{
    s_Events.clear();
    // Orders 2, 0, 1 registered in that sequence.
    Registry second(&RecordInit, &RecordCleanup, 2, Id(3));
    Registry first(&RecordInit, &RecordCleanup, 0, Id(1));
    Registry middle(&RecordInit, &RecordCleanup, 1, Id(2));
    // Without an init: never done, but its clean-up still runs.
    Registry cleanupOnly(nullptr, &RecordCleanup, 5, Id(9));

    ExecuteInitializations();
    ExecuteInitializations(); // nothing runs twice
    // Orders 0, 1 and 2 carry the numbers 1, 2 and 3, so a sorted pass logs 1, 2, 3; running in
    // registration sequence would log 3, 1, 2.
    EXPECT_EQ(s_Events, (std::vector<int>{1, 2, 3}));

    s_Events.clear();
    ExecuteCleanup();
    // Clean-up goes from the highest order down: 5, 2, 1, 0 gives -9, -3, -2, -1.
    EXPECT_EQ(s_Events, (std::vector<int>{-9, -3, -2, -1}));

    s_Events.clear();
    // Clean-up makes the entries count as not initialised, so the same three inits run again.
    ExecuteInitializations();
    EXPECT_EQ(s_Events, (std::vector<int>{1, 2, 3}));
    ExecuteCleanup();
}

namespace
{
// The entry is registered inside a callback, so its number is kept here for the test to unregister
// it later.
uint64_t s_LateRegistration = 0;

void RegisterAnotherDuringInit(void*)
{
    s_Events.push_back(10);
    s_LateRegistration = Registry::Register(&RecordInit, &RecordCleanup, -50, Id(11));
}
} // namespace

TEST(RuntimeInitializeAndCleanup, EntriesRegisteredDuringInitialisationRunInTheSamePass)
{
    s_Events.clear();
    // Has no clean-up of its own, so -11 from the late entry is the only event expected from
    // ExecuteCleanup.
    Registry registering(&RegisterAnotherDuringInit, nullptr, 100, nullptr);
    ExecuteInitializations();
    // The late entry has a smaller order but is appended unsorted.
    EXPECT_EQ(s_Events, (std::vector<int>{10, 11}));
    s_Events.clear();
    ExecuteCleanup();
    EXPECT_EQ(s_Events, (std::vector<int>{-11}));
    // Without this the entry would outlive the test, and its 11 would turn up in the events of
    // later passes.
    Registry::Unregister(s_LateRegistration);
}

TEST(RuntimeInitializeAndCleanup, NumbersCountUpAndUnregisterIsIdempotent)
{
    // Counts are compared with this starting value, so entries registered elsewhere in the process
    // do not disturb the test.
    const int before = Registry::GetRegistrationCount();
    uint64_t a = Registry::Register(&RecordInit, nullptr, 0, Id(1));
    uint64_t b = Registry::Register(&RecordInit, nullptr, 0, Id(2));
    uint64_t c = Registry::Register(&RecordInit, nullptr, 0, Id(3));
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(Registry::GetRegistrationCount(), before + 3);

    Registry::Unregister(b);
    EXPECT_EQ(Registry::GetRegistrationCount(), before + 2);
    // A number already removed, and below it one that was not handed out here, must both leave the
    // count alone.
    Registry::Unregister(b);
    Registry::Unregister(c + 1000);
    EXPECT_EQ(Registry::GetRegistrationCount(), before + 2);

    s_Events.clear();
    ExecuteInitializations();
    // All three entries have order 0; sorting keeps the check independent of the sequence among
    // equals.
    std::sort(s_Events.begin(), s_Events.end());
    EXPECT_EQ(s_Events, (std::vector<int>{1, 3}));
    Registry::Unregister(a);
    Registry::Unregister(c);
    ExecuteCleanup();
}

namespace
{
// Writes the message to stderr because EXPECT_EXIT matches its pattern against the child's stderr.
bool ConsoleToStderr(int, const char* format, va_list args)
{
    vfprintf(stderr, format, args);
    return false;
}

void FillRegistryPastTheLimit()
{
    SetConsoleHook(&ConsoleToStderr);
    while (Registry::GetRegistrationCount() < Registry::kMaxRegistrations)
        Registry::Register(&RecordInit, nullptr, 0, nullptr);
    // The loop stops with the count at kMaxRegistrations, so this one extra call is the one that
    // must end the process.
    Registry::Register(&RecordInit, nullptr, 0, nullptr);
}
} // namespace

TEST(RuntimeInitializeAndCleanupDeathTest, RegistrationBeyondTheLimitIsFatal)
{
    // In this style the child process starts the test binary afresh. The registry is filled only
    // in the child, so later tests in the parent still have room.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FillRegistryPastTheLimit(), ::testing::ExitedWithCode(255),
                "RegisterRuntimeInitializeAndCleanup::Register has reached the limit 700 MaxLimit 700");
}

namespace
{
int s_Constructed = 0;
int s_Destroyed = 0;

struct Counted
{
    Counted() : value(7) { ++s_Constructed; }
    ~Counted() { ++s_Destroyed; }
    int value;
};
} // namespace

TEST(RuntimeStatic, ModesDecideWhenTheObjectIsMade)
{
    s_Constructed = s_Destroyed = 0;
    RuntimeStatic<Counted> atOnce("Area", "AtOnce", kMemManager, 16, kRuntimeStaticCreateAtOnce, 0);
    RuntimeStatic<Counted> atInit("Area", "AtInitialization", kMemManager, 16, kRuntimeStaticCreateAtInitialization, 0);
    RuntimeStatic<Counted> onUse("Area", "OnFirstUse", kMemManager, 16, kRuntimeStaticCreateOnFirstUse, 0);
    EXPECT_TRUE(atOnce.IsCreated());
    EXPECT_FALSE(atInit.IsCreated());
    EXPECT_FALSE(onUse.IsCreated());

    ExecuteInitializations();
    EXPECT_TRUE(atInit.IsCreated());
    EXPECT_FALSE(onUse.IsCreated());
    EXPECT_EQ(onUse.EnsureCreated()->value, 7);
    EXPECT_EQ(onUse.EnsureCreated(), onUse.Get());
    // Three holders give three constructions: the second EnsureCreated on onUse returned the
    // existing object.
    EXPECT_EQ(s_Constructed, 3);

    ExecuteCleanup();
    // Clean-up destroys the objects of all three modes, including the one made at once in the
    // constructor.
    EXPECT_FALSE(atOnce.IsCreated());
    EXPECT_FALSE(atInit.IsCreated());
    EXPECT_FALSE(onUse.IsCreated());
    EXPECT_EQ(s_Destroyed, 3);
}

TEST(RuntimeStatic, NamesAreCutToThirtyOneCharacters)
{
    // The area name has 33 characters, so its last two are dropped and it ends in "too lo". A null
    // object name reads back as an empty string. Creation on first use means that no Counted is
    // built here.
    RuntimeStatic<Counted> holder("An area name that is far too long", nullptr, kMemManager, 16, kRuntimeStaticCreateOnFirstUse, 0);
    EXPECT_EQ(std::string(holder.GetAreaName()), std::string("An area name that is far too long").substr(0, 31));
    EXPECT_STREQ(holder.GetObjectName(), "");
}

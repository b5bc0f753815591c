/*
 * Keeps start-up and clean-up callbacks in a fixed table and runs them by order. Register appends
 * an entry and answers a number; Unregister searches for that number, because sorting and removal
 * move entries between slots. ExecuteInitializations runs the inits not marked done, and
 * ExecuteCleanup walks the sorted table backwards and removes the marks, so a later start can run
 * the inits again.
 */
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"

namespace
{
struct Entry
{
    int order;
    void* userData;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction init;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction cleanup;
    uint64_t registrationNumber;
    bool done;
};

// A fixed static table: it fills during static initialisation, before any
// allocator exists. Zero-initialised, so usable before any constructor runs.
struct Registry
{
    int count;
    Entry entries[RegisterRuntimeInitializeAndCleanup::kMaxRegistrations];
    uint64_t nextRegistrationNumber;
};
Registry s_Registry;

void SortEntries()
{
    // Only the order is compared; entries of equal order run in no defined
    // relative order.
    std::sort(s_Registry.entries, s_Registry.entries + s_Registry.count,
              [](const Entry& a, const Entry& b) { return a.order < b.order; });
}
} // namespace

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(CallbackFunction init, CallbackFunction cleanup, int order, void* userData)
    : m_RegistrationNumber(Register(init, cleanup, order, userData))
{
}

RegisterRuntimeInitializeAndCleanup::~RegisterRuntimeInitializeAndCleanup()
{
    Unregister(m_RegistrationNumber);
}

uint64_t RegisterRuntimeInitializeAndCleanup::Register(CallbackFunction init, CallbackFunction cleanup, int order, void* userData)
{
    // With a limit of 700, a count of 699 still gets the last slot and a count of 700 ends the
    // process.
    if (s_Registry.count >= kMaxRegistrations)
    {
        char message[160];
        snprintf(message, sizeof(message), "RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d",
                 s_Registry.count, static_cast<int>(kMaxRegistrations));
        FatalErrorString(message);
        exit(-1);
    }
    Entry& entry = s_Registry.entries[s_Registry.count];
    entry.order = order;
    entry.userData = userData;
    entry.init = init;
    entry.cleanup = cleanup;
    entry.registrationNumber = s_Registry.nextRegistrationNumber++;
    entry.done = false;
    ++s_Registry.count;
    return entry.registrationNumber;
}

void RegisterRuntimeInitializeAndCleanup::Unregister(uint64_t registrationNumber)
{
    for (int i = 0; i < s_Registry.count; ++i)
    {
        if (s_Registry.entries[i].registrationNumber == registrationNumber)
        {
            // The last entry fills the gap: removing slot 1 of 4 moves slot 3 there and leaves 3
            // entries. This breaks the sorted order, which the next pass restores by sorting
            // first.
            s_Registry.entries[i] = s_Registry.entries[s_Registry.count - 1];
            --s_Registry.count;
            return;
        }
    }
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    SortEntries();
    // The count is read again after every callback: entries registered by an
    // init are appended and run in this pass.
    for (int i = 0; i < s_Registry.count; ++i)
    {
        Entry& entry = s_Registry.entries[i];
        if (entry.init != nullptr && !entry.done)
        {
            CallbackFunction init = entry.init;
            void* userData = entry.userData;
            // Marked before the call, so a nested ExecuteInitializations does not run this init
            // again. The callback and its data are copied first because the init may change the
            // table.
            entry.done = true;
            init(userData);
        }
    }
}

// The done mark is not consulted here, so a clean-up also runs for an entry whose init never ran
// and has to cope with that, as CleanupEndOfFrameCallbacks does by testing its pointer for null.
void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    SortEntries();
    for (int i = s_Registry.count - 1; i >= 0; --i)
    {
        if (i >= s_Registry.count)
            continue; // a clean-up removed entries
        Entry& entry = s_Registry.entries[i];
        CallbackFunction cleanup = entry.cleanup;
        void* userData = entry.userData;
        entry.done = false;
        if (cleanup != nullptr)
            cleanup(userData);
    }
}

int RegisterRuntimeInitializeAndCleanup::GetRegistrationCount()
{
    return s_Registry.count;
}

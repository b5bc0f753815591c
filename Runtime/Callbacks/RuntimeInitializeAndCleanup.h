#pragma once
// Registry of module start-up and clean-up work. Each module defines a
// static registration object; its constructor, run during static
// initialisation, records {order, init, clean-up, user data}. The runtime
// start runs every pending init in ascending order and the runtime stop runs
// the clean-ups in descending order.

#include <cstdint>

class RegisterRuntimeInitializeAndCleanup
{
public:
    typedef void (*CallbackFunction)(void* userData);

    enum { kMaxRegistrations = 700 };

    RegisterRuntimeInitializeAndCleanup(CallbackFunction init, CallbackFunction cleanup, int order = 0, void* userData = nullptr);
    ~RegisterRuntimeInitializeAndCleanup();
    RegisterRuntimeInitializeAndCleanup(const RegisterRuntimeInitializeAndCleanup&) = delete;
    RegisterRuntimeInitializeAndCleanup& operator=(const RegisterRuntimeInitializeAndCleanup&) = delete;

    // Records an entry and answers its registration number. Registering
    // beyond the limit is fatal: the limit message is logged and the
    // process ends with exit status -1.
    static uint64_t Register(CallbackFunction init, CallbackFunction cleanup, int order, void* userData);
    // Removes the entry with that number; an unknown number changes nothing.
    static void Unregister(uint64_t registrationNumber);

    // Runs the init callbacks not yet run, in ascending order; entries
    // registered during the pass run in it too.
    static void ExecuteInitializations();
    // Runs the clean-up callbacks in descending order and marks every entry
    // as not initialised.
    static void ExecuteCleanup();

    static int GetRegistrationCount();

    uint64_t GetRegistrationNumber() const { return m_RegistrationNumber; }

private:
    uint64_t m_RegistrationNumber;
};

// Starts and ends the whole runtime registry, as the player's start and stop do.
inline void ExecuteInitializations() { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
inline void ExecuteCleanup() { RegisterRuntimeInitializeAndCleanup::ExecuteCleanup(); }

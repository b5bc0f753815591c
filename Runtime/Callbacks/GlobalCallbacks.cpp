#include "Runtime/Callbacks/GlobalCallbacks.h"

#include "Runtime/Logging/LogAssert.h"

void ReportCallbackRegistrationFailed()
{
    // An error with the fatal bit, logged from its fixed line.
    LogMessage("Callback registration failed. Increase kMaxCallback.", 0, "", 172, kLogModeFatal, 0, 0, nullptr);
}

GlobalCallbacks::GlobalCallbacks()
{
}

// Constructed on first use, so that static initialisers of any translation
// unit may register before this one's static objects exist.
GlobalCallbacks& GetEngineCallbacks()
{
    static GlobalCallbacks s_Callbacks;
    return s_Callbacks;
}

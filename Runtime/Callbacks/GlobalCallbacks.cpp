#include "Runtime/Callbacks/GlobalCallbacks.h"

#include "Runtime/Logging/LogAssert.h"

void ReportCallbackRegistrationFailed()
{
    ErrorString("Callback registration failed. Increase kMaxCallback.");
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

/*
 * Logs failed kit results as errors and lets the caller continue, but ends the process when the
 * main-thread check fails.
 */
#include "Modules/Audio/Public/AudioKitReport.h"

#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

bool ReportKitResult(AudioKit::Result result, const char* file, int line, const char* callText)
{
    if (result == AudioKit::kOK)
        return true;
    core::string message = FormatString("%s(%d) : Error executing %s (%s)", file, line, callText, AudioKit::ErrorText(result));
    LogMessage(message.c_str(), 0, file, line, kLogModeError, 0, 0, nullptr);
    return false;
}

void AudioCheckMainThread(const char* signature)
{
    if (CurrentThreadIsMainThread())
        return;
    core::string message = FormatString("Function %s may only be called from main thread!", signature);
    LogMessage(message.c_str(), 0, "Modules/Audio/Public/sound/SoundChannel", __LINE__, kLogModeError, 0, 0, nullptr);
    // _Exit runs no static destructors or atexit handlers, which would otherwise execute on the
    // wrong thread.
    std::_Exit(1);
}

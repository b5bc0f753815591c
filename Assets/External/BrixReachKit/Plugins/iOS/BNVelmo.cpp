/*
 * Forwards the library's calls to the engine. The pause and audio methods of BNVelmo go through
 * the C functions below, so C++ and C callers get the same behaviour.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNVelmo.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Modules/Audio/Public/AudioSession.h"
#include "Runtime/GameCode/SendMessageQueue.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

const char* const kBrixReachKitGameObject = "BrixReachKit";

void BNVelmo::sendMessageToGameObject(const std::string& objectName, const std::string& method, const std::string& message)
{
    QueueSendMessage(objectName.c_str(), method.c_str(), message.c_str());
}

void BNVelmo::pause() { BNEnginePause(); }
void BNVelmo::resume() { BNEngineResume(); }
bool BNVelmo::isPaused() { return BNEngineIsPaused() != 0; }
void BNVelmo::activateAudio() { BNAudioSessionActivate(); }
void BNVelmo::deactivateAudio() { BNAudioSessionDeactivate(); }

extern "C" void BNEnginePause(void)
{
    // The engine is told of the coming change before the paused flag is set; resuming keeps the
    // same order.
    EngineWillPause();
    SetEnginePaused(1);
}

extern "C" void BNEngineResume(void)
{
    EngineWillResume();
    SetEnginePaused(0);
}

extern "C" int32_t BNEngineIsPaused(void)
{
    // Any nonzero engine value becomes exactly 1.
    return IsEnginePaused() ? 1 : 0;
}

extern "C" void BNAudioSessionActivate(void)
{
    SetAudioSessionActive(1);
}

extern "C" void BNAudioSessionDeactivate(void)
{
    SetAudioSessionActive(0);
}

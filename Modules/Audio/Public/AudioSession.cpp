/*
 * Maps the session's on and off to resuming and suspending the kit's mixer, looked up through the
 * audio manager on each call; a missing manager or system ends the call quietly.
 */
#include "Modules/Audio/Public/AudioSession.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/AudioKit.h"

void SetAudioSessionActive(int active)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = manager != nullptr ? manager->GetKitSystem() : nullptr;
    if (system == nullptr)
        return;
    if (active != 0)
        system->MixerResume();
    else
        system->MixerSuspend();
}

bool IsAudioSessionSuspended()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = manager != nullptr ? manager->GetKitSystem() : nullptr;
    // Stays false without a system.
    bool suspended = false;
    if (system != nullptr)
        system->IsMixerSuspended(&suspended);
    return suspended;
}

#pragma once
// CreatureAnimationEvents: the receiver of the creature's and the machine's
// animation events. Sound events go on to the creature's CreatureSoundEvents;
// the machine's event makes the next creature.
//
// CreatureSoundEvents: each receiver maps the event texts it knows to one
// room sound (MixRoomSettings) and plays it once; the munch of receiver D
// plays at most once in 5 seconds.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace Game
{
class MixCreature;
class OneShotSoundAsset;
class MixRoomSettings;

class CreatureSoundEvents : public VelmoEngine::MonoBehaviour
{
public:
    float lastThrottledTime = 0.0f;

    static constexpr float kThrottle = 5.0f;

    void PlayEventA(XentraString* text);
    void PlayEventB(XentraString* text);
    void PlayEventC(XentraString* text);
    void PlayEventD(XentraString* text);
    void PlayEventE(XentraString* text);
    void PlayEventF(XentraString* text);
    void PlayExtra();

    // One receiver's row: an event text and the settings' sound it plays.
    struct Row
    {
        const char* text;
        OneShotSoundAsset* MixRoomSettings::*sound;
    };
    // The sound of the first row whose text equals the event's; null when
    // none does (or the text is null).
    static OneShotSoundAsset* MixRoomSettings::*Lookup(const Row* rows, int count, XentraString* text);
};

class CreatureAnimationEvents : public VelmoEngine::MonoBehaviour
{
public:
    MixCreature* creature = nullptr;
    CreatureSoundEvents* sounds = nullptr;

    void CacheSoundEvents();
    void ForwardEventA(XentraString* text);
    void ForwardEventB(XentraString* text);
    void ForwardEventC(XentraString* text);
    void ForwardEventD(XentraString* text);
    void ForwardEventE(XentraString* text);
    void ForwardEventEFixed();
    void ForwardEventF(XentraString* text);
    void MakeCreature();
};

void RegisterCreatureEventClasses(XentraImage* image);
} // namespace Game

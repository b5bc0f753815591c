#pragma once
// The toy character's waiting steps and the trigger that reports items
// reaching it.
//
// ItemArrivalStateModule (the third step): waits for the launched floating
// toy to arrive over the head, glowing with the child's shaking (or for the
// item trigger to report its sparkles reaching the character). The first
// arrival brings the head out of the opening, peeking at 0.7 of its height
// and trembling; after a second of arrivals it eases up to its full height
// over a second and the step is done, with the head grown to its second
// stage for the feeding.
//
// TimedLaunchStateModule (the fifth step): once the head has grown (stage
// 2 on), a timer runs (a tenth of its duration at the last stage); then,
// with no finger on the head, the head throws an item of the landing tray
// home, the character leans and the step is done; with a finger on it, the
// character leans toward the finger and throws the next item home, and the
// timer starts again while items remain. An item's home is in front of its
// creature, so a child holding the head hands all three. Each relaunch of the floating toy meanwhile sounds a note two
// semitones above the last. Leaving, it pops both toys and wakes the
// creature trio for the items.
//
// ItemTriggerNotifier: particles whose trigger reports those entering the
// character's collider; any entry marks the item arrival.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"

namespace Game
{
class CreatureTrio;
class HandHeldItemTray;
class ToyPlayArea;

class ItemArrivalStateModule : public ToyActivityStep
{
public:
    float easeTime = 0.0f;
    float waitTime = 0.0f;
    bool marked = false;
    bool done = false;
    bool arrivalSoundPlayed = false;

    void OnEnterState1() override;
    void OnUpdateState1() override;
    void OnEnterState2() override;

    void MarkDone() { marked = true; }
    void Trigger();
    // The owner's item test: the floating toy floats glowing over the head.
    bool ItemArrived();
};

class TimedLaunchStateModule : public ToyActivityStep
{
public:
    HandHeldItemTray* contentHelper = nullptr;
    ToyPlayArea* playArea = nullptr;
    CreatureTrio* effectObject = nullptr;
    bool launched = false;
    float timer = 0.0f;
    float duration = 1.0f;
    int32_t launchCount = 0;
    bool toyWasParked = true;

    void Ctor() { duration = 1.0f; toyWasParked = true; }
    void OnBeginHook() override;
    void OnUpdateState1() override;
    void OnEnterState2() override;
    void OnActivityEnded() override;

    float Progress() { return duration > 0.0f ? timer / duration : 1.0f; }
    void Stop();

private:
    void Launch();
    void CountRelaunches();
};

class ItemTriggerNotifier : public ModularBehaviour
{
public:
    VelmoEngine::ParticleSystem* particles = nullptr;
    ToyActivity* character = nullptr;
    XentraListRef<VelmoEngine::ParticleSystem::Particle> enteredParticles;

    void Ctor();
    void OnDeferredStartHook() override { SetUp(); }
    void SetUp();
    void OnParticleTrigger();
};

void RegisterToyStateModuleClasses(XentraImage* image);
} // namespace Game

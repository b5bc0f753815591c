#pragma once
// A touch-played instrument: NoteColliderSets hold colliders labelled with
// note names; a NoteTouchPlayer tests every new touch against them and, for
// a hit, plays the note (panned by the touch) and a burst at the touched
// collider, the burst's sideways force taken from a shared value. A finger
// that then slides more than 5 % of the screen goes to the swipe navigator.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
class OneShotSoundAsset;
class SharedParameter;
class NoteColliderSet;

class NoteHit : public XentraObject
{
public:
    NoteColliderSet* set = nullptr;
    int32_t colliderIndex = 0;
    float time = 0.0f;
    int32_t noteIndex = 0;
};

class NoteColliderSet : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Collider*> colliders;
    XentraArrayRef<XentraString*> noteNames;
    XentraArrayRef<int32_t> noteIndices;

    void OnInitHook() override;
    NoteHit* HitTest(TouchRecord* touch);
};

class NoteTouchPlayer : public ModularBehaviour
{
public:
    XentraArrayRef<OneShotSoundAsset*> noteSounds;
    VelmoEngine::ParticleSystem* effect = nullptr;
    VelmoEngine::ParticleSystem* forceParticles = nullptr;
    SharedParameter* forceSource = nullptr;
    XentraListRef<NoteColliderSet*> sets;
    int32_t noteOffset = 0;
    XentraListRef<TouchRecord*> activeTouches;
    VelmoEngine::ParticleSystem::ForceOverLifetimeModule forceModule = {};

    void Ctor();
    void OnInitHook() override { ModularBehaviour::OnInitHook(); }
    void OnBeginHook() override;
    void HandleTouches(XentraList* touches);
    NoteHit* FindHit(TouchRecord* touch);
    void PlayNote(TouchRecord* touch, NoteHit* hit);
    static bool KeepTouch(TouchRecord* touch);
    void Unused() {}
};

void RegisterNoteColliderClasses(XentraImage* image);
} // namespace Game

#pragma once
// The activity room's shared effects, held by its content: two prefabs and
// one holder per activity kind, each holder carrying the burst effect a
// consume plays and the effect the carousel shows for the activity. The
// effects are particle-system components (kept as components until the
// particle scripting types are in the build).

#include <cstdint>

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Component;
class GameObject;
class ParticleSystem;
}

namespace Game
{
class ActivityEffects1 : public XentraObject
{
public:
    VelmoEngine::GameObject* rewardObject = nullptr;
    VelmoEngine::Component* burstEffect = nullptr;
    VelmoEngine::Component* variantEffect = nullptr;
    // The contraption's: the jet its swivel carries, the pump's emitter,
    // the puffs at the top and bottom of a stroke, the celebration of the
    // solved segments and the sparkle of a face turning happy.
    VelmoEngine::ParticleSystem* innerParticles = nullptr;
    VelmoEngine::ParticleSystem* particles = nullptr;
    VelmoEngine::GameObject* topPuff = nullptr;
    VelmoEngine::GameObject* bottomPuff = nullptr;
    VelmoEngine::ParticleSystem* celebration = nullptr;
    VelmoEngine::ParticleSystem* sparkle = nullptr;
};

class ActivityEffects2 : public XentraObject
{
public:
    VelmoEngine::Component* burstEffect = nullptr;
    VelmoEngine::Component* variantEffect = nullptr;
};

class ActivityEffects3 : public XentraObject
{
public:
    // The toy character's: the trail each popping toy clones.
    VelmoEngine::Component* trailPrefab = nullptr;
    VelmoEngine::Component* burstEffect = nullptr;
    VelmoEngine::Component* variantEffect = nullptr;
    // Its feeding: the stream at the head's mouth (a scene instance) and the
    // puffs between a toy and the mouth (a prefab, one copy per toy).
    VelmoEngine::ParticleSystem* mouthStream = nullptr;
    VelmoEngine::ParticleSystem* puffPrefab = nullptr;
};

// The rewards a character hands out, each under an id; looked up by id or
// by place in the store (null past either end).
class RewardStoreEntry : public XentraObject
{
public:
    int32_t id = 0;
    VelmoEngine::GameObject* item = nullptr;
};

class RewardStore : public XentraObject
{
public:
    XentraArrayRef<RewardStoreEntry*> entries;

    VelmoEngine::GameObject* GetAt(int32_t index);
    VelmoEngine::GameObject* GetById(int32_t id);
    bool HasAt(int32_t index);
};

class RoomEffectSet : public XentraObject
{
public:
    VelmoEngine::Component* creatureParticlesPrefab = nullptr;
    VelmoEngine::Component* unlockBurstPrefab = nullptr;
    ActivityEffects3* activity3Effects = nullptr;
    ActivityEffects1* activity1Effects = nullptr;
    ActivityEffects2* activity2Effects = nullptr;
    // The singer's notes and its pad's, and the room's rewards.
    VelmoEngine::ParticleSystem* noteParticles = nullptr;
    RewardStore* rewardStore = nullptr;

    // Kind 1 and 2 their holders', any other the third's.
    VelmoEngine::Component* GetBurstEffect(int32_t kind);
    // Kind 3 and 2 their holders', any other the first's.
    VelmoEngine::Component* GetVariantEffect(int32_t kind);
};

// An effect component's play, stop and playing test: through its managed
// Play, Stop and isPlaying when its class has them (the particle scripting
// types); the object is shown on play and hidden on stop in any case, and
// without isPlaying a shown effect counts as playing. Null does nothing.
void PlayEffect(VelmoEngine::Component* effect);
void StopEffect(VelmoEngine::Component* effect);
bool EffectPlaying(VelmoEngine::Component* effect);

void RegisterRoomEffectSetClasses(XentraImage* image);
} // namespace Game

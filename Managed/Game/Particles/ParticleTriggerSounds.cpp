/*
 * Turns particles entering a trigger, and events raised by other code, into one-shot sounds. A
 * source only latches what happened: its trigger callback stores a count and raises a flag, and
 * RaiseEvent raises another. The player polls its entries on each update, plays what is latched
 * and lowers the flag, so the two sides meet only in the source's fields.
 */
#include "Managed/Game/Particles/ParticleTriggerSounds.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;

namespace
{
// The trigger list of the particles that entered a collider.
constexpr int32_t kTriggerEnter = 2;
} // namespace

void ParticleTriggerSource::Ctor()
{
    entered = NewList<VelmoEngine::ParticleSystem::Particle>();
    MusicMixBehaviour::Ctor();
}

void ParticleTriggerSource::OnInitHook()
{
    MusicMixBehaviour::OnInitHook();
    system = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystem>(static_cast<VelmoEngine::Component*>(this));
    // Enabled last, so a trigger step that comes before the particle system is looked up is
    // ignored by OnParticleTrigger.
    triggerEnabled = true;
}

void ParticleTriggerSource::OnParticleTrigger()
{
    if (!triggerEnabled)
        return;
    // The count replaces that of the step before and is not added to it. The flag goes up even for
    // a count of 0; the player's loop then runs no times and leaves it up.
    enteredCount = VelmoEngine::ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(Required(system), kTriggerEnter, entered);
    particlesEntered = true;
}

void ParticleTriggerSource::RaiseEvent(XentraObject* data)
{
    // A latch, not a counter: two calls before the player's next pass give one sound, and the
    // later data replaces the earlier.
    eventFlag = true;
    eventData = data;
}

void ParticleTriggerSoundPlayer::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    VelmoEngine::AudioListener* listener = VelmoEngine::Generic::FindObjectOfType<VelmoEngine::AudioListener>();
    // Without a listener this stays null, which matters only once InRange is reached, that is,
    // when a sound is due.
    referenceTransform = Object::op_Implicit(listener) ? Transform::Of(listener) : nullptr;
}

void ParticleTriggerSoundPlayer::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    OnMixHook();
}

bool ParticleTriggerSoundPlayer::InRange(ParticleTriggerSource* source)
{
    const float x = Required(referenceTransform)->get_position().x;
    // The limit itself is in range: with a limit of 7 and the listener at x = 2, a source at x = 9
    // is heard and one at 9.5 is not, whatever their heights.
    return std::fabs(x - Transform::Of(source)->get_position().x) <= maxDistance;
}

void ParticleTriggerSoundPlayer::OnMixHook()
{
    MusicMixBehaviour::OnMixHook();
    for (uint32_t i = 0; i < entries.Length(); ++i)
    {
        ParticleTriggerSoundEntry* entry = Required(entries.At(static_cast<int32_t>(i)));
        ParticleTriggerSource* source = VelmoEngine::Generic::GetComponent<ParticleTriggerSource>(Required(entry->source));
        // A source without the component ends the pass for this frame.
        if (!Object::op_Implicit(source))
            return;
        // The flag belongs to the source, not to the entry: when two entries watch one source, the
        // first that plays lowers it and the second finds nothing.
        if (entry->playOnEvent && source->eventFlag && Object::op_Implicit(entry->eventSound) && InRange(source))
        {
            SoundPlay(entry->eventSound, 0.0f, -1.0f, -1.0f);
            source->eventFlag = false;
        }
        // The flag is tested before the loop, so lowering it inside does not cut the loop short: 3
        // entered particles give 3 sounds in this pass. Out of range, flag and count wait, and a
        // later trigger step may overwrite the count.
        if (entry->playPerParticle && source->particlesEntered)
            for (int32_t n = 0; n < source->enteredCount; ++n)
                if (Object::op_Implicit(entry->particleSound) && InRange(source))
                {
                    SoundPlay(entry->particleSound, 0.0f, -1.0f, -1.0f);
                    source->particlesEntered = false;
                }
    }
}

void RegisterParticleTriggerSoundClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ParticleTriggerSource, MusicMixBehaviour>(image, "", "ParticleTriggerSource")
        .Field("particlesEntered", &ParticleTriggerSource::particlesEntered, hidden)
        .Field("eventFlag", &ParticleTriggerSource::eventFlag, hidden)
        .Field("eventData", &ParticleTriggerSource::eventData, hidden)
        .Field("enteredCount", &ParticleTriggerSource::enteredCount, hidden)
        .Field("system", &ParticleTriggerSource::system, hidden)
        .Field("triggerEnabled", &ParticleTriggerSource::triggerEnabled, hidden)
        .Field("entered", &ParticleTriggerSource::entered, hidden)
        .Constructor(&ParticleTriggerSource::Ctor)
        .Method("OnInitHook", &ParticleTriggerSource::OnInitHook, slot)
        .Method("OnParticleTrigger", &ParticleTriggerSource::OnParticleTrigger)
        .Method("RaiseEvent", &ParticleTriggerSource::RaiseEvent);
    XentraClassBuilder<ParticleTriggerSoundEntry, XentraObject>(image, "", "ParticleTriggerSoundEntry",
                                                              kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("source", &ParticleTriggerSoundEntry::source)
        .Field("playPerParticle", &ParticleTriggerSoundEntry::playPerParticle)
        .Field("particleSound", &ParticleTriggerSoundEntry::particleSound)
        .Field("playOnEvent", &ParticleTriggerSoundEntry::playOnEvent)
        .Field("eventSound", &ParticleTriggerSoundEntry::eventSound);
    XentraClassBuilder<ParticleTriggerSoundPlayer, MusicMixBehaviour>(image, "", "ParticleTriggerSoundPlayer")
        .Field("maxDistance", &ParticleTriggerSoundPlayer::maxDistance)
        .Field("entries", &ParticleTriggerSoundPlayer::entries)
        .Field("referenceTransform", &ParticleTriggerSoundPlayer::referenceTransform, hidden)
        .Method("OnBeginHook", &ParticleTriggerSoundPlayer::OnBeginHook, slot)
        .Method("OnUpdateHook", &ParticleTriggerSoundPlayer::OnUpdateHook, slot)
        .Method("OnMixHook", &ParticleTriggerSoundPlayer::OnMixHook, slot);
}
} // namespace Game

/*
 * Plays the sounds that go with the creature's animations, chosen by the text an event carries.
 * CreatureAnimationEvents receives the events and forwards them to the CreatureSoundEvents it
 * cached at start, where each channel looks the text up in its own table and plays the matching
 * sound from the current room settings. One further event bypasses the sounds and tells the
 * creature maker to process its next item.
 */
#include "Managed/Game/MixingRoom/CreatureEvents.h"

#include <cstring>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
namespace E = Mix::Events;
using S = MixRoomSettings;
using Row = CreatureSoundEvents::Row;

namespace
{
// Each row pairs an event text with a pointer to a settings member, not with a sound, so the asset
// is looked up only when it is played. One text may mean different sounds by channel: kStep is
// bodyStepSound here, mouthStepSound in kRowsD and cheerStepSound in kRowsF.
const Row kRowsA[] = {{E::kStep, &S::bodyStepSound},     {E::kHop, &S::bodyHopSound},       {E::kWiggle, &S::bodyWiggleSound},
                      {E::kYawn, &S::bodyYawnSound},     {E::kBlink, &S::bodyBlinkSound},   {E::kGiggle, &S::bodyGiggleSound},
                      {E::kStretch, &S::bodyStretchSound}};
const Row kRowsB[] = {{E::kLever, &S::machineLeverSound}, {E::kClank, &S::machineClankSound}};
const Row kRowsC[] = {{E::kBubble, &S::machineBubbleSound}, {E::kPop, &S::machinePopSound}, {E::kMunch, &S::machineMunchSound},
                      {E::kFizz, &S::machineFizzSound}};
const Row kRowsD[] = {{E::kStep, &S::mouthStepSound}, {E::kHop, &S::mouthHopSound},   {E::kGulp, &S::mouthGulpSound},
                      {E::kMunch, &S::mouthMunchSound}, {E::kBurp, &S::mouthBurpSound}, {E::kSniff, &S::mouthSniffSound}};
const Row kRowsE[] = {{E::kHum, &S::voiceHumSound}, {E::kMunch, &S::voiceMunchSound}, {E::kGulp, &S::voiceGulpSound},
                      {E::kSigh, &S::voiceSighSound}};
const Row kRowsF[] = {{E::kStep, &S::cheerStepSound}, {E::kHop, &S::cheerHopSound}, {E::kCheer, &S::cheerShoutSound},
                      {E::kSpin, &S::cheerSpinSound}};

// Takes the length from the array's type, so a row can be added without changing a count; a plain
// pointer would not compile.
template<size_t N>
constexpr int Count(const Row (&)[N])
{
    return static_cast<int>(N);
}

// A null member pointer is Lookup's answer for a text without a row, and it ends silently here.
// Without current settings there is no sound either.
void Play(OneShotSoundAsset* S::*which)
{
    if (!which)
        return;
    if (S* settings = S::Current())
        SoundPlay(settings->*which, 0.0f, -1.0f, -1.0f);
}
} // namespace

// Compares the whole text, case included, and the first equal row wins. Null text gives the same
// answer as an unknown one.
OneShotSoundAsset* S::*CreatureSoundEvents::Lookup(const Row* rows, int count, XentraString* text)
{
    if (!text)
        return nullptr;
    const std::string t = Utf8(text);
    for (int i = 0; i < count; ++i)
        if (t == rows[i].text)
            return rows[i].sound;
    return nullptr;
}

void CreatureSoundEvents::PlayEventA(XentraString* text) { Play(Lookup(kRowsA, Count(kRowsA), text)); }
void CreatureSoundEvents::PlayEventB(XentraString* text) { Play(Lookup(kRowsB, Count(kRowsB), text)); }
void CreatureSoundEvents::PlayEventC(XentraString* text) { Play(Lookup(kRowsC, Count(kRowsC), text)); }

// Like the other channels, except that the munch sound is limited in rate. Other sounds of this
// channel neither wait for the limit nor restart it.
void CreatureSoundEvents::PlayEventD(XentraString* text)
{
    OneShotSoundAsset* S::*which = Lookup(kRowsD, Count(kRowsD), text);
    if (which == &S::mouthMunchSound)
    {
        const float now = VelmoEngine::Time::get_time();
        // A dropped munch leaves lastThrottledTime alone, so a steady stream still gets a sound
        // through each time the interval has passed; storing the time here would silence it for as
        // long as it lasted.
        if (!(now - lastThrottledTime > kThrottle))
            return;
        lastThrottledTime = now;
    }
    Play(which);
}

void CreatureSoundEvents::PlayEventE(XentraString* text) { Play(Lookup(kRowsE, Count(kRowsE), text)); }
void CreatureSoundEvents::PlayEventF(XentraString* text) { Play(Lookup(kRowsF, Count(kRowsF), text)); }
// Needs no text or table: the member is fixed, and only missing settings keep it quiet.
void CreatureSoundEvents::PlayExtra() { Play(&S::cheerExtraSound); }

// Registered under the name Start. The room view and its creature must exist by then, and the
// sound component is sought on the creature, not on the object that receives the events.
void CreatureAnimationEvents::CacheSoundEvents()
{
    MixRoomContent* room = Required(MixRoomView());
    creature = room->creature;
    sounds = VelmoEngine::Generic::GetComponent<CreatureSoundEvents>(static_cast<VelmoEngine::Component*>(Required(creature)));
}

// The forwarders rely on the cached sounds, so an event that arrives before CacheSoundEvents has
// run fails in Required.
void CreatureAnimationEvents::ForwardEventA(XentraString* text) { Required(sounds)->PlayEventA(text); }
void CreatureAnimationEvents::ForwardEventB(XentraString* text) { Required(sounds)->PlayEventB(text); }
void CreatureAnimationEvents::ForwardEventC(XentraString* text) { Required(sounds)->PlayEventC(text); }
void CreatureAnimationEvents::ForwardEventD(XentraString* text) { Required(sounds)->PlayEventD(text); }
void CreatureAnimationEvents::ForwardEventE(XentraString* text) { Required(sounds)->PlayEventE(text); }
// For an event that carries no text: it sends kMunch, which kRowsE maps to voiceMunchSound.
void CreatureAnimationEvents::ForwardEventEFixed() { Required(sounds)->PlayEventE(xentra_string_new(E::kMunch)); }

void CreatureAnimationEvents::ForwardEventF(XentraString* text)
{
    Required(sounds)->PlayEventF(text);
    // Played after every such event, even when the text matches no row. The line above has already
    // checked sounds.
    sounds->PlayExtra();
}

// Looks up the room on each event instead of using cached fields, so it does not depend on
// CacheSoundEvents.
void CreatureAnimationEvents::MakeCreature() { Required(Required(MixRoomView())->creatureMaker)->ProcessNext(); }

void RegisterCreatureEventClasses(XentraImage* image)
{
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using C = CreatureSoundEvents;
    XentraClassBuilder<C, VelmoEngine::MonoBehaviour>(image, "", "CreatureSoundEvents")
        .Field("lastThrottledTime", &C::lastThrottledTime, runtime)
        .Method("PlayEventA", &C::PlayEventA)
        .Method("PlayEventB", &C::PlayEventB)
        .Method("PlayEventC", &C::PlayEventC)
        .Method("PlayEventD", &C::PlayEventD)
        .Method("PlayEventE", &C::PlayEventE)
        .Method("PlayEventF", &C::PlayEventF)
        .Method("PlayExtra", &C::PlayExtra);
    using A = CreatureAnimationEvents;
    // The method names are what animation events and the engine can call by, so renaming a C++
    // method must leave these strings unchanged.
    XentraClassBuilder<A, VelmoEngine::MonoBehaviour>(image, "", "CreatureAnimationEvents")
        .Field("creature", &A::creature, runtime)
        .Field("sounds", &A::sounds, runtime)
        .Method("Start", &A::CacheSoundEvents, kXentraMethodPrivate)
        .Method("ForwardEventA", &A::ForwardEventA)
        .Method("ForwardEventB", &A::ForwardEventB)
        .Method("ForwardEventC", &A::ForwardEventC)
        .Method("ForwardEventD", &A::ForwardEventD)
        .Method("ForwardEventE", &A::ForwardEventE)
        .Method("ForwardEventEFixed", &A::ForwardEventEFixed)
        .Method("ForwardEventF", &A::ForwardEventF)
        .Method("MakeCreature", &A::MakeCreature);
}
} // namespace Game

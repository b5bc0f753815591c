/*
 * Measures the shared toy curves once at init, rations sounds through a countdown stepped on each
 * update, and remembers which toy a component leads to. OnInitHook has to run before answers can
 * be kept; until then each lookup searches afresh. The sound budget is one pool for all callers of
 * PlayBudgetedSound, so a burst from one toy leaves less for the others.
 */
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"

#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraCorlibCollections.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
bool ToyTuning::shadowsEnabled = true;

void ToyTuning::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    releaseBounceDuration = CurveGetEndTime(releaseBounceCurve);
    // An unset wobble or hover squash curve counts as zero seconds long instead of being
    // dereferenced.
    wobbleDuration = wobbleCurve ? wobbleCurve->get_Duration() : 0.0f;
    hoverSquashDuration = hoverSquashCurve ? hoverSquashCurve->get_Duration() : 0.0f;
    hoverReleaseDuration = CurveGetEndTime(hoverReleaseCurve);
    toyBySlime = XentraHashtable::New(50);
    const int32_t none = 0;
    // The zero is a placeholder: each lookup overwrites the number inside this box before using
    // it.
    lookupKey = xentra_value_box(xentra_core_classes().int32, &none);
    if (!toyBySlime || !lookupKey)
        xentra_raise_out_of_memory();
}

void ToyTuning::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    budgetTimer -= VelmoEngine::Time::get_deltaTime();
    if (budgetTimer < 0.0f)
    {
        // The budget is set, not added to, so unused plays do not pile up. The timer also restarts
        // at a full second without carrying the overshoot: with steps of 0.4 it runs 0.6, 0.2,
        // -0.2 and refills after 1.2 seconds.
        impactSoundBudget = 15;
        budgetTimer = 1.0f;
    }
}

void ToyTuning::PlayBudgetedSound(OneShotSoundAsset* sound, VelmoEngine::Vector3 at, float volume)
{
    // Leaving first means a spent budget costs neither the camera lookup nor the pan calculation.
    if (impactSoundBudget <= 0)
        return;
    --impactSoundBudget;
    SoundPlay(sound, SoundPanFromWorldPoint(Required(GameRootGet<WorldRoot>())->mainCamera, at), volume, -1.0f);
}

namespace
{
Toy* FindToyOf(VelmoEngine::Component* slime)
{
    // The collider of a body with several colliders may sit on a child: the
    // toy is then the body's.
    if (Toy* toy = VelmoEngine::Generic::GetComponent<Toy>(slime); VelmoEngine::Object::op_Implicit(toy))
        return toy;
    // Only a collider can lead on to a body; for another kind of component the search ends here
    // with null.
    auto* collider = VelmoEngine::Generic::As<VelmoEngine::Collider2D>(slime);
    VelmoEngine::Rigidbody2D* body = collider ? collider->get_attachedRigidbody() : nullptr;
    return VelmoEngine::Object::op_Implicit(body) ? VelmoEngine::Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(body)) : nullptr;
}
} // namespace

Toy* ToyTuning::GetToyOfSlime(VelmoEngine::Component* slime)
{
    if (!VelmoEngine::Object::op_Implicit(slime))
        return nullptr;
    // Before the tuning's init there is nothing to keep the answer in.
    if (!toyBySlime || !lookupKey)
        return FindToyOf(slime);
    int32_t id = slime->GetInstanceID();
    *static_cast<int32_t*>(xentra_object_unbox(lookupKey)) = id;
    XentraObject* kept = nullptr;
    // The test is whether the key is present, not whether the toy is non-null, so a remembered "no
    // toy" also ends the search. A Toy added to that object later is therefore not noticed.
    if (toyBySlime->TryGetValue(lookupKey, &kept))
        return static_cast<Toy*>(kept);
    Toy* toy = FindToyOf(slime);
    // The table holds on to the key object it is given. Storing lookupKey itself would let the
    // next lookup change the number inside an existing entry.
    XentraObject* key = xentra_value_box(xentra_core_classes().int32, &id);
    if (!key)
        xentra_raise_out_of_memory();
    toyBySlime->Add(key, toy);
    return toy;
}

void RegisterToyTuningClasses(XentraImage* image)
{
    // Fields marked with this are worked out or counted at run time, so they stay out of the
    // serialized data; the curves are registered without it.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ToyTuning, ModularBehaviour>(image, "", "ToyTuning")
        .Field("dragScaleCurve", &ToyTuning::dragScaleCurve)
        .Field("releaseBounceCurve", &ToyTuning::releaseBounceCurve)
        .Field("dragScaleCurveHeld", &ToyTuning::dragScaleCurveHeld)
        .Field("wobbleCurve", &ToyTuning::wobbleCurve)
        .Field("releaseBounceDuration", &ToyTuning::releaseBounceDuration, state)
        .Field("wobbleDuration", &ToyTuning::wobbleDuration, state)
        .Field("hoverSquashCurve", &ToyTuning::hoverSquashCurve)
        .Field("hoverReleaseCurve", &ToyTuning::hoverReleaseCurve)
        .Field("hoverSquashDuration", &ToyTuning::hoverSquashDuration, state)
        .Field("hoverReleaseDuration", &ToyTuning::hoverReleaseDuration, state)
        .Field("tiltCurve", &ToyTuning::tiltCurve)
        .Field("impactVolumeBySpeed", &ToyTuning::impactVolumeBySpeed)
        .Field("toyBySlime", &ToyTuning::toyBySlime, state)
        .Field("impactSoundBudget", &ToyTuning::impactSoundBudget, state)
        .Field("budgetTimer", &ToyTuning::budgetTimer, state)
        .Field("lookupKey", &ToyTuning::lookupKey, state)
        .Constructor(&ToyTuning::Ctor)
        .Method("OnInitHook", &ToyTuning::OnInitHook, slot)
        .Method("OnUpdateHook", &ToyTuning::OnUpdateHook, slot)
        .Method("PlayBudgetedSound", &ToyTuning::PlayBudgetedSound);
}
} // namespace Game

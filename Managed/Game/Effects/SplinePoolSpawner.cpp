/*
 * Builds a room's set of cloned props at start, then leaves each clone to move itself. OnBeginHook
 * runs Build, which clones from the anchors, the slots and the spline in that order, copies values
 * and materials across, and only then initialises the whole set. An initialised PoolElement
 * recomputes its position on each Update, from its path or from the clock, so no motion state
 * builds up between frames. Build also fills the arrays that RefreshAll and SetAnchorClonesState
 * walk, so those two have clones to act on only after it has run in play mode.
 */
#include "Managed/Game/Effects/SplinePoolSpawner.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The order the shuffled picks start from, before the first shuffle.
constexpr int32_t kShuffledStart[SplinePoolSpawner::kShuffledCount] = {4, 0, 7, 2, 8, 1, 5, 3, 6};
} // namespace

// ---- PoolElement --------------------------------------------------------------------

void PoolElement::Initialise()
{
    // The local position is taken here as the centre of the bob, so parenting and offsets must be
    // finished before this call; while the element bobs, a later change to its local position is
    // overwritten from this value.
    restPosition = Transform::Of(get_transform())->get_localPosition();
    initialised = true;
    Refresh();
}

// A path wins over bobbing, a non-zero bobHeight swings the element about restPosition, and with
// neither the transform is left alone, free for a parent or other code to place.
void PoolElement::Refresh()
{
    Transform* self = Transform::Of(get_transform());
    if (Object::op_Implicit(path))
    {
        self->set_position(path->SplineGetPoint(pathParameter));
        return;
    }
    if (bobHeight != 0.0f)
    {
        // The phase is in whole turns, not radians: with bobRate 1, phase 0.2 and time 0 the angle
        // is about 1.257, whose sine is 0.951, so the element stands 0.951 of bobHeight above
        // rest. Working from the clock means that an element switched off and on again rejoins the
        // others in step.
        const float turn = 2.0f * 3.14159265f * (VelmoEngine::Time::get_time() * bobRate + phase);
        self->set_localPosition(restPosition + Vector3{0.0f, bobHeight * std::sin(turn), 0.0f});
    }
}

void PoolElement::SwitchOn()
{
    get_gameObject()->SetActive(true);
}

void PoolElement::SwitchOff()
{
    get_gameObject()->SetActive(false);
}

// Until the spawner has initialised it, an element stays where it was made.
void PoolElement::Update()
{
    if (initialised)
        Refresh();
}

// The shared slot is written, so clones given the same material use one object, and a change to it
// shows on all of them.
void PoolElement::SetMaterials(VelmoEngine::Material* material)
{
    Required(rendererA)->set_sharedMaterial(material);
    Required(rendererB)->set_sharedMaterial(material);
}

// ---- SplinePoolSpawner --------------------------------------------------------------

void SplinePoolSpawner::Ctor()
{
    splineCount = 8;
    phaseStep = secondStep = 0.2f;
    // Each spawner gets its own array, because Build shuffles it in place and the constant start
    // order has to stay as it is.
    shuffled = NewArray<int32_t>(kShuffledCount);
    for (int32_t i = 0; i < kShuffledCount; ++i)
        shuffled.At(i) = kShuffledStart[i];
}

void SplinePoolSpawner::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    Build();
}

// Places the clone in world space with identity rotation and names it by index, such as Lamp3 for
// Lamp and 3. Parenting and copied values are left to Build.
PoolElement* SplinePoolSpawner::Clone(PoolElement* prototype, Vector3 position, const char* name, int32_t i)
{
    auto* clone = static_cast<PoolElement*>(Object::Instantiate(Required(prototype), position, Quaternion::get_identity()));
    Required(clone)->get_gameObject()->set_name(xentra_string_new((name + std::to_string(i)).c_str()));
    return clone;
}

void SplinePoolSpawner::Build()
{
    // The modules are ensured before the play check, so outside play mode Build still adds them
    // but makes no clones.
    GetOrAddModule(module);
    PoolMaterials* shared = GetOrAddModule(materials);
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // Both lists have to exist, though either may be empty; the check comes before the first
    // clone, so a missing list leaves nothing half built.
    if (!firstAnchors || !secondAnchors)
        RaiseNullReference();
    Transform* self = Transform::Of(get_transform());
    XentraListRef<PoolElement*> made = NewList<PoolElement*>();

    const int32_t firstCount = static_cast<int32_t>(firstAnchors.Length());
    firstClones = NewArray<PoolElement*>(firstCount);
    const std::string firstName = Utf8(Required(firstPrototype)->get_name());
    for (int32_t i = 0; i < firstCount; ++i)
    {
        PoolAnchor* entry = Required(firstAnchors.At(i));
        Transform* anchor = Required(entry->anchor);
        PoolElement* clone = Clone(firstPrototype, anchor->get_position(), firstName.c_str(), i);
        Transform* t = Transform::Of(clone->get_transform());
        // Parenting keeps the world position, so the clone starts at the anchor's origin and the
        // offset added next is measured in the anchor's own axes and scale. Added in world space,
        // it would ignore how the anchor is turned.
        t->SetParent(anchor, true);
        t->set_localPosition(t->get_localPosition() + entry->offset);
        clone->reference = entry->reference;
        clone->intValue = entry->intValue;
        clone->floatValue = entry->floatValue;
        clone->SetMaterials(shared->firstMaterial);
        firstClones.At(i) = clone;
        ListAdd(made, clone);
    }

    const int32_t secondCount = static_cast<int32_t>(secondAnchors.Length());
    secondClones = NewArray<PoolElement*>(secondCount);
    const std::string secondName = Utf8(Required(secondPrototype)->get_name());
    for (int32_t i = 0; i < secondCount; ++i)
    {
        PoolSlot* entry = Required(secondAnchors.At(i));
        PoolElement* clone = Clone(secondPrototype, Required(entry->anchor)->get_position(), secondName.c_str(), i);
        Transform::Of(clone->get_transform())->SetParent(self, true);
        clone->intValue = entry->intValue;
        // Neighbours are a fixed share of a turn apart: at the default phaseStep of 0.2 the phases
        // run 0, 0.2, 0.4, 0.6, 0.8, and the sixth clone is back in step with the first.
        clone->phase = phaseStep * static_cast<float>(i);
        clone->SetMaterials(shared->secondMaterial);
        secondClones.At(i) = clone;
        ListAdd(made, clone);
    }

    // The path's end is not used: on a loop it is its start.
    Required(spline);
    for (int32_t j = 0; j < splineCount; ++j)
    {
        // With 8 clones the parameters are 0, 0.125 and so on up to 0.875. An even count also
        // keeps the two kinds alternating across the seam of a loop; with 5, clones 4 and 0 would
        // both be of the even kind.
        const float t = static_cast<float>(j) / static_cast<float>(splineCount);
        const bool odd = (j & 1) != 0;
        PoolElement* clone = Clone(odd ? oddPrototype : evenPrototype, spline->SplineGetPoint(t), secondName.c_str(), j);
        Transform::Of(clone->get_transform())->SetParent(self, true);
        clone->pathParameter = t;
        clone->delay = odd ? 0.1f : 0.0f;
        clone->SetMaterials(odd ? shared->oddMaterial : shared->evenMaterial);
        ListAdd(made, clone);
    }

    spawned = NewArray<PoolElement*>(made.Count());
    for (int32_t i = 0; i < made.Count(); ++i)
        spawned.At(i) = made.At(i);
    // A separate pass after all the parenting, since Initialise records a local position and may
    // then move the clone.
    for (int32_t i = 0; i < made.Count(); ++i)
        spawned.At(i)->Initialise();
    // Until this point NextShuffled deals the constant start order, 4, 0, 7 and on; afterwards it
    // repeats the one shuffled order, nine picks a round.
    ShuffleIntArray(shuffled);
}

void SplinePoolSpawner::RefreshAll()
{
    for (uint32_t i = 0; i < spawned.Length(); ++i)
        Required(spawned.At(static_cast<int32_t>(i)))->Refresh();
}

// Reaches the first group alone; the slot clones and the spline's row keep their state.
void SplinePoolSpawner::SetAnchorClonesState(bool on)
{
    for (uint32_t i = 0; i < firstClones.Length(); ++i)
    {
        PoolElement* clone = Required(firstClones.At(static_cast<int32_t>(i)));
        if (on)
            clone->SwitchOn();
        else
            clone->SwitchOff();
    }
}

// Keeps no counter, unlike the round-robin pickers: the caller's index wraps, so with 4 picks an
// index of 6 gives element 2. An empty array has to be turned away first, as a remainder by zero
// is undefined.
VelmoEngine::Object* SplinePoolSpawner::PickByIndex(int32_t i)
{
    const int32_t length = static_cast<int32_t>(indexedPicks.Length());
    if (length == 0)
        RaiseIndexOutOfRange();
    // C#'s remainder keeps the sign of i, so a negative index is out of range.
    return indexedPicks.At(i % length);
}

void RegisterSplinePoolSpawnerClasses(XentraImage* image)
{
    // Values worked out at run time are registered as private and not serialized, so they are not
    // saved with the scene; the fields without this flag are the settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<PoolElement, VelmoEngine::MonoBehaviour>(image, "", "PoolElement")
        .Constructor(&PoolElement::Ctor)
        .Field("rendererA", &PoolElement::rendererA)
        .Field("rendererB", &PoolElement::rendererB)
        .Field("path", &PoolElement::path)
        .Field("bobHeight", &PoolElement::bobHeight)
        .Field("bobRate", &PoolElement::bobRate)
        .Field("reference", &PoolElement::reference, state)
        .Field("intValue", &PoolElement::intValue, state)
        .Field("floatValue", &PoolElement::floatValue, state)
        .Field("phase", &PoolElement::phase, state)
        .Field("pathParameter", &PoolElement::pathParameter, state)
        .Field("delay", &PoolElement::delay, state)
        .Field("restPosition", &PoolElement::restPosition, state)
        .Field("initialised", &PoolElement::initialised, state)
        .Method("Initialise", &PoolElement::Initialise)
        .Method("Refresh", &PoolElement::Refresh)
        .Method("SwitchOn", &PoolElement::SwitchOn)
        .Method("SwitchOff", &PoolElement::SwitchOff)
        .Method("Update", &PoolElement::Update, kXentraMethodPrivate);
    XentraClassBuilder<PoolAnchor, XentraObject>(image, "", "PoolAnchor", record)
        .Field("anchor", &PoolAnchor::anchor)
        .Field("offset", &PoolAnchor::offset)
        .Field("reference", &PoolAnchor::reference)
        .Field("intValue", &PoolAnchor::intValue)
        .Field("floatValue", &PoolAnchor::floatValue);
    XentraClassBuilder<PoolSlot, XentraObject>(image, "", "PoolSlot", record)
        .Field("anchor", &PoolSlot::anchor)
        .Field("intValue", &PoolSlot::intValue);
    XentraClassBuilder<PoolStyle, XentraObject>(image, "", "PoolStyle", record)
        .Constructor(&PoolStyle::Ctor)
        .Field("tint", &PoolStyle::tint)
        .Field("scale", &PoolStyle::scale)
        .Field("count", &PoolStyle::count);
    XentraClassBuilder<PoolModule, BehaviourModule>(image, "", "PoolModule", record);
    XentraClassBuilder<PoolMaterials, BehaviourModule>(image, "", "PoolMaterials", record)
        .Field("firstMaterial", &PoolMaterials::firstMaterial)
        .Field("secondMaterial", &PoolMaterials::secondMaterial)
        .Field("evenMaterial", &PoolMaterials::evenMaterial)
        .Field("oddMaterial", &PoolMaterials::oddMaterial);
    // Registered last, after the element, record and module types that its fields refer to.
    XentraClassBuilder<SplinePoolSpawner, ModularBehaviour>(image, "", "SplinePoolSpawner")
        .Constructor(&SplinePoolSpawner::Ctor)
        .Field("firstPrototype", &SplinePoolSpawner::firstPrototype)
        .Field("secondPrototype", &SplinePoolSpawner::secondPrototype)
        .Field("evenPrototype", &SplinePoolSpawner::evenPrototype)
        .Field("oddPrototype", &SplinePoolSpawner::oddPrototype)
        .Field("firstAnchors", &SplinePoolSpawner::firstAnchors)
        .Field("secondAnchors", &SplinePoolSpawner::secondAnchors)
        .Field("spline", &SplinePoolSpawner::spline)
        .Field("splineCount", &SplinePoolSpawner::splineCount)
        .Field("spawned", &SplinePoolSpawner::spawned, state)
        .Field("firstClones", &SplinePoolSpawner::firstClones, state)
        .Field("secondClones", &SplinePoolSpawner::secondClones, state)
        .Field("module", &SplinePoolSpawner::module)
        .Field("materials", &SplinePoolSpawner::materials)
        .Field("phaseStep", &SplinePoolSpawner::phaseStep)
        .Field("secondStep", &SplinePoolSpawner::secondStep)
        .Field("picksA", &SplinePoolSpawner::picksA)
        .Field("indexA", &SplinePoolSpawner::indexA)
        .Field("picksB", &SplinePoolSpawner::picksB)
        .Field("indexB", &SplinePoolSpawner::indexB)
        .Field("picksC", &SplinePoolSpawner::picksC)
        .Field("indexC", &SplinePoolSpawner::indexC)
        .Field("picksD", &SplinePoolSpawner::picksD)
        .Field("indexD", &SplinePoolSpawner::indexD)
        .Field("picksE", &SplinePoolSpawner::picksE)
        .Field("indexE", &SplinePoolSpawner::indexE)
        .Field("picksF", &SplinePoolSpawner::picksF)
        .Field("indexF", &SplinePoolSpawner::indexF)
        .Field("indexedPicks", &SplinePoolSpawner::indexedPicks)
        .Field("intPicks", &SplinePoolSpawner::intPicks)
        .Field("intIndex", &SplinePoolSpawner::intIndex)
        .Field("shuffled", &SplinePoolSpawner::shuffled, state)
        .Field("shuffledIndex", &SplinePoolSpawner::shuffledIndex, state)
        .Method("OnBeginHook", &SplinePoolSpawner::OnBeginHook, slot)
        .Method("Build", &SplinePoolSpawner::Build)
        .Method("RefreshAll", &SplinePoolSpawner::RefreshAll)
        .Method("SetAnchorClonesState", &SplinePoolSpawner::SetAnchorClonesState)
        .Method("NextA", &SplinePoolSpawner::NextA)
        .Method("NextB", &SplinePoolSpawner::NextB)
        .Method("NextC", &SplinePoolSpawner::NextC)
        .Method("NextD", &SplinePoolSpawner::NextD)
        .Method("NextE", &SplinePoolSpawner::NextE)
        .Method("NextF", &SplinePoolSpawner::NextF)
        .Method("NextInt", &SplinePoolSpawner::NextInt)
        .Method("NextShuffled", &SplinePoolSpawner::NextShuffled)
        .Method("PickByIndex", &SplinePoolSpawner::PickByIndex);
}
} // namespace Game

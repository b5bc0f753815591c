/*
 * Holds the toy room's minor behaviours, chiefly an indicator that shows a LevelLinkBehaviour's
 * current index on a row of lamps. IndexIndicator prepares its lamps, materials and rest position
 * in OnBeginHook, and Step reads them on each update, so the begin hook must have run first.
 * ContentEventRelay similarly looks up its target in Setup before Forward can pass anything on.
 */
#include "Managed/Game/ToyRoom/ToyRoomSmallClasses.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Material;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;

// ---- ContentEventRelay ----------------------------------------------------------

void ContentEventRelay::Setup()
{
    ToyRoomContent* view = ToyRoomView();
    // The music mix is expected on the same object as the room's view. Without a view content
    // becomes null, and Forward, which requires it, cannot be used.
    content = Object::op_Implicit(view) ? VelmoEngine::Generic::GetComponent<ToyRoomMusicMix>(static_cast<VelmoEngine::Component*>(view)) : nullptr;
}

void ContentEventRelay::Forward(XentraObject* value) { Required(content)->Notify(value); }

// ---- IndexIndicator -------------------------------------------------------------

IndicatorLamp* IndicatorLamp::New(Transform* lamp)
{
    IndicatorLamp* l = xentra_new<IndicatorLamp>();
    if (!l)
        xentra_raise_out_of_memory();
    // The renderer may sit on the lamp object or below it. A lamp without one is created all the
    // same, but the indicator requires the renderer as soon as it sets a material.
    l->lampRenderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(Required(lamp)->get_gameObject());
    return l;
}

namespace
{
Material* CopyOf(Material* source)
{
    Material* copy = xentra_new<Material>();
    if (!copy)
        xentra_raise_out_of_memory();
    // Builds a separate material from the source, so changes to the copy leave the source asset
    // alone.
    copy->CtorWithMaterial(Required(source));
    return copy;
}
} // namespace

void IndexIndicator::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The fields are overwritten with the copies, and all lamps share these two materials from
    // here on.
    litMaterial = CopyOf(litMaterial);
    darkMaterial = CopyOf(darkMaterial);
    // The row is counted once, so children added later get no lamp. Lamp i is child i, which makes
    // the order of the children the order of the indices.
    const int32_t n = Required(lampRow)->get_childCount();
    lamps.array = xentra_array_new(XentraClassBinding<IndicatorLamp>::klass, static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        lamps.At(i) = IndicatorLamp::New(lampRow->GetChild(i));
        Required(lamps.At(i)->lampRenderer)->set_material(darkMaterial);
    }
    // Kept as the fixed base for the bobbing. Adding each frame's offset to the current position
    // instead would make the body drift.
    bodyRestPosition = Required(indicatorBody)->get_localPosition();
}

void IndexIndicator::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    Step();
}

void IndexIndicator::Step()
{
    // While the source is disabled or inactive, lamps and body simply keep their last look.
    if (!Required(indexSource)->get_enabled() || !indexSource->get_gameObject()->get_activeInHierarchy())
        return;
    const int32_t c = indexSource->GetCurrentIndex();
    const int32_t t = indexSource->GetTargetIndex();
    const float now = Time::get_time();
    // While travelling, the offset follows the curve at the game's running time, not at the time
    // since departure. At rest it eases to zero: with a frame of 0.02 s the factor is 0.2, so a
    // bob of 0.5 becomes 0.4, then 0.32.
    bob = c == t ? VelmoEngine::Mathf::Lerp(bob, 0.0f, Time::get_deltaTime() * 10.0f) : CurveEvaluate(bobCurve, now);
    Required(indicatorBody)->set_localPosition(bodyRestPosition + VelmoEngine::Vector3{0.0f, bob, 0.0f});
    // At time 1.05 the remainder is 0.05 and the half is dark; at 1.15 it is 0.15 and the half is
    // lit.
    const bool darkHalf = VelmoEngine::Mathf::Repeat(now, 0.2f) < 0.1f;
    for (uint32_t i = 0; i < lamps.Length(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        // An index outside the row matches no lamp and leaves them all dark.
        Material* m = index == c ? litMaterial : darkMaterial;
        // Just the current stop's lamp blinks; the target's lamp stays dark until the current
        // index reaches it.
        if (c != t && index == c)
            m = darkHalf ? darkMaterial : litMaterial;
        Required(lamps.At(index)->lampRenderer)->set_material(m);
    }
}

void RegisterToyRoomSmallClasses(XentraImage* image)
{
    // Marks members filled in at run time, such as lamps and bob, as private and not serialized;
    // the references and materials without it are set up from outside.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ContentEventRelay, VelmoEngine::MonoBehaviour>(image, "", "ContentEventRelay")
        .Field("content", &ContentEventRelay::content, state)
        .Method("Start", &ContentEventRelay::Setup, kXentraMethodPrivate)
        .Method("Forward", &ContentEventRelay::Forward);
    XentraClassBuilder<SlimeRoomSettingsAsset, VelmoEngine::ScriptableObject>(image, "", "SlimeRoomSettingsAsset");
    XentraClassBuilder<FalseFlags, VelmoEngine::MonoBehaviour>(image, "", "FalseFlags")
        .Method("GetFlagA", &FalseFlags::GetFlagA)
        .Method("GetFlagB", &FalseFlags::GetFlagB);
    XentraClassBuilder<IndicatorLamp, XentraObject>(image, "", "IndicatorLamp").Field("lampRenderer", &IndicatorLamp::lampRenderer);
    XentraClassBuilder<IndexIndicator, ModularBehaviour>(image, "", "IndexIndicator")
        .Field("lampRow", &IndexIndicator::lampRow)
        .Field("indexSource", &IndexIndicator::indexSource)
        .Field("indicatorBody", &IndexIndicator::indicatorBody)
        .Field("lamps", &IndexIndicator::lamps, state)
        .Field("litMaterial", &IndexIndicator::litMaterial)
        .Field("darkMaterial", &IndexIndicator::darkMaterial)
        .Field("bobCurve", &IndexIndicator::bobCurve)
        .Field("bodyRestPosition", &IndexIndicator::bodyRestPosition, state)
        .Field("bob", &IndexIndicator::bob, state)
        .Method("OnBeginHook", &IndexIndicator::OnBeginHook, slot)
        .Method("OnUpdateHook", &IndexIndicator::OnUpdateHook, slot)
        .Method("Step", &IndexIndicator::Step);
    XentraClassBuilder<InertModularBehaviour, ModularBehaviour>(image, "", "InertModularBehaviour")
        .Method("OnUpdateHook", &InertModularBehaviour::OnUpdateHook, slot);
}
} // namespace Game

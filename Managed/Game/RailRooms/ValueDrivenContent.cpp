/*
 * Turns one number, the room's shared value, into the look of the room. When play begins the
 * content records the children of its three group roots as RisingItems, each with a rest pose and
 * a moved pose. An update then pulls a fresh value through SharedValueOf, stores it in
 * currentValue and derives colours, fade, item poses and the visibility of two objects from it.
 * The items ease towards their targets over several frames, while the rest is set straight from
 * the value. UpdateGroup needs the arrays BuildGroups makes, so the begin hook must run before the
 * first update that has a source.
 */
#include "Managed/Game/RailRooms/ValueDrivenContent.h"

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Levels/ArrivalContent.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

const char* const ValueDrivenLevelContent::kFadeProperty = "_Fade";

namespace
{
namespace value_driven_content_local
{
// Hands the object back so that a check can sit inside a call chain. The test is the engine's own,
// which also counts a destroyed object as null.
template<class T>
T* Required(T* o)
{
    if (!Object::op_Implicit(o))
        RaiseNullReference();
    return o;
}
} // namespace value_driven_content_local
} // namespace

// A missing camera raises instead of leaving the last position standing as if it were current.
void RailPathParameter::Refresh()
{
    if (!Object::op_Implicit(railCamera))
        RaiseNullReference();
    SetValue(railCamera->GetPathPosition());
}

float SharedValueOf(SharedParameter* parameter)
{
    if (!Object::op_Implicit(parameter))
        RaiseNullReference();
    // The value is pulled, not pushed: the content's update and the music mix both come through
    // here, so each gets the camera's place at the moment it asks, whichever runs first. Other
    // kinds of parameter return what they already hold.
    if (xentra_object_isinst(parameter, XentraClassOf<RailPathParameter>::Get()))
        static_cast<RailPathParameter*>(parameter)->Refresh();
    return parameter->GetValue();
}

ValueDrivenLevelContent* ValueDrivenRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    LevelContentBehaviour* view = root ? root->roomContent8 : nullptr;
    // The slot is typed as the general level content, so the class test is what makes the cast
    // below valid. No root, no live content and content of another class all end as null.
    if (!Object::op_Implicit(view) || !xentra_object_isinst(view, XentraClassOf<ValueDrivenLevelContent>::Get()))
        return nullptr;
    return static_cast<ValueDrivenLevelContent*>(view);
}

RisingItem* RisingItem::New(Transform* item, Vector3 restPosition, Vector3 movedPosition, Quaternion restRotation, Quaternion turnedRotation,
                            float speed)
{
    // A failed allocation raises before a field is written. The shown flag is no argument: an item
    // starts as not shown, so its first crossing of the threshold counts as a showing.
    RisingItem* r = xentra_new<RisingItem>();
    if (!r)
        xentra_raise_out_of_memory();
    r->item = item;
    r->restPosition = restPosition;
    r->movedPosition = movedPosition;
    r->restRotation = restRotation;
    r->turnedRotation = turnedRotation;
    r->speed = speed;
    return r;
}

// Fields not set here, such as itemRangeStep and the two offsets, stay at zero. With a step of
// zero the items of a group share one stretch of the value and move together.
void ValueDrivenLevelContent::Ctor()
{
    LevelContentVariant::Ctor();
    itemRangeStart = colourRangeStart = fadeRangeStart = 0.3f;
    itemRangeEnd = colourRangeEnd = fadeRangeEnd = 0.5f;
    showThreshold = 0.1f;
    hideAThreshold = 0.6f;
    hideBThreshold = 0.5f;
}

void ValueDrivenLevelContent::OnBeginHook()
{
    LevelContentVariant::OnBeginHook();
    // The rest poses are read from where the children stand now, so the groups are built once,
    // before an update has moved anything.
    if (VelmoEngine::Application::get_isPlaying())
        BuildGroups();
}

void ValueDrivenLevelContent::BuildGroups()
{
    // OnUpdateHook casts the source to SharedParameter without a test of its own and relies on
    // this line having dropped any other component.
    if (!(Object::op_Implicit(parameterSource) && xentra_object_isinst(parameterSource, XentraClassOf<SharedParameter>::Get())))
        parameterSource = nullptr;
    groupA = BuildGroup(groupARoot, -20.0f);
    groupB = BuildGroup(groupBRoot, 20.0f);
    groupC = BuildGroup(groupCRoot, -10.0f);
}

// Records the root's direct children in sibling order; that index later decides an item's stretch
// of the value and its extra offset. A root without children gives an empty array, which
// UpdateGroup passes over, but a missing root raises.
XentraArrayRef<RisingItem*> ValueDrivenLevelContent::BuildGroup(Transform* root, float lift)
{
    const int32_t n = value_driven_content_local::Required(root)->get_childCount();
    XentraArrayRef<RisingItem*> items{xentra_array_new(XentraClassBinding<RisingItem>::klass, static_cast<uint32_t>(n))};
    for (int32_t i = 0; i < n; ++i)
    {
        Transform* child = root->GetChild(i);
        // The position is taken in world space and the rotation in local space. UpdateGroup writes
        // them back in the same spaces, so the two must be changed together.
        const Vector3 rest = child->get_position();
        const Quaternion restRotation = child->get_localRotation();
        // The two draws in this order: the turn, then the speed.
        const Quaternion turned = restRotation * Quaternion::Euler(0.0f, VelmoEngine::Random::Range(-20.0f, 20.0f), 0.0f);
        const float speed = VelmoEngine::Random::Range(5.0f, 10.0f);
        // The lift runs along the world's y axis: with a lift of -20 a child resting at y 5 gets a
        // moved position at y -15.
        items.At(i) = RisingItem::New(child, rest, rest + Vector3{0.0f, 1.0f, 0.0f} * lift, restRotation, turned, speed);
    }
    return items;
}

void ValueDrivenLevelContent::OnLevelReady()
{
    LevelContentVariant::OnLevelReady();
    PlaceRailViewAtArrivalEntrance(VelmoEngine::Generic::As<RailCamera>(viewController), path, keyTable, entrances);
}

void ValueDrivenLevelContent::OnUpdateHook()
{
    LevelContentVariant::OnUpdateHook();
    // Without a source the update ends here, so colours, fade, items and objects stay as they are.
    if (!Object::op_Implicit(parameterSource))
        return;
    // currentValue has to be stored before the UpdateGroup calls, which read the member instead of
    // taking the value as an argument.
    const float v = currentValue = SharedValueOf(static_cast<SharedParameter*>(parameterSource));
    // With the range 0.3 to 0.5, a value of 0.4 gives 0.5, and both materials stand halfway
    // between black and their colours.
    const float d = (v - colourRangeStart) / (colourRangeEnd - colourRangeStart);
    value_driven_content_local::Required(materialA)->set_color(Color::Lerp(Color::get_black(), colourA, d));
    value_driven_content_local::Required(materialB)->set_color(Color::Lerp(Color::get_black(), colourB, d));
    // The property's id, looked up once: a name string made each frame
    // would be a managed allocation a frame.
    static const int32_t fadeId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kFadeProperty));
    // The fade runs against the value: with the range 0.3 to 0.5, a value of 0.45 is three
    // quarters through and sets 0.25.
    value_driven_content_local::Required(value_driven_content_local::Required(fadeRenderer)->get_material())
        ->SetFloatID(fadeId, Mathf::Lerp(1.0f, 0.0f, (v - fadeRangeStart) / (fadeRangeEnd - fadeRangeStart)));
    // The sign matches the direction of each group's lift (-20, 20 and -10), so a positive offset
    // lengthens the travel in all three. An offset of 2 takes group A to -22 and group B to 22.
    // Group B alone fires the burst, and group C keeps its rotation.
    UpdateGroup(groupA, true, false, -1.0f);
    UpdateGroup(groupB, true, true, 1.0f);
    UpdateGroup(groupC, false, false, -1.0f);
    HideAbove(objectA, hideAThreshold, v);
    HideAbove(objectB, hideBThreshold, v);
}

// At the threshold itself the object keeps its state.
void ValueDrivenLevelContent::HideAbove(VelmoEngine::GameObject* object, float threshold, float v)
{
    // Checked first because both branches below read the object's own active flag. Comparing that
    // flag with the wanted state means SetActive is called on a change and not on each frame.
    value_driven_content_local::Required(object);
    if (object->get_activeSelf() && v > threshold)
        object->SetActive(false);
    else if (!object->get_activeSelf() && v < threshold)
        object->SetActive(true);
}

float ValueDrivenLevelContent::ItemProgress(float v, float lo, float hi)
{
    // Keeps the division below from meeting a zero length. With a range of 0.3 to 0.5 and a step
    // of 0.25, item 3 would run from 1.05 to 1.25; both ends clamp to 1, so it stays at rest until
    // the value reaches 1.
    if (hi == lo)
        return v >= hi ? 1.0f : 0.0f;
    // The result is not clamped: over 0.3 to 0.5 a value of 0.6 gives 1.5, and one of 0.2 gives
    // -0.5, which UpdateGroup treats as not shown because it lies under the default threshold.
    return (v - lo) / (hi - lo);
}

void ValueDrivenLevelContent::UpdateGroup(XentraArrayRef<RisingItem*> items, bool rotate, bool burst, float sign)
{
    // A group that was never built raises here, whereas an empty one just runs no loop.
    if (!items)
        RaiseNullReference();
    const int32_t n = static_cast<int32_t>(items.Length());
    const float v = currentValue;
    const float dt = VelmoEngine::Time::get_deltaTime();
    for (int32_t i = 0; i < n; ++i)
    {
        RisingItem* r = items.At(i);
        if (!r)
            RaiseNullReference();
        // Each item's stretch starts one step after that of the item before. With the range 0.3 to
        // 0.5 and a step of 0.1, item 2 runs from 0.5 to 0.7.
        const float lo = Mathf::Clamp01(itemRangeStart + static_cast<float>(i) * itemRangeStep);
        const float hi = Mathf::Clamp01(itemRangeEnd + static_cast<float>(i) * itemRangeStep);
        float p = ItemProgress(v, lo, hi);
        Transform* t = value_driven_content_local::Required(r->item);
        // Progress under the threshold counts as none. Over 0.3 to 0.5 with a threshold of 0.1, a
        // value of 0.31 gives 0.05 and the item heads back to rest, while movement starts from
        // about 0.32. Clearing the flag also arms the burst again for the next showing.
        if (p < showThreshold)
        {
            r->shown = false;
            p = 0.0f;
        }
        else if (!r->shown)
        {
            // Set on the crossing itself, so the burst plays once per showing and not on each
            // frame the item stays up.
            r->shown = true;
            if (burst)
            {
                // The item is moved further down, so the burst takes the pose it had before this
                // frame's step.
                value_driven_content_local::Required(burstAnchor)->set_position(t->get_position());
                burstAnchor->set_rotation(t->get_rotation());
                // The particle array may be absent, but a null entry within it raises.
                if (burstParticles)
                    for (uint32_t k = 0; k < burstParticles.Length(); ++k)
                        value_driven_content_local::Required(burstParticles.At(static_cast<int32_t>(k)))->Play(true);
            }
        }
        // The index is divided by the count, so the last item stops short of the end offset. Four
        // items with offsets 0 to 8 and a sign of 1 get 0, 2, 4 and 6. The division is reached
        // only inside the loop, where the count is above zero.
        const float h = Mathf::Lerp(offsetStart * sign, offsetEnd * sign, static_cast<float>(i) / static_cast<float>(n));
        const Vector3 target = Vector3::Lerp(r->restPosition, r->movedPosition + Vector3{0.0f, 1.0f, 0.0f} * h, p);
        // Moves a share of the remaining gap, not a fixed distance: at a speed of 5 and a frame of
        // 0.02 s that is a tenth of it. The random speeds make neighbours with the same target
        // arrive at different times.
        t->set_position(Vector3::Lerp(t->get_position(), target, dt * r->speed));
        if (rotate)
        {
            // The turn is complete after a third of the progress: 0.2 already gives 0.6 of it.
            const Quaternion turn = Quaternion::Lerp(r->restRotation, r->turnedRotation, Mathf::Clamp01(3.0f * p));
            t->set_localRotation(Quaternion::Lerp(t->get_localRotation(), turn, dt * r->speed));
        }
    }
}

// Reached by name through the method table, where it is registered as OnDisable. Renaming the
// registered string would cut that link; renaming the method here would not.
void ValueDrivenLevelContent::ResetColours()
{
    value_driven_content_local::Required(materialA)->set_color(Color::get_black());
    value_driven_content_local::Required(materialB)->set_color(Color::get_black());
}

void RegisterValueDrivenContentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks what BuildGroups and the update work out while running, as opposed to the fields that
    // are set up with the level.
    const uint16_t built = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RisingItem, XentraObject>(image, "", "RisingItem")
        .Field("item", &RisingItem::item)
        .Field("restPosition", &RisingItem::restPosition)
        .Field("movedPosition", &RisingItem::movedPosition)
        .Field("restRotation", &RisingItem::restRotation)
        .Field("turnedRotation", &RisingItem::turnedRotation)
        .Field("speed", &RisingItem::speed)
        .Field("shown", &RisingItem::shown);
    XentraClassBuilder<ValueDrivenLevelContent, LevelContentVariant>(image, "", "ValueDrivenLevelContent")
        .Field("itemRangeStart", &ValueDrivenLevelContent::itemRangeStart)
        .Field("itemRangeEnd", &ValueDrivenLevelContent::itemRangeEnd)
        .Field("itemRangeStep", &ValueDrivenLevelContent::itemRangeStep)
        .Field("offsetStart", &ValueDrivenLevelContent::offsetStart)
        .Field("offsetEnd", &ValueDrivenLevelContent::offsetEnd)
        .Field("showThreshold", &ValueDrivenLevelContent::showThreshold)
        .Field("groupARoot", &ValueDrivenLevelContent::groupARoot)
        .Field("groupBRoot", &ValueDrivenLevelContent::groupBRoot)
        .Field("groupCRoot", &ValueDrivenLevelContent::groupCRoot)
        .Field("groupA", &ValueDrivenLevelContent::groupA, built)
        .Field("groupB", &ValueDrivenLevelContent::groupB, built)
        .Field("groupC", &ValueDrivenLevelContent::groupC, built)
        .Field("hideAThreshold", &ValueDrivenLevelContent::hideAThreshold)
        .Field("objectA", &ValueDrivenLevelContent::objectA)
        .Field("hideBThreshold", &ValueDrivenLevelContent::hideBThreshold)
        .Field("objectB", &ValueDrivenLevelContent::objectB)
        .Field("colourRangeStart", &ValueDrivenLevelContent::colourRangeStart)
        .Field("colourRangeEnd", &ValueDrivenLevelContent::colourRangeEnd)
        .Field("materialA", &ValueDrivenLevelContent::materialA)
        .Field("materialB", &ValueDrivenLevelContent::materialB)
        .Field("colourA", &ValueDrivenLevelContent::colourA)
        .Field("colourB", &ValueDrivenLevelContent::colourB)
        .Field("fadeRenderer", &ValueDrivenLevelContent::fadeRenderer)
        .Field("fadeRangeStart", &ValueDrivenLevelContent::fadeRangeStart)
        .Field("fadeRangeEnd", &ValueDrivenLevelContent::fadeRangeEnd)
        .Field("burstAnchor", &ValueDrivenLevelContent::burstAnchor)
        .Field("burstParticles", &ValueDrivenLevelContent::burstParticles)
        .Field("parameterSource", &ValueDrivenLevelContent::parameterSource)
        .Field("currentValue", &ValueDrivenLevelContent::currentValue, built)
        .Field("trackVolumeRange", &ValueDrivenLevelContent::trackVolumeRange)
        .Field("trackOffsetRange", &ValueDrivenLevelContent::trackOffsetRange)
        .Field("cutoffRange", &ValueDrivenLevelContent::cutoffRange)
        .Field("loopARange", &ValueDrivenLevelContent::loopARange)
        .Field("loopBRange", &ValueDrivenLevelContent::loopBRange)
        .Field("changeRange", &ValueDrivenLevelContent::changeRange)
        .Field("loopRange", &ValueDrivenLevelContent::loopRange)
        .Field("musicEntries", &ValueDrivenLevelContent::musicEntries)
        .Field("loopEntries", &ValueDrivenLevelContent::loopEntries)
        .Constructor(&ValueDrivenLevelContent::Ctor)
        .Method("OnBeginHook", &ValueDrivenLevelContent::OnBeginHook, slot)
        .Method("OnUpdateHook", &ValueDrivenLevelContent::OnUpdateHook, slot)
        .Method("OnLevelReady", &ValueDrivenLevelContent::OnLevelReady, slot)
        .Method("OnDisable", &ValueDrivenLevelContent::ResetColours, kXentraMethodPrivate);
    // Adds no fields or methods, but needs its own registration to exist as a class distinct from
    // its base.
    XentraClassBuilder<ValueRoomLink, ContentLinkedBehaviour>(image, "", "ValueRoomLink");
    XentraClassBuilder<RailPathParameter, SharedParameter>(image, "", "RailPathParameter")
        .Field("railCamera", &RailPathParameter::railCamera)
        .Method("Refresh", &RailPathParameter::Refresh);
    XentraClassBuilder<ValueRoomSounds, SoundBank>(image, "", "ValueRoomSounds")
        .Field("ambienceLoopA", &ValueRoomSounds::ambienceLoopA)
        .Field("ambienceLoopB", &ValueRoomSounds::ambienceLoopB)
        .Field("changeLoop", &ValueRoomSounds::changeLoop);
}
} // namespace Game

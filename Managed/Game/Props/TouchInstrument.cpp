/*
 * Plays a row of tilting keys from touches, with sound, particles and a reacting listener. At init
 * the instrument collects the level's parts and has each key fit its prop with a collider and a
 * sound source; the keys stay inactive until Show. PlayTouch offers a touch to the keys in order,
 * and the first that sounds anew sets off the effects, while ReleaseTouch ends the hold. Presses
 * and releases change a key's state at once, but fading and tilting happen in the per-frame
 * update. The resulting volume and tilt progress can also be read as a value for dials.
 */
#include "Managed/Game/Props/TouchInstrument.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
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

// ---- the level's neighbours --------------------------------------------------------

int32_t PropRegistry::ParseId(XentraString* name)
{
    // An id is the position of the name in propNames, and Get uses it as an index into props, so
    // both arrays must keep the same order.
    if (!name)
        RaiseArgument("Value cannot be null.");
    // A missing name list counts as empty and ends in the error below. Of two equal names, the
    // first gives the id.
    for (uint32_t i = 0; propNames && i < propNames.Length(); ++i)
        if (StringEquals(propNames.At(static_cast<int32_t>(i)), name))
            return static_cast<int32_t>(i);
    // Raises instead of returning -1, because InstrumentKey uses -1 for an id that is still to be
    // looked up.
    RaiseArgument(("Requested value '" + Utf8(name) + "' was not found.").c_str());
}

// Unlike ParseId, answers null for a missing array, an id out of range or an empty slot. SetUp
// relies on this to leave a key without its prop.
Transform* PropRegistry::Get(int32_t id)
{
    if (!props || id < 0 || static_cast<uint32_t>(id) >= props.Length())
        return nullptr;
    Transform* prop = props.At(id);
    return Object::op_Implicit(prop) ? prop : nullptr;
}

void AnimatedListener::React()
{
    // Counted even when there is no animation to play, so the number tells how often React was
    // called.
    ++reactions;
    if (Object::op_Implicit(listenerAnimation))
        listenerAnimation->PlayDefault();
}

namespace
{
// Goes through the world root on each call and keeps nothing, so the answer follows the current
// level. The root and its level content must exist by then.
LevelContentBehaviour* CurrentLevelContent()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        RaiseNullReference();
    return Required(root->levelContent);
}

// Searches the object that carries the level content, so the registry and the instrument's level
// parts have to sit on that same object.
template<class T>
T* OnLevelContent()
{
    return VelmoEngine::Generic::GetComponent<T>(static_cast<VelmoEngine::Component*>(CurrentLevelContent()));
}

// Shared by IsHit and Press, so that both judge a touch with the same ray and reach.
bool RayHits(VelmoEngine::Collider* collider, TouchRecord* touch)
{
    VelmoEngine::RaycastHit hit{};
    return Required(collider)->Raycast(TouchToWorldRay(Required(touch)), &hit, TouchInstrument::kReach);
}
} // namespace

PropRegistry* LevelPropRegistry() { return Required(OnLevelContent<PropRegistry>()); }

// ---- a key -------------------------------------------------------------------------

void InstrumentKey::SetUp(Transform* parent, TouchInstrument* instrument, VelmoEngine::GameObject* holder,
                          VelmoEngine::Audio::AudioMixerGroup* group, float pan, Vector3 tiltAxis)
{
    owner = instrument;
    PropRegistry* registry = LevelPropRegistry();
    // -1 marks an id not yet resolved. The result is stored, so the name is compared with the
    // registry's list just once.
    if (propId == -1)
        propId = registry->ParseId(propName);
    Transform* prop = registry->Get(propId);
    // Without a prop the key keeps a null collider, source and object. The methods that use them
    // test for this, so such a key stays in the array but cannot be played.
    if (!prop)
        return;
    prop->set_parent(parent);
    keyTransform = prop;
    keyObject = prop->get_gameObject();
    keyCollider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(keyObject);
    // Widens the touch area beyond the visible key: a box of 1 by 2 becomes 1.1 by 2.15, with the
    // depth unchanged.
    keyCollider->set_size(keyCollider->get_size() + Vector3{0.1f, 0.15f, 0.0f});
    VelmoEngine::Rigidbody* body = VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody>(keyObject);
    body->set_useGravity(false);
    // A kinematic body is moved by its transform and not by forces, which leaves the tilt to
    // UpdateKey.
    body->set_isKinematic(true);
    // The holder is shared: each key adds its own source to it, so notes can overlap. Switching a
    // key's object off does not switch off the holder.
    source = VelmoEngine::Generic::AddComponent<VelmoEngine::AudioSource>(Required(holder));
    source->set_clip(clip);
    // A blend of 0 makes the sound independent of position, so the pan alone places it between
    // left and right.
    source->set_spatialBlend(0.0f);
    source->set_panStereo(pan);
    source->set_outputAudioMixerGroup(group);
    // Taken after the change of parent, since a local rotation depends on the parent. UpdateKey
    // applies every tilt to this value.
    restRotation = prop->get_localRotation();
    axis = tiltAxis;
    keyObject->SetActive(false);
}

// Changes no state, so it can be asked before it is settled who takes the touch.
bool InstrumentKey::IsHit(TouchRecord* touch) { return keyCollider && RayHits(keyCollider, touch); }

// Returns whether a note was struck, not whether the key was touched: a key that is merely still
// held returns false. The tilt is not moved here; pressed only tells UpdateKey which way to go.
bool InstrumentKey::Press(TouchRecord* touch)
{
    if (!keyCollider)
        return false;
    if (!RayHits(keyCollider, touch))
    {
        // Lifts the key but leaves currentTouch set, so a finger that slides off and back while
        // the note still fades brings the volume up again without rewinding the clip.
        pressed = false;
        return false;
    }
    volume = 1.0f;
    // The key is already held. Another touch landing on it changes nothing either, and the first
    // one remains its holder.
    if (currentTouch && pressed)
    {
        source->set_volume(1.0f);
        return false;
    }
    bool sounded = false;
    // The source is silent after a finished fade or at the end of its clip, so it has to be
    // started again.
    if (!source->get_isPlaying())
    {
        source->PlayNow();
        sounded = true;
    }
    // No touch held the key, so this is a new strike: the clip goes back to its start even if the
    // last note is still fading.
    if (!currentTouch)
    {
        source->set_time(0.0f);
        sounded = true;
    }
    source->set_volume(1.0f);
    pressed = true;
    currentTouch = touch;
    return sounded;
}

void InstrumentKey::Release(TouchRecord* touch)
{
    // ReleaseTouch asks every key, so a key held by another touch must ignore the call. The volume
    // is left alone and fades in UpdateKey.
    if (currentTouch != touch)
        return;
    currentTouch = nullptr;
    pressed = false;
}

void InstrumentKey::UpdateKey()
{
    // A key that found no prop has no source, and no transform to tilt either.
    if (!source)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (pressed)
    {
        volume = 1.0f;
        source->set_volume(1.0f);
    }
    else if (volume > 0.0f)
    {
        // Falls by 4 a second, so a full note fades in a quarter of a second; a 0.02 s frame takes
        // off 0.08.
        volume -= 4.0f * dt;
        source->set_volume(volume);
        // Cuts the overshoot back to zero and stops the source, so that the next Press finds it
        // not playing and starts it.
        if (volume < 0.0f)
        {
            volume = 0.0f;
            source->Stop();
        }
    }
    TouchInstrument* instrument = Required(owner);
    // Progress runs from 0 to 1 at separate speeds each way. With the default times of 0.5 and
    // 0.2, a 0.05 s frame adds 0.1 while pressed and takes off 0.25 once released. At either end
    // neither branch applies, and the method returns without writing the transform.
    if (pressed && pressProgress < 1.0f)
        pressProgress = VelmoEngine::Mathf::Min(pressProgress + dt / instrument->pressTime, 1.0f);
    else if (!pressed && pressProgress > 0.0f)
        pressProgress = VelmoEngine::Mathf::Max(pressProgress - dt / instrument->releaseTime, 0.0f);
    else
        return;
    // The curve turns progress into an angle, which is applied to the stored rest and not to the
    // current rotation, so the key returns exactly to its rest pose at the curve's value for 0 if
    // that is zero.
    keyTransform->set_localRotation(restRotation * Quaternion::AngleAxis(CurveEvaluate(Required(instrument->pressCurve), pressProgress), axis));
}

// ---- the instrument ------------------------------------------------------------------

void TouchInstrument::Ctor()
{
    // The first leftCount entries of the key array form the left side and those after them the
    // right. The counts must suit the array, as PanParameter divides by them.
    leftCount = 8;
    rightCount = 10;
    pressTime = 0.5f;
    releaseTime = 0.2f;
}

// A null array raises, while an empty one passes and makes the callers' loops do nothing.
XentraArrayRef<InstrumentKey*> TouchInstrument::Keys()
{
    if (!keys)
        RaiseNullReference();
    return keys;
}

// Gives a key's place within its own side, starting from 0 on each. With 8 left and 10 right keys,
// key 4 gives 4 / 8 = 0.5, key 8 starts again at 0 and key 13 gives 5 / 10 = 0.5. The casts keep
// the division from being done in integers.
float TouchInstrument::PanParameter(int32_t i)
{
    return i < leftCount ? static_cast<float>(i) / static_cast<float>(leftCount) : static_cast<float>(i - leftCount) / static_cast<float>(rightCount);
}

void TouchInstrument::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Outside play mode nothing is built, so the level's props are not moved to new parents or
    // given components while editing.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    InstrumentLevelParts* parts = Required(OnLevelContent<InstrumentLevelParts>());
    audioHolder = parts->audioHolder;
    hitParticles = parts->hitParticles;
    listener = parts->listener;
    XentraArrayRef<InstrumentKey*> all = Keys();
    for (uint32_t k = 0; k < all.Length(); ++k)
    {
        const int32_t i = static_cast<int32_t>(k);
        const bool left = i < leftCount;
        const float pan = CurveEvaluate(Required(panCurve), PanParameter(i));
        // Both sides use the same press curve, so the opposite x axes are what make left and right
        // keys tilt in opposite directions.
        Required(all.At(i))->SetUp(left ? leftParent : rightParent, this, audioHolder, mixerGroup, pan,
                                   left ? Vector3::rightVector : Vector3{-1.0f, 0.0f, 0.0f});
    }
    // The body stays hidden, like the keys that SetUp switched off, until Show brings back both.
    for (VelmoEngine::Renderer* r : {bodyRenderer, leftRenderer, rightRenderer})
        Required(r)->set_enabled(false);
}

// Updates every key, touched or not, because fades and returning tilts go on after the finger has
// left.
void TouchInstrument::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    XentraArrayRef<InstrumentKey*> all = Keys();
    for (uint32_t i = 0; i < all.Length(); ++i)
        Required(all.At(static_cast<int32_t>(i)))->UpdateKey();
}

// Expects a key whose Press has just returned true. That takes a collider, so the key has its prop
// and keyTransform is set.
void TouchInstrument::Strike(InstrumentKey* key, TouchRecord* touch)
{
    const Vector3 point = TouchToWorldPointAtZ(touch, kTouchDepth);
    const Vector3 at = key->keyTransform->get_position();
    // Puts the burst halfway between key and finger in x and y, at the finger's depth: a key at x
    // 2 and a touch at x 4 give 3.
    Transform::Of(Required(hitParticles))->set_position(Vector3{(at.x + point.x) * 0.5f, (at.y + point.y) * 0.5f, point.z});
    hitParticles->Play(true);
    Required(listener)->React();
}

// Stops at the first key that sounds, so one call strikes at most one note and later keys do not
// see the touch. False means no new note, which includes a finger resting on a held key.
bool TouchInstrument::PlayTouch(TouchRecord* touch)
{
    XentraArrayRef<InstrumentKey*> all = Keys();
    for (uint32_t i = 0; i < all.Length(); ++i)
    {
        InstrumentKey* key = Required(all.At(static_cast<int32_t>(i)));
        if (key->Press(touch))
        {
            Strike(key, touch);
            return true;
        }
    }
    return false;
}

// Does not stop at the first match: a finger that slid across the keys can still be the
// currentTouch of several.
void TouchInstrument::ReleaseTouch(TouchRecord* touch)
{
    XentraArrayRef<InstrumentKey*> all = Keys();
    for (uint32_t i = 0; i < all.Length(); ++i)
        Required(all.At(static_cast<int32_t>(i)))->Release(touch);
}

// Answers without pressing anything or playing effects.
bool TouchInstrument::HitTest(TouchRecord* touch)
{
    XentraArrayRef<InstrumentKey*> all = Keys();
    for (uint32_t i = 0; i < all.Length(); ++i)
        if (Required(all.At(static_cast<int32_t>(i)))->IsHit(touch))
            return true;
    return false;
}

void TouchInstrument::Show()
{
    for (VelmoEngine::Renderer* r : {bodyRenderer, leftRenderer, rightRenderer})
        Required(r)->set_enabled(true);
    XentraArrayRef<InstrumentKey*> all = Keys();
    // Keys that found no prop have no object to switch on and are skipped.
    for (uint32_t i = 0; i < all.Length(); ++i)
        if (InstrumentKey* key = Required(all.At(static_cast<int32_t>(i))); key->keyObject)
            key->keyObject->SetActive(true);
}

// ---- values read from the keys -------------------------------------------------------

float InstrumentKeyValue::Of(InstrumentKey* key) { return reading == kPress ? Required(key)->pressProgress : Required(key)->volume; }

float InstrumentKeyValue::Reading()
{
    XentraArrayRef<InstrumentKey*> all = Required(instrument)->keys;
    if (!all)
        RaiseNullReference();
    if (keyIndex != kEveryKey)
        return Of(all.At(keyIndex));
    float most = 0.0f;
    for (uint32_t i = 0; i < all.Length(); ++i)
        most = VelmoEngine::Mathf::Max(most, Of(all.At(static_cast<int32_t>(i))));
    return most;
}

void RegisterTouchInstrumentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<PropRegistry, VelmoEngine::MonoBehaviour>(image, "", "PropRegistry")
        .Field("propNames", &PropRegistry::propNames)
        .Field("props", &PropRegistry::props)
        .Method("ParseId", &PropRegistry::ParseId)
        .Method("Get", &PropRegistry::Get);
    XentraClassBuilder<AnimatedListener, VelmoEngine::MonoBehaviour>(image, "", "AnimatedListener")
        .Field("listenerAnimation", &AnimatedListener::listenerAnimation)
        .Field("reactions", &AnimatedListener::reactions, runtime)
        .Method("React", &AnimatedListener::React, slot);
    XentraClassBuilder<InstrumentLevelParts, VelmoEngine::MonoBehaviour>(image, "", "InstrumentLevelParts")
        .Field("audioHolder", &InstrumentLevelParts::audioHolder)
        .Field("hitParticles", &InstrumentLevelParts::hitParticles)
        .Field("listener", &InstrumentLevelParts::listener);
    using K = InstrumentKey;
    // Only the prop name, the id and the clip are saved with the scene. The fields flagged runtime
    // are filled by SetUp or change during play.
    XentraClassBuilder<K, XentraObject>(image, "", "InstrumentKey", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("propName", &K::propName)
        .Field("propId", &K::propId)
        .Field("clip", &K::clip)
        .Field("keyObject", &K::keyObject, runtime)
        .Field("keyTransform", &K::keyTransform, runtime)
        .Field("keyCollider", &K::keyCollider, runtime)
        .Field("owner", &K::owner, runtime)
        .Field("source", &K::source, runtime)
        .Field("currentTouch", &K::currentTouch, runtime)
        .Field("pressed", &K::pressed, runtime)
        .Field("volume", &K::volume, runtime)
        .Field("pressProgress", &K::pressProgress, runtime)
        .Field("restRotation", &K::restRotation, runtime)
        .Field("axis", &K::axis, runtime)
        .Method("IsHit", &K::IsHit)
        .Method("Press", &K::Press)
        .Method("Release", &K::Release)
        .Method("UpdateKey", &K::UpdateKey);
    using T = TouchInstrument;
    // The level's parts are flagged runtime because OnInitHook fetches them anew; the renderers,
    // curves and key counts are saved with the scene.
    XentraClassBuilder<T, ModularBehaviour>(image, "", "TouchInstrument")
        .Constructor(&T::Ctor)
        .Field("leftParent", &T::leftParent)
        .Field("rightParent", &T::rightParent)
        .Field("bodyRenderer", &T::bodyRenderer)
        .Field("leftRenderer", &T::leftRenderer)
        .Field("rightRenderer", &T::rightRenderer)
        .Field("keys", &T::keys)
        .Field("leftCount", &T::leftCount)
        .Field("rightCount", &T::rightCount)
        .Field("mixerGroup", &T::mixerGroup)
        .Field("panCurve", &T::panCurve)
        .Field("pressCurve", &T::pressCurve)
        .Field("pressTime", &T::pressTime)
        .Field("releaseTime", &T::releaseTime)
        .Field("audioHolder", &T::audioHolder, runtime)
        .Field("hitParticles", &T::hitParticles, runtime)
        .Field("listener", &T::listener, runtime)
        .Method("OnInitHook", &T::OnInitHook, slot)
        .Method("OnUpdateHook", &T::OnUpdateHook, slot)
        .Method("PlayTouch", &T::PlayTouch)
        .Method("ReleaseTouch", &T::ReleaseTouch)
        .Method("HitTest", &T::HitTest)
        .Method("Show", &T::Show);
    // Declares the IDialValueSource interface, so code that knows only that interface can read a
    // key. GetDialValue takes a virtual slot for this.
    XentraClassBuilder<InstrumentKeyValue, VelmoEngine::MonoBehaviour>(image, "", "InstrumentKeyValue")
        .Implements(XentraClassBinding<IDialValueSource>::klass)
        .Constructor(&InstrumentKeyValue::Ctor)
        .Field("instrument", &InstrumentKeyValue::instrument)
        .Field("keyIndex", &InstrumentKeyValue::keyIndex)
        .Field("reading", &InstrumentKeyValue::reading)
        .Field("offset", &InstrumentKeyValue::offset)
        .Field("scale", &InstrumentKeyValue::scale)
        .Method("Reading", &InstrumentKeyValue::Reading)
        .Method("GetDialValue", &InstrumentKeyValue::GetDialValue, slot)
        .Method("get_Flag", &InstrumentKeyValue::get_Flag);
}
} // namespace Game

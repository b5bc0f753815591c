#pragma once
// A set of the level's props played as an instrument.
//
// PropRegistry: the level's props by id, the ids named by the level's prop
// names (an id is its name's place in the list).
// AnimatedListener: a character that reacts to a played note (its reaction
// clip, when it has one).
// InstrumentLevelParts: what a level that holds an instrument gives it: the
// object its keys' sources sound from, the burst and the listener.
//
// TouchInstrument: each key is a prop with its clip, a collider and a
// stereo place. A room controller forwards touches to it: a finger on a key
// sounds it at full volume and tilts it down; off the key, the sound fades
// at 4 a second and the key springs back. The first key that starts under a
// touch bursts the particles between key and finger and makes the listener
// react. Hidden until shown. A key whose prop is missing is skipped by the
// hit test, the press and the show.
//
// InstrumentKeyValue: a value source read from the instrument's keys (a
// key's volume or press progress, or the loudest of them all), offset and
// scaled; its flag says whether that key, or any, is sounding.

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationCurve;
class AudioClip;
class AudioSource;
class BoxCollider;
class GameObject;
class ParticleSystem;
class Renderer;
namespace Audio
{
class AudioMixerGroup;
}
} // namespace VelmoEngine

namespace Game
{
class TouchRecord;
class TouchInstrument;

class PropRegistry : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<XentraString*> propNames;
    XentraArrayRef<VelmoEngine::Transform*> props;

    // The id of a prop name; any other name raises System.ArgumentException.
    int32_t ParseId(XentraString* name);
    // The prop of an id, or null.
    VelmoEngine::Transform* Get(int32_t id);
};

class AnimatedListener : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Animation* listenerAnimation = nullptr;
    int32_t reactions = 0;

    virtual void React();
};

class InstrumentLevelParts : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::GameObject* audioHolder = nullptr;
    VelmoEngine::ParticleSystem* hitParticles = nullptr;
    AnimatedListener* listener = nullptr;
};

class InstrumentKey : public XentraObject
{
public:
    XentraString* propName = nullptr;
    int32_t propId = -1;
    VelmoEngine::AudioClip* clip = nullptr;
    VelmoEngine::GameObject* keyObject = nullptr;
    VelmoEngine::Transform* keyTransform = nullptr;
    VelmoEngine::BoxCollider* keyCollider = nullptr;
    TouchInstrument* owner = nullptr;
    VelmoEngine::AudioSource* source = nullptr;
    TouchRecord* currentTouch = nullptr;
    bool pressed = false;
    float volume = 0.0f;
    float pressProgress = 0.0f;
    VelmoEngine::Quaternion restRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 axis{1.0f, 0.0f, 0.0f};

    void SetUp(VelmoEngine::Transform* parent, TouchInstrument* instrument, VelmoEngine::GameObject* holder,
               VelmoEngine::Audio::AudioMixerGroup* group, float pan, VelmoEngine::Vector3 tiltAxis);
    bool IsHit(TouchRecord* touch);
    bool Press(TouchRecord* touch);
    void Release(TouchRecord* touch);
    void UpdateKey();
};

class TouchInstrument : public ModularBehaviour
{
public:
    // How far along a touch's ray a key is found.
    static constexpr float kReach = 100.0f;
    // The depth the burst is placed at, between key and finger.
    static constexpr float kTouchDepth = 4.0f;

    VelmoEngine::Transform* leftParent = nullptr;
    VelmoEngine::Transform* rightParent = nullptr;
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    VelmoEngine::Renderer* leftRenderer = nullptr;
    VelmoEngine::Renderer* rightRenderer = nullptr;
    XentraArrayRef<InstrumentKey*> keys;
    int32_t leftCount = 8;
    int32_t rightCount = 10;
    VelmoEngine::Audio::AudioMixerGroup* mixerGroup = nullptr;
    VelmoEngine::AnimationCurve* panCurve = nullptr;
    VelmoEngine::AnimationCurve* pressCurve = nullptr;
    float pressTime = 0.5f;
    float releaseTime = 0.2f;
    VelmoEngine::GameObject* audioHolder = nullptr;
    VelmoEngine::ParticleSystem* hitParticles = nullptr;
    AnimatedListener* listener = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;
    bool PlayTouch(TouchRecord* touch);
    void ReleaseTouch(TouchRecord* touch);
    bool HitTest(TouchRecord* touch);
    void Show();
    // The pan parameter of key i: its place on its side.
    float PanParameter(int32_t i);

private:
    XentraArrayRef<InstrumentKey*> Keys();
    void Strike(InstrumentKey* key, TouchRecord* touch);
};

class InstrumentKeyValue : public VelmoEngine::MonoBehaviour
{
public:
    enum Reading : int32_t
    {
        kVolume = 0,
        kPress = 1
    };
    // A key index of -1 reads the loudest (or furthest pressed) key.
    static constexpr int32_t kEveryKey = -1;

    TouchInstrument* instrument = nullptr;
    int32_t keyIndex = kEveryKey;
    int32_t reading = kVolume;
    float offset = 0.0f;
    float scale = 1.0f;

    void Ctor()
    {
        keyIndex = kEveryKey;
        scale = 1.0f;
    }
    float Reading();
    float GetDialValue() { return offset + scale * Reading(); }
    bool get_Flag() { return Reading() > 0.0f; }

private:
    float Of(InstrumentKey* key);
};

// The level's prop registry: on the current level content's object.
PropRegistry* LevelPropRegistry();

void RegisterTouchInstrumentClasses(XentraImage* image);
} // namespace Game

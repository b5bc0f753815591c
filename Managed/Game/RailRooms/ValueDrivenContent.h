#pragma once
// The content root of a rail room whose look follows one shared value (the
// room's SharedParameter, read every frame). Three groups of child objects
// rise or sink one item after another as the value climbs, two materials
// brighten from black to their colours, one renderer's fade value falls from
// 1 to 0, and two objects switch off above their thresholds. The first time
// an item of the second group shows, the burst anchor jumps to it and its
// particle systems play. The room's music mix reads the same value.
//
// The value source is the content's parameterSource reference, kept only
// when it is a SharedParameter; without one nothing moves. In a rail room it
// is a RailPathParameter: the rail camera's place along its rail.
//
// The content also holds what the room's music mix reads: its sound object
// (ValueRoomSounds, also the level's sound bank: the two ambience loops and
// the change loop), the mix's curve ranges over the value, and its music and
// loop entries.

#include <cstdint>

#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Levels/LevelContentVariant.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Component;
class GameObject;
class Material;
class ParticleSystem;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CurveRange;
class EntranceMixRecord;
class LoopSoundAsset;
class RailCamera;
class SharedParameter;

// The shared value of a rail room: where its rail camera stands along the
// rail (0 to 1), refreshed whenever it is read through SharedValueOf.
class RailPathParameter : public SharedParameter
{
public:
    RailCamera* railCamera = nullptr;

    void Refresh();
};

// The parameter's value, a rail parameter refreshed first.
float SharedValueOf(SharedParameter* parameter);

class ValueRoomSounds : public SoundBank
{
public:
    LoopSoundAsset* ambienceLoopA = nullptr;
    LoopSoundAsset* ambienceLoopB = nullptr;
    LoopSoundAsset* changeLoop = nullptr;
};

class RisingItem : public XentraObject
{
public:
    VelmoEngine::Transform* item = nullptr;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Vector3 movedPosition = {};
    VelmoEngine::Quaternion restRotation = {};
    VelmoEngine::Quaternion turnedRotation = {};
    float speed = 0.0f;
    bool shown = false;

    static RisingItem* New(VelmoEngine::Transform* item, VelmoEngine::Vector3 restPosition, VelmoEngine::Vector3 movedPosition,
                           VelmoEngine::Quaternion restRotation, VelmoEngine::Quaternion turnedRotation, float speed);
};

class ValueDrivenLevelContent : public LevelContentVariant
{
public:
    static const char* const kFadeProperty;

    float itemRangeStart = 0.3f;
    float itemRangeEnd = 0.5f;
    float itemRangeStep = 0.0f;
    float offsetStart = 0.0f;
    float offsetEnd = 0.0f;
    float showThreshold = 0.1f;
    VelmoEngine::Transform* groupARoot = nullptr;
    VelmoEngine::Transform* groupBRoot = nullptr;
    VelmoEngine::Transform* groupCRoot = nullptr;
    XentraArrayRef<RisingItem*> groupA;
    XentraArrayRef<RisingItem*> groupB;
    XentraArrayRef<RisingItem*> groupC;
    float hideAThreshold = 0.6f;
    VelmoEngine::GameObject* objectA = nullptr;
    float hideBThreshold = 0.5f;
    VelmoEngine::GameObject* objectB = nullptr;
    float colourRangeStart = 0.3f;
    float colourRangeEnd = 0.5f;
    VelmoEngine::Material* materialA = nullptr;
    VelmoEngine::Material* materialB = nullptr;
    VelmoEngine::Color colourA = {};
    VelmoEngine::Color colourB = {};
    VelmoEngine::Renderer* fadeRenderer = nullptr;
    float fadeRangeStart = 0.3f;
    float fadeRangeEnd = 0.5f;
    VelmoEngine::Transform* burstAnchor = nullptr;
    XentraArrayRef<VelmoEngine::ParticleSystem*> burstParticles;
    VelmoEngine::Component* parameterSource = nullptr;
    float currentValue = 0.0f;
    // The music mix's: the track volume, track offset and cutoff over the
    // value, the ambience loops' and the change loop's volumes, the loop
    // sound's range, and the music and loop entries.
    CurveRange* trackVolumeRange = nullptr;
    CurveRange* trackOffsetRange = nullptr;
    CurveRange* cutoffRange = nullptr;
    CurveRange* loopARange = nullptr;
    CurveRange* loopBRange = nullptr;
    CurveRange* changeRange = nullptr;
    CurveRange* loopRange = nullptr;
    XentraArrayRef<EntranceMixRecord*> musicEntries;
    XentraArrayRef<EntranceMixRecord*> loopEntries;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // The view arrives at the entrance back to the level left.
    void OnLevelReady() override;

    // The source and the three groups (lifts -20, 20 and -10).
    void BuildGroups();
    static XentraArrayRef<RisingItem*> BuildGroup(VelmoEngine::Transform* root, float lift);
    void UpdateGroup(XentraArrayRef<RisingItem*> items, bool rotate, bool burst, float sign);
    // An item's progress through its stretch of the value; a stretch of no
    // length (both ends clamped to one place) is a step at its end.
    static float ItemProgress(float v, float lo, float hi);
    // Both materials back to black, as the content is switched off (the
    // engine's "OnDisable"), so the shared materials do not keep the room's
    // colours.
    void ResetColours();

private:
    static void HideAbove(VelmoEngine::GameObject* object, float threshold, float v);
};

// The root's view of the value-driven room's content; null elsewhere.
ValueDrivenLevelContent* ValueDrivenRoomView();

// Marks its object as belonging to the value-driven room's content.
class ValueRoomLink : public ContentLinkedBehaviour
{
};

void RegisterValueDrivenContentClasses(XentraImage* image);
} // namespace Game

#pragma once
// The activity room's level content and what its behaviours reach through
// it: the trio, the trays, the show, the carousel, the hosts, the effect
// set, the activity flags, the layered music, the skip button and its
// camera, then the play area, the orbit space and the progress indicator.
//
// The skip button: a tap on it advances the activity the carousel has
// delivered by one step.
//
// ProgressIndicator: the progress an activity writes, shown by a bar whose
// local x scale is the value; the style is what the activity asked for.
// ActivityRoomLink: the room's content link (no fields).

#include <cstdint>

#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
class Collider;
class GameObject;
class ParticleSystem;
class Transform;
}

namespace Game
{
class CreatureTrio;
class LevelEntrance;
class FlagSaveAccess;
class HostPair;
class ItemTray;
class LayeredMusicBehaviour;
class RevealShapeDisplay;
class RoomEffectSet;
class ShowController;
class ShowcaseFigure;
class StackingItemArea;
class StackingRoomParts;
class OrbitSpace;
class TouchRecord;
class ToyActivity;
class ToyPlayArea;
class VariantCarousel;

class ProgressIndicator : public ModularBehaviour
{
public:
    VelmoEngine::Transform* bar = nullptr;
    int32_t style = 0;
    float value = 0.0f;
    VelmoEngine::Vector3 barRestScale = {1.0f, 1.0f, 1.0f};

    void OnInitHook() override;
    void SetStyle(int32_t newStyle) { style = newStyle; }
    void SetValue(float newValue);
    float GetValue() { return value; }
};

class ActivityRoomContent : public LevelContentBehaviour
{
public:
    VelmoEngine::Transform* floorReference = nullptr;
    CreatureTrio* creatureTrio = nullptr;
    ItemTray* landingTray = nullptr;
    ItemTray* activityTray = nullptr;
    VelmoEngine::Component* showBackdrop = nullptr;
    RevealShapeDisplay* revealDisplay = nullptr;
    ShowcaseFigure* showcaseFigure = nullptr;
    VariantCarousel* carousel = nullptr;
    ShowController* showController = nullptr;
    ToyActivity* handRig = nullptr;
    VelmoEngine::Object* trayDisplay = nullptr;
    HostPair* hostPair = nullptr;
    RoomEffectSet* effectSet = nullptr;
    FlagSaveAccess* flagAccess = nullptr;
    LayeredMusicBehaviour* music = nullptr;
    VelmoEngine::Component* skipButton = nullptr;
    VelmoEngine::Camera* touchCamera = nullptr;
    ToyPlayArea* playArea = nullptr;
    OrbitSpace* orbitSpace = nullptr;
    // The orbit space's reference object (the toy character's collider: the
    // drag plane stands through it, and toys are kept out of it) and the
    // colliders it keeps toys out of; the play area's centre.
    VelmoEngine::Collider* orbitReference = nullptr;
    XentraArrayRef<VelmoEngine::Collider*> orbitObstacles;
    VelmoEngine::Transform* playAreaCenter = nullptr;
    // The floating toy's follower effect (its emitters are under it).
    VelmoEngine::Transform* floatFollower = nullptr;
    // The puff the toy character's launcher plays where it launches.
    VelmoEngine::ParticleSystem* launchPuff = nullptr;
    // The puffs the toy character's head shows as it reaches a stage, and
    // its last.
    VelmoEngine::GameObject* stagePuff = nullptr;
    VelmoEngine::GameObject* finalStagePuff = nullptr;
    ProgressIndicator* progressIndicator = nullptr;
    // The room's doors (each a level entrance with its entrance door): the
    // way back to the landing, and the one a child arrives through.
    XentraArrayRef<LevelEntrance*> entrances;
    // The stacking containers' area and what they reach through the content.
    StackingItemArea* stackingArea = nullptr;
    StackingRoomParts* stackingParts = nullptr;
    // The anchor the room's focus props follow.
    VelmoEngine::Transform* focusAnchor = nullptr;

    // The one-shot start flag the carousel reads and clears.
    static bool startOnce;

    void Ctor() { LevelContentBehaviour::Ctor(); }
    void OnBeginHook() override;
    // Arriving from another level, the child comes in through the door that
    // leads back there: that entrance reacts and the loader keeps its place.
    void OnLevelReady() override;
    // A tap on the skip button advances the delivered activity one step;
    // the touch is left unclaimed.
    void OnTouches(XentraList* touches);
};

class ActivityRoomLink : public ContentLinkedBehaviour
{
};

// The root's level content as the activity room's; null in other rooms.
ActivityRoomContent* ActivityRoomContentGet();
// The same, the null-reference error in other rooms.
ActivityRoomContent* ActivityRoomContentRequire();

void RegisterProgressIndicatorClasses(XentraImage* image);
void RegisterActivityRoomContentClasses(XentraImage* image);
} // namespace Game

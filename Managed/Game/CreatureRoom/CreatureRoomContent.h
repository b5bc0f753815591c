#pragma once
// The creature room's content root, the root's ninth room view: the
// room's classes reach its creature, music state, touch router and room
// state through it. Leaving the room fades the creature's material back to
// full and starts the room music's fade-out.

#include "Managed/Game/Helpers/LevelContent.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class GameObject;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class CreatureRoomState;
class GrabbableCreature;
class RoomMusicState;
class RoomTouchRouter;

class CreatureRoomContent : public LevelContentBehaviour
{
public:
    GrabbableCreature* creature = nullptr;
    RoomMusicState* musicState = nullptr;
    RoomTouchRouter* touchRouter = nullptr;
    CreatureRoomState* roomState = nullptr;
    // The creature's animated body and the parts' shared grab burst.
    VelmoEngine::GameObject* character = nullptr;
    VelmoEngine::Component* grabEffect = nullptr;

    void OnBeginHook() override { LevelContentBehaviour::OnBeginHook(); }
    // The loader's last call as a transition away starts.
    void OnLeaveCommitted() override;
};

// Moves its own transform once from one point to another along a curve,
// when told to (a scene or animation event calls Play). Begin places it at
// the curve's current progress; a finished mover stays at the end.
class CurveMover : public ModularBehaviour
{
public:
    VelmoEngine::Transform* fromPoint = nullptr;
    VelmoEngine::Transform* toPoint = nullptr;
    float duration = 1.0f;
    VelmoEngine::AnimationCurve* moveCurve = nullptr;
    bool moving = false;
    float progress = 0.0f;

    void OnBeginHook() override;
    void Play();
    void OnUpdateHook() override;

private:
    void Place();
};

// Scrolls a path's parameter offset round its cycle at a speed that glides
// toward a target speed (cycles of the path parameter a second), so that
// what the path places at fixed parameters travels round it.
class PathScroller : public ModularBehaviour
{
public:
    BezierPath* path = nullptr;
    float targetSpeed = 0.1f;
    float phase = 0.0f;
    float currentSpeed = 0.0f;

    // The start step: the root begins every behaviour before its first step.
    void OnBeginHook() override;
    void OnUpdateHook() override;
};

// Markers linking their objects to the current room content.
class ContentLinkMarkerA : public ContentLinkedBehaviour
{
};
class ContentLinkMarkerB : public ContentLinkedBehaviour
{
};

// The root's creature room view; null without a root or outside the room.
CreatureRoomContent* CreatureRoomView();

void RegisterCreatureRoomContentClasses(XentraImage* image);
} // namespace Game

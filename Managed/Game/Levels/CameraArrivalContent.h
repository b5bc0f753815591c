#pragma once
// The content of a rail level whose arrival depends on the level left:
// from a level of kind 0 the game camera plays a scripted arrival (the
// first clip on the first such arrival of a run, the other on later ones)
// with the rail camera's input off, and the rail camera walks in once the
// clip has played; from any other level the view is placed at the door
// back to it. The level has no music: a track still playing is stopped as
// soon as no transition runs. Kind-0 arrivals lengthen the loader's fade.
//
// Every begin also raises RoomRevisitFlag, which the toy room reads and
// clears: a child who has come out this far finds the toy room in the
// run's preset arrangement again rather than the one they left.
//
// An arrival presenter is told when a camera arrival starts and how long
// it lasts; the arrival banner shows its banner object for that time.

#include <cstdint>

#include "Managed/Game/Levels/LevelContentVariant.h"

namespace VelmoEngine
{
class AnimationClip;
class GameObject;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class RailCamera;

class ArrivalPresenter : public VelmoEngine::MonoBehaviour
{
public:
    virtual void Present(bool shown, float duration) {}
};

class ArrivalBanner : public ArrivalPresenter
{
public:
    VelmoEngine::GameObject* banner = nullptr;
    float hideTime = 0.0f;

    void Present(bool shown, float duration) override;
    void Update();
};

class CameraArrivalContent : public LevelContentVariant
{
public:
    static bool visited;
    static bool RoomRevisitFlag;

    VelmoEngine::Transform* arrivalAnchor = nullptr;
    VelmoEngine::MonoBehaviour* arrivalPresenter = nullptr;
    float loaderFadeDuration = 2.0f;
    VelmoEngine::AnimationClip* laterArrivalClip = nullptr;
    VelmoEngine::AnimationClip* firstArrivalClip = nullptr;
    float clipLength = 0.0f;
    float clipStart = 0.0f;
    int32_t arrivalMode = 0;
    RailCamera* railCamera = nullptr;
    VelmoEngine::Transform* cameraTransform = nullptr;
    LevelRecord* previousLevel = nullptr;
    // The arrival Setup chose, played once the level is ready (the rail
    // camera takes its own pose at its start): 0 the door back, 1 or 2 a
    // camera clip, -1 none.
    int32_t chosenArrival = -1;

    void Ctor()
    {
        loaderFadeDuration = 2.0f;
        chosenArrival = -1;
        LevelContentVariant::Ctor();
    }
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnLevelReady() override;
    void OnUpdateHook() override;
    void Setup();
    void PlayArrival(int32_t mode);
    void UpdateArrival();
    void OnArrivalEvent() {}
};

void RegisterCameraArrivalContentClasses(XentraImage* image);
} // namespace Game

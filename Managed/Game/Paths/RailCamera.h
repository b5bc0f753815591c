#pragma once
// The view of a rail level: the camera rig travels along the level's rails
// as a finger drags. It takes every touch no handler claimed (and touches
// handed over from touchable objects, as the root's drag receiver): drags
// across the screen travel with momentum and fling, vertical drags look up
// and down, and at the ends of an open rail sideways drags turn the view.
// On top: sway at speed, a rolling wobble walking while looking up, ground
// following with a tilt kick on steps, move and step sounds, the walk-in on
// arrival, and during a level transition a pull toward the loader's target.
//
// GetPathPosition (0 to 1 along the rail) is what music mixes, curve ranges
// and creature reactions read.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Camera;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CurveRange;
class LevelLoader;

class RailCamera : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* rig = nullptr;
    float sensitivity = 1.0f;
    float followRate = 1.0f;
    float flingDecay = 4.0f;
    VelmoEngine::AnimationCurve* speedCurve = nullptr;
    VelmoEngine::LayerMask groundMask{0};
    bool convertVerticalDrags = false;
    bool inputEnabled = true;
    VelmoEngine::AnimationCurve* arrivalCurve = nullptr;
    float arrivalDuration = 1.0f;
    RailManager* railManager = nullptr;
    LevelLoader* levelLoader = nullptr;
    XentraListRef<TouchRecord*> touches;
    RailMovementInfo railInfo{};
    float drivePerPixel = 0.0f;
    float speed = 0.0f;
    VelmoEngine::Vector2 lastDelta{};
    float smoothedPitch = 0.0f;
    float smoothedYaw = 0.0f;
    float sway = 0.0f;
    VelmoEngine::Vector2 fling{};
    float roll = 0.0f;
    VelmoEngine::Vector3 rollReference{};
    float groundProbe = 0.0f;
    float groundOffset = 0.0f;
    float tiltKick = 0.0f;
    float tilt = 0.0f;
    float moveSoundTimer = 0.0f;
    float stepDistance = 0.0f;
    VelmoEngine::Vector3 lastStepPosition{};
    int32_t arrivalMode = 0;
    float arrivalProgress = 0.0f;
    float speedMultiplier = 1.0f;
    float moveSoundThreshold = 1.0f;
    float yawOffset = 0.0f;
    float pitchOffset = 0.0f;
    float lastMoveSoundSpeed = 0.0f;

    void Ctor();
    void CacheServices();
    void Setup();
    // The drive per screen pixel for the camera: one world unit for the
    // screen distance of one sideways unit 5 units ahead of it.
    void Calibrate(VelmoEngine::Camera* camera);
    void UpdateCamera();
    void HandleTouches(XentraList* list);
    void AdoptTouch(TouchRecord* touch);
    void ReleaseTouch(TouchRecord* touch);
    void ResetMoveSound() { lastMoveSoundSpeed = 0.0f; }
    void TouchHook() {}
    void SetPose(float t, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    void SetArrivalMode(int32_t mode)
    {
        arrivalMode = mode;
        arrivalProgress = 0.0f;
    }
    void SetGroundProbe(float probe) { groundProbe = probe; }
    void SetSpeedMultiplier(float multiplier) { speedMultiplier = multiplier; }
    float GetPathPosition() { return railInfo.parameter; }
    float GetSpeed() { return speed; }
    class BezierPath* GetPath();

    // The speed curve's travel factor at a momentum: the curve over
    // clamp01(speed / 2) / its end time, or at 0 for a curve that ends at or
    // before 0 (whose division would make the drive NaN for good).
    static float TravelFactor(VelmoEngine::AnimationCurve* curve, float momentum);
    // The frame's move-sound step: a sound once the momentum has grown by
    // the threshold over the last one's and a random pause has passed.
    void PlayMoveSound(float dt);

private:
    float ArrivalDrive(float dt);
    VelmoEngine::Vector2 ApplyDrags(bool atEnd, float t, float dt);
    float GroundTarget();
};

// Shapes the rail camera's travel along the rail: two curve ranges map its
// path position to the ground-following strength and the speed multiplier,
// written every frame (0 outside a range: following off, travel stopped).
class RailCameraCurveDriver : public ModularBehaviour
{
public:
    RailCamera* railCamera = nullptr;
    CurveRange* groundProbeRange = nullptr;
    CurveRange* speedRange = nullptr;

    void OnBeginHook() override
    {
        ModularBehaviour::OnBeginHook();
        FindRailCamera();
    }
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        Apply();
    }
    // Unset: the root's drag receiver when it is a rail camera.
    void FindRailCamera();
    void Apply();
};

// Puts the player's rig where the level wants it to start: the rig is the
// object of the root's level view (its drag receiver, the rail camera in the
// rail levels), moved to the target's position at start; its rotation stays.
class RigSpawnPoint : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* spawnTarget = nullptr;

    void PlaceRig();
};

void RegisterRailCameraClasses(XentraImage* image);
} // namespace Game

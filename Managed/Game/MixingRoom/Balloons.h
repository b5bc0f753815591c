#pragma once
// The mixing room's balloons.
//
// Balloon is a vessel of gas: the pump fills it while it hangs from the
// nozzle's joint; its scale and mass follow the fill through a curve; its
// body shows the gas colour and the recipe's label; a touch makes it
// squeak and wobble; let go unfilled it drifts off into the background,
// leaking, and goes back to the pool when empty.
//
// BalloonPump keeps an empty balloon from the pool on its nozzle. While
// gas arrives (Receive every frame) its pressure builds; at full pressure
// the balloon fills in the gas's colour and takes the mix's recipe; half a
// second after the gas stops it lets go: a filled balloon joins the pool's
// line, an empty one drifts away. Each filled balloon is reported once.
//
// BalloonHolder is the room's holder of its balloon pool (the room reads
// the pool through it). Its waiting balloons are those of the line that
// the pump has let go (the one on the nozzle is the line's too, but it is
// not waiting to be thrown); its head is the oldest of them.

#include <cstdint>

#include "Managed/Game/MixingRoom/DrainLever.h"
#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/PouringBottle.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Joint;
class Material;
class Renderer;
class Rigidbody;
class Texture;
} // namespace VelmoEngine

namespace Game
{
class BalloonItem;
class BalloonPool;
class MixRoomContent;
class MixingVessel;
class PooledSoundSource;
class Vector2Curve;

class Balloon : public LiquidVessel
{
public:
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    VelmoEngine::Renderer* overlayRenderer = nullptr;
    VelmoEngine::Joint* anchorJoint = nullptr;
    VelmoEngine::Rigidbody* body = nullptr;
    BalloonItem* poolItem = nullptr;
    VelmoEngine::AnimationCurve* sizeCurve = nullptr;
    Vector2Curve* overlayWobble = nullptr;
    Vector2Curve* bodyWobble = nullptr;
    float wobbleTime = -1.0f;
    float wobbleDuration = 0.0f;
    VelmoEngine::Material* labelMaterial = nullptr;
    VelmoEngine::Vector3 baseScale{};
    float baseMass = 0.0f;
    float baseAngularDrag = 0.0f;
    float baseDrag = 0.0f;
    VelmoEngine::Vector3 restAnchor{};
    bool attached = true;
    bool flying = false;
    bool landed = false;
    VelmoEngine::Vector3 stretchVector{};
    float stretchAmount = 0.0f;
    int32_t stretchVectorId = 0;
    int32_t stretchAmountId = 0;
    VelmoEngine::Vector3 flightVelocity{};
    VelmoEngine::Vector3 steerVelocity{};
    float retargetTimer = 0.0f;
    int32_t labelIndexId = 0;
    int32_t labelTextureId = 0;
    int32_t hasLabelId = 0;
    int32_t scrollId = 0;
    float scrollSpeed = 0.0f;
    VelmoEngine::Vector3 overlayBaseScale{};
    VelmoEngine::Vector3 bodyBaseScale{};
    PooledSoundSource* leakLoopHandle = nullptr;
    // The renderers' own material copies, destroyed with the balloon.
    VelmoEngine::Material* bodyMaterial = nullptr;
    VelmoEngine::Material* overlayMaterial = nullptr;

    void Ctor();
    // At init, so the pool's clones are ready before the pump takes one.
    void OnInitHook() override { InitBalloon(); }
    void OnUpdateHook() override { UpdateBalloon(); }
    void OnTeardownHook() override;
    // The set-up before the first update (not the engine's Initialize).
    void InitBalloon();
    void UpdateBalloon();
    void OnAmountChanged(float change) override;
    void ResetState();
    void LetGo();
    void SetStretch(VelmoEngine::Vector3 v, float a);
    void SetColour(VelmoEngine::Color c);
    void ApplyLabel(VelmoEngine::Material* m);
    void ApplyRecipe(MixRecipe* r);
    void Squeak(float pitch);
    VelmoEngine::Material* GetBodyMaterial();
    VelmoEngine::Vector3 ClampToAnchor(VelmoEngine::Vector3 p);
    void ReturnIfLanded();
    void OnFlightStarted() {}
    void OnFlightEnded() {}
    void OnLabelChanged() {}

    // The label integer and texture on the body material.
    void SetLabel(int32_t index, VelmoEngine::Texture* texture);
};

class BalloonPump : public PourReceiver
{
public:
    VelmoEngine::Joint* nozzleJoint = nullptr;
    LiquidVessel* gasTank = nullptr;
    BalloonPool* balloonPool = nullptr;
    VelmoEngine::Renderer* nozzleRenderer = nullptr;
    MixRoomContent* room = nullptr;
    VelmoEngine::AnimationCurve* hissCurve = nullptr;
    LiquidVessel* balloon = nullptr;
    int32_t releaseId = 0;
    int32_t pressureId = 0;
    int32_t scrollId = 0;
    float releaseTimer = 1.0f;
    float pressure = 0.0f;
    int32_t lastReceiveFrame = 0;
    bool receiving = false;
    bool lookApplied = false;
    LiquidColour* gasColour = nullptr;
    MixRecipe* gasRecipe = nullptr;
    VelmoEngine::Quaternion baseRotation{};
    LiquidColour* defaultColour = nullptr;
    MixingVessel* mixingVessel = nullptr;
    PooledSoundSource* hissHandle = nullptr;
    PooledSoundSource* motorHandle = nullptr;
    bool reportPending = true;
    float shakeTimer = 0.0f;
    float shakeAmplitude = 0.0f;
    float scrollSpeed = 0.0f;
    VelmoEngine::Material* nozzleMaterial = nullptr;

    void Ctor();
    void Start() { Initialize(); }
    void Update() { UpdatePump(); }
    void OnDestroy();
    void Initialize();
    void Receive(LiquidColour* c, MixRecipe* r) override;
    void UpdatePump();
    void ReleaseBalloon();
    BalloonItem* DetachBalloon();
    void Shake(float x);
    void OnTankChanged();
    bool get_LookApplied() { return lookApplied; }
    LiquidVessel* get_Balloon() { return balloon; }
    void OnNozzleHit() {}

private:
    void TakeBalloon();
    void ApplyRoomLabel(VelmoEngine::Material* material);
};

class BalloonHolder : public VelmoEngine::MonoBehaviour
{
public:
    BalloonPool* pool = nullptr;

    bool HasWaiting() { return Head() != nullptr; }
    VelmoEngine::Vector3 GetHeadPosition();

private:
    BalloonItem* Head();
};

void RegisterBalloonClasses(XentraImage* image);
void RegisterBalloonPumpClasses(XentraImage* image);
} // namespace Game

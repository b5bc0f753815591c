#pragma once
// The slime's animated character: its face with the two eyes the gaze
// moves, played by the model's legacy animation.
//
// SlimeModelModule instantiates the model under its mount, registers the
// eyes with the gaze module and runs one routine at a time on the slime
// (idle with fidgets, greeting, long hold, suction, tug, spin, covered,
// hover, dance). Each frame it sways the mount with the manager's two
// shared curves, hides model parts that pass behind the model plane, and
// watches the body for fast spins and for something lying on it.

#include <cstdint>

#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class Animation;
class AnimationState;
class GameObject;
class WaitForSeconds;
} // namespace VelmoEngine

namespace Game
{
// The eye-name set the gaze modules share: three pairs of eye and pupil.
// The slime's model uses the first and the third pair.
extern const char* const kEyeNames[6];

class SlimeModelRoutine;

class RendererDepthEntry : public XentraObject
{
public:
    VelmoEngine::Renderer* renderer = nullptr;
    VelmoEngine::Transform* transform = nullptr;
    bool visible = true;
};

class SlimeModelModule : public SlimeMonsterModule
{
public:
    // Parts of the model found by name.
    static constexpr const char* kDepthExclusion = "Shadow";
    static constexpr const char* kNoDancePart = "Dance Bow";
    static constexpr const char* kSpecialPupilA = "Special Pupil L";
    static constexpr const char* kSpecialPupilB = "Special Pupil R";

    enum State : int32_t
    {
        kNone = 0,
        kIdle = 1,
        kGreeting = 2,
        kLongHold = 3,
        kSuction = 4,
        kTug = 5,
        kSpin = 6,
        kCovered = 7,
        kHover = 8,
        kDance = 9
    };

    VelmoEngine::GameObject* modelPrefab = nullptr;
    VelmoEngine::Transform* modelMount = nullptr;
    SlimeTouchModule* touchModule = nullptr;
    SlimeVoiceModule* voiceModule = nullptr;
    SlimeManager* slimeManager = nullptr;
    VelmoEngine::GameObject* model = nullptr;
    VelmoEngine::Animation* modelAnimation = nullptr;
    XentraString* greetClipA = nullptr;
    XentraString* greetClipB = nullptr;
    XentraString* reactClip = nullptr;
    XentraString* heldClip = nullptr;
    XentraString* idleClip = nullptr;
    XentraString* stretchClip = nullptr;
    XentraString* suckClip = nullptr;
    XentraString* fidgetClipA = nullptr;
    XentraString* fidgetClipB = nullptr;
    XentraString* tugStartClip = nullptr;
    XentraString* tugProgressClip = nullptr;
    XentraString* heldAltClip = nullptr;
    XentraString* kind13FidgetA = nullptr;
    XentraString* kind13FidgetB = nullptr;
    XentraString* kind2FidgetA = nullptr;
    XentraString* kind2FidgetB = nullptr;
    XentraString* restingIdleClip = nullptr;
    XentraString* kind2RestingIdleClip = nullptr;
    XentraString* kind4IdleClip = nullptr;
    XentraString* kind2IdleClip = nullptr;
    XentraString* kind1IdleClip = nullptr;
    XentraString* kind3IdleClip = nullptr;
    XentraString* hoverEndClip = nullptr;
    XentraString* spinClip = nullptr;
    XentraString* spinEndClip = nullptr;
    XentraString* coveredClip = nullptr;
    XentraString* danceClip = nullptr;
    XentraString* specialIdleClip = nullptr;
    int32_t state = 0;
    XentraListRef<RendererDepthEntry*> depthRenderers;
    VelmoEngine::Material* keepVisibleMaterial = nullptr;
    XentraString* currentFidgetClip = nullptr;
    bool sucking = false;
    float suckLevel = 0.0f;
    bool tugging = false;
    float tugLevel = 0.0f;
    bool hovering = false;
    bool spinning = false;
    float spinTimer = 0.0f;
    bool covered = false;
    float coverTimer = 0.0f;
    bool inDanceWindow = false;
    bool resting = false;
    VelmoEngine::ContactFilter2D upwardFilter{};
    VelmoEngine::Vector3 mountRestPosition{};
    VelmoEngine::Quaternion mountRestRotation{};
    VelmoEngine::Transform* popPart = nullptr;
    VelmoEngine::Vector3 popPartPosition{};
    PooledSoundSource* loopSound = nullptr;
    ToyRoomKindEntry* kindEntry = nullptr;
    bool greetSoundPlayed = false;
    // The slime's variant options (off for the room's ordinary slimes).
    bool popPartOption = false;
    bool noDanceOption = false;
    bool specialVariantOption = false;
    // The wait every timed play yields, made once: a greeting on each bump
    // would otherwise leave one behind.
    VelmoEngine::WaitForSeconds* timedWait = nullptr;
    // The one routine object every restart reuses, made on the first.
    SlimeModelRoutine* routineObject = nullptr;

    static int32_t instanceCounter;
    static XentraArrayRef<VelmoEngine::RaycastHit2D> rayHits;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Begin();
    void BuildModel(VelmoEngine::GameObject* prefab);
    void Step();
    void Sway(float x);
    void SaveMountRest();
    void StartGreeting();
    XentraIEnumerator* CreateIdleRoutine();
    void ShowPopPart();
    XentraString* GetIdleClip() { return resting ? restingIdleClip : idleClip; }
    void HoldPose(XentraString* clip, float time);
    VelmoEngine::Transform* GetModelTransform();

    void BeginSuck(SuctionRecord* record) override;
    void UpdateSuck(SuctionRecord* record) override;
    void EndSuck(SuctionRecord* record) override;
    void BeginTug(TugRecord* record) override;
    void UpdateTug(TugRecord* record) override;
    void EndTug(TugRecord* record) override;
    void SetResting(bool on) override;
    void BeginHover(Toy* toy) override;
    void EndHover(Toy* toy) override;

    // The routines' steps.
    void Restart(int32_t routine);
    bool IsHeldLong();
    bool IsDanceTime();
    float DanceValue();
    void CrossFade(XentraString* clip, float fade);
    bool IsPlaying(XentraString* clip);
    VelmoEngine::AnimationState* StateOf(XentraString* clip);
    XentraObject* PlayTimed(XentraString* clip, float fade);
    XentraString* PickGreeting();

private:
    void StepDepth();
    void StepSpin();
    void StepCover();
    void PickKindClips();
};

// One of the model's routines (the state it runs in picks its steps).
class SlimeModelRoutine : public XentraIEnumerator
{
public:
    SlimeModelModule* module = nullptr;
    XentraObject* current = nullptr;
    bool disposing = false;
    int32_t step = 0;
    int32_t routine = 0;
    // The idle routine's clip, its copy of the resting flag, its fidget
    // threshold and elapsed time; the suction and tug routines' level; the
    // dance routine's state.
    XentraString* clip = nullptr;
    bool restingCopy = false;
    float threshold = 0.0f;
    float elapsed = 0.0f;
    float level = 0.0f;
    VelmoEngine::AnimationState* danceState = nullptr;

    // Set while MoveNext runs a step; a restart asked then waits in
    // pendingRoutine until the step returns (-1: none).
    bool stepping = false;
    int32_t pendingRoutine = -1;

    static SlimeModelRoutine* New(SlimeModelModule* module, int32_t routine);
    // Starts the object over as a fresh routine of the given kind.
    void Begin(int32_t routine);
    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
    void Dispose() { disposing = true; }

private:
    bool StepRoutine();
    bool Frame();
    bool ToIdle();
    bool Idle();
    bool Greeting();
    bool LongHold();
    bool Pull(bool tug);
    bool Spin();
    bool Covered();
    bool Hover();
    bool Dance();
};

// Draws a slime's body in its face's shape: each frame, after the skin
// has moved its pivot, the body takes the face's shape (wide and flat as
// the expression falls, flattened along the skin's axis by a heavy
// slime's impact) and the skin's suction offset toward the nozzle. A
// scale or place that another sets on the body (a morph takes the new
// kind's) becomes the body's rest.
class SlimeRenderer : public VelmoEngine::MonoBehaviour
{
public:
    SlimeMonster* slime = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Vector3 restScale{};
    VelmoEngine::Vector3 restPosition{};
    // What the last frame wrote on the body.
    VelmoEngine::Vector3 writtenScale{};
    VelmoEngine::Vector3 writtenPosition{};
    float expression = 1.0f;
    VelmoEngine::Vector2 shape{1.0f, 1.0f};
    VelmoEngine::Vector3 suctionOffset{};
    float impactValue = 0.0f;

    void Start();
    void LateUpdate();
};

void RegisterSlimeModelClasses(XentraImage* image);
} // namespace Game

// Probes of the rail levels' behaviours in the first room: a rail along x in
// front of the camera with the rail camera riding it (its start-up steps
// run by the probe, since the first room's content is no rail level), and
// a door that a tap enters and a drag hands to the rail camera.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/QualityTierSettings.h"
#include "Managed/Game/Props/CuckooClock.h"
#include "Managed/Game/Shared/GameConstants.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/Game/Levels/ArrivalContent.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/Game/Levels/TransitionScreen.h"
#include "Managed/Game/Levels/CameraArrivalContent.h"
#include "Managed/Game/Levels/RoomItems.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Props/PeekingCreatures.h"
#include "Managed/Game/Props/SmallComponents.h"
#include "Managed/Game/Props/SmallMotion.h"
#include "Managed/Game/Sound/TransitionMusicMix.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/ScreenFader.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Paths/PathRanges.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/Game/Shared/LogConsole.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Managed/Game/Paths/PathRowSpawner.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Runtime/Utilities/Random.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/Game/Paths/SplineMeshBender.h"
#include "Managed/Game/Shared/ErrorReporter.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/Game/Touch/ColliderTouchButton.h"
#include "Managed/Game/Touch/TouchAnimationTrigger.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/Touch/TouchToys.h"
#include "Managed/Game/Touch/TouchSpinner.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/Game/Helpers/TouchValueBehaviour.h"
#include "Managed/Game/Touch/TouchSlideMover.h"
#include "Managed/Game/Touch/LevelDoorButton.h"
#include "Managed/Game/TargetTouch/ChallengeTarget.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Formats into a fixed 512-byte buffer, so text past 511 characters is cut off without notice. The
// line then goes to the engine's log behind the prefix "PROBE ", which marks the probes' output
// among the other messages.
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

// Makes an engine object by hand: allocate, run the named constructor, then set the active flag.
// Passing false lets a caller add components and fill their fields before anything on the object
// wakes. The callers that do this end by calling SetActive(true), or leave the object asleep and
// run its steps themselves.
VelmoEngine::GameObject* NewObject(const char* name, bool active)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    // The allocation can give null, and the constructor on the next line would then run on
    // nothing, so the failure is raised here as a managed out-of-memory exception.
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    go->SetActive(active);
    return go;
}
} // namespace

// Builds a walk, a rail manager and a camera rig at start, then steps the camera from its own
// update, because the rig object stays inactive. Each frame moves the camera first and reads it
// afterwards, so a report shows the state that the same frame produced.
class RailCameraProbe : public ModularBehaviour
{
public:
    // Null until the start hook has built the rig. The update hook takes null as a sign that there
    // is nothing to step yet.
    RailCamera* view = nullptr;
    // Time of the previous update. Together with the current time it turns a moment into one
    // frame: a mark counts as reached in the frame that crosses it.
    float lastTime = 0.0f;
    // Path parameter noted at 3.45 s, before the stroke's effect is judged. The reading at 3.95 s
    // is compared with it.
    float startParameter = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // The walk: one straight curve along x, 3 units in front of the camera.
        Transform* camera = Transform::Of(TouchInputCamera());
        // Three units along the camera's own forward direction, so the walk is in view whatever
        // pose the first room gives its camera. The curve and the rig are both placed relative to
        // this point.
        const Vector3 ahead = camera->get_position() + camera->get_forward() * 3.0f;
        VelmoEngine::GameObject* railObject = NewObject("Walk", true);
        VelmoEngine::GameObject* pathObject = NewObject("Walk Path", true);
        Transform::Of(pathObject->get_transform())->SetParent(Transform::Of(railObject->get_transform()), false);
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(pathObject);
        // ResetPath runs first, and the loop after it then overwrites all four control points.
        // They land at x offsets of -6, -2, 2 and 6. Even spacing makes a cubic curve run at
        // constant speed, x = -6 + 12t, so the rig's offset of -2 is the parameter 1/3.
        path->ResetPath();
        for (int i = 0; i < 4; ++i)
            path->points.At(i) = ahead + Vector3{-6.0f + 4.0f * static_cast<float>(i), 0.0f, 0.0f};
        Rail* rail = VelmoEngine::Generic::AddComponent<Rail>(railObject);
        rail->speedAxis = 1;
        // The rail's own set-up steps are called directly and before the manager is added, so the
        // manager collects a rail that already has its parts and its prepared path.
        rail->CacheParts();
        rail->Prepare();
        RailManager* manager = VelmoEngine::Generic::AddComponent<RailManager>(NewObject("Rails", true));
        manager->CollectRails();

        // The rig starts at the walk's first third; its components stay
        // inactive so that the probe runs their steps.
        VelmoEngine::GameObject* rigObject = NewObject("Rig", false);
        Transform* rig = Transform::Of(rigObject->get_transform());
        rig->set_position(ahead + Vector3{-2.0f, 0.0f, 0.0f});
        view = VelmoEngine::Generic::AddComponent<RailCamera>(rigObject);
        // The rig transform is on the same object as the camera component. Its position was set
        // above, before the rail info copies it further down.
        view->rig = rig;
        view->followRate = 10.0f;
        // Two keys: a factor of 0.2 at time 0 rising to 1.0 at time 1.
        const float speedKeys[2][2] = {{0.0f, 0.2f}, {1.0f, 1.0f}};
        view->speedCurve = NewFlatCurve(speedKeys, 2);
        view->CacheServices();
        // The camera's touch handler is added by hand, since the inactive rig gets no activation
        // that could do it. The method is bound by its name, so "HandleTouches" has to match the
        // name the rail camera registers.
        TouchInputAddHandler(TouchHandlerDelegate::Create(view, "HandleTouches"), TouchPriority::Entry(3));
        // The rail info starts from the rig's actual pose, so the first step has no jump to make
        // up. A transition of -1 is the value that AlcoveProbe also starts from, while values
        // between 0 and 1 are read there as a crossing under way.
        view->railInfo.position = rig->get_position();
        view->railInfo.rotation = rig->get_rotation();
        view->railInfo.transition = -1.0f;
        // As the rail level's content says: the rig turns to face along the
        // walk, so a drag's depth component runs along it.
        view->railInfo.forwardDepth = true;
        // Runs after the curve, the services and the rail info are in place. The probe line below
        // prints whether it left a positive drive per pixel.
        view->Calibrate(TouchInputCamera());

        // A speed curve ending at 0 gives its value at 0, not NaN.
        const float endsAtZero[1][2] = {{0.0f, 0.5f}};
        Probe("rail factor at an end time of 0: %.2f; drive per pixel %s", RailCamera::TravelFactor(NewFlatCurve(endsAtZero, 1), 3.0f),
              view->drivePerPixel > 0.0f ? "positive" : "none");

        // The move sound's pause is drawn every frame, also while the
        // momentum is too low for a sound: one draw from the shared generator.
        const RandState before = GetGlobalRandom();
        // Counts random draws by comparing generator states. The state is saved, one move-sound
        // step is run, and the state is saved again. The generator is then wound back and advanced
        // by one known draw. If both ends match in all four words, the step made exactly one draw.
        view->PlayMoveSound(1.0f / 60.0f);
        const RandState after = GetGlobalRandom();
        RandState once = before;
        GetGlobalRandom() = once;
        // The drawn number is thrown away, because the call is here to advance the generator by
        // one float draw.
        VelmoEngine::Random::Range(2.5f, 6.0f);
        const RandState expected = GetGlobalRandom();
        // Puts the generator back to where the move-sound step left it, so the comparison itself
        // does not shift the random numbers that the rest of the run sees.
        GetGlobalRandom() = after;
        const auto same = [](const RandState& a, const RandState& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
        // The match with one draw is tested first, then the match with the untouched state.
        // Whatever fits neither is reported as "other draws".
        Probe("rail move sound while slow: %s", same(after, expected) ? "one draw" : (same(after, before) ? "no draw" : "other draws"));
        // Clears what the out-of-turn call left in the timer, so the stepped frames start from 0.
        view->moveSoundTimer = 0.0f;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!view)
            return;
        // The inactive rig gets no update of its own, so this call is what moves the camera. It
        // comes before the readings below, which would otherwise lag one frame behind.
        view->UpdateCamera();
        const float now = VelmoEngine::Time::get_time();
        const float t = view->GetPathPosition();
        // True in the single frame that crosses the moment. With the last frame at 3.44 and this
        // one at 3.46, the mark 3.45 fires now and not again, since the next frame starts from
        // 3.46. It depends on lastTime being stored at the very end of the update. A long frame
        // can cross several marks, and all of them then report.
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(3.45f))
        {
            startParameter = t;
            Probe("rail before %.3f touches %d", t, static_cast<int>(view->touches.Count()));
        }
        // A change of up to 0.01 in either direction counts as "stays", so tiny drift is not taken
        // for movement. From 0.333, for instance, the parameter has to pass 0.343 to count as
        // "rises".
        if (at(3.95f))
            Probe("rail dragging %s speed %s", t > startParameter + 0.01f ? "rises" : (t < startParameter - 0.01f ? "falls" : "stays"), view->GetSpeed() > 0.0f ? "up" : "zero");
        if (at(4.05f))
            Probe("rail reversed speed %.3f fling %.1f", view->GetSpeed(), view->fling.get_magnitude());
        // By now the strokes should be over: the line shows how many touches the camera still
        // holds and whether the fling that is left keeps within a length of 30.
        if (at(5.0f))
            Probe("rail after touches %d fling %s", static_cast<int>(view->touches.Count()), view->fling.get_magnitude() <= 30.0f ? "capped" : "over");
        lastTime = now;
    }
};


// A listener and filter on a dragged plate: counts the calls and keeps the
// proxy on z = 0.
class DragCounter : public VelmoEngine::MonoBehaviour
{
public:
    // Plain call counts. SpringDragProbe compares filtered with updated: a drag that asks its
    // filter at the start and on every update gives at least updated + 1 filter calls.
    int32_t begun = 0, updated = 0, ended = 0, filtered = 0;

    void OnDragBegin(TouchDragController*, Vector3) { ++begun; }
    void OnDragUpdate(TouchDragController*, Vector3) { ++updated; }
    void OnDragEnd(TouchDragController*, Vector3) { ++ended; }
    Vector3 FilterDragPoint(Vector3 point)
    {
        ++filtered;
        return Vector3{point.x, point.y, 0.0f};
    }
};

// A filter alone on a plate: the plain one is reached through its reflected
// method, the typed one through the typed call it sets.
class PlainDragFilter : public VelmoEngine::MonoBehaviour
{
public:
    int32_t filtered = 0;
    Vector3 FilterDragPoint(Vector3 point)
    {
        ++filtered;
        return Vector3{point.x, point.y, 0.0f};
    }
};

// Adds no behaviour of its own: the method hides the base one and passes on to it, so both kinds
// count in the same field and a caller can read either through PlainDragFilter. What sets it apart
// is the typed call set for this class in RegisterCorridorProbes.
class TypedDragFilter : public PlainDragFilter
{
public:
    Vector3 FilterDragPoint(Vector3 point) { return PlainDragFilter::FilterDragPoint(point); }
};

namespace
{
// The game's 2D convention (the camera on +z looking down -z) and a finger
// held at the middle of the screen.
TouchRecord* HeldFingerBeforeCamera()
{
    // Moves the game's own camera as a side effect, so a probe that calls this has to place its
    // objects around the origin afterwards. The camera ends up 8 units from the plane z = 0.
    Transform* camera = Transform::Of(TouchInputCamera());
    camera->set_position(Vector3{0.0f, 0.0f, 8.0f});
    // The quaternion (0, 1, 0, 0) is a half turn about y. The camera then looks down -z, and the
    // right side of the screen is world -x.
    camera->set_rotation(VelmoEngine::Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
    TouchRecord* finger = TouchRecord::New();
    finger->phase = TouchRecord::kHeld;
    // Start and current position are the same, so the finger has not moved yet when a drag begins.
    // The record is made by hand, and the probe that receives it changes its position and phase
    // directly.
    finger->position = finger->startPosition = VelmoEngine::Vector2{VelmoEngine::Screen::get_width() * 0.5f,
                                                                    VelmoEngine::Screen::get_height() * 0.5f};
    return finger;
}
} // namespace

// Runs one SpringDrag2D object through several drags in turn. The start hook does a drag without a
// listener and two measured drags with filters, then leaves a fourth drag on the listened plate
// running. The update hook pulls that one sideways until the finger is lifted. Each drag is
// released before the next begins, since they share the controller and its proxy object.
class SpringDragProbe : public ModularBehaviour
{
public:
    SpringDrag2D* drag = nullptr;
    TouchRecord* finger = nullptr;
    VelmoEngine::GameObject* plate = nullptr;
    DragCounter* counter = nullptr;
    int32_t frames = 0;

    // A dynamic body with a collider and a target joint that starts disabled, so the probe can see
    // the drag switch the joint on. Gravity is 0, so the plate moves through the joint and does
    // not fall. A listened plate also stores its listener in counter, which would replace an
    // earlier one; one such plate is made here.
    VelmoEngine::GameObject* NewPlate(const char* name, Vector3 at, bool listened)
    {
        VelmoEngine::GameObject* go = NewObject(name, true);
        Transform::Of(go->get_transform())->set_position(at);
        VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody2D>(go)->set_gravityScale(0.0f);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider2D>(go);
        VelmoEngine::Generic::AddComponent<VelmoEngine::TargetJoint2D>(go)->set_enabled(false);
        if (listened)
            counter = VelmoEngine::Generic::AddComponent<DragCounter>(go);
        return go;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        drag = SpringDrag2D::New();

        // Nobody listens: no controller back, but the drag is on, its filter
        // asked at the start and on every update.
        finger = HeldFingerBeforeCamera();
        // Placed off centre at (3, 3, 0), so it does not overlap the plate at the origin that is
        // dragged later.
        VelmoEngine::GameObject* silent = NewPlate("Silent Plate", Vector3{3.0f, 3.0f, 0.0f}, false);
        TouchDragController* none = drag->Begin(silent, finger);
        Probe("spring silent returned %s dragging %d proxy %d", none ? "controller" : "none", drag->IsDragging() ? 1 : 0,
              drag->proxyObject->get_activeSelf() ? 1 : 0);
        // Ends the silent drag, so the same controller can begin the next one.
        drag->Release();
        // A thousand updates of a drag: the reflected filter's boxed answers
        // show in the heap (so the measure sees them); the typed one makes
        // no managed garbage. The slime's filter is typed.
        auto thousandUpdates = [&](PlainDragFilter* filter, int64_t* growth) {
            // Begin comes before the first heap reading, so what it allocates is left out of the
            // measure. The thousand updates run inside one frame with a finger that does not move,
            // which leaves the repeated filter calls as the thing being measured.
            drag->Begin(filter->get_gameObject(), finger);
            const int64_t before = xentra_gc_get_used_size();
            for (int i = 0; i < 1000; ++i)
                drag->UpdateDrag();
            *growth = xentra_gc_get_used_size() - before;
            // The growth has been stored by now, so the release cannot add to it. The returned
            // count covers the whole drag: one call at the start and one per update make 1001.
            drag->Release();
            return filter->filtered;
        };
        int64_t plainGrowth = 0, typedGrowth = 0;
        auto* plain = VelmoEngine::Generic::AddComponent<PlainDragFilter>(NewPlate("Plain Plate", Vector3{-3.0f, 3.0f, 0.0f}, false));
        auto* typed = VelmoEngine::Generic::AddComponent<TypedDragFilter>(NewPlate("Typed Plate", Vector3{-3.0f, -3.0f, 0.0f}, false));
        // The plain filter is the control measurement. Its growth has to be above 0 for the typed
        // filter's "none" to mean anything.
        const int32_t plainCalls = thousandUpdates(plain, &plainGrowth);
        const int32_t typedCalls = thousandUpdates(typed, &typedGrowth);
        // The slime's typed call is looked up on its class alone, so no slime has to be built for
        // this check.
        Probe("spring filters plain %d grows %s, typed %d heap growth %s, slime typed %d", plainCalls, plainGrowth > 0 ? "yes" : "no", typedCalls,
              typedGrowth == 0 ? "none" : std::to_string(typedGrowth).c_str(),
              DragPointFilterCallOf(XentraClassBinding<SlimeMonster>::klass) ? 1 : 0);

        // The finger is at the screen's centre and the camera looks straight at the origin, so
        // this drag starts in the middle of the plate. It is left running for the update hook.
        plate = NewPlate("Plate", Vector3{0.0f, 0.0f, 0.0f}, true);
        TouchDragController* got = drag->Begin(plate, finger);
        Probe("spring begin returned %s joint %d", got == drag ? "itself" : "other", drag->TargetJoint() && drag->TargetJoint()->get_enabled() ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Covers the time before the start hook as well as the time after the release. Once the
        // drag has ended, the frame count stands still and the report cannot come twice.
        if (!drag || !drag->IsDragging())
            return;
        ++frames;
        // Eight pixels to the right each frame, so 40 frames make 320 pixels. Screen right is
        // world -x here, which is why the final check compares the size of x and not its sign.
        finger->position.x += 8.0f;
        // The phase changes before UpdateDrag in the same frame, so that very update sees the
        // lifted finger and can end the drag.
        if (frames == 40)
            finger->phase = TouchRecord::kEnded;
        if (drag->UpdateDrag())
            return;
        // Read before Release, because the line below also checks that the release switched the
        // proxy off. The joint pointer is taken here for the same reason: afterwards it shows
        // whether the joint was disabled.
        const Vector3 proxy = drag->GetProxyPosition();
        VelmoEngine::TargetJoint2D* joint = drag->TargetJoint();
        const float x = Transform::Of(plate->get_transform())->get_position().x;
        drag->Release();
        // The plate counts as "followed" if it is more than 0.5 from its start at x = 0 and less
        // than 1 from the proxy. The first test rules out a plate that stayed put, the second one
        // that flew off by itself.
        Probe("spring end frames %d calls %d %d %d filtered %s proxy z %.2f plate %s joint off %d proxy off %d dragging %d", frames,
              counter->begun, counter->updated, counter->ended, counter->filtered >= counter->updated + 1 ? "each" : "not",
              proxy.z, std::fabs(x) > 0.5f && std::fabs(x - proxy.x) < 1.0f ? "followed" : "still", joint && !joint->get_enabled() ? 1 : 0,
              drag->proxyObject->get_activeSelf() ? 0 : 1, drag->IsDragging() ? 1 : 0);
    }
};

// The 3-D spring drag on boxes in front of the camera: a silent box, then a
// box whose listener is also its filter and whose anchor marker names the
// joint's connected anchor, followed until a cancel ends the drag.
class SpringDrag3DProbe : public ModularBehaviour
{
public:
    SpringDrag3D* drag = nullptr;
    TouchRecord* finger = nullptr;
    VelmoEngine::GameObject* box = nullptr;
    DragCounter* counter = nullptr;
    int32_t frames = 0;
    // Starts true and is cleared by the first frame whose proxy or grab offset differs from the
    // probe's own calculation. It therefore speaks for all the frames together.
    bool smoothed = true;

    // The 3-D counterpart of the plate: a body without gravity and a box collider. No joint is
    // added here; the probe reads the one that the drag controller itself holds.
    VelmoEngine::GameObject* NewBox(const char* name, Vector3 at, bool listened)
    {
        VelmoEngine::GameObject* go = NewObject(name, true);
        Transform::Of(go->get_transform())->set_position(at);
        VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody>(go)->set_useGravity(false);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        if (listened)
            counter = VelmoEngine::Generic::AddComponent<DragCounter>(go);
        return go;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        drag = SpringDrag3D::New();
        finger = HeldFingerBeforeCamera();

        // The box without a listener is a throwaway: it stands off centre at (3, 3, 0), and no
        // field keeps it.
        TouchDragController* none = drag->Begin(NewBox("Silent Box", Vector3{3.0f, 3.0f, 0.0f}, false), finger);
        Probe("spring3d silent returned %s dragging %d proxy %d", none ? "controller" : "none", drag->IsDragging() ? 1 : 0,
              drag->proxyObject->get_activeSelf() ? 1 : 0);
        drag->Release();

        // The box is away from the origin on all three axes, so a wrong axis shows in the printed
        // numbers. The filter flattens z, which means a proxy for this box should read 0 there and
        // not 2.
        box = NewBox("Box", Vector3{1.0f, -1.0f, 2.0f}, true);
        VelmoEngine::GameObject* anchor = NewObject("Box Anchor", true);
        // The marker stands 0.5 above the box's centre. An anchor taken from the marker can
        // therefore be told from one taken from the box itself.
        Transform::Of(anchor->get_transform())->set_position(Vector3{1.0f, -0.5f, 2.0f});
        VelmoEngine::Generic::AddComponent<DragAnchorMarker>(box)->anchor = Transform::Of(anchor->get_transform());
        TouchDragController* got = drag->Begin(box, finger);
        auto* joint = static_cast<VelmoEngine::Joint*>(drag->joint);
        // Anchor and proxy are read right after Begin, before any update has moved the proxy
        // towards the finger.
        const Vector3 connected = joint->get_connectedAnchor();
        const Vector3 proxy = drag->GetProxyPosition();
        Probe("spring3d begin returned %s begun %d filtered %d proxy %.2f %.2f %.2f anchor %.2f %.2f %.2f body %s", got == drag ? "itself" : "other",
              counter->begun, counter->filtered, proxy.x, proxy.y, proxy.z, connected.x, connected.y, connected.z,
              Transform::Of(box->get_transform()) == drag->GetBodyTransform() ? "box" : "other");
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // The counter doubles as the end mark: it is cleared after the final report.
        if (!drag || !drag->IsDragging() || !counter)
            return;
        ++frames;
        const float dt = VelmoEngine::Time::get_deltaTime();
        // Both values have to be taken before UpdateDrag, which overwrites them. The expected step
        // is worked out from where the proxy and the offset were, not from where they are now.
        const Vector3 before = drag->GetProxyPosition();
        const Vector3 offset = drag->grabOffset;
        // The cancel comes ahead of the update in frame 10, so the last update is still compared
        // with the expected step before the drag is found to be over.
        if (frames == 10)
            drag->Cancel();
        const bool going = drag->UpdateDrag();
        // The proxy goes dt x 20 of the way to the finger's point plus the
        // offset, which itself fades by dt x 10 (the filter keeps z at 0).
        const Vector3 faded = Vector3::Lerp(offset, Vector3{}, dt * 10.0f);
        // The goal uses the offset after it has faded, not the one from before the update. At 60
        // frames a second dt is 1/60: the offset keeps 5/6 of its length and the proxy covers 1/3
        // of the way to the goal. The finger is at rest, so reading its world point after the
        // update gives the same point.
        Vector3 goal = drag->GetTouchWorldPoint(finger) + faded;
        goal.z = 0.0f;
        Vector3 expected = Vector3::Lerp(before, goal, dt * 20.0f);
        expected.z = 0.0f;
        // Small tolerances absorb rounding between the two calculations. The offset gets the
        // tighter one, since it comes from a single blend.
        if (Vector3::Distance(drag->GetProxyPosition(), expected) > 1e-4f || Vector3::Distance(drag->grabOffset, faded) > 1e-5f)
            smoothed = false;
        if (going)
            return;
        drag->Release();
        // The release has run by now, so body, joint and proxy are shown as it leaves them, and
        // the three listener counts are final.
        Probe("spring3d end frames %d calls %d %d %d smoothed %d body %s joint %s proxy off %d dragging %d", frames, counter->begun,
              counter->updated, counter->ended, smoothed ? 1 : 0, drag->GetBodyTransform() ? "kept" : "none",
              static_cast<VelmoEngine::Joint*>(drag->joint)->get_connectedBody() ? "connected" : "free", drag->proxyObject->get_activeSelf() ? 0 : 1,
              drag->IsDragging() ? 1 : 0);
        counter = nullptr;
    }
};

// A gate that refuses and counts; a drag receiver that counts.
class RefusingGate : public EntryGate
{
public:
    // The count asked shows that the door consulted its gate. The count entered should stay at 0,
    // because the gate below refuses every time.
    int32_t asked = 0, entered = 0;
    bool MayEnter() override
    {
        ++asked;
        return false;
    }
    void OnEntered() override { ++entered; }
};

// Stands in wherever a probe needs a receiver for touches: the door and trigger probes read its
// count. RigSpawnProbe uses it to make an object the root's drag receiver, and ClockProbe uses it
// as a behaviour whose enabled flag can be watched.
class CountingReceiver : public VelmoEngine::MonoBehaviour
{
public:
    int32_t adopted = 0;
    void AdoptTouch(TouchRecord*) { ++adopted; }
};

// Puts one door in front of the camera with a gate that refuses, and makes a counting receiver the
// world root's drag controller. The two reports after the strokes show which way each touch went:
// a tap to the gate, a drag to the receiver.
class EntranceDoorProbe : public ModularBehaviour
{
public:
    EntranceDoor* door = nullptr;
    RefusingGate* gate = nullptr;
    CountingReceiver* receiver = nullptr;
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        VelmoEngine::GameObject* go = NewObject("Door", true);
        Transform* t = Transform::Of(go->get_transform());
        // Five units straight ahead, so the middle of the door is at the middle of the screen. The
        // scale then makes the unit box 2 wide, 2 high and 0.2 deep.
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        t->set_localScale(Vector3{2.0f, 2.0f, 0.2f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        gate = VelmoEngine::Generic::AddComponent<RefusingGate>(go);
        door = VelmoEngine::Generic::AddComponent<EntranceDoor>(go);
        door->entryGate = gate;
        receiver = VelmoEngine::Generic::AddComponent<CountingReceiver>(NewObject("Receiver", true));
        // Without a world root there is nowhere to hand a dragged touch to, and the adopted count
        // would stay 0.
        WorldRoot* root = GameRootGet<WorldRoot>();
        if (root)
            root->dragController = receiver;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (door && at(3.9f))
            Probe("door tap asked %d entered %d adopted %d held %d", gate->asked, gate->entered, receiver->adopted, door->heldTouch ? 1 : 0);
        // The counts are running totals. The drag's own share is the difference from the line
        // printed at 3.9 s.
        if (door && at(4.6f))
            Probe("door drag asked %d entered %d adopted %d held %d", gate->asked, gate->entered, receiver->adopted, door->heldTouch ? 1 : 0);
        lastTime = now;
    }
};

// The pooled sources' plays on a 2.0 s clip: a loop with a resumed
// position let go after 2.5 s of play and started again; a one-shot at 0.8
// faded out over a second; a one-shot played beyond its distance from the
// listener and one within it; a self-destroying play of the 0.25 s clip.
class PooledPlayProbe : public ModularBehaviour
{
public:
    LoopSoundAsset* loop = nullptr;
    OneShotSoundAsset* shot = nullptr;
    OneShotSoundAsset* shortShot = nullptr;
    // The source that PlayLoop gave last. It is handed back to PlayLoop each frame, and the
    // returned value replaces it.
    PooledSoundSource* loopHandle = nullptr;
    PooledSoundSource* fading = nullptr;
    VelmoEngine::GameObject* selfDestroying = nullptr;
    // The three start times use -1 for "not running". A step sets its time when it begins and puts
    // it back to -1 after its report, so each report comes once.
    float lastTime = 0.0f, loopStart = -1.0f, fadeStart = -1.0f, selfStart = -1.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
        const float now = VelmoEngine::Time::get_time();
        // The old time is copied so that lastTime can be stored here, ahead of the early return.
        // Marks that pass while there is no sound manager are skipped and do not pile up. The
        // helper below compares with this copy.
        const float before = lastTime;
        auto at = [&](float t) { return before < t && now >= t; };
        lastTime = now;
        if (!m)
            return;
        if (at(1.0f))
        {
            loopStart = now;
            loopHandle = m->PlayLoop(loop, nullptr);
        }
        if (loopHandle && loopStart >= 0.0f)
        {
            // The allowance of 1e-4 keeps a frame that lands at 2.49999 from waiting one more
            // frame. Up to that point the loop is requested again in every frame with its handle.
            if (now - loopStart < 2.5f - 1e-4f)
                loopHandle = m->PlayLoop(loop, loopHandle);
            else
            {
                // Let go after 2.5 s of play, then played again.
                const float playedTo = loopHandle->source->get_time();
                // The play position has been read above, while the source was still playing. On
                // the 2.0 s clip, 2.5 s of looping leaves it near 0.5. Then the source is
                // silenced, returned to the manager and asked for anew, in that order, to see
                // whether the same source comes back and where it resumes.
                loopHandle->Silence();
                m->ReleaseLoopSource(loopHandle);
                PooledSoundSource* again = m->PlayLoop(loop, nullptr);
                Probe("pooled loop played to %.2f resumed %s at %.2f", playedTo, again == loopHandle ? "same" : "other",
                      again ? again->source->get_time() : -1.0f);
                // Ends the loop step. The restarted loop is not requested again by this probe.
                loopStart = -1.0f;
            }
        }
        if (at(4.0f))
        {
            fading = m->PlayPooled(shot, 1.0f, -1.0f);
            Probe("pooled shot volume %.2f", fading ? fading->source->get_volume() : -1.0f);
            if (fading)
                fading->FadeOut(1.0f);
            fadeStart = now;
        }
        // Halfway through the one-second fade that began at 4.0 s. The allowance keeps rounding
        // from pushing the reading one frame later.
        if (fading && fadeStart >= 0.0f && now - fadeStart >= 0.5f - 1e-4f)
        {
            Probe("pooled fade at %.2f volume %.3f", now - fadeStart, fading->source->get_volume());
            fadeStart = -1.0f;
        }
        if (at(5.0f))
        {
            Transform* listener = Transform::Of(TouchInputCamera());
            m->SetListener(listener);
            // Plays are counted by the change in the manager's counter, so a sound that is dropped
            // for its distance shows as 0. The second difference subtracts the first one, which
            // keeps the two distances apart.
            const int32_t before = m->playCounter;
            m->PlayAtPosition(shortShot, listener->get_position() + Vector3{600.0f, 0.0f, 0.0f});
            const int32_t far = m->playCounter - before;
            m->PlayAtPosition(shortShot, listener->get_position() + Vector3{400.0f, 0.0f, 0.0f});
            Probe("pooled at distance 600 plays %d, 400 plays %d", far, m->playCounter - before - far);
        }
        if (at(6.0f))
        {
            selfDestroying = NewObject("Self Destroying", true);
            VelmoEngine::Generic::AddComponent<SelfDestroyingAudio>(selfDestroying)->Play(shortShot, false);
            selfStart = now;
        }
        // The field still holds the pointer after the object is destroyed, so the engine's own
        // test for a live object is used in place of a null check. The start time guards the step:
        // before 6 s the field is null, which this test would also call gone.
        if (selfStart >= 0.0f && !Object::op_Implicit(selfDestroying))
        {
            Probe("pooled self-destroying gone after %.2f", now - selfStart);
            selfStart = -1.0f;
        }
    }
};

// Sound assets over the test's three clips (the first two seconds long):
// two rounds of three plays from a bag of three, plays of a single clip, a
// source set up from an asset without clips, a drawn volume within its
// range, the volume variation with and without drawing, a pooled source
// never played, and a delayed one started at once (then read 1.2 s later:
// still playing on from that start).
class SoundAssetProbe : public ModularBehaviour
{
public:
    // Filled in from outside before the start hook runs. The checks index clips 0, 1 and 2, so at
    // least three are needed.
    XentraArrayRef<VelmoEngine::AudioClip*> clips;
    PooledSoundSource* hurried = nullptr;
    // The start time of the hurried source, or -1 when there is nothing left to report.
    float hurriedAt = -1.0f;

    // Makes an asset with the first count clips of the given array. The new asset gets its own
    // array, so assets made from the same clips do not share one. A count of 0 gives an empty
    // array, not a missing one, which is what the "no clips" case uses.
    static OneShotSoundAsset* NewAsset(XentraArrayRef<VelmoEngine::AudioClip*> from, int32_t count)
    {
        auto* asset = static_cast<OneShotSoundAsset*>(
            VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<OneShotSoundAsset>()));
        asset->clips = NewArray<VelmoEngine::AudioClip*>(count);
        for (int32_t i = 0; i < count; ++i)
            asset->clips.At(i) = from.At(i);
        return asset;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
        if (!m)
            return;
        OneShotSoundAsset* three = NewAsset(clips, 3);
        std::string rounds;
        for (int round = 0; round < 2; ++round)
        {
            // Cleared at the start of each round. Three plays can cover three clips only if none
            // repeats, so a single repeat within a round leaves a gap and the round reads
            // "missed".
            bool seen[3] = {false, false, false};
            for (int play = 0; play < 3; ++play)
            {
                VelmoEngine::AudioClip* picked = three->PickClip();
                for (int i = 0; i < 3; ++i)
                    seen[i] = seen[i] || picked == clips.At(i);
            }
            rounds += seen[0] && seen[1] && seen[2] ? "each" : "missed";
            rounds += round == 0 ? " " : "";
        }
        OneShotSoundAsset* one = NewAsset(clips, 1);
        int32_t same = 0;
        for (int i = 0; i < 5; ++i)
            same += one->PickClip() == clips.At(0) ? 1 : 0;
        auto* source = VelmoEngine::Generic::AddComponent<VelmoEngine::AudioSource>(NewObject("Asset Source", true));
        // The source gets a clip first, so that applying an asset without clips has something to
        // clear. A source that was empty from the start would pass the check without proving
        // anything.
        source->set_clip(clips.At(0));
        GameSoundManager::ApplyAssetToSource(source, NewAsset(clips, 0), false, 1.0f, -1.0f);
        const bool noClip = !Object::op_Implicit(source->get_clip());
        OneShotSoundAsset* drawn = NewAsset(clips, 1);
        // A base volume of 0.8 and a drawn factor of 0.5 to 1.0 give final volumes from 0.4 to
        // 0.8. Those are the limits that the report checks.
        drawn->volume = 0.8f;
        drawn->randomizeVolume = true;
        drawn->volumeRange = VelmoEngine::Vector2{0.5f, 1.0f};
        // The extremes start far outside any possible value, so the first draw replaces them.
        // After 200 draws they must lie within the limits and also be well apart: a volume stuck
        // at 0.6 would be within the range but would fail the spread test of 0.2.
        float low = 10.0f, high = -10.0f, lowVariation = 10.0f, highVariation = -10.0f;
        for (int i = 0; i < 200; ++i)
        {
            GameSoundManager::ApplyAssetToSource(source, drawn, false, 1.0f, -1.0f);
            low = std::fmin(low, source->get_volume());
            high = std::fmax(high, source->get_volume());
            const float v = drawn->GetVolumeVariation();
            lowVariation = std::fmin(lowVariation, v);
            highVariation = std::fmax(highVariation, v);
        }
        // Drawing goes off only after the loop. The last value in the report is the variation
        // without drawing.
        drawn->randomizeVolume = false;
        Probe("asset bag %s; single %d of 5 bag %d; no clips %s; volume %s; variation %s, off %.2f", rounds.c_str(), same,
              one->clipBag ? one->clipBag.Count() : 0, noClip ? "cleared" : "kept",
              low >= 0.4f - 1e-5f && high <= 0.8f + 1e-5f && high - low > 0.2f ? "within 0.4 0.8" : "outside",
              lowVariation >= 0.5f && highVariation <= 1.0f && highVariation - lowVariation > 0.25f ? "within 0.5 1" : "outside",
              drawn->GetVolumeVariation());
        // This source has an audio source but has not been played. It shows how IsFinished answers
        // for one that never began.
        auto* idle = VelmoEngine::Generic::AddComponent<PooledSoundSource>(NewObject("Idle Source", true));
        idle->source = VelmoEngine::Generic::AddComponent<VelmoEngine::AudioSource>(idle->get_gameObject());
        OneShotSoundAsset* later = NewAsset(clips, 1);
        later->delay = 1.0f;
        // The asset asks for a delay of one second, so right after the call the source should not
        // be playing yet. StartSource then starts it ahead of its time.
        hurried = m->PlayPooled(later, 1.0f, -1.0f);
        const bool waited = hurried && !hurried->source->get_isPlaying();
        if (hurried)
            m->StartSource(hurried);
        hurriedAt = VelmoEngine::Time::get_time();
        Probe("asset never played finished %d; delayed waits %d then plays %d", idle->IsFinished() ? 1 : 0, waited ? 1 : 0,
              hurried && hurried->source->get_isPlaying() ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // At 1.2 s the delay of 1.0 s would have run out as well. A source that goes on from its
        // early start reads 1.2 on the 2.0 s clip, while one started again by the delay would read
        // about 0.2.
        if (!hurried || hurriedAt < 0.0f || VelmoEngine::Time::get_time() < hurriedAt + 1.2f)
            return;
        Probe("asset started early at %.1f", hurried->source->get_time());
        hurriedAt = -1.0f;
    }
};

// A level content that notes, at each of its leaving hooks, whether the
// loader holds the pending level, touch dispatch is on and the game was
// saved since the probe asked to leave.
std::string s_LeaveNotes;

class OrderedLeaveContent : public LevelContentBehaviour
{
public:
    // Adds one entry to the shared notes, with a comma before all but the first, so the order of
    // the text is the order of the calls. A missing loader or root is written as 0.
    void Note(const char* hook)
    {
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        WorldRoot* root = GameRootGet<WorldRoot>();
        char line[96];
        // The saved flag relies on LeaveOrderProbe setting lastSaveTime to -1 just before it asks
        // to leave. A time of 0 or later then means a save since that moment.
        std::snprintf(line, sizeof line, "%s%s pending %d dispatch %d saved %d", s_LeaveNotes.empty() ? "" : ", ", hook,
                      loader && loader->HasPendingLevel() ? 1 : 0, TouchInputIsDispatchEnabled() ? 1 : 0,
                      root && root->lastSaveTime >= 0.0f ? 1 : 0);
        s_LeaveNotes += line;
    }
    void OnLeaveRequested() override { Note("requested"); }
    void OnLeaveStarted() override { Note("started"); }
    void OnLeaveCommitted() override { Note("committed"); }
};

// Leaves the first room twice in one frame at 3 s, through a level content
// of its own, for the first room again: the hooks' notes of the one
// transition that starts.
class LeaveOrderProbe : public ModularBehaviour
{
public:
    float lastTime = 0.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        const bool due = lastTime < 3.0f && now >= 3.0f;
        lastTime = now;
        WorldRoot* root = GameRootGet<WorldRoot>();
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        // Once per play: the room it reloads has the probe again.
        static bool left = false;
        // Level index 1 is used below, so the list must have at least two entries. If something is
        // missing in the one frame that crosses 3 s, the probe does nothing, because the mark does
        // not come again.
        if (!due || left || !root || !loader || loader->levels.Length() < 2)
            return;
        // Set before the transition starts. The flag is static, so the probe in the reloaded room
        // finds it set and does not leave again.
        left = true;
        root->levelContent = VelmoEngine::Generic::AddComponent<OrderedLeaveContent>(NewObject("Ordered Content", false));
        root->lastSaveTime = -1.0f;
        // The same request twice in one frame. If the second one were accepted too, the hook names
        // would appear twice in the notes.
        loader->StartTransition(loader->levels.At(1), 1, Vector3{});
        loader->StartTransition(loader->levels.At(1), 1, Vector3{});
        // Printed as soon as both calls have returned, so the line holds the hooks that had run by
        // then.
        Probe("leave order %s", s_LeaveNotes.c_str());
    }
};

// A kick reaction: its one own operation counts the kicks.
class SpinKickCounter : public VelmoEngine::MonoBehaviour
{
public:
    // React is found through the method registered for this class. The spinner is given the
    // counter as one of its kick reactions, which makes the count a record of kicks that got that
    // far.
    int32_t kicks = 0;
    virtual void React() { ++kicks; }
};

// A globe at the screen's centre that a tap kicks by 150 degrees a second
// against a friction of 100; later the probe turns it backwards hard.
class CorridorSpinnerProbe : public ModularBehaviour
{
public:
    // Supplied from outside. Its clips are also used for the kick sound.
    LoopSoundAsset* loopSound = nullptr;
    Corridors::TouchSpinner* globe = nullptr;
    SpinKickCounter* counter = nullptr;
    OneShotSoundAsset* kickSound = nullptr;
    float lastTime = 0.0f, widestAngle = 0.0f, lowestSpeed = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::Camera* camera = TouchInputCamera();
        VelmoEngine::GameObject* go = NewObject("Globe", false);
        // Pixel (512, 384) at a depth of 5 units, the centre of a 1024 by 768 screen, which is
        // where the touches land.
        Transform::Of(go->get_transform())->set_position(camera->ScreenToWorldPoint(Vector3{512.0f, 384.0f, 5.0f}));
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        counter = VelmoEngine::Generic::AddComponent<SpinKickCounter>(go);
        globe = VelmoEngine::Generic::AddComponent<Corridors::TouchSpinner>(go);
        // Both ends of the range are equal, so a kick adds exactly 150 and the stopping time can
        // be predicted: 150 / 100 = 1.5 s after 3.5 s gives 5.0 s.
        globe->kickRange = {150.0f, 150.0f};
        globe->loopSound = loopSound;
        kickSound = static_cast<OneShotSoundAsset*>(
            VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<OneShotSoundAsset>()));
        kickSound->clips = loopSound->clips;
        globe->kickSound = kickSound;
        globe->kickReactions = NewArray<VelmoEngine::MonoBehaviour*>(1);
        globe->kickReactions.At(0) = counter;
        // Activated last, when the sounds, the range and the reaction are in place.
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!globe)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float t) { return lastTime < t && now >= t; };
        // The extremes are kept every frame, because the reports check limits that could be broken
        // between two marks.
        widestAngle = std::fmax(widestAngle, std::fabs(globe->angle));
        lowestSpeed = std::fmin(lowestSpeed, globe->speed);
        // Kicked at 3.5 s (the tap at 3.8 s finds it turning): 150 at 100 a second stops at 5.0 s.
        if (at(4.95f))
            Probe("spinner turning %d kicks %d", globe->speed > 0.0f ? 1 : 0, counter->kicks);
        if (at(5.05f))
            Probe("spinner rest %d", globe->speed == 0.0f ? 1 : 0);
        if (at(5.5f))
            globe->AddSpin(-5000.0f);
        if (at(5.6f))
        {
            Probe("spinner backwards %.0f loop volume %.3f", globe->speed, globe->loopHandle ? globe->loopHandle->volumeScale : -1.0f);
            // Ten times the friction. From a cap of 1000 the globe needs at most one second to
            // stop, so it is at rest by the check at 6.8 s.
            globe->friction = 1000.0f;
        }
        if (at(6.8f))
        {
            // The lowest speed must lie between -1000 and -990. The push of -5000 was then cut to
            // the cap and did not merely fall short of it. The widest angle below 360 shows that
            // the angle is wrapped.
            Probe("spinner braked %d capped %d angle within %d", globe->speed == 0.0f ? 1 : 0, lowestSpeed >= -1000.0f && lowestSpeed < -990.0f ? 1 : 0, widestAngle < 360.0f ? 1 : 0);
            // From here on a touch may kick a globe that is still turning, and the friction goes
            // back to 100 for the taps that follow.
            globe->kickWhileSpinning = true;
            globe->friction = 100.0f;
        }
        if (at(7.4f))
            Probe("spinner kicks %d speed %.0f", counter->kicks, globe->speed);
        // The last kick's source handed round the whole pool to other
        // sounds, then a kick: the sound now on that source plays on.
        GameSoundManager* sounds = SingletonGetInstance<GameSoundManager>();
        if (at(7.5f) && sounds && globe->kickSource)
        {
            // The play id identifies one use of a source. The source object can stay the same
            // while the id changes, and that is how the probe notices that the pool has given it
            // to another sound.
            PooledSoundSource* previous = globe->kickSource;
            const int32_t previousPlay = previous->playId;
            // As many plays as the pool has one-shot sources, which goes round it once and so
            // reaches the source of the last kick.
            for (int32_t i = 0; i < sounds->oneShotCount; ++i)
                sounds->PlayPooled(kickSound, 1.0f, -1.0f);
            const bool reused = previous->playId != previousPlay && previous->source->get_isPlaying();
            // A kick without a touch, called directly. The globe still remembers the old source,
            // which now plays another sound, so the kick must leave it running.
            globe->OnTouchBegan(nullptr);
            const bool playsOn = previous->source->get_isPlaying();
            // The counter-check: this source does belong to the latest kick. The next kick should
            // stop it and move to a different one, so both conditions are part of the result.
            PooledSoundSource* own = globe->kickSource;
            globe->OnTouchBegan(nullptr);
            Probe("spinner kick source reused %d plays on %d, own kick stopped %d", reused ? 1 : 0, playsOn ? 1 : 0,
                  own && own != globe->kickSource && !own->source->get_isPlaying() ? 1 : 0);
        }
        lastTime = now;
    }
};

// A two-state control on a collider filling the screen's height, tapped
// and dragged upward by the test's touches: its value, target and drag at
// the moments the test asks about; put back off between the strokes.
class TouchValueProbe : public ModularBehaviour
{
public:
    TouchValueBehaviour* control = nullptr;
    float lastTime = 0.0f;
    // Consecutive frames with a finger on the control that is not dragging. It falls back to 0 as
    // soon as either condition ends.
    int32_t restingFrames = 0;
    float leanAt3 = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::Camera* camera = TouchInputCamera();
        VelmoEngine::GameObject* go = NewObject("Control", false);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->ScreenToWorldPoint(Vector3{512.0f, 384.0f, 5.0f}));
        // Forty units tall at a depth of 5, so an upward drag stays on the collider from one end
        // of the screen to the other.
        t->set_localScale(Vector3{1.0f, 40.0f, 1.0f});
        auto* box = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        control = VelmoEngine::Generic::AddComponent<TouchValueBehaviour>(go);
        control->hitColliders = NewArray<VelmoEngine::Collider*>(1);
        control->hitColliders.At(0) = box;
        go->SetActive(true);
    }

    // Puts the control back to a clean off state. Value, smoothed value and coasting speed are
    // cleared together, since a leftover in one of them would carry into the next stroke.
    void Off()
    {
        control->isOn = control->isCoasting = false;
        control->value = control->smoothedValue = control->coastVelocity = 0.0f;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!control)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        // A tap held from 3.5 to 4.0 s.
        if (at(3.95f))
            Probe("value resting %.2f on %d", control->value, control->isOn ? 1 : 0);
        if (at(4.05f))
            Probe("value tapped on %d", control->isOn ? 1 : 0);
        if (at(4.75f))
            Probe("value rising %.2f", control->value);
        if (at(5.6f))
            Probe("value settled %.2f", control->value);
        if (at(6.0f) || at(8.0f))
            Off();
        if (at(10.0f))
        {
            // The reset comes first to stop any coasting. The control is then set on, with both
            // values at 1, so the next tap starts from a settled on state.
            Off();
            control->isOn = true;
            control->value = control->smoothedValue = 1.0f;
        }
        // A finger resting on the control for a tap (from 3.5 and from
        // 10.5 s): the value on its 3rd and 9th frame of rest.
        const bool tapping = now < 6.0f || now > 10.0f;
        // The strokes between 6 and 10 s are left out, because their fingers also rest for 0.4 s
        // before they move and would be counted as taps.
        restingFrames = tapping && control->isTouched && !control->isDragging ? restingFrames + 1 : 0;
        if (restingFrames == 3)
            leanAt3 = control->value;
        if (restingFrames == 9)
            Probe("value leaning from %.4f to %.4f", leanAt3, control->value);
        if (at(10.95f))
            Probe("value held on %.2f on %d", control->value, control->isOn ? 1 : 0);
        if (at(11.05f))
            Probe("value untapped on %d", control->isOn ? 1 : 0);
        // Fingers down at 6.7 and 8.7 s, dragged from 7.1 and 9.1 s, released at 7.3 and 9.3 s.
        if (at(7.25f) || at(9.25f))
            Probe("value dragging %d at %.3f", control->isDragging ? 1 : 0, control->dragValue);
        // Read 0.05 s after the finger is lifted, so the release has been handled and the coasting
        // is still young.
        if (at(7.35f) || at(9.35f))
            Probe("value released on %d coasting %d by %.3f", control->isOn ? 1 : 0, control->isCoasting ? 1 : 0, control->coastVelocity);
        lastTime = now;
    }
};

// The corridor as it plays: every half second the rail camera's place on
// the walk, the globe's speed, the drawer's travel and the teapot's lift,
// and where the toys and doors stand on the screen (top-left pixels).
// The corridor's console told of a warning, then of an exception: after
// each, the selected entry's icon, the error toggle and the panel.
class ConsoleProbe : public ModularBehaviour
{
public:
    // Counts updates, not seconds. The messages and reports are timed by frames, because the
    // console needs a frame to build its entries.
    int32_t frame = 0;

    // Finds the console by name and prints nothing if it is absent. The entry's kind is told by
    // comparing its sprite with the console's own warning and error icons, so no text has to be
    // parsed.
    static void Report(const char* after)
    {
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Log Console"));
        auto* console = go ? VelmoEngine::Generic::GetComponent<LogConsole>(go) : nullptr;
        if (!console)
            return;
        LogConsoleEntry* entry = LogConsoleEntry::selected;
        VelmoEngine::Sprite* icon = entry && entry->iconImage ? entry->iconImage->get_sprite() : nullptr;
        const char* kind = !icon ? "none" : icon == console->warningIcon ? "warning" : icon == console->errorIcon ? "error" : "other";
        Probe("console after %s icon %s toggle %d panel %d visible %d", after, kind, console->errorToggle->get_isOn() ? 1 : 0,
              console->consolePanel->get_activeSelf() ? 1 : 0, LogConsole::visible ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        // A message goes in at frame 60 and is reported at 63, then an exception at 66 and its
        // report at 69. The three frames between leave the console time to take each message in.
        ModularBehaviour::OnUpdateHook();
        // The console builds what came in on its next frame.
        switch (frame++)
        {
            case 60: VelmoEngine::Debug::LogWarning("console probe warning", nullptr); break;
            case 63: Report("warning"); break;
            case 66:
                // The exception is built and logged directly, without being thrown, so the probe's
                // own update is not cut short.
                VelmoEngine::Debug::LogException(
                    xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "console probe exception"));
                break;
            case 69: Report("exception"); break;
            default: break;
        }
    }
};

// Kept across the level change: each time touch dispatch goes off or comes
// back, the scene and the fade amount then; after it went off, the first
// frame the fade covers anything.
class TransitionWatch : public VelmoEngine::MonoBehaviour
{
public:
    // Dispatch is taken to be off at first, so the first update with dispatch on writes an "on"
    // line.
    bool wasOn = false, watchingFade = false;

    void Update()
    {
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        ScreenFader* fader = loader ? loader->screenFade : nullptr;
        // A fade of -1 stands for "no fader", which also happens while there is no loader. It is
        // below 0, so it cannot pass for a fade that has begun.
        const float fade = Object::op_Implicit(fader) ? fader->GetFadeAmount() : -1.0f;
        const bool on = TouchInputIsDispatchEnabled();
        const std::string scene = Utf8(VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_name());
        if (on != wasOn)
            Probe("corridor dispatch %s in %s fade %.2f", on ? "on" : "off", scene.c_str(), fade);
        // Starts waiting for the fade when dispatch goes from on to off. The check below runs in
        // the same update, so a fade that is already visible in this frame is reported at once.
        if (wasOn && !on)
            watchingFade = true;
        if (watchingFade && fade > 0.0f)
        {
            Probe("corridor fade rising %.3f", fade);
            watchingFade = false;
        }
        wasOn = on;
    }
};

class CorridorRoomProbe : public ModularBehaviour
{
public:
    // The top values and the counts run over the whole visit and are not reset between reports. A
    // printed line therefore shows the most that has happened up to that time, even if the moment
    // fell between two reports.
    float lastTime = 0.0f;
    float topGlobeSpeed = 0.0f, topDrawer = 0.0f, topLift = 0.0f;
    int32_t globeKicks = 0, bellPresses = 0;
    float seenKick = 0.0f;
    bool bellHeld = false;
    // The later toys: the lamp's widest swing and whether its dust flew; the
    // machine's launches, most balls in flight, furthest along an arc and
    // landings; the creatures' startles; the drawer's brightest glow; the
    // vane's and the floating lamp's widest moves from their starts.
    float topSwing = 0.0f, topArc = 0.0f, topGlow = 0.0f, topVane = 0.0f, topBob = 0.0f;
    int32_t launches = 0, topFlying = 0, landings = 0, startles = 0, seenLaunch = 0;
    bool dustFlew = false, burstFlew = false, started = false;
    // The machine's lamp: times it came on, frames it was on with no ball
    // in the lit stretch, frames a ball was in the stretch with it off.
    int32_t lightings = 0, litIdle = 0, darkPassing = 0;
    bool lampWasLit = false;
    // Last seen state of the two peekers, in the order crate, plant. It is needed to notice a
    // change of state from one frame to the next.
    int32_t peekState[2] = {0, 0};
    VelmoEngine::Quaternion lampStart{}, vaneStart{};
    Vector3 bobStart{};

    // The angle in degrees of the turn that takes one rotation to the other. The absolute value is
    // needed because q and -q are the same rotation. The clamp keeps rounding from handing acos a
    // number above 1, which would give NaN. For a quarter turn the dot product is 0.7071, its acos
    // 45 degrees, and doubled that is 90.
    static float AngleBetween(VelmoEngine::Quaternion a, VelmoEngine::Quaternion b)
    {
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::fmin(1.0f, dot)) * 57.29578f;
    }

    // Each flag is set by the report it belongs to, once that has found its objects. Until then
    // the attempt is repeated every frame.
    bool reportedKey = false, reportedConsole = false, watching = false;
    // Counts the frames from 27 s on. The first one logs the mark and leaves the count at 1, the
    // second makes it 2, and the third makes it 3, which is above 2, so the console is read two
    // frames after the mark.
    int32_t framesSinceMark = 0;

    // The walk's key aimed at the clock: refreshed against the scene (as the
    // engine's refresh would), it keeps the direction it was written with.
    void ReportClockKey()
    {
        auto* keys = Named<PathKeyTable>("Walk");
        PathKey* key = keys ? keys->GetKey(1) : nullptr;
        Transform* clock = Named<Transform>("Cuckoo Clock");
        if (!key || !clock || !keys->path)
            return;
        // The direction is copied before Refresh overwrites it. A distance of 0.000 means that the
        // stored direction already matched the scene.
        const Vector3 written = key->direction;
        key->Refresh(keys->path);
        Probe("corridor clock key mode %d at clock %d moved %.3f", key->mode, key->target == clock ? 1 : 0,
              Vector3::Distance(written, key->direction));
        reportedKey = true;
    }

    // The hidden console: one entry per message logged, the last selected,
    // the panel shut while nothing went wrong.
    void ReportConsole()
    {
        auto* console = Named<LogConsole>("Log Console");
        if (!console)
            return;
        // The newest message is compared by its text with the selected entry. The count of
        // messages is printed next to the count of entries, so a message that got no entry shows
        // as a difference.
        XentraString* last = console->messages.Count() > 0 ? console->messages.At(console->messages.Count() - 1) : nullptr;
        const bool lastSelected = LogConsoleEntry::selected && LogConsoleEntry::selected->messageText &&
                                  Utf8(LogConsoleEntry::selected->messageText->get_text()) == Utf8(last);
        Probe("corridor console messages %d entries %d last selected %d panel %d", console->messages.Count(),
              console->container->get_childCount(), lastSelected ? 1 : 0, console->consolePanel->get_activeSelf() ? 1 : 0);
        reportedConsole = true;
    }

    // Takes the toys' extremes and counts once a frame. The lamp, vane, floating lamp and launcher
    // must all be there, or the frame is skipped. The other pieces are optional, and each is
    // looked at on its own.
    void WatchToys()
    {
        Transform* lamp = Named<Transform>("Lamp Pivot");
        Transform* vane = Named<Transform>("Clock Vane");
        Transform* bob = Named<Transform>("Floating Lamp");
        auto* launcher = Named<SpinningLauncher>("Toy Machine");
        if (!lamp || !vane || !bob || !launcher)
            return;
        // The starting poses are taken in the first frame that has all the toys. The widest moves
        // are measured from them.
        if (!started)
        {
            lampStart = lamp->get_rotation();
            vaneStart = vane->get_rotation();
            bobStart = bob->get_position();
            started = true;
        }
        topSwing = std::fmax(topSwing, AngleBetween(lamp->get_rotation(), lampStart));
        topVane = std::fmax(topVane, AngleBetween(vane->get_rotation(), vaneStart));
        topBob = std::fmax(topBob, Vector3::Distance(bob->get_position(), bobStart));
        if (auto* dust = Named<VelmoEngine::ParticleSystem>("Lamp Dust"))
            dustFlew = dustFlew || dust->get_isPlaying();
        if (auto* burst = Named<VelmoEngine::ParticleSystem>("Machine Burst"))
        {
            // A landing is counted when the burst goes from still to playing. Two balls that land
            // during one burst count as one landing.
            const bool playing = burst->get_isPlaying();
            landings += playing && !burstFlew ? 1 : 0;
            burstFlew = playing;
        }
        // A launch is noticed by the launcher's next index having changed since the last frame, so
        // two launches within one frame would count once.
        if (launcher->nextIndex != seenLaunch)
            ++launches;
        seenLaunch = launcher->nextIndex;
        int32_t flying = 0;
        for (uint32_t i = 0; launcher->items && i < launcher->items.Length(); ++i)
        {
            LaunchedItem* item = launcher->items.At(static_cast<int32_t>(i));
            flying += item->IsActive() ? 1 : 0;
            // Progress along the arc is taken from balls in flight only, so a pooled ball that
            // waits with an old value does not count.
            if (item->IsActive())
                topArc = std::fmax(topArc, item->progress);
        }
        topFlying = std::max(topFlying, flying);
        WatchMachineLamp(launcher);
        if (auto* glow = Named<VelmoEngine::Renderer>("Drawer Glow"))
            topGlow = std::fmax(topGlow, glow->get_material()->GetFloat(xentra_string_new("_Fade")));
        const char* peekers[2] = {"Crate Peeker", "Plant Peeker"};
        for (int i = 0; i < 2; ++i)
            if (auto* peeker = Named<PeekingCreature>(peekers[i]))
            {
                // A startle: out to retreating before its time out is up.
                if (peekState[i] == PeekingCreature::kOut && peeker->state == PeekingCreature::kRetreating &&
                    peeker->visibleTimer < peeker->visibleTime)
                    ++startles;
                // Stored after the comparison, so the next frame can tell that the creature was
                // out just before it began to retreat.
                peekState[i] = peeker->state;
            }
    }

    // The lamp follows last frame's balls: the triggers run before the
    // launcher moves them on, so a ball is compared with where it was.
    void WatchMachineLamp(SpinningLauncher* launcher)
    {
        // The switch is on the launcher's own object, and its second target is taken as the lamp.
        // With no switch or no target there, the lamp counts stay as they are.
        auto* lamp = Named<ActivationSwitch>("Toy Machine");
        if (!lamp || !lamp->secondTarget)
            return;
        const bool lit = lamp->secondTarget->get_gameObject()->get_activeSelf();
        lightings += lit && !lampWasLit ? 1 : 0;
        lampWasLit = lit;
        bool passing = false, nearEdge = false;
        for (uint32_t i = 0; launcher->items && i < launcher->items.Length(); ++i)
        {
            LaunchedItem* item = launcher->items.At(static_cast<int32_t>(i));
            const float t = item->progress;
            // Two stretches, one inside the other. A ball from 0.4 to 0.7 surely ought to light
            // the lamp; one from 0.2 to 0.95 might. The band between them is a tolerance: with a
            // ball at 0.3, neither a lit nor a dark lamp is counted as wrong.
            passing = passing || (item->IsActive() && t > 0.4f && t < 0.7f);
            nearEdge = nearEdge || (item->IsActive() && t > 0.2f && t < 0.95f);
        }
        // Lit without a ball even in the wide stretch, and dark with a ball in the narrow one, are
        // the two kinds of mismatch. Both are counted in frames, so their size shows how long the
        // mismatch lasted.
        litIdle += lit && !nearEdge ? 1 : 0;
        darkPassing += !lit && passing ? 1 : 0;
    }

    // Looks the object up by name on each call and keeps nothing, so a pointer from a room that
    // has been left cannot linger here. Null means that either the object or the component is
    // missing, and callers treat both alike. LandingRoomProbe uses it too.
    template<class T>
    static T* Named(const char* name)
    {
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new(name));
        return go ? VelmoEngine::Generic::GetComponent<T>(go) : nullptr;
    }

    // The place of an object as pixels from the top left. The camera counts y from the bottom, so
    // it is turned over with the screen's height: on a screen 768 high, a camera y of 600 becomes
    // 168. A missing object or camera gives the name followed by "none", so the list keeps its
    // order.
    static std::string ScreenOf(const char* name)
    {
        Transform* t = Named<Transform>(name);
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        if (!t || !camera)
            return std::string(name) + " none";
        const Vector3 p = camera->WorldToScreenPoint(t->get_position());
        char text[96];
        std::snprintf(text, sizeof text, "%s %.0f %.0f", name, p.x, static_cast<float>(VelmoEngine::Screen::get_height()) - p.y);
        return text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Made once and kept through level loads, so it can go on reporting when the corridor and
        // this probe are gone. That is why it is a separate object.
        if (!watching)
        {
            VelmoEngine::GameObject* watch = NewObject("Transition Watch", true);
            VelmoEngine::Generic::AddComponent<TransitionWatch>(watch);
            Object::DontDestroyOnLoad(watch);
            watching = true;
        }
        const float now = VelmoEngine::Time::get_time();
        auto* view = Named<RailCamera>("Camera Rig");
        auto* globe = Named<Corridors::TouchSpinner>("Globe");
        auto* drawer = Named<TouchSlideMover>("Drawer");
        Transform* teapot = Named<Transform>("Teapot");
        // These four are needed for every line below. Until they all exist nothing is printed, and
        // lastTime stays where it was.
        if (!view || !globe || !drawer || !teapot)
            return;
        topGlobeSpeed = std::fmax(topGlobeSpeed, globe->speed);
        topDrawer = std::fmax(topDrawer, drawer->travel);
        // A new kick is seen by the change of the last kick's time, not by the speed, since the
        // speed alone does not tell one kick from the next.
        if (globe->lastKickTime != seenKick)
            ++globeKicks;
        if (auto* bell = Named<ColliderTouchButton>("Bell"))
        {
            // Counts the change from free to held, so a long press is one press.
            if (bell->IsHeld() && !bellHeld)
                ++bellPresses;
            bellHeld = bell->IsHeld();
        }
        // The height 0.6 is taken as the teapot's resting place, so the lift is measured from
        // there: at y = 0.9 it is 0.3.
        topLift = std::fmax(topLift, teapot->get_position().y - 0.6f);
        seenKick = globe->lastKickTime;
        WatchToys();
        if (!reportedKey)
            ReportClockKey();
        // Before the door tap at 29.5 s, a frame after a message, so that
        // the console has built its entries.
        if (!reportedConsole && now >= 27.0f && framesSinceMark++ == 0)
            Probe("corridor console mark");
        else if (!reportedConsole && framesSinceMark > 2)
            ReportConsole();
        // True when the time passes a half second: 3.49 gives 6 and 3.51 gives 7. A slow frame
        // that skips a whole half second still prints one set of lines.
        if (std::floor(now * 2.0f) != std::floor(lastTime * 2.0f))
        {
            Rail* on = view->railInfo.rail;
            const Vector3 rig = Transform::Of(view)->get_position();
            Probe("corridor %.1f path %.3f rig %.2f %.2f %.2f globe %.0f kicks %d drawer %.2f top %.2f teapot lift %.2f bell %d on %s "
                  "crossing %.2f",
                  now, view->GetPathPosition(), rig.x, rig.y, rig.z, globe->speed, globeKicks, drawer->travel, topDrawer,
                  topLift, bellPresses, on ? Utf8(on->get_name()).c_str() : "none", view->railInfo.transition);
            Probe("corridor toys %.1f swing %.0f dust %d launches %d flying %d arc %.2f landings %d startles %d glow %.2f vane %.1f bob %.2f "
                  "peek %d %d",
                  now, topSwing, dustFlew ? 1 : 0, launches, topFlying, topArc, landings, startles, topGlow, topVane, topBob, peekState[0],
                  peekState[1]);
            Transform* row = Named<Transform>("Posts");
            Probe("corridor objects %.1f game objects %d posts %d", now,
                  static_cast<int32_t>(VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::GameObject>().Length()),
                  row ? row->get_childCount() - 1 : -1);
            Probe("corridor machine lamp %.1f lit %d lit idle %d dark passing %d now %d", now, lightings, litIdle, darkPassing,
                  lampWasLit ? 1 : 0);
            std::string places;
            for (const char* name : {"Globe", "Teapot", "Drawer", "Bell", "Arrival Door", "Mixing Door", "Landing Door", "Lamp Shade",
                                     "Toy Machine", "Crate Peeker", "Plant Peeker", "Machine Basket", "Machine Burst Point"})
                places += ScreenOf(name) + "; ";
            Probe("corridor screen %.1f %s", now, places.c_str());
        }
        lastTime = now;
    }
};

// The landing as it plays: every half second the rail camera's place on the
// walk and where the doors stand on the screen (top-left pixels).
class LandingRoomProbe : public ModularBehaviour
{
public:
    // Kept for the half-second test below, which works as it does in the corridor's probe.
    float lastTime = 0.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        // Borrows the lookup of CorridorRoomProbe. Without a rail camera the frame prints nothing.
        auto* view = CorridorRoomProbe::Named<RailCamera>("Camera Rig");
        if (view && std::floor(now * 2.0f) != std::floor(lastTime * 2.0f))
        {
            std::string places;
            for (const char* name : {"Corridor Door", "ToyRoom Door", "RouteRoom Door", "ActivityRoom Door", "Target Door"})
                places += CorridorRoomProbe::ScreenOf(name) + "; ";
            Probe("landing %.1f path %.3f screen %s", now, view->GetPathPosition(), places.c_str());
        }
        lastTime = now;
    }
};

// A rail level's way back: three entrances whose doors lead to a toy room
// record, a second record of the same scene and a route room record; the
// door back found for each level left (-1 none), among them a third toy
// room record that no door names.
class DoorBackProbe : public ModularBehaviour
{
public:
    // Each call makes a separate record, even for the same build index. The probe depends on that:
    // three records share index 8, so finding a door by record and finding it by scene can give
    // different answers.
    static LevelRecord* Record(int32_t buildIndex)
    {
        auto* record =
            static_cast<LevelRecord*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<LevelRecord>()));
        record->buildIndex = buildIndex;
        return record;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        LevelRecord* toy = Record(8);
        LevelRecord* toyOwn = Record(8);
        LevelRecord* route = Record(9);
        LevelRecord* activity = Record(10);
        LevelRecord* toyElsewhere = Record(8);
        // The order fixes the printed numbers: entrance 0 leads to toyOwn, 1 to toy and 2 to
        // route. toyOwn is put first on purpose: a search by build index alone would stop at 0 for
        // toy too.
        LevelRecord* targets[] = {toyOwn, toy, route};
        XentraArrayRef<LevelEntrance*> entrances = NewArray<LevelEntrance*>(4);
        for (int32_t i = 0; i < 3; ++i)
        {
            VelmoEngine::GameObject* go = NewObject("Door", true);
            VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
            // Entrance and door are components of the same object, which is how an entrance can be
            // matched with the level its door names.
            entrances.Data()[i] = VelmoEngine::Generic::AddComponent<LevelEntrance>(go);
            VelmoEngine::Generic::AddComponent<EntranceDoor>(go)->targetLevel = targets[i];
        }
        // The fourth entrance has no door.
        entrances.Data()[3] = VelmoEngine::Generic::AddComponent<LevelEntrance>(NewObject("Doorless", true));
        auto found = [&](LevelRecord* left) {
            // Turns the entrance found into its place in the array. No entrance, or one that is
            // not in the array, gives -1.
            LevelEntrance* entrance = RailEntranceLeadingTo(left, entrances);
            for (int32_t i = 0; i < 4; ++i)
                if (entrance && entrances.Data()[i] == entrance)
                    return i;
            return -1;
        };
        Probe("door back toy %d own %d elsewhere %d route %d activity %d none %d", found(toy), found(toyOwn), found(toyElsewhere),
              found(route), found(activity), found(nullptr));
    }
};

// A door with a handle above the screen's centre (at pixel 512, 200), the
// door leading to the first room: the handle's value a second after the
// script's first touch, and the time and value when it opened.
class DoorHandleProbe : public ModularBehaviour
{
public:
    // Null until the start hook has built the door and its handle.
    DoorHandle* handle = nullptr;
    float lastTime = 0.0f;
    bool reported = false;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::Camera* camera = TouchInputCamera();
        VelmoEngine::GameObject* doorObject = NewObject("Door", false);
        // Screen positions are counted from the bottom here. The handle at y = 568 is 200 pixels
        // below the top of a 768 pixel screen, which is the pixel the script touches. The door is
        // one unit further from the camera, so the handle is in front of it.
        Transform::Of(doorObject->get_transform())->set_position(camera->ScreenToWorldPoint(Vector3{512.0f, 600.0f, 6.0f}));
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(doorObject);
        EntranceDoor* door = VelmoEngine::Generic::AddComponent<EntranceDoor>(doorObject);
        // Level index 1, the first room. Opening the door therefore reloads the room that the
        // probe runs in.
        door->targetLevel = SingletonGetInstance<LevelLoader>()->levels.At(1);
        VelmoEngine::GameObject* go = NewObject("Handle", false);
        Transform::Of(go->get_transform())->set_position(camera->ScreenToWorldPoint(Vector3{512.0f, 568.0f, 5.0f}));
        auto* collider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        handle = VelmoEngine::Generic::AddComponent<DoorHandle>(go);
        handle->hitColliders = NewArray<VelmoEngine::Collider*>(1);
        handle->hitColliders.Data()[0] = collider;
        handle->settleTime = 0.3f;
        handle->invertDrag = true;
        handle->door = door;
        // Both objects stay asleep until the handle knows its colliders, its settings and its
        // door. The door wakes first, so it is running when the handle refers to it.
        doorObject->SetActive(true);
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!handle)
            return;
        const float now = VelmoEngine::Time::get_time();
        // The moment is taken from the first frame that sees the handle open, so it can be up to
        // one frame late.
        if (handle->opened && !reported)
        {
            reported = true;
            Probe("handle opened at %.2f value %.2f", now, handle->value);
        }
        // The room reloads once the handle opens: its new probe stays quiet.
        auto at = [&](float when) { return lastTime > 0.0f && lastTime < when && now >= when; };
        if (at(3.55f))
            Probe("handle held value %.2f", handle->value);
        if (at(4.2f))
            Probe("handle first opened %d value %.2f", handle->opened ? 1 : 0, handle->value);
        lastTime = now;
    }
};

// The player's rig (the root's drag receiver's object, turned 30 degrees)
// and two spawn points: one with a target at (3, 4, 5), one without.
class RigSpawnProbe : public ModularBehaviour
{
public:
    Transform* rig = nullptr;
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* rigObject = NewObject("Rig", true);
        rig = Transform::Of(rigObject->get_transform());
        // A yaw of 30 that the spawn target does not have, so the final yaw shows whether the
        // spawn point turned the rig or only moved it.
        rig->set_rotation(VelmoEngine::Quaternion::Euler(0.0f, 30.0f, 0.0f));
        // The receiver is added to the rig object itself and made the root's drag controller,
        // which ties the root to this rig.
        if (WorldRoot* root = GameRootGet<WorldRoot>())
            root->dragController = VelmoEngine::Generic::AddComponent<CountingReceiver>(rigObject);
        VelmoEngine::GameObject* target = NewObject("Spawn Target", true);
        Transform::Of(target->get_transform())->set_position(Vector3{3.0f, 4.0f, 5.0f});
        VelmoEngine::GameObject* spawn = NewObject("Spawn Point", false);
        // The spawn point sleeps until its target is set. The one without a target is awake from
        // its creation, so it has its turn first. A rig found away from (3, 4, 5) would show that
        // the empty one had interfered or that the other had not worked.
        VelmoEngine::Generic::AddComponent<RigSpawnPoint>(spawn)->spawnTarget = Transform::Of(target->get_transform());
        VelmoEngine::Generic::AddComponent<RigSpawnPoint>(NewObject("Empty Spawn Point", true));
        spawn->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        if (rig && lastTime < 2.0f && now >= 2.0f)
        {
            const Vector3 p = rig->get_position();
            Probe("rig at %.2f %.2f %.2f yaw %.1f", p.x, p.y, p.z, rig->get_eulerAngles().y);
        }
        lastTime = now;
    }
};

// Quality settings whose device sets hold every device and whose
// resolution flag was evaluated true (the half-size probe) or never
// evaluated (the full-size one): the screen size after start, and the flag.
class QualityHalfProbe : public ModularBehaviour
{
public:
    // Kept so that the report can read back whether the condition was evaluated, and with what
    // answer, after the settings have used it.
    FlagCondition* flag = nullptr;
    float lastTime = 0.0f;

    // The one point in which the half-size and the full-size probe differ. QualityFullProbe
    // overrides it, and the start hook calls it through the virtual slot.
    virtual bool FlagEvaluated() { return true; }

    // A new set with its fields untouched, which the probes use as one that holds every device.
    // QualityTierProbe builds its opposite from it.
    static DeviceGenerationSet* EveryDevice()
    {
        return static_cast<DeviceGenerationSet*>(
            VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<DeviceGenerationSet>()));
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        flag = static_cast<FlagCondition*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<FlagCondition>()));
        // Both fields get the same value. With true, the flag looks as if it had been worked out
        // and come out true; with false, it looks as if nobody had asked yet.
        flag->isComputed = flag->cachedAnswer = FlagEvaluated();
        VelmoEngine::GameObject* go = NewObject("Quality", false);
        auto* settings = VelmoEngine::Generic::AddComponent<QualityTierSettings>(go);
        settings->antialiasingDevices = EveryDevice();
        settings->fullFrameRateDevices = EveryDevice();
        settings->resolutionFlag = flag;
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        if (flag && lastTime < 2.0f && now >= 2.0f)
            Probe("quality screen %d x %d flag evaluated %d set %d", VelmoEngine::Screen::get_width(), VelmoEngine::Screen::get_height(),
                  flag->isComputed ? 1 : 0, flag->cachedAnswer ? 1 : 0);
        lastTime = now;
    }
};

class QualityFullProbe : public QualityHalfProbe
{
public:
    bool FlagEvaluated() override { return false; }
};

// The tier a device gets, read from the engine's own settings after each
// apply: first with every device in both sets (4 samples, vertical sync,
// 60 fps), then with the device outside the full-frame-rate set (30 fps
// without vertical sync) and outside the antialiasing set (no samples).
class QualityTierProbe : public ModularBehaviour
{
public:
    QualityTierSettings* settings = nullptr;
    float lastTime = 0.0f;

    // Starts from a set for every device and marks its answer as already computed, which is how
    // the probe gets a set that leaves the present device out, whatever device the test runs on.
    static DeviceGenerationSet* Outside()
    {
        DeviceGenerationSet* set = QualityHalfProbe::EveryDevice();
        set->isComputed = set->cachedAnswer = true;
        return set;
    }

    void Report(const char* when)
    {
        // Reads the native engine's settings directly and not through the managed classes, so the
        // line shows what reached the engine.
        const ::QualitySetting& level = ::GetQualitySettings().GetCurrent();
        Probe("quality tier %s frame rate %d vsync %d samples %d", when, ::GetTargetFrameRate(), level.vSyncCount, level.antiAliasing);
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* go = NewObject("Quality", false);
        settings = VelmoEngine::Generic::AddComponent<QualityTierSettings>(go);
        settings->antialiasingDevices = QualityHalfProbe::EveryDevice();
        settings->fullFrameRateDevices = QualityHalfProbe::EveryDevice();
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        if (settings && lastTime < 1.0f && now >= 1.0f)
        {
            Report("full");
            // The changes build on one another. The "slow" step swaps the frame-rate set. The
            // "plain" step swaps the antialiasing set and leaves the frame-rate set as it is, so
            // the last line should keep the lower frame rate and drop the samples as well.
            settings->fullFrameRateDevices = Outside();
            settings->ApplyQualitySettings();
            Report("slow");
            settings->antialiasingDevices = Outside();
            settings->ApplyQualitySettings();
            Report("plain");
        }
        lastTime = now;
    }
};

// A cuckoo clock with a straight swing curve, one hour and one minute hand,
// a gear and the door's and bird's clips (the probe's four clips: door
// open, door close, bird emerge, bird call), played from the --clock time
// the test gives: the calls of the chime (a call is a strike timer set
// anew while calls were left), when the door opened, whether the bird was
// touchable while out and is again shut (at reportAt), and the hands and
// the gear at 2 and 3 s.
class ClockProbe : public ModularBehaviour
{
public:
    // Supplied from outside, four clips in a fixed order: 0 and 1 go to the door, 2 and 3 to the
    // bird.
    XentraArrayRef<VelmoEngine::AnimationClip*> clips;
    float reportAt = 19.0f;
    // Above 0: a level change starts then (into the first room again), and
    // the chime and the minute hand are read then and 0.4 s later.
    float transitionAt = -1.0f;
    // The calls that were left, and below it the minute hand's angle, both taken as the transition
    // starts. They are compared 0.4 s later to see whether chime and hands go on meanwhile.
    int32_t leftAtTransition = 0;
    float minuteAtTransition = 0.0f;
    CuckooClock* clock = nullptr;
    Transform* gear = nullptr;
    // chimedAt is -1 until a strike count is first seen. lastTimer holds the strike timer of the
    // previous frame, so that a fresh start of the timer can be noticed.
    float lastTime = 0.0f, chimedAt = -1.0f, lastTimer = 0.0f;
    int32_t strikes = 0, lastLeft = 0;
    bool touchableSeen = false;

    // Two keys, (-1, -1) and (1, 1), with all tangents at 1. The curve gives back its input
    // between them, so the pendulum's swing is not reshaped.
    static VelmoEngine::AnimationCurve* Straight()
    {
        XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, 2)};
        keys.At(0).CtorWithTangents(-1.0f, -1.0f, 1.0f, 1.0f);
        keys.At(1).CtorWithTangents(1.0f, 1.0f, 1.0f, 1.0f);
        VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
        VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
        return curve;
    }

    // Adds two neighbouring clips under the names the clock asks for. The first index picks the
    // pair: 0 for the door, 2 for the bird.
    VelmoEngine::Animation* Animated(const char* name, int32_t first, const char* a, const char* b)
    {
        VelmoEngine::GameObject* go = NewObject(name, true);
        auto* animation = VelmoEngine::Generic::AddComponent<VelmoEngine::Animation>(go);
        animation->AddClipWhole(clips.At(first), xentra_string_new(a));
        animation->AddClipWhole(clips.At(first + 1), xentra_string_new(b));
        return animation;
    }

    static Transform* Part(const char* name) { return Transform::Of(NewObject(name, true)->get_transform()); }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* bird = NewObject("Bird", true);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(bird);
        // The bird's target is an ordinary behaviour whose enabled flag is all that is read.
        // Enabled means that the bird can be touched.
        VelmoEngine::Behaviour* birdTarget = VelmoEngine::Generic::AddComponent<CountingReceiver>(bird);
        VelmoEngine::GameObject* go = NewObject("Clock", false);
        clock = VelmoEngine::Generic::AddComponent<CuckooClock>(go);
        clock->pendulum = Part("Pendulum");
        clock->swingCurve = Straight();
        clock->birdTarget = birdTarget;
        clock->hourHands = NewArray<Transform*>(1);
        clock->hourHands.Data()[0] = Part("Hour Hand");
        clock->minuteHands = NewArray<Transform*>(1);
        clock->minuteHands.Data()[0] = Part("Minute Hand");
        clock->spinners = NewArray<ClockSpinner*>(1);
        clock->spinners.Data()[0] = xentra_new<ClockSpinner>();
        clock->spinners.Data()[0]->part = gear = Part("Gear");
        // Ninety degrees a second, so the gear's angles at 2 and 3 s should be a quarter turn
        // apart.
        clock->spinners.Data()[0]->speed = 90.0f;
        clock->doorAnimation = Animated("Door", 0, Names::kClockDoorOpen, Names::kClockDoorClose);
        clock->birdAnimation = Animated("Bird Body", 2, Names::kClockBirdEmerge, Names::kClockBirdCall);
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!clock)
            return;
        const float now = VelmoEngine::Time::get_time();
        if (clock->strikeCount > 0 && chimedAt < 0.0f)
            chimedAt = now;
        // Three signs together make a call: the timer went up, calls were left in the last frame,
        // and there is now exactly one fewer. Going from 3 left with a nearly spent timer to 2
        // left with a full one counts; an ordinary frame, in which the timer only runs down, does
        // not.
        if (clock->strikeTimer > lastTimer && lastLeft > 0 && clock->strikesLeft == lastLeft - 1)
            ++strikes;
        touchableSeen = touchableSeen || clock->birdTarget->get_enabled();
        lastTimer = clock->strikeTimer;
        lastLeft = clock->strikesLeft;
        if (lastTime < 2.0f && now >= 2.0f)
            Probe("clock start hour hand %.2f minute hand %.2f gear %.2f", clock->hourHands.At(0)->get_localEulerAngles().z,
                  clock->minuteHands.At(0)->get_localEulerAngles().z, gear->get_localEulerAngles().z);
        if (lastTime < 3.0f && now >= 3.0f)
            Probe("clock later gear %.2f", gear->get_localEulerAngles().z);
        // The test for lastTime above 0 keeps the reloaded room's probe from starting another
        // transition: its first frame already has a late time and would cross the mark at once.
        if (transitionAt > 0.0f && lastTime > 0.0f && lastTime < transitionAt && now >= transitionAt)
        {
            LevelLoader* loader = SingletonGetInstance<LevelLoader>();
            loader->StartTransition(loader->levels.At(1), 1, Vector3{});
            // Read after the transition has been asked for, within the same frame, so they are the
            // values it starts from.
            leftAtTransition = clock->strikesLeft;
            minuteAtTransition = clock->minuteHands.At(0)->get_localEulerAngles().z;
        }
        if (transitionAt > 0.0f && lastTime > 0.0f && lastTime < transitionAt + 0.4f && now >= transitionAt + 0.4f)
            Probe("clock in transition calls left %d then %d minute hand moved %.3f", leftAtTransition, clock->strikesLeft,
                  clock->minuteHands.At(0)->get_localEulerAngles().z - minuteAtTransition);
        // The final summary. The target's flag is read again here, so "seen 1 now 0" means that
        // the bird was touchable for a while and has been shut away.
        if (lastTime < reportAt && now >= reportAt)
            Probe("clock calls %d chimed %s touchable seen %d now %d left %d", strikes, chimedAt < 0.0f ? "never" : "yes", touchableSeen ? 1 : 0,
                  clock->birdTarget->get_enabled() ? 1 : 0, clock->strikesLeft);
        lastTime = now;
    }
};

// A level door button at the screen's centre leading to the first room
// again, its target's hold results written down as touches come.
class DoorButtonProbe : public ModularBehaviour
{
public:
    LevelDoorButton* button = nullptr;
    ChallengeTarget* target = nullptr;
    float lastTime = 0.0f;
    // Grows by one entry per sample and is printed in a single line at the end, so the sequence of
    // hold states can be compared as a whole.
    std::string seen;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::Camera* camera = TouchInputCamera();
        VelmoEngine::GameObject* go = NewObject("Door Button", false);
        Transform::Of(go->get_transform())->set_position(camera->ScreenToWorldPoint(Vector3{512.0f, 384.0f, 5.0f}));
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        // The renderer starts disabled. The closing line reads it through the target, to see
        // whether something has switched it on by then.
        VelmoEngine::Generic::AddComponent<VelmoEngine::SkinnedMeshRenderer>(go)->set_enabled(false);
        target = VelmoEngine::Generic::AddComponent<ChallengeTarget>(go);
        button = VelmoEngine::Generic::AddComponent<LevelDoorButton>(go);
        button->hitCamera = camera;
        button->touchTarget = target;
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        // Level index 1 is the first room again.
        button->targetLevel = loader->levels.At(1);
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!button)
            return;
        const float now = VelmoEngine::Time::get_time();
        // One sample after each touch of the script: held, then its result.
        for (float t : {5.05f, 5.3f, 6.05f, 6.3f, 7.1f, 7.3f})
            if (lastTime < t && now >= t)
                seen += std::string(seen.empty() ? "" : ", ") + (target->IsHolding() ? "held" : "free") + " " +
                        std::to_string(target->GetLastResult());
        // Comes after the last sample at 7.3 s, so all six are in the text.
        if (lastTime < 7.4f && now >= 7.4f)
            Probe("door button %s shown %d", seen.c_str(), target->targetRenderer->get_enabled() ? 1 : 0);
        lastTime = now;
    }
};

// Four touch animation triggers on the probe's 0.5 s clip, each with the
// test's short sound and a particle system of its own: a plain one, one
// that restarts its clip, one whose sound goes with the clip and one with
// no clip. Each is triggered at 3.0, 3.2 and 3.6 s; for each trigger, "a"
// when its clip started, "s" when a sound played, "p" when its particles
// started, "-" for nothing. A fifth, reacting to lifted fingers, stands
// under the screen's middle for the test's touches.
class TriggerProbe : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::AnimationClip*> clips;
    OneShotSoundAsset* sound = nullptr;
    // In order: plain, restarting, sound tied to the clip, no clip. The index also picks the
    // matching text in heard.
    TouchAnimationTrigger* triggers[4] = {};
    TouchAnimationTrigger* lifted = nullptr;
    CountingReceiver* receiver = nullptr;
    std::string heard[4];
    float lastTime = 0.0f;

    // Builds a trigger on a sleeping object. The animation gets the clip in every case, even when
    // the trigger is not given it, so the clip's state can be looked up for all four. The particle
    // system is on an object of its own, separate from the collider.
    TouchAnimationTrigger* NewTrigger(const char* name, bool withClip, Vector3 position)
    {
        VelmoEngine::GameObject* go = NewObject(name, false);
        Transform::Of(go->get_transform())->set_position(position);
        auto* box = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        auto* animation = VelmoEngine::Generic::AddComponent<VelmoEngine::Animation>(go);
        VelmoEngine::AnimationClip* clip = clips.At(0);
        animation->AddClipWhole(clip, clip->get_name());
        auto* trigger = VelmoEngine::Generic::AddComponent<TouchAnimationTrigger>(go);
        trigger->touchCollider = box;
        trigger->touchAnimation = animation;
        if (withClip)
            trigger->mainClip->clip = clip;
        trigger->touchSound = sound;
        trigger->particles = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(NewObject("Puff", true));
        return trigger;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // These four stand at x = 100 to 130 and are triggered by code, while the fifth stands
        // where the test's touches land.
        for (int i = 0; i < 4; ++i)
            triggers[i] = NewTrigger("Trigger", i != 3, Vector3{100.0f + 10.0f * i, 0.0f, 0.0f});
        triggers[1]->restartAnimation = true;
        triggers[2]->soundWithAnimation = true;
        const Vector3 middle = TouchInputCamera()->ScreenToWorldPoint(Vector3{512.0f, 384.0f, 5.0f});
        lifted = NewTrigger("Lifted", true, middle);
        lifted->triggerMode = 2;
        // The drag receiver that a finger dragged away is handed to.
        if (WorldRoot* root = GameRootGet<WorldRoot>())
            root->dragController = receiver = VelmoEngine::Generic::AddComponent<CountingReceiver>(NewObject("Receiver", true));
        // Woken together after all their settings are made, so none of them starts with a default
        // that is changed later.
        for (TouchAnimationTrigger* t : {triggers[0], triggers[1], triggers[2], triggers[3], lifted})
            t->get_gameObject()->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        GameSoundManager* m = SingletonGetInstance<GameSoundManager>();
        if (!triggers[0] || !m)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(3.0f) || at(3.2f) || at(3.6f))
            for (int i = 0; i < 4; ++i)
            {
                TouchAnimationTrigger* t = triggers[i];
                auto* puff = static_cast<VelmoEngine::ParticleSystem*>(t->particles);
                // Stopped and cleared first, so particles found playing after the trigger were
                // started by it and are not left over from the last round.
                puff->Stop(true, VelmoEngine::ParticleSystemStopBehavior::StopEmittingAndClear);
                const float cooldown = t->cooldownEnd;
                VelmoEngine::AnimationState* state = t->touchAnimation->get_Item(clips.At(0)->get_name());
                if (state)
                    state->set_time(0.25f);
                const int32_t plays = m->playCounter;
                t->Trigger(nullptr);
                // The first sign is either a new cooldown or a clip set back to its beginning,
                // since a restart may show in only one of the two. Sound and particles are judged
                // separately, so a result such as "sp" is possible.
                std::string got = std::string(t->cooldownEnd != cooldown || (state && state->get_time() == 0.0f) ? "a" : "") +
                                  (m->playCounter != plays ? "s" : "") + (puff->get_isPlaying() ? "p" : "");
                heard[i] += (heard[i].empty() ? "" : " ") + (got.empty() ? std::string("-") : got);
            }
        if (at(4.0f))
            Probe("trigger plain %s, restart %s, with clip %s, no clip %s", heard[0].c_str(), heard[1].c_str(), heard[2].c_str(),
                  heard[3].c_str());
        // Touches lifted at 4.6 s (a tap) and 5.6 s (after a drag sideways).
        if (at(4.8f) || at(5.8f))
            Probe("trigger lifted %s handed over %d", lifted->cooldownEnd > 0.0f ? "played" : "still", receiver ? receiver->adopted : -1);
        // Cleared after the first report, so "played" at 5.8 s can only come from the second
        // touch.
        if (at(4.8f))
            lifted->cooldownEnd = 0.0f;
        lastTime = now;
    }
};

// A level content root starting the music of its settings: the single
// clip when the track list is empty, the tracks silent otherwise, faded at
// the rate of each level kind; the entrance that leads back to a level
// when two do; and the walk-in of each entrance mode, mode 3 drawn 400
// times.
class LevelContentProbe : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::AudioClip*> clips;

    // A record of the given kind with a music volume of 0.6. The report prints the listed track's
    // target volume, which can be compared with that number.
    static LevelRecord* NewRecord(int32_t kind)
    {
        auto* record =
            static_cast<LevelRecord*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<LevelRecord>()));
        record->kind = kind;
        record->musicVolume = 0.6f;
        return record;
    }

    // An entrance together with a door to the given level, on an object that stays inactive. The
    // search is given the array directly, so nothing has to be awake.
    static LevelEntrance* NewEntrance(const char* name, LevelRecord* to)
    {
        VelmoEngine::GameObject* go = NewObject(name, false);
        auto* entrance = VelmoEngine::Generic::AddComponent<LevelEntrance>(go);
        VelmoEngine::Generic::AddComponent<EntranceDoor>(go)->targetLevel = to;
        return entrance;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        MusicManager* music = SingletonGetInstance<MusicManager>();
        if (!music)
            return;
        auto* settings =
            static_cast<LevelSettings*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<LevelSettings>()));
        settings->musicClip = clips.At(0);
        // An empty list, not a missing one, which is the case where the single clip should be
        // used.
        settings->musicTracks = NewArray<VelmoEngine::AudioClip*>(0);
        auto* content = VelmoEngine::Generic::AddComponent<LevelContentBehaviour>(NewObject("Content", false));
        content->levelSettings = settings;
        std::string heard;
        // The same content is used for all four kinds, and only its current level changes. The
        // fade speed is read straight after each call, as the next call may set it anew.
        for (int32_t kind : {1, 0, 2, 3})
        {
            content->currentLevel = NewRecord(kind);
            content->ApplyLevelMusic();
            heard += " kind " + std::to_string(kind) + " fades " + std::to_string(static_cast<int>(music->trackFadeSpeed));
        }
        MusicTrack* single = music->FindTrack(clips.At(0));
        const bool singlePlays = single && single->source->get_isPlaying();
        // Now there is a listed track as well as the single clip, and the music is applied once
        // more. The line below shows what became of the listed one.
        settings->musicTracks = NewArray<VelmoEngine::AudioClip*>(1);
        settings->musicTracks.At(0) = clips.At(1);
        content->ApplyLevelMusic();
        MusicTrack* listed = music->FindTrack(clips.At(1));
        Probe("content music clip %s,%s; track %s at %.1f", singlePlays ? "playing" : "silent", heard.c_str(),
              !listed ? "missing" : listed->source->get_isPlaying() ? "playing" : "silent", listed ? listed->targetVolume : -1.0f);

        // One record shared by two entrances, with an unrelated one before them. The name found
        // shows which of the two candidates wins.
        LevelRecord* back = NewRecord(0);
        XentraArrayRef<LevelEntrance*> entrances = NewArray<LevelEntrance*>(3);
        entrances.At(0) = NewEntrance("Elsewhere", NewRecord(0));
        entrances.At(1) = NewEntrance("First Back", back);
        entrances.At(2) = NewEntrance("Second Back", back);
        LevelEntrance* found = RailEntranceLeadingTo(back, entrances);
        int32_t drawn[3] = {0, 0, 0};
        // Counts how often each mode is drawn. The clamp keeps the index inside the array, so an
        // answer outside 0 to 2 would be counted at the nearer end. The three counts add up to
        // 400.
        for (int i = 0; i < 400; ++i)
            ++drawn[std::clamp(ArrivalModeOf(3), 0, 2)];
        Probe("content entrance %s; modes %d %d %d; mode 3 gives 0 %d, 1 %d, 2 %d", found ? Utf8(found->get_name()).c_str() : "none",
              ArrivalModeOf(0), ArrivalModeOf(1), ArrivalModeOf(2), drawn[0], drawn[1], drawn[2]);
    }
};

// A touchable behaviour counting what reaches it.
class CountingHandler : public TouchHandlerBehaviour
{
public:
    // Increased after the base class has handled the touch, so the handler's own behaviour stays
    // as it is and the count records that the call came through.
    int32_t began = 0, ended = 0;
    void OnTouchBegan(TouchRecord* touch) override
    {
        TouchHandlerBehaviour::OnTouchBegan(touch);
        ++began;
    }
    void OnTouchEnded(TouchRecord* touch) override
    {
        TouchHandlerBehaviour::OnTouchEnded(touch);
        ++ended;
    }
};

// Five touchable behaviours under the screen's middle, tapped there once:
// one of priority -1; one without a collider of its own but a collider
// root that has one; one that leaves the touch unclaimed (priority 9), one
// that claims it (8), and one after them (6). What began and ended for each.
class TouchHandlerProbe : public ModularBehaviour
{
public:
    CountingHandler* handlers[5] = {};

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        const Vector3 middle = TouchInputCamera()->ScreenToWorldPoint(Vector3{512.0f, 384.0f, 5.0f});
        VelmoEngine::GameObject* root = NewObject("Collider Root", true);
        Transform::Of(root->get_transform())->set_position(middle);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(root);
        // The index gives each handler its part: 0 has the priority -1, 1 has no collider of its
        // own, 2 does not claim, 3 claims at 8 and 4 comes last at 6. The printed pairs follow the
        // same order.
        const int32_t priorities[5] = {-1, 9, 9, 8, 6};
        for (int i = 0; i < 5; ++i)
        {
            VelmoEngine::GameObject* go = NewObject("Handler", false);
            Transform::Of(go->get_transform())->set_position(middle);
            if (i != 1)
                VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
            handlers[i] = VelmoEngine::Generic::AddComponent<CountingHandler>(go);
            handlers[i]->touchPriority = priorities[i];
            handlers[i]->claimTouches = i != 2;
            if (i == 1)
                handlers[i]->colliderRoot = Transform::Of(root->get_transform());
        }
        // All five wake only after the last one is set up, so the touch system does not see a
        // handler before its priority and collider root are known.
        for (CountingHandler* h : handlers)
            h->get_gameObject()->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!handlers[0] || VelmoEngine::Time::get_time() < 4.0f || reported)
            return;
        // One pair per handler, began and ended, printed once at 4 s. A handler that the touch did
        // not reach reads 0/0.
        std::string seen;
        for (CountingHandler* h : handlers)
            seen += " " + std::to_string(h->began) + "/" + std::to_string(h->ended);
        Probe("handlers%s", seen.c_str());
        reported = true;
    }

    bool reported = false;
};

// A bell in front of the camera, its events written down in order.
class BellProbe : public ModularBehaviour
{
public:
    ColliderTouchButton* bell = nullptr;
    std::string heard;
    float lastTime = 0.0f;

    // Appends the event's name, with "+touch" when a touch record came along. The text therefore
    // shows the order of the events and also which of them carried a touch.
    void Hear(const char* what, TouchRecord* touch)
    {
        heard += std::string(heard.empty() ? "" : " ") + what + (touch ? "+touch" : "");
    }
    void Pressed(ColliderTouchButton*, TouchRecord* touch) { Hear("press", touch); }
    void Released(ColliderTouchButton*, TouchRecord* touch) { Hear("release", touch); }
    void ReleasedOutside(ColliderTouchButton*, TouchRecord* touch) { Hear("outside", touch); }
    void Exited(ColliderTouchButton*, TouchRecord* touch) { Hear("exit", touch); }
    void Stayed(ColliderTouchButton*, TouchRecord* touch) { Hear("stay", touch); }

    // Binds a listener by the method's name with two parameters. The name has to be one of those
    // registered for BellProbe at the end of the file; a renamed method needs both places changed.
    void Listen(int32_t which, const char* method)
    {
        bell->AddListener(which, static_cast<TouchButtonEvent*>(NewDelegate(XentraClassBinding<TouchButtonEvent>::klass, this, method, 2)));
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        VelmoEngine::GameObject* go = NewObject("Bell", true);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        bell = VelmoEngine::Generic::AddComponent<ColliderTouchButton>(go);
        bell->trackDrag = true;
        bell->handlerPriority = 9;
        Listen(ColliderTouchButton::kPress, "Pressed");
        Listen(ColliderTouchButton::kRelease, "Released");
        Listen(ColliderTouchButton::kReleaseOutside, "ReleasedOutside");
        Listen(ColliderTouchButton::kDragExit, "Exited");
        Listen(ColliderTouchButton::kDragStay, "Stayed");
        // Removes a listener that is null while one is registered for that event. A managed
        // exception is caught, and its text goes into the report, so the probe goes on either way.
        XentraException* raised = CatchManaged([&] { bell->RemoveListener(ColliderTouchButton::kPress, nullptr); });
        Probe("bell removing no listener %s", raised ? ExceptionText(raised).c_str() : "raised nothing");
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        if (bell && lastTime < 3.8f && now >= 3.8f)
        {
            Probe("bell tap %s", heard.c_str());
            // Cleared after the tap's report, so the line for the slide holds its own events
            // alone.
            heard.clear();
        }
        if (bell && lastTime < 4.8f && now >= 4.8f)
            Probe("bell slide %s held %d", heard.c_str(), bell->IsHeld() ? 1 : 0);
        lastTime = now;
    }
};

// A teapot that hops (left of the screen's centre) and a launcher with a
// pool of three balls on two paths (right of it), counted frame by frame.
class ToyProbe : public ModularBehaviour
{
public:
    DoubleHopOnTouch* teapot = nullptr;
    SpinningLauncher* launcher = nullptr;
    Vector3 teapotStart{};
    // The last times seen for the hop and the bounce. A count goes up when the toy's own time
    // differs from them.
    float seenTouch = 0.0f, seenBounce = 0.0f;
    int32_t hops = 0, bounces = 0, launches = 0, seenIndex = 0;
    float topSpin = 0.0f;
    float lastTime = 0.0f;

    // Places a toy five units deep at a given pixel column, halfway up the screen. The caller has
    // to activate it once its fields are set.
    VelmoEngine::GameObject* Toy(const char* name, float screenX)
    {
        VelmoEngine::Camera* camera = TouchInputCamera();
        // Inactive until its fields are set: the behaviour begins on activation.
        VelmoEngine::GameObject* go = NewObject(name, false);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->ScreenToWorldPoint(Vector3{screenX, 384.0f, 5.0f}));
        t->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        return go;
    }

    // A straight path upwards with its points one unit apart, so an arc is 3 units long and begins
    // at the given place.
    BezierPath* Arc(const char* name, Vector3 from)
    {
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(NewObject(name, true));
        path->ResetPath();
        for (int i = 0; i < 4; ++i)
            path->points.At(i) = from + Vector3{0.0f, static_cast<float>(i), 0.0f};
        return path;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // Up and back down: 0 at the start, 1 halfway and 0 at the end. A toy that follows it
        // finishes where it began, which is what the "back" check depends on.
        const float hop[3][2] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
        VelmoEngine::GameObject* pot = Toy("Teapot", 300.0f);
        Transform* lid = Transform::Of(NewObject("Lid", true)->get_transform());
        lid->SetParent(Transform::Of(pot->get_transform()), false);
        teapot = VelmoEngine::Generic::AddComponent<DoubleHopOnTouch>(pot);
        teapot->body = Transform::Of(pot->get_transform());
        teapot->part = lid;
        teapot->bodyCurve = NewFlatCurve(hop, 3);
        teapot->partCurve = NewFlatCurve(hop, 3);
        // Taken before the teapot wakes, so it is the resting place and not a point of a hop.
        teapotStart = teapot->body->get_position();
        pot->SetActive(true);

        VelmoEngine::GameObject* machine = Toy("Launcher", 724.0f);
        Transform* drum = Transform::Of(NewObject("Drum", true)->get_transform());
        drum->SetParent(Transform::Of(machine->get_transform()), false);
        // The ball stays inactive, as it is only the pattern for the pool. The entry asks for
        // three copies.
        VelmoEngine::GameObject* ball = NewObject("Ball", false);
        launcher = VelmoEngine::Generic::AddComponent<SpinningLauncher>(machine);
        LaunchEntry* entry = xentra_new<LaunchEntry>();
        entry->prefab = ball;
        entry->count = 3;
        launcher->entries = NewArray<LaunchEntry*>(1);
        launcher->entries.At(0) = entry;
        const Vector3 at = Transform::Of(machine->get_transform())->get_position();
        launcher->pathA = Arc("Arc A", at);
        launcher->pathB = Arc("Arc B", at + Vector3{1.0f, 0.0f, 0.0f});
        launcher->body = drum;
        launcher->bounceCurve = NewFlatCurve(hop, 3);
        launcher->tiltCurve = NewFlatCurve(hop, 3);
        // A kick adds between 300 and 400 to the spin, so three or four kicks in a row go beyond
        // 1000. The report expects the highest speed to be held there.
        launcher->spinBoostMin = 300.0f;
        launcher->spinBoostMax = 400.0f;
        machine->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!teapot)
            return;
        if (teapot->lastTouchTime != seenTouch)
            ++hops;
        seenTouch = teapot->lastTouchTime;
        if (launcher->lastBounceTime != seenBounce)
            ++bounces;
        seenBounce = launcher->lastBounceTime;
        if (launcher->nextIndex != seenIndex)
            ++launches;
        seenIndex = launcher->nextIndex;
        topSpin = std::fmax(topSpin, launcher->spinSpeed);
        const float now = VelmoEngine::Time::get_time();
        if (lastTime < 7.3f && now >= 7.3f)
            Probe("toys teapot hops %d back %d", hops, Vector3::Distance(teapot->body->get_position(), teapotStart) < 1e-3f ? 1 : 0);
        if (lastTime < 7.3f && now >= 7.3f)
        {
            int32_t flying = 0;
            for (uint32_t i = 0; i < launcher->items.Length(); ++i)
                flying += launcher->items.At(static_cast<int32_t>(i))->IsActive() ? 1 : 0;
            // The cap passes only if the top speed is above 900 and not above 1000, so a launcher
            // that was not kicked enough fails as well. The speed now must be exactly 0 for
            // "still".
            Probe("toys launcher pool %d launches %d bounces %d spin capped %d still %d flying %d", static_cast<int>(launcher->items.Length()), launches,
                  bounces, topSpin <= 1000.0f && topSpin > 900.0f ? 1 : 0, launcher->spinSpeed == 0.0f ? 1 : 0, flying);
        }
        lastTime = now;
    }
};

// A creature at the screen's centre, its manager following an idle rail
// camera; touches at viewport distances 0.21 and then 0.19 from it.
class PeekProbe : public ModularBehaviour
{
public:
    PeekingCreature* creature = nullptr;
    PeekingCreatureManager* manager = nullptr;
    Transform* pupil = nullptr;
    // The pupil's local position before the creature wakes. Its furthest move is measured from
    // here.
    Vector3 pupilRest{};
    float widestPupil = 0.0f;
    float lastTime = 0.0f;

    // A pool with a single curve. Whichever turn it is, the pool can give nothing else, so the
    // creature's movement is predictable.
    static XentraArrayRef<VelmoEngine::AnimationCurve*> Pool(const float (*keys)[2], int count)
    {
        XentraArrayRef<VelmoEngine::AnimationCurve*> pool = NewArray<VelmoEngine::AnimationCurve*>(1);
        pool.At(0) = NewFlatCurve(keys, count);
        return pool;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        const float rise[2][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        const float flat[2][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
        const float full[2][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}};
        VelmoEngine::GameObject* railRig = NewObject("Idle Rail Rig", false);
        // The rail camera's object is inactive, so it does not move by itself, and its speed is
        // whatever the probe sets.
        RailCamera* rail = VelmoEngine::Generic::AddComponent<RailCamera>(railRig);

        VelmoEngine::GameObject* managerObject = NewObject("Peekers", false);
        manager = VelmoEngine::Generic::AddComponent<PeekingCreatureManager>(managerObject);
        manager->cameraController = rail;
        // Both sets share one curve rising from 0 to 1, and the ear's wobble and shake are flat at
        // 0. The movement left over is the plain way in and out.
        manager->emergeCurvesA = manager->emergeCurvesB = Pool(rise, 2);
        manager->retreatCurvesA = manager->retreatCurvesB = Pool(rise, 2);
        manager->partWobbleCurves = manager->partShakeCurves = Pool(flat, 2);
        manager->partOpenCurve = manager->partCloseCurve = NewFlatCurve(full, 2);
        managerObject->SetActive(true);

        Transform* camera = Transform::Of(TouchInputCamera());
        VelmoEngine::GameObject* go = NewObject("Peeker", false);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        t->set_rotation(camera->get_rotation());
        pupil = Transform::Of(NewObject("Pupil", true)->get_transform());
        pupil->SetParent(t, false);
        Transform* ear = Transform::Of(NewObject("Ear", true)->get_transform());
        ear->SetParent(t, false);
        creature = VelmoEngine::Generic::AddComponent<PeekingCreature>(go);
        // The hiding point is one unit below the place in front of the camera.
        creature->hiddenOffset = Vector3{0.0f, -1.0f, 0.0f};
        creature->parts = NewArray<CreaturePart*>(1);
        creature->parts.At(0) = xentra_new<CreaturePart>();
        creature->parts.At(0)->Ctor();
        creature->parts.At(0)->transform = ear;
        creature->pupils = NewArray<CreaturePupil*>(1);
        creature->pupils.At(0) = xentra_new<CreaturePupil>();
        creature->pupils.At(0)->Ctor();
        creature->pupils.At(0)->transform = pupil;
        pupilRest = pupil->get_localPosition();
        // The creature begins once the manager's start has taken the game camera.
        creatureObject = go;
    }

    // Holds the creature while it waits to be activated, and null afterwards, which also ends the
    // waiting.
    VelmoEngine::GameObject* creatureObject = nullptr;

    // The manager's pools handed out in turn (a pool of two curves, then one
    // of one); the moving flag for a rail camera moving at 0.2 and at 0.25;
    // which viewport points count as in view (the edges and behind the
    // camera do not).
    void ReportManagerRules()
    {
        const float rise[2][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        // A second manager, used for its pools alone. Taking curves from the real one would move
        // its turn on and change what the creature gets later.
        auto* pools = VelmoEngine::Generic::AddComponent<PeekingCreatureManager>(NewObject("Pools", false));
        pools->emergeCurvesA = NewArray<VelmoEngine::AnimationCurve*>(2);
        pools->emergeCurvesA.At(0) = NewFlatCurve(rise, 2);
        pools->emergeCurvesA.At(1) = NewFlatCurve(rise, 2);
        pools->retreatCurvesA = Pool(rise, 2);
        // The calls run from left to right, so the first must give curve 0 and the second curve 1.
        // The other pool has a single curve and must give it both times.
        const bool firstThenSecond = pools->NextEmergeCurveA() == pools->emergeCurvesA.At(0) &&
                                     pools->NextEmergeCurveA() == pools->emergeCurvesA.At(1);
        const bool sameOfOne = pools->NextRetreatCurveA() == pools->retreatCurvesA.At(0) &&
                               pools->NextRetreatCurveA() == pools->retreatCurvesA.At(0);
        RailCamera* rail = manager->cameraController;
        std::string moving;
        for (float speed : {0.2f, 0.25f})
        {
            // Flag and timer are cleared before each speed, so the answer for 0.25 does not
            // inherit anything from the run at 0.2.
            manager->cameraMoving = false;
            manager->movingTimer = 0.0f;
            rail->speed = speed;
            for (int frame = 0; frame < 3; ++frame)
            {
                // The rail position is moved along as well as the speed being set, so to the
                // manager the camera looks as if it were really travelling. Three updates are run
                // by hand within this one frame.
                rail->railInfo.parameter += 0.01f;
                manager->Update();
            }
            moving += (moving.empty() ? "" : " ") + std::to_string(manager->IsCameraMoving() ? 1 : 0);
        }
        // Puts the manager back to rest after the trial. The extra update takes in the speed of 0,
        // and the flag and timer are then cleared so that the creature is not affected by a camera
        // that seems to be moving.
        rail->speed = 0.0f;
        manager->Update();
        manager->cameraMoving = false;
        manager->movingTimer = 0.0f;
        std::string inView;
        // The screen's centre, its left edge, its right edge and a point behind the camera. With
        // edges and behind not in view, the text reads 1000.
        for (Vector3 v : {Vector3{0.5f, 0.5f, 5.0f}, Vector3{0.0f, 0.5f, 5.0f}, Vector3{1.0f, 0.5f, 5.0f}, Vector3{0.5f, 0.5f, -5.0f}})
            inView += std::to_string(PeekingCreatureManager::IsViewportPointInView(v, 0.0f) ? 1 : 0);
        Probe("peek rules pools %d %d moving at 0.2 and 0.25: %s in view %s", firstThenSecond ? 1 : 0, sameOfOne ? 1 : 0, moving.c_str(),
              inView.c_str());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!creature)
            return;
        // Waits until the manager has its camera, however many frames that takes, then wakes the
        // creature once.
        if (creatureObject && manager->gameCamera)
        {
            creatureObject->SetActive(true);
            creatureObject = nullptr;
        }
        // The maximum is kept over all frames, so the limit of 0.18 is checked for the whole time
        // and not just at the report.
        widestPupil = std::fmax(widestPupil, Vector3::Distance(pupil->get_localPosition(), pupilRest));
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(3.0f))
            ReportManagerRules();
        if (at(3.8f))
            Probe("peek far state %d", creature->state);
        if (at(4.2f))
            Probe("peek near state %d", creature->state);
        if (at(4.9f))
            Probe("peek hidden state %d at hiding point %d pupil within %d", creature->state,
                  Vector3::Distance(creature->GetPosition(), creature->hiddenPosition) < 1e-3f ? 1 : 0, widestPupil <= 0.18f + 1e-4f ? 1 : 0);
        lastTime = now;
    }
};

// A level source and a path of the tests' own, not the game's: the plain
// ones answer through their reflected getters, the typed ones through the
// typed calls they set.
class PlainLevelSource : public VelmoEngine::MonoBehaviour
{
public:
    // The plain source answers 0.25 and the typed one 0.75, so the printed mean shows which of the
    // two methods was reached.
    float GetLevel() { return 0.25f; }
};

class TypedLevelSource : public PlainLevelSource
{
public:
    float GetLevel() { return 0.75f; }
};

class PlainLoopPath : public VelmoEngine::MonoBehaviour
{
public:
    bool loop = true;
    bool get_Loop() { return loop; }
};

class TypedLoopPath : public PlainLoopPath
{
public:
    bool get_Loop() { return loop; }
};

// A follower whose target comes after its start, a row driven by a
// reference turned to -10 degrees, and a curve driver with only a ground range.
class MotionProbe : public ModularBehaviour
{
public:
    RotationFollower* follower = nullptr;
    Transform* target = nullptr;
    AngleDrivenRow* row = nullptr;
    RailCameraCurveDriver* driver = nullptr;
    RailCamera* view = nullptr;
    ConstantRotator* spinner = nullptr;
    RandomBob* bob = nullptr;
    VelmoEngine::Quaternion spunFrom{};
    // frames times the steps of the update hook, where each check waits for a certain frame.
    // replays counts the frames in which the bob started anew.
    int32_t frames = 0, replays = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // A rotator tilted 30 degrees about x turning 90 a second about its
        // own up axis; a bob whose intervals are both 0.
        VelmoEngine::GameObject* spun = NewObject("Spinner", false);
        Transform::Of(spun->get_transform())->set_rotation(VelmoEngine::Quaternion::AngleAxis(30.0f, Vector3::rightVector));
        spinner = VelmoEngine::Generic::AddComponent<ConstantRotator>(spun);
        spinner->eulerSpeed = Vector3{0.0f, 90.0f, 0.0f};
        spun->SetActive(true);
        VelmoEngine::GameObject* bobbing = NewObject("Bob", false);
        VelmoEngine::Generic::AddComponent<VelmoEngine::Animation>(bobbing);
        bob = VelmoEngine::Generic::AddComponent<RandomBob>(bobbing);
        bobbing->SetActive(true);
        target = Transform::Of(NewObject("Pendulum", true)->get_transform());
        target->set_rotation(VelmoEngine::Quaternion::AngleAxis(30.0f, Vector3::upVector));
        VelmoEngine::GameObject* vane = NewObject("Vane", true);
        // The vane has a tilt of its own, 10 degrees about x. The follower should keep it as an
        // offset to the target, and the check at frame 10 expects exactly that product.
        Transform::Of(vane->get_transform())->set_localRotation(VelmoEngine::Quaternion::AngleAxis(10.0f, Vector3::rightVector));
        follower = VelmoEngine::Generic::AddComponent<RotationFollower>(vane);

        VelmoEngine::GameObject* rowObject = NewObject("Slats", false);
        row = VelmoEngine::Generic::AddComponent<AngleDrivenRow>(rowObject);
        Transform* globe = Transform::Of(NewObject("Globe", true)->get_transform());
        globe->set_rotation(VelmoEngine::Quaternion::AngleAxis(-10.0f, Vector3::forwardVector));
        row->reference = globe;
        row->divisor = 90.0f;
        row->items = NewArray<VelmoEngine::Component*>(1);
        row->items.At(0) = Transform::Of(NewObject("Slat", true)->get_transform());
        row->offsetRanges = NewArray<VelmoEngine::Vector2>(1);
        row->offsetRanges.At(0) = VelmoEngine::Vector2{0.0f, 2.0f};
        rowObject->SetActive(true);

        // The rail camera is inactive and holds known values: parameter 0.5 and speed multiplier
        // 0.7. The driver that is given it gets a ground range and no speed range, and both
        // results are printed at frame 10.
        view = VelmoEngine::Generic::AddComponent<RailCamera>(NewObject("Idle Rig", false));
        view->railInfo.parameter = 0.5f;
        view->speedMultiplier = 0.7f;
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(NewObject("Ramp Path", true));
        path->ResetPath();
        VelmoEngine::GameObject* driverObject = NewObject("Ramp", false);
        CurveRange* ground = VelmoEngine::Generic::AddComponent<CurveRange>(driverObject);
        // Flat at 0.8, so every parameter inside the range reads the same.
        const float level[2][2] = {{0.0f, 0.8f}, {1.0f, 0.8f}};
        ground->path = path;
        ground->curve = NewFlatCurve(level, 2);
        // Read every frame by the camera's driver, the zone mix and the
        // drawer's glow: a read makes no managed garbage.
        auto* slide = VelmoEngine::Generic::AddComponent<TouchSlideMover>(NewObject("Slide", false));
        // Everything that the reads need is made before this reading of the heap. Any growth found
        // later then comes from the reads themselves.
        const int64_t heapBefore = xentra_gc_get_used_size();
        float rangeSum = 0.0f, levelSum = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            rangeSum += ground->Evaluate(0.3f);
            levelSum += LevelOf(slide);
        }
        const int64_t heapGrowth = xentra_gc_get_used_size() - heapBefore;
        Probe("range reads %.2f, levels %.2f, heap growth %s", rangeSum / 1000.0f, levelSum / 1000.0f,
              heapGrowth == 0 ? "none" : std::to_string(heapGrowth).c_str());
        // The range's worked values: [0.2, 0.4] of an open path reads its
        // curve's middle at 0.3 and nothing outside; [0, 0.1] of a looped one
        // wraps 1.05 and -0.95 once and reads -1.5 as outside; a stretch of no
        // length is refused at its waking and reads 0. A range made here
        // without a curve reads its flat default, 0, inside its stretch.
        const float rise[2][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        VelmoEngine::GameObject* rangesObject = NewObject("Ranges", false);
        CurveRange* plain = VelmoEngine::Generic::AddComponent<CurveRange>(rangesObject);
        plain->path = path;
        // Read while the range still has its default stretch and no curve. Start, middle and end
        // are all expected to give 0.
        const float flat[3] = {plain->Evaluate(0.0f), plain->Evaluate(0.5f), plain->Evaluate(1.0f)};
        CurveRange* stretch = VelmoEngine::Generic::AddComponent<CurveRange>(rangesObject);
        stretch->path = path;
        stretch->curve = NewFlatCurve(rise, 2);
        stretch->start = 0.2f;
        stretch->end = 0.4f;
        // At 0.3 the range is halfway through its stretch, (0.3 - 0.2) / 0.2 = 0.5, and the rising
        // curve gives 0.5. The parameter 0.5 is past the end at 0.4 and reads 0.
        const float open[2] = {stretch->Evaluate(0.3f), stretch->Evaluate(0.5f)};
        // The path is shared with the other ranges and the posts below, so it is made a loop only
        // for the three reads that follow and is opened again afterwards.
        path->loop = true;
        stretch->start = 0.0f;
        stretch->end = 0.1f;
        // One turn is added or taken away. 1.05 - 1 and -0.95 + 1 are both 0.05, the middle of [0,
        // 0.1], and read 0.5. -1.5 + 1 = -0.5 is still outside and reads 0.
        const float looped[3] = {stretch->Evaluate(1.05f), stretch->Evaluate(-0.95f), stretch->Evaluate(-1.5f)};
        path->loop = false;
        CurveRange* empty = VelmoEngine::Generic::AddComponent<CurveRange>(rangesObject);
        empty->path = path;
        empty->curve = stretch->curve;
        empty->start = empty->end = 0.5f;
        // The first range gets a proper stretch again before the object wakes, so the one of no
        // length is the one that the waking has to refuse.
        stretch->end = 1.0f;
        rangesObject->SetActive(true);
        Probe("range values open %.2f %.2f looped %.2f %.2f %.2f empty %.2f default %.2f %.2f %.2f", open[0], open[1], looped[0],
              looped[1], looped[2], empty->Evaluate(0.5f), flat[0], flat[1], flat[2]);
        // Read every frame by a floor dial and a particle follower of other
        // rooms: the elevator car's dial value and a particle system's
        // playing flag make no managed garbage either.
        auto* car = VelmoEngine::Generic::AddComponent<ElevatorCar>(NewObject("Car", false));
        auto* puff = VelmoEngine::Generic::AddComponent<VelmoEngine::ParticleSystem>(NewObject("Puff", false));
        const int64_t gettersBefore = xentra_gc_get_used_size();
        int32_t playing = 0;
        for (int i = 0; i < 1000; ++i)
        {
            // The car's bounds are unset: only the read matters here.
            (void)DialSourceValue(car);
            // The results are added up and printed, so the calls have a visible use.
            playing += EffectPlaying(puff) ? 1 : 0;
        }
        const int64_t getterGrowth = xentra_gc_get_used_size() - gettersBefore;
        Probe("getter reads playing %d, heap growth %s", playing, getterGrowth == 0 ? "none" : std::to_string(getterGrowth).c_str());
        // A level source and a looped path of classes beyond the game's:
        // a thousand reads each through the reflected getters, then through
        // the typed calls. Both wrap a looped 1.05 to the middle of [0, 0.1].
        VelmoEngine::GameObject* others = NewObject("Other Classes", false);
        VelmoEngine::MonoBehaviour* sources[2] = {VelmoEngine::Generic::AddComponent<PlainLevelSource>(others),
                                                  VelmoEngine::Generic::AddComponent<TypedLevelSource>(others)};
        VelmoEngine::MonoBehaviour* paths[2] = {VelmoEngine::Generic::AddComponent<PlainLoopPath>(others),
                                                VelmoEngine::Generic::AddComponent<TypedLoopPath>(others)};
        CurveRange* whole = VelmoEngine::Generic::AddComponent<CurveRange>(others);
        whole->curve = NewFlatCurve(rise, 2);
        whole->end = 0.1f;
        std::string otherReads;
        for (int k = 0; k < 2; ++k)
        {
            // The same range reads both paths. k = 0 goes through the reflected getters, with
            // "grows" as the control result, and k = 1 goes through the typed calls, where "none"
            // is expected.
            whole->path = paths[k];
            const int64_t before = xentra_gc_get_used_size();
            float levels = 0.0f, ranges = 0.0f;
            for (int i = 0; i < 1000; ++i)
            {
                levels += LevelOf(sources[k]);
                // 1.05 wraps to 0.05 when the path says it loops, which is the middle of the
                // stretch and gives 0.5. A path read as open would give 0.
                ranges += whole->Evaluate(1.05f);
            }
            const int64_t growth = xentra_gc_get_used_size() - before;
            char line[96];
            std::snprintf(line, sizeof(line), "%s%s %.2f %.2f %s", k ? ", " : "", k ? "typed" : "plain", levels / 1000.0f, ranges / 1000.0f,
                          growth == 0 ? "none" : "grows");
            otherReads += line;
        }
        Probe("other classes %s", otherReads.c_str());
        // A speed range over the whole of a looped path, its curve flat at
        // 1: the speed multiplier (set to 0.3 before each) reads 1 in the
        // middle, before the seam and just past it.
        BezierPath* loopPath = VelmoEngine::Generic::AddComponent<BezierPath>(NewObject("Loop Path", true));
        loopPath->ResetPath();
        loopPath->loop = true;
        auto* loopView = VelmoEngine::Generic::AddComponent<RailCamera>(NewObject("Loop Rig", false));
        VelmoEngine::GameObject* loopDriverObject = NewObject("Loop Driver", false);
        // Stays inactive, with Apply called by hand, so each parameter is tried exactly once and
        // no update comes between.
        auto* loopDriver = VelmoEngine::Generic::AddComponent<RailCameraCurveDriver>(loopDriverObject);
        CurveRange* everywhere = VelmoEngine::Generic::AddComponent<CurveRange>(loopDriverObject);
        const float one[2][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}};
        everywhere->path = loopPath;
        everywhere->curve = NewFlatCurve(one, 2);
        loopDriver->railCamera = loopView;
        loopDriver->speedRange = everywhere;
        std::string loopSpeeds;
        for (float t : {0.5f, 0.999f, 1.001f})
        {
            loopView->railInfo.parameter = t;
            // Reset before each try. A parameter that the range missed would leave a value other
            // than 1 in the text, and a result from the try before cannot hide it.
            loopView->speedMultiplier = 0.3f;
            loopDriver->Apply();
            char text[16];
            std::snprintf(text, sizeof text, "%s%.2f", loopSpeeds.empty() ? "" : " ", loopView->speedMultiplier);
            loopSpeeds += text;
        }
        Probe("motion loop speeds %s", loopSpeeds.c_str());
        driver = VelmoEngine::Generic::AddComponent<RailCameraCurveDriver>(driverObject);
        driver->railCamera = view;
        driver->groundProbeRange = ground;
        // Woken after the camera and the range are set, which leaves this driver to run by itself
        // from the next frames on.
        driverObject->SetActive(true);

        // Posts one unit apart along the first half of (1..4, 0, 0).
        VelmoEngine::GameObject* rowObject2 = NewObject("Posts", true);
        spawner = VelmoEngine::Generic::AddComponent<PathRowSpawner>(rowObject2);
        PathRange* half = VelmoEngine::Generic::AddComponent<PathRange>(rowObject2);
        // The range covers the first half of the path and the posts stand one unit apart. The
        // count that SpawnRow returns is kept, to be compared with the row's children at frame 10.
        half->path = path;
        half->start = 0.0f;
        half->end = 0.5f;
        spawner->path = path;
        spawner->spawnRange = half;
        spawner->prefab = NewObject("Post", true);
        spawner->spacing = 1.0f;
        posts = spawner->SpawnRow();

        // The pointer source over a manager of its own, so nothing is dispatched.
        TouchInputManager* detached = xentra_new<TouchInputManager>();
        // The manager is made without its usual start-up, so the list that the pointer source
        // writes its touches to has to be supplied.
        detached->frameTouches = NewList<TouchRecord*>();
        PointerTouchSource* pointer = PointerTouchSource::New(detached);
        TouchRecord* r = pointer->touches.At(0);
        std::string steps;
        for (bool pressed : {true, true, false, false})
        {
            // A press, a hold, a release and an idle step, all at the point (-10, 5000) outside
            // the screen. The phase after each step is written with a "q" if a touch was queued,
            // and the start position printed later shows what became of the outlying point.
            const bool queued = pointer->UpdatePointerTouch(r, pressed, -10.0f, 5000.0f);
            steps += " " + std::to_string(r->phase) + (queued ? "q" : "-");
        }
        Probe("pointer%s start %.0f %.0f queued %d poll %d", steps.c_str(), r->startPosition.x, r->startPosition.y,
              static_cast<int>(detached->frameTouches.Count()), pointer->PollTouches() ? 1 : 0);

        // A shelf's room item names its objects by index; past the end and
        // an empty slot raise.
        ObjectArrayRoomItem* shelf = xentra_new<ObjectArrayRoomItem>();
        // The object is allocated above without its constructor, which is run here before the
        // fields are set.
        xentra_runtime_object_init(shelf);
        shelf->objects = NewArray<VelmoEngine::Object*>(2);
        // Slot 0 is filled and slot 1 is left empty, so the array offers a valid name, an empty
        // slot and indices beyond either end.
        shelf->objects.At(0) = NewObject("Shelf Book", true);
        // Gives the class name of the managed exception raised for an index, or "none". Catching
        // it here lets the three bad indices be tried one after the other.
        auto raised = [&](int32_t index) {
            XentraException* e = CatchManaged([&] { shelf->GetObjectName(index); });
            return e ? std::string(xentra_object_get_class(e)->GetName()) : "none";
        };
        Probe("room item %s state %d time %.1f; index 2 %s; slot 1 %s; index -1 %s", xentra_string_to_utf8(shelf->GetObjectName(0)).c_str(),
              shelf->state ? 1 : 0, shelf->stateTime, raised(2).c_str(), raised(1).c_str(), raised(-1).c_str());
    }

    PathRowSpawner* spawner = nullptr;
    int32_t posts = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!follower)
            return;
        // Given in the second frame, after the follower has started without a target, which tests
        // that it picks one up later.
        if (++frames == 2)
            follower->followTarget = target;
        if (frames == 5)
        {
            // The level's fade quad is drawn only for an amount not about 0.
            LevelLoader* loader = SingletonGetInstance<LevelLoader>();
            ScreenFader* fader = loader ? loader->screenFade : nullptr;
            std::string shown;
            for (float amount : {0.0f, 0.01f, 0.000001f, 0.0f})
            {
                // Checked again on each pass, and the loop stops without a live fader. The text
                // then stays empty and the report says "no fader".
                if (!Object::op_Implicit(fader))
                    break;
                fader->SetFadeAmount(amount);
                shown += std::string(shown.empty() ? "" : ", ") + (fader->fadeRenderer->get_enabled() ? "shown" : "hidden");
            }
            if (Object::op_Implicit(fader))
            {
                // Writes 0.4 and reads it back, printing the first four characters, 0.40. The
                // amount is then set to 0, so the room is not left partly covered.
                fader->SetFadeAmount(0.4f);
                shown += ", reads " + std::to_string(fader->GetFadeAmount()).substr(0, 4);
                fader->SetFadeAmount(0.0f);
            }
            Probe("fader amounts %s", shown.empty() ? "no fader" : shown.c_str());
        }
        // A replay sets the countdown to the new interval, 0, before this
        // frame's time is taken off: it reads minus one frame's time only
        // on a frame that replayed.
        if (frames > 20 && frames <= 80 && std::fabs(bob->countdown + VelmoEngine::Time::get_deltaTime()) < 1e-6f)
            ++replays;
        // The spinner's pose at frame 20, the start of a span of 60 frames. At 60 frames a second
        // that is one second, so a rate of 90 should give a turn of 90 degrees.
        if (frames == 20)
            spunFrom = Transform::Of(spinner)->get_rotation();
        if (frames == 80)
        {
            // A second of frames: the turn between, in the spinner's own frame.
            const VelmoEngine::Quaternion turn =
                VelmoEngine::Quaternion::Inverse(spunFrom) * Transform::Of(spinner)->get_rotation();
            // Half the turn's angle, from the size of w. A quarter turn has |w| = 0.7071, which
            // gives 45 degrees, doubled in the report. The minimum keeps rounding from passing
            // acos a number above 1.
            const float half = std::acos(std::fmin(1.0f, std::fabs(turn.w)));
            // When w is negative, its sign is moved into the axis, so that the axis belongs to the
            // shorter turn. If there was hardly any turn the sine is near 0, and 1 is used in its
            // place to avoid dividing by it.
            const float sign = turn.w < 0.0f ? -1.0f : 1.0f, s = std::sin(half) > 1e-6f ? std::sin(half) : 1.0f;
            // Divides by the sine to get a unit axis and rounds it to hundredths. Adding 0 turns a
            // rounded -0 into 0, so the text does not change between "-0.00" and "0.00".
            auto axis = [&](float v) { return std::round(sign * v / s * 100.0f) / 100.0f + 0.0f; };
            Probe("motion spinner turned %.1f about %.2f %.2f %.2f; bob replayed %d of 60 frames", 2.0f * half * 57.29578f, axis(turn.x),
                  axis(turn.y), axis(turn.z), replays);
        }
        if (frames == 10)
        {
            // The vane's own tilt times the target's rotation. The two are compared through the
            // absolute dot product, because opposite signs stand for the same rotation.
            const VelmoEngine::Quaternion expected =
                VelmoEngine::Quaternion::AngleAxis(10.0f, Vector3::rightVector) * target->get_rotation();
            const VelmoEngine::Quaternion got = Transform::Of(follower)->get_rotation();
            const float x = Transform::Of(row->items.At(0))->get_position().x;
            const Transform* rowTransform = Transform::Of(spawner);
            Probe("motion posts %d children %d", posts, static_cast<int>(const_cast<Transform*>(rowTransform)->get_childCount()));
            Probe("motion follower %s reference %.0f slat %.2f ground %.2f speed %.2f",
                  std::fabs(VelmoEngine::Quaternion::Dot(expected, got)) > 0.9999f ? "matches" : "differs",
                  row->reference->get_eulerAngles().z, x, view->groundProbe, view->speedMultiplier);
        }
    }
};

// The transition music mix in the first room: flat curves at 0.5 (volume),
// 0.25 (mixer level) and 0.3 (cutoff); a transition started at 3.5 s.
class MusicMixProbe : public ModularBehaviour
{
public:
    TransitionMusicMix* mix = nullptr;
    float lastTime = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* go = NewObject("Transition Mix", false);
        mix = VelmoEngine::Generic::AddComponent<TransitionMusicMix>(go);
        // All three curves are flat, so the expected values do not depend on how far the
        // transition has got at the moment of reading.
        const float half[2][2] = {{0.0f, 0.5f}, {1.0f, 0.5f}};
        const float quarter[2][2] = {{0.0f, 0.25f}, {1.0f, 0.25f}};
        const float cut[2][2] = {{0.0f, 0.3f}, {1.0f, 0.3f}};
        mix->volumeCurve = NewFlatCurve(half, 2);
        mix->mixerLevelCurve = NewFlatCurve(quarter, 2);
        mix->cutoffCurve = NewFlatCurve(cut, 2);
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        // Waits until the mix has found its music manager, which the reports read through it.
        if (!mix || !mix->musicManager)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(3.4f))
            Probe("mix before level %.2f cutoff %.2f", mix->musicManager->levelParam, mix->musicManager->GetCutoffA());
        // A transition to the level that is already loaded. The reading at 3.7 s needs it to be
        // still pending, which is why that flag is printed too.
        if (at(3.5f))
            mix->levelLoader->StartTransition(LevelLoader::GetCurrentLevel(), 1, Vector3{});
        if (at(3.7f))
            Probe("mix pending %d level %.2f cutoff %.2f", mix->levelLoader->HasPendingLevel() ? 1 : 0, mix->musicManager->levelParam,
                  mix->musicManager->GetCutoffA());
        lastTime = now;
    }
};

// The walk's end and the alcove, stepped as the rail camera steps them: a
// sideways drag at the walk's end stays on the walk, a drag down crosses
// into the alcove (the view passing between the junction's ends) and climbs
// along it, and a drag up takes it back across to the walk's end.
class AlcoveProbe : public ModularBehaviour
{
public:
    float lastTime = 0.0f;

    static Rail* RailNamed(const char* name)
    {
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new(name));
        return go ? VelmoEngine::Generic::GetComponent<Rail>(go) : nullptr;
    }

    // Tells the walk from everything else: any other rail is called "Alcove", which holds while
    // these two are the rails in question.
    static const char* NameOf(Rail* rail, Rail* walk) { return rail == walk ? "Walk" : rail ? "Alcove" : "none"; }

    // Steps until the rider reaches the rail, at most `limit`; -1 if it never does.
    static int32_t StepUntil(RailMovementInfo& info, VelmoEngine::Vector2 input, Vector3 view, Rail* target, int32_t limit, float* between = nullptr)
    {
        // The info is changed in place, so the next call goes on from where this one stopped. The
        // result counts from 1. A null target matches no rail the rider is on, so such a call runs
        // through all its steps and is used to travel a fixed time.
        for (int32_t i = 1; i <= limit; ++i)
        {
            // The step goes to the rail that the rider is on at that moment, so after a crossing
            // the new rail takes over. Each step is 1/60 s, which makes 60 steps one second.
            info = info.rail->MoveBy(info, input, view, 1.0f / 60.0f);
            // Keeps a transition value from the middle of a crossing. A rider that jumped straight
            // to the other rail would leave it at 0.
            if (between && info.transition > 0.4f && info.transition < 0.6f)
                *between = info.transition;
            if (info.rail == target)
                return i;
        }
        return -1;
    }

    void Run()
    {
        Rail* walk = RailNamed("Walk");
        Rail* alcove = RailNamed("Alcove");
        VelmoEngine::GameObject* node = VelmoEngine::GameObject::Find(xentra_string_new("Alcove Junction"));
        RailJunction* junction = node ? VelmoEngine::Generic::GetComponent<RailJunction>(node) : nullptr;
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        if (!walk || !alcove || !junction || !camera)
        {
            Probe("alcove missing walk %d alcove %d junction %d", walk ? 1 : 0, alcove ? 1 : 0, junction ? 1 : 0);
            return;
        }
        const Vector3 view = Transform::Of(camera)->get_forward();
        // The axis is printed as a mark, not as a measure: x shows 0 or 1 and y shows 0 or -1,
        // according to whether the component is zero.
        Probe("alcove junction ends %u on walk %d on alcove %d axis %.0f %.0f", junction->ends.Length(),
              walk->FindJunctionAt(0.999f, walk->junctionTolerance) == junction ? 1 : 0,
              alcove->FindJunctionAt(0.0f, alcove->junctionTolerance) == junction ? 1 : 0, junction->direction.x == 0.0f ? 0.0f : 1.0f,
              junction->direction.y == 0.0f ? 0.0f : -1.0f);
        RailMovementInfo info{};
        // Built by hand just short of the walk's end, at 0.999, with the pose taken from the walk
        // itself, so the first step starts from a consistent state.
        info.rail = walk;
        info.parameter = 0.999f;
        info.position = walk->GetPoint(0.999f);
        info.rotation = walk->GetRotation(0.999f);
        info.forwardDepth = true;
        info.transition = -1.0f;
        // One second of sideways input. The expected answer is -1: the rider should still be on
        // the walk, from where the next drag goes on.
        const int32_t sideways = StepUntil(info, VelmoEngine::Vector2{0.3f, 0.0f}, view, alcove, 60);
        Probe("alcove sideways crossed %d rail %s at %.3f", sideways, NameOf(info.rail, walk), info.parameter);
        const Vector3 from = walk->GetPoint(0.999f), to = alcove->GetPoint(0.0f);
        float between = 0.0f;
        const int32_t in = StepUntil(info, VelmoEngine::Vector2{0.0f, 0.3f}, view, alcove, 300, &between);
        Probe("alcove down crossed after %d rail %s at %.3f midway %d", in, NameOf(info.rail, walk), info.parameter, between > 0.0f ? 1 : 0);
        // Two more seconds of the same drag with no target, to get well into the alcove before its
        // distance and rise are measured.
        StepUntil(info, VelmoEngine::Vector2{0.0f, 0.3f}, view, nullptr, 120);
        const Vector3 deep = info.position;
        Probe("alcove along %.3f from the junction %.2f rise %.2f", info.parameter, Vector3::Distance(deep, to), deep.y - to.y);
        // Up to ten seconds are allowed for the way back, as the rider first has to return along
        // the alcove to the junction.
        const int32_t back = StepUntil(info, VelmoEngine::Vector2{0.0f, -0.3f}, view, walk, 600);
        Probe("alcove up crossed after %d rail %s at %.3f ends %.2f", back, NameOf(info.rail, walk), info.parameter,
              Vector3::Distance(from, to));
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        if (lastTime < 1.0f && now >= 1.0f)
            Run();
        lastTime = now;
    }
};


// The corridor's camera arrival, as a level of kind 0 left would start it:
// the first arrival of the run (the long clip, input off, the banner up),
// then a later one (the short clip); the view walks in once each clip has
// played. A music track started in the level stops the next frames.
class CameraArrivalProbe : public ModularBehaviour
{
public:
    // Null until the room's content has been found and turns out to be of this type. In a room
    // with other content the probe does nothing.
    CameraArrivalContent* content = nullptr;
    LevelRecord* stairs = nullptr;
    float lastTime = 0.0f;
    float endAt = -1.0f;
    // -1 before the music starts, then the number of frames watched. At 5 the watching ends.
    int32_t musicFrames = -1;

    void Arrive(bool first)
    {
        // The visited flag and the two levels have to be set before Setup, which makes its choice
        // of arrival from them. The choice is printed together with the state that OnLevelReady
        // leaves, so one line covers both steps.
        CameraArrivalContent::visited = !first;
        LevelLoader::SetLevels(LevelLoader::GetCurrentLevel(), stairs);
        content->Setup();
        const int32_t chosen = content->chosenArrival;
        content->OnLevelReady();
        // The moment at which the clip should have run out. The update hook waits for it, so the
        // probe follows the length of whichever clip was chosen.
        endAt = content->clipStart + content->clipLength;
        VelmoEngine::GameObject* banner = VelmoEngine::GameObject::Find(xentra_string_new("Arrival Banner"));
        Probe("arrival %s chose %d mode %d input %d banner %d length %.2f", first ? "first" : "later", chosen, content->arrivalMode,
              content->railCamera->inputEnabled ? 1 : 0, banner && banner->get_activeSelf() ? 1 : 0, content->clipLength);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        const float before = lastTime;
        auto at = [&](float when) { return before < when && now >= when; };
        lastTime = now;
        if (!content)
        {
            WorldRoot* root = GameRootGet<WorldRoot>();
            content = root ? VelmoEngine::Generic::As<CameraArrivalContent>(root->levelContent) : nullptr;
            if (!content)
                return;
            // A stand-alone record of kind 0 for the level supposed to have been left. It is never
            // loaded: Arrive only names it as the previous level.
            stairs = static_cast<LevelRecord*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<LevelRecord>()));
            stairs->kind = 0;
            stairs->buildIndex = 4;
            Probe("arrival booted chose %d mode %d", content->chosenArrival, content->arrivalMode);
        }
        VelmoEngine::Transform* camera = content->cameraTransform;
        if (at(3.0f))
            Arrive(true);
        if (at(4.5f))
            Probe("arrival mid input %d camera z %.2f y %.2f", content->railCamera->inputEnabled ? 1 : 0,
                  camera->get_localPosition().z, camera->get_localPosition().y);
        // A margin of 0.05 s after the end of the clip lets the content notice the end first.
        // endAt is then set to -1, so each arrival gives one report.
        if (endAt > 0.0f && now >= endAt + 0.05f)
        {
            VelmoEngine::GameObject* banner = VelmoEngine::GameObject::Find(xentra_string_new("Arrival Banner"));
            Probe("arrival ended mode %d input %d rail arrival %d camera %.2f %.2f %.2f banner %d", content->arrivalMode,
                  content->railCamera->inputEnabled ? 1 : 0, content->railCamera->arrivalMode, camera->get_localPosition().x,
                  camera->get_localPosition().y, camera->get_localPosition().z, banner && banner->get_activeSelf() ? 1 : 0);
            endAt = -1.0f;
        }
        if (at(8.0f))
            Arrive(false);
        MusicManager* music = SingletonGetInstance<MusicManager>();
        if (at(10.0f))
        {
            LevelSettings* settings = content->levelSettings;
            music->AddTrack(settings->musicTracks.At(0), true);
            musicFrames = 0;
            Probe("arrival music started %d", music->IsAnyTrackPlaying() ? 1 : 0);
        }
        else if (musicFrames >= 0 && musicFrames < 5)
        {
            // Counts frames from the one after the track was started. If the music is still
            // playing after five of them no "stopped" line appears, and that absence is the sign.
            ++musicFrames;
            if (!music->IsAnyTrackPlaying())
            {
                Probe("arrival music stopped after %d frames", musicFrames);
                musicFrames = 5;
            }
        }
    }
};

// The transition screen driven by hand, as the level loader would: a
// release before the show delay; a release as soon as it is fully shown;
// a transition whose drawn record is the one loaded (kept, no new load);
// and one begun while the next screen still loads (the white style, held).
class TransitionScreenProbe : public ModularBehaviour
{
public:
    TransitionScreen* screen = nullptr;
    VelmoEngine::Renderer* kept = nullptr;
    float lastTime = 0.0f;
    // The highest fade since phase 1 began. The first report uses it to show how far a transition
    // that was released early became visible.
    float maxFade = 0.0f;
    bool anchorSeen = false;
    bool wasActive = false;
    bool wasShown = false;
    bool fadingOut = false;
    bool arrived = false;
    // Which of the four trials is running, or 0 between them. The trials follow fixed times, and
    // each one needs the screen to have finished the one before.
    int32_t phase = 0;

    // Fills all four entries with the same kind, so it does not matter which entry the screen
    // draws.
    void SetKinds(int32_t kind)
    {
        for (int32_t i = 0; i < 4; ++i)
            screen->kindTable.At(i) = kind;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const float now = VelmoEngine::Time::get_time();
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        const float before = lastTime;
        auto at = [&](float when) { return before < when && now >= when; };
        lastTime = now;
        if (!screen)
        {
            screen = TransitionScreen::GetInstance();
            return;
        }
        // Sampled before the steps below, so a trial that begins in this frame is first measured
        // in the next one.
        if (screen->active)
        {
            maxFade = std::max(maxFade, screen->fade);
            anchorSeen = anchorSeen || screen->anchor->get_gameObject()->get_activeSelf();
        }
        if (at(4.0f))
        {
            phase = 1;
            maxFade = 0.0f;
            screen->Begin(false);
        }
        // Released 0.3 s after the start, which is meant to be before the show delay is over. The
        // report at 6.0 s shows whether anything appeared.
        if (at(4.3f))
            screen->Release();
        if (at(6.0f))
        {
            Probe("screen early max fade %.2f anchor %d", maxFade, anchorSeen ? 1 : 0);
            phase = 2;
            screen->Begin(false);
        }
        if (phase == 2 && screen->fullyShown && !wasShown)
        {
            // The release comes in the very frame that first finds the screen fully shown. The
            // frame number printed here and the one in the fade-out line tell how long the screen
            // stays up all the same.
            wasShown = true;
            screen->Release();
            Probe("screen shown after %.2f frame %d pattern %.0f", now - 6.0f, frame,
                  screen->instanceRenderer->get_material()->GetFloat(xentra_string_new("_Pattern")));
        }
        if (phase == 2 && wasShown && !fadingOut && screen->fade < 1.0f)
        {
            fadingOut = true;
            Probe("screen fades out after %.2f frame %d", now - 6.0f, frame);
        }
        if (at(10.0f))
        {
            phase = 3;
            // Every entry is set to the kind already loaded, so the draw has to pick the same
            // record. The renderer is remembered, to see by its identity whether it was kept or
            // loaded anew.
            SetKinds(screen->currentRecord->kind);
            kept = screen->instanceRenderer;
            screen->Begin(true);
        }
        if (at(10.1f))
            screen->Release();
        if (at(10.5f))
        {
            Probe("screen same record kept %d pending %d", screen->instanceRenderer == kept ? 1 : 0, screen->pendingLoad ? 1 : 0);
            phase = 4;
            // Swaps kind 0 with kind 1, so the next record is a different one and has to be
            // loaded. Begin follows PrepareNext directly, which makes it start while that load is
            // still pending.
            SetKinds(1 - screen->currentRecord->kind);
            screen->PrepareNext();
            screen->Begin(true);
            Probe("screen next loading %d instance %d", screen->pendingLoad ? 1 : 0, Object::op_Implicit(screen->instanceRenderer) ? 1 : 0);
        }
        if (phase == 4 && !arrived && Object::op_Implicit(screen->instanceRenderer))
        {
            arrived = true;
            Probe("screen next arrived %d", screen->showStarted ? 1 : 0);
        }
        if (phase == 4 && screen->showStarted && !wasActive)
        {
            // Used here as the mark that the line for phase 4 has been written.
            wasActive = true;
            Probe("screen next shows after %.2f frame %d pattern %.0f", now - 10.5f, frame,
                  screen->instanceRenderer->get_material()->GetFloat(xentra_string_new("_Pattern")));
        }
        if (at(13.5f))
        {
            // By now the screen has been held up with no release. The fade shows that it stayed,
            // and only then is it let go.
            Probe("screen held frame %d fade %.2f", frame, screen->fade);
            screen->Release();
        }
        // A fade of exactly -1 together with an inactive screen is read as the end of a trial.
        // Setting the phase to 0 makes the line appear once for each.
        if (phase != 0 && !screen->active && screen->fade == -1.0f)
        {
            // The time is counted from the beginning of the trial in question: 4.0, 6.0, 10.0 or
            // 10.5 s.
            Probe("screen finished phase %d after %.2f", phase, now - (phase == 1 ? 4.0f : phase == 2 ? 6.0f : phase == 3 ? 10.0f : 10.5f));
            phase = 0;
        }
    }
};

// The mesh bender on a path from x 1 to 4, a 1-unit piece at a time: a
// source piece of four corners (z 0 to 1) bent onto it by a direct rebuild
// (the edit-time step); in play its start switches it off, and a rebuild
// with nothing changed keeps the mesh until the path changes.
class SplineBenderProbe : public ModularBehaviour
{
public:
    SplineMeshBender* bender = nullptr;
    BezierPath* path = nullptr;
    int32_t frames = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* go = NewObject("Bent Rail", false);
        VelmoEngine::Generic::AddComponent<VelmoEngine::MeshFilter>(go);
        path = VelmoEngine::Generic::AddComponent<BezierPath>(go);
        // The default path has its points at x = 1, 2, 3 and 4, so it is 3 units long and three
        // pieces of one unit fit on it.
        path->ResetPath();
        VelmoEngine::Mesh* piece = xentra_new<VelmoEngine::Mesh>();
        piece->Ctor();
        XentraArrayRef<Vector3> corners = NewArray<Vector3>(4), normals = NewArray<Vector3>(4);
        // A flat strip 0.2 wide that rises from y = 0 at z = 0 to y = 0.2 at z = 1. Its length
        // lies along z, which the bender has to turn into the direction of the path, x.
        const Vector3 at[4] = {{-0.1f, 0, 0}, {0.1f, 0, 0}, {-0.1f, 0.2f, 1}, {0.1f, 0.2f, 1}};
        XentraArrayRef<VelmoEngine::Vector2> uvs = NewArray<VelmoEngine::Vector2>(4);
        const VelmoEngine::Vector2 uv[4] = {{0, 0.5f}, {1, 0.5f}, {0.5f, 1}, {0.5f, 0.5f}};
        for (int32_t i = 0; i < 4; ++i)
        {
            corners.At(i) = at[i];
            // The last corner's normal points along the piece, the others point up. After bending,
            // that one normal should point along the path, which shows that normals are turned and
            // not just copied.
            normals.At(i) = i == 3 ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
            uvs.At(i) = uv[i];
        }
        XentraArrayRef<int32_t> triangles = NewArray<int32_t>(6);
        const int32_t tri[6] = {0, 2, 1, 1, 2, 3};
        for (int32_t i = 0; i < 6; ++i)
            triangles.At(i) = tri[i];
        piece->set_vertices(corners);
        piece->set_normals(normals);
        piece->set_uv(uvs);
        piece->set_triangles(triangles);
        bender = VelmoEngine::Generic::AddComponent<SplineMeshBender>(go);
        bender->sourceMesh = piece;
        bender->path = path;
        bender->segmentLength = 1.0f;
        // Marked as changed first, so the rebuild really does its work. The object is inactive, so
        // both calls are made by hand.
        bender->MarkDirty();
        bender->Rebuild();
        VelmoEngine::MeshFilter* filter = VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(go);
        VelmoEngine::Mesh* bent = filter->get_sharedMesh();
        XentraArrayRef<Vector3> v = bent->get_vertices(), n = bent->get_normals();
        XentraArrayRef<VelmoEngine::Vector2> u = bent->get_uv();
        // The last vertex of the result is the one compared for the far end, the turned normal and
        // the final u value.
        const int32_t last = static_cast<int32_t>(v.Length()) - 1;
        Probe("bender vertices %d; start %.2f %.2f %.2f; first end %.2f %.2f %.2f; last end %.2f; normal %.0f %.0f %.0f; u %.2f %.2f; v %.2f %.2f",
              static_cast<int>(v.Length()), v.At(0).x, v.At(0).y, v.At(0).z, v.At(2).x, v.At(2).y, v.At(2).z, v.At(last).x, n.At(last).x,
              n.At(last).y, n.At(last).z, u.At(0).x, u.At(last).x, u.At(0).y, u.At(2).y);
        // Nothing has changed since the last rebuild, so the filter must still hold the same mesh
        // object. After MarkChanged a different one is expected. Both checks compare identity, not
        // content.
        bender->Rebuild();
        const bool kept = filter->get_sharedMesh() == bent;
        path->MarkChanged();
        bender->Rebuild();
        Probe("bender kept %d rebuilt %d", kept ? 1 : 0, filter->get_sharedMesh() != bent ? 1 : 0);
        // Waking the bender lets its own start run. By the third frame the update hook can see
        // whether that has switched it off.
        go->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (bender && ++frames == 3)
            Probe("bender enabled in play %d", bender->get_enabled() ? 1 : 0);
    }
};

// The error reporter: one of each log type, then an error logged while its
// context is being built.
class ErrorReporterProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // Installed twice on purpose: if the second call added another handler, each message would
        // be reported double.
        ErrorReporter::Install();
        ErrorReporter::Install();
        using VelmoEngine::Debug;
        using VelmoEngine::LogType;
        VelmoEngine::DebugLogHandler::Internal_Log(LogType::Log, xentra_string_new("reporter log"), nullptr);
        VelmoEngine::DebugLogHandler::Internal_Log(LogType::Warning, xentra_string_new("reporter warning"), nullptr);
        VelmoEngine::DebugLogHandler::Internal_Log(LogType::Error, xentra_string_new("reporter error"), nullptr);
        VelmoEngine::DebugLogHandler::Internal_Log(LogType::Assert, xentra_string_new("reporter assert"), nullptr);
        Debug::LogException(xentra_exception_from_class_msg(xentra_core_classes().argumentException, "reporter exception"));
        // Sets the flag that marks a report as being built, as if the next error came from inside
        // that work. It has to be cleared again, or later errors would be treated as nested too.
        ErrorReporter::building = true;
        VelmoEngine::DebugLogHandler::Internal_Log(LogType::Error, xentra_string_new("reporter nested"), nullptr);
        ErrorReporter::building = false;
        Probe("reporter done");
    }
};

// Tells the managed runtime about the probe classes: base class, fields and the methods it has to
// find by name. A base made in this file comes before the class built on it, as QualityHalfProbe
// does before QualityFullProbe. The names are plain text, so a renamed field or method has to be
// changed here as well.
void RegisterCorridorProbes(XentraImage* image)
{
    XentraClassBuilder<ErrorReporterProbe, ModularBehaviour>(image, "GameTests", "ErrorReporterProbe");
    XentraClassBuilder<SplineBenderProbe, ModularBehaviour>(image, "GameTests", "SplineBenderProbe")
        .Field("bender", &SplineBenderProbe::bender, kXentraFieldPrivate)
        .Field("path", &SplineBenderProbe::path, kXentraFieldPrivate);
    XentraClassBuilder<CameraArrivalProbe, ModularBehaviour>(image, "GameTests", "CameraArrivalProbe")
        .Field("content", &CameraArrivalProbe::content, kXentraFieldPrivate)
        .Field("stairs", &CameraArrivalProbe::stairs, kXentraFieldPrivate);
    XentraClassBuilder<TransitionScreenProbe, ModularBehaviour>(image, "GameTests", "TransitionScreenProbe")
        .Field("screen", &TransitionScreenProbe::screen, kXentraFieldPrivate)
        .Field("kept", &TransitionScreenProbe::kept, kXentraFieldPrivate);
    XentraClassBuilder<CountingHandler, TouchHandlerBehaviour>(image, "GameTests", "CountingHandler")
        .Method("OnTouchBegan", &CountingHandler::OnTouchBegan, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnTouchEnded", &CountingHandler::OnTouchEnded, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<TouchHandlerProbe, ModularBehaviour>(image, "GameTests", "TouchHandlerProbe");
    // A field registered without the private flag, such as clips here, is an input to the probe,
    // filled in before it starts. The private ones hold objects that a probe makes or finds for
    // itself.
    XentraClassBuilder<LevelContentProbe, ModularBehaviour>(image, "GameTests", "LevelContentProbe")
        .Field("clips", &LevelContentProbe::clips);
    XentraClassBuilder<TriggerProbe, ModularBehaviour>(image, "GameTests", "TriggerProbe")
        .Field("clips", &TriggerProbe::clips)
        .Field("sound", &TriggerProbe::sound);
    // Update is a private method that is reached through this registration. The class derives
    // directly from the plain behaviour and has no update hook to override.
    XentraClassBuilder<TransitionWatch, VelmoEngine::MonoBehaviour>(image, "GameTests", "TransitionWatch")
        .Method("Update", &TransitionWatch::Update, kXentraMethodPrivate);
    XentraClassBuilder<CorridorRoomProbe, ModularBehaviour>(image, "GameTests", "CorridorRoomProbe");
    XentraClassBuilder<ConsoleProbe, ModularBehaviour>(image, "GameTests", "ConsoleProbe");
    XentraClassBuilder<TouchValueProbe, ModularBehaviour>(image, "GameTests", "TouchValueProbe");
    XentraClassBuilder<AlcoveProbe, ModularBehaviour>(image, "GameTests", "AlcoveProbe");
    XentraClassBuilder<LandingRoomProbe, ModularBehaviour>(image, "GameTests", "LandingRoomProbe");
    XentraClassBuilder<DoorBackProbe, ModularBehaviour>(image, "GameTests", "DoorBackProbe");
    XentraClassBuilder<ClockProbe, ModularBehaviour>(image, "GameTests", "ClockProbe")
        .Field("clips", &ClockProbe::clips)
        .Field("reportAt", &ClockProbe::reportAt)
        .Field("transitionAt", &ClockProbe::transitionAt)
        .Field("clock", &ClockProbe::clock, kXentraFieldPrivate)
        .Field("gear", &ClockProbe::gear, kXentraFieldPrivate);
    XentraClassBuilder<QualityHalfProbe, ModularBehaviour>(image, "GameTests", "QualityHalfProbe")
        .Field("flag", &QualityHalfProbe::flag, kXentraFieldPrivate);
    XentraClassBuilder<QualityFullProbe, QualityHalfProbe>(image, "GameTests", "QualityFullProbe");
    XentraClassBuilder<QualityTierProbe, ModularBehaviour>(image, "GameTests", "QualityTierProbe");
    XentraClassBuilder<RigSpawnProbe, ModularBehaviour>(image, "GameTests", "RigSpawnProbe")
        .Field("rig", &RigSpawnProbe::rig, kXentraFieldPrivate);
    XentraClassBuilder<DoorHandleProbe, ModularBehaviour>(image, "GameTests", "DoorHandleProbe")
        .Field("handle", &DoorHandleProbe::handle, kXentraFieldPrivate);
    XentraClassBuilder<DoorButtonProbe, ModularBehaviour>(image, "GameTests", "DoorButtonProbe")
        .Field("button", &DoorButtonProbe::button, kXentraFieldPrivate)
        .Field("target", &DoorButtonProbe::target, kXentraFieldPrivate);
    XentraClassBuilder<MusicMixProbe, ModularBehaviour>(image, "GameTests", "MusicMixProbe")
        .Field("mix", &MusicMixProbe::mix, kXentraFieldPrivate);
    XentraClassBuilder<PlainLevelSource, VelmoEngine::MonoBehaviour>(image, "GameTests", "PlainLevelSource")
        .Implements(XentraClassBinding<LevelSource>::klass)
        .Method("GetLevel", &PlainLevelSource::GetLevel, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<TypedLevelSource, PlainLevelSource>(image, "GameTests", "TypedLevelSource")
        .Method("GetLevel", &TypedLevelSource::GetLevel, kXentraMethodPublic | kXentraMethodVirtual);
    // Sets the direct call for this class, which LevelOf can use in place of the reflected getter.
    // The plain class is left without one on purpose, so that MotionProbe can compare the two
    // ways.
    SetLevelSourceCall<TypedLevelSource>();
    XentraClassBuilder<PlainLoopPath, VelmoEngine::MonoBehaviour>(image, "GameTests", "PlainLoopPath")
        .Field("loop", &PlainLoopPath::loop)
        .Method("get_Loop", &PlainLoopPath::get_Loop);
    XentraClassBuilder<TypedLoopPath, PlainLoopPath>(image, "GameTests", "TypedLoopPath")
        .Method("get_Loop", &TypedLoopPath::get_Loop);
    // The same for the loop flag of a path. A range on a TypedLoopPath can read it without
    // reflection, while PlainLoopPath keeps the reflected way.
    SetPathLoopCall<TypedLoopPath>();
    XentraClassBuilder<MotionProbe, ModularBehaviour>(image, "GameTests", "MotionProbe")
        .Field("follower", &MotionProbe::follower, kXentraFieldPrivate)
        .Field("target", &MotionProbe::target, kXentraFieldPrivate)
        .Field("row", &MotionProbe::row, kXentraFieldPrivate)
        .Field("driver", &MotionProbe::driver, kXentraFieldPrivate)
        .Field("view", &MotionProbe::view, kXentraFieldPrivate)
        .Field("spawner", &MotionProbe::spawner, kXentraFieldPrivate);
    XentraClassBuilder<PeekProbe, ModularBehaviour>(image, "GameTests", "PeekProbe")
        .Field("creature", &PeekProbe::creature, kXentraFieldPrivate)
        .Field("manager", &PeekProbe::manager, kXentraFieldPrivate)
        .Field("pupil", &PeekProbe::pupil, kXentraFieldPrivate)
        .Field("creatureObject", &PeekProbe::creatureObject, kXentraFieldPrivate);
    XentraClassBuilder<ToyProbe, ModularBehaviour>(image, "GameTests", "ToyProbe")
        .Field("teapot", &ToyProbe::teapot, kXentraFieldPrivate)
        .Field("launcher", &ToyProbe::launcher, kXentraFieldPrivate);
    XentraClassBuilder<SpinKickCounter, VelmoEngine::MonoBehaviour>(image, "GameTests", "SpinKickCounter")
        .Method("React", &SpinKickCounter::React, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<CorridorSpinnerProbe, ModularBehaviour>(image, "GameTests", "CorridorSpinnerProbe")
        .Field("loopSound", &CorridorSpinnerProbe::loopSound)
        .Field("globe", &CorridorSpinnerProbe::globe, kXentraFieldPrivate)
        .Field("counter", &CorridorSpinnerProbe::counter, kXentraFieldPrivate);
    // The five method names are the ones that Listen binds the bell's events to.
    XentraClassBuilder<BellProbe, ModularBehaviour>(image, "GameTests", "BellProbe")
        .Field("bell", &BellProbe::bell, kXentraFieldPrivate)
        .Method("Pressed", &BellProbe::Pressed)
        .Method("Released", &BellProbe::Released)
        .Method("ReleasedOutside", &BellProbe::ReleasedOutside)
        .Method("Exited", &BellProbe::Exited)
        .Method("Stayed", &BellProbe::Stayed);
    // Public and virtual: the gate's two methods override slots of EntryGate, so the door reaches
    // them through its pointer to the base class.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<RefusingGate, EntryGate>(image, "GameTests", "RefusingGate")
        .Method("MayEnter", &RefusingGate::MayEnter, slot)
        .Method("OnEntered", &RefusingGate::OnEntered, slot);
    XentraClassBuilder<CountingReceiver, VelmoEngine::MonoBehaviour>(image, "GameTests", "CountingReceiver")
        .Method("AdoptTouch", &CountingReceiver::AdoptTouch);
    XentraClassBuilder<EntranceDoorProbe, ModularBehaviour>(image, "GameTests", "EntranceDoorProbe")
        .Field("door", &EntranceDoorProbe::door, kXentraFieldPrivate)
        .Field("gate", &EntranceDoorProbe::gate, kXentraFieldPrivate)
        .Field("receiver", &EntranceDoorProbe::receiver, kXentraFieldPrivate);
    // Implements both interfaces, listener and filter, which is how one component on a plate or
    // box can be found in either role.
    XentraClassBuilder<DragCounter, VelmoEngine::MonoBehaviour>(image, "GameTests", "DragCounter")
        .Implements(XentraClassBinding<DragListener>::klass)
        .Implements(XentraClassBinding<DragPointFilter>::klass)
        .Method("OnDragBegin", &DragCounter::OnDragBegin)
        .Method("OnDragUpdate", &DragCounter::OnDragUpdate)
        .Method("OnDragEnd", &DragCounter::OnDragEnd)
        .Method("FilterDragPoint", &DragCounter::FilterDragPoint);
    XentraClassBuilder<PlainDragFilter, VelmoEngine::MonoBehaviour>(image, "GameTests", "PlainDragFilter")
        .Implements(XentraClassBinding<DragPointFilter>::klass)
        .Method("FilterDragPoint", &PlainDragFilter::FilterDragPoint);
    XentraClassBuilder<TypedDragFilter, PlainDragFilter>(image, "GameTests", "TypedDragFilter")
        .Method("FilterDragPoint", &TypedDragFilter::FilterDragPoint);
    // Gives the typed filter its direct call. SpringDragProbe depends on it for the drag that
    // should leave the heap unchanged.
    SetDragPointFilterCall<TypedDragFilter>();
    XentraClassBuilder<OrderedLeaveContent, LevelContentBehaviour>(image, "GameTests", "OrderedLeaveContent");
    XentraClassBuilder<LeaveOrderProbe, ModularBehaviour>(image, "GameTests", "LeaveOrderProbe");
    XentraClassBuilder<SoundAssetProbe, ModularBehaviour>(image, "GameTests", "SoundAssetProbe")
        .Field("clips", &SoundAssetProbe::clips)
        .Field("hurried", &SoundAssetProbe::hurried, kXentraFieldPrivate);
    XentraClassBuilder<PooledPlayProbe, ModularBehaviour>(image, "GameTests", "PooledPlayProbe")
        .Field("loop", &PooledPlayProbe::loop)
        .Field("shot", &PooledPlayProbe::shot)
        .Field("shortShot", &PooledPlayProbe::shortShot)
        .Field("loopHandle", &PooledPlayProbe::loopHandle, kXentraFieldPrivate)
        .Field("fading", &PooledPlayProbe::fading, kXentraFieldPrivate)
        .Field("selfDestroying", &PooledPlayProbe::selfDestroying, kXentraFieldPrivate);
    XentraClassBuilder<SpringDragProbe, ModularBehaviour>(image, "GameTests", "SpringDragProbe")
        .Field("drag", &SpringDragProbe::drag, kXentraFieldPrivate)
        .Field("finger", &SpringDragProbe::finger, kXentraFieldPrivate)
        .Field("plate", &SpringDragProbe::plate, kXentraFieldPrivate)
        .Field("counter", &SpringDragProbe::counter, kXentraFieldPrivate);
    XentraClassBuilder<SpringDrag3DProbe, ModularBehaviour>(image, "GameTests", "SpringDrag3DProbe")
        .Field("drag", &SpringDrag3DProbe::drag, kXentraFieldPrivate)
        .Field("finger", &SpringDrag3DProbe::finger, kXentraFieldPrivate)
        .Field("box", &SpringDrag3DProbe::box, kXentraFieldPrivate)
        .Field("counter", &SpringDrag3DProbe::counter, kXentraFieldPrivate);
    XentraClassBuilder<RailCameraProbe, ModularBehaviour>(image, "GameTests", "RailCameraProbe")
        .Field("view", &RailCameraProbe::view, kXentraFieldPrivate);
}
} // namespace GameTests

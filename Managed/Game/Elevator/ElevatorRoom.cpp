/*
 * Ties the elevator's arrival, camera and music to the state of one car. ElevatorRoomContent turns
 * the arrival variant into a stop and a door when the level begins, and turns the car's stop back
 * into a level record when it is left. The view rig and the music mix both reach that content
 * through ElevatorRoomView and raise when it is null. Each then works per frame: the rig from its
 * collected touches and the car's speed, the mix from the car's position, the upper door and the
 * level loader's transition.
 */
#include "Managed/Game/Elevator/ElevatorRoom.h"

#include "Managed/Game/Core/RequiredObject.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Elevator/DragHandle.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Vector3;

ElevatorRoomContent* ElevatorRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    // The cast is unchecked, so roomContent10 must hold an ElevatorRoomContent or null whenever
    // this is called.
    return root ? static_cast<ElevatorRoomContent*>(root->roomContent10) : nullptr;
}

// ---- ElevatorRoomContent -----------------------------------------------------

void ElevatorRoomContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    const int32_t v = LevelLoader::GetArrivalVariant();
    LevelEntrance* door = nullptr;
    // The door and the stop are chosen together so that the car waits at the door the player comes
    // through. Any other variant uses defaultStop and leaves door null, so no door reacts.
    if (v == 3)
    {
        Required(car)->SetRequestedStop(1);
        door = upperDoor;
    }
    else if (v == 1)
    {
        Required(car)->SetRequestedStop(0);
        door = lowerDoor;
    }
    else
        Required(car)->SetRequestedStop(defaultStop);
    VelmoEngine::Debug::Log(("ElevatorRoomContent: arrival variant " + std::to_string(v)).c_str(), this);
    // Testing the variant as well as the pointer sends an unset door field to Required for
    // variants 3 and 1, instead of silently skipping the arrival.
    if (door || v == 3 || v == 1)
        Required(door)->Arrive(0.5f);
}

void ElevatorRoomContent::OnLeaveStarted()
{
    // The level exit is sent for the record the room was entered by, the
    // one its level-entered analytics named.
    LevelContentBehaviour::OnLeaveStarted();
    LevelRecord* current = LevelLoader::GetCurrentLevel();
    // A stopState above 1 names neither floor, so the level record stays as it was.
    if (!Object::op_Implicit(current) || !Object::op_Implicit(car) || car->stopState > 1)
        return;
    // Inverse of the mapping in OnBeginHook: stop 1 gives variant 3, stop 0 gives variant 1.
    // Entering by variant 1 and leaving with the car at stop 1 therefore looks for the variant 3
    // record.
    const int32_t floorVariant = car->stopState == 1 ? 3 : 1;
    if (current->variant == floorVariant)
        return;
    LevelLoader* loader = Required(SingletonGetInstance<LevelLoader>());
    for (uint32_t i = 0; i < loader->levels.Length(); ++i)
    {
        LevelRecord* record = loader->levels.Data()[i];
        // The floors' records share a buildIndex and differ in variant, so both must match. If no
        // record does, the loop ends and the current level is unchanged.
        if (Object::op_Implicit(record) && record->buildIndex == current->buildIndex && record->variant == floorVariant)
        {
            // Only the current level is replaced; the previous one is passed back in as it was.
            LevelLoader::SetLevels(record, LevelLoader::GetPreviousLevel());
            VelmoEngine::Debug::Log(("ElevatorRoomContent: left by the floor of " + NameOf(record)).c_str(), this);
            return;
        }
    }
}

// ---- ElevatorViewRig ---------------------------------------------------------

void ElevatorViewRig::Ctor() { touches = NewList<TouchRecord*>(); }

void ElevatorViewRig::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The delegate is created once and kept in a field, so a second begin registers the same
    // object again.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(touchHandler, TouchPriority::Entry(3) - 1);
}

// Keeps the touches that steer the camera. At most one newly begun touch is added per call, and
// ended ones are dropped. The records themselves are kept, and OnUpdateHook reads their positions
// later.
void ElevatorViewRig::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> all{list};
    if (TouchRecord* first = TouchListFindTouch(all, TouchRecord::kBegan, false))
        ListAdd(touches, first);
    // Walks backwards so that removing an entry does not shift the ones still to be checked.
    for (int32_t i = touches.Count() - 1; i >= 0; --i)
        if (touches.At(i)->phase == TouchRecord::kEnded)
            ListRemoveAt(touches, i);
}

// Works in three steps: drags and car speed set the targets, dip and yaw ease toward them, and the
// camera state is then built from the pivot. Dip is a distance downward, so a positive value
// lowers the camera.
void ElevatorViewRig::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    float h = 0.0f;
    const bool fingers = touches.Count() > 0;
    if (fingers)
    {
        for (int32_t i = 0; i < touches.Count(); ++i)
        {
            TouchRecord* t = touches.At(i);
            if (!TouchIsTap(t))
                t->claimed = true;
            // Vertical movement since the previous position is added up as a share of screen
            // height: 108 pixels on a 1080 pixel screen change the target by 0.2. With several
            // touches their movements sum.
            dipTarget += (t->position.y - t->previousPosition.y) / static_cast<float>(VelmoEngine::Screen::get_height()) * 2.0f;
            dipTarget = Mathf::Clamp(dipTarget, -0.4f, 1.7f);
            // Measured from where the touch began, so holding still keeps the turn. It reaches the
            // limit of 5 degrees after a tenth of the screen width, and the last touch in the list
            // decides.
            h = Mathf::Clamp((t->position.x - t->startPosition.x) / static_cast<float>(VelmoEngine::Screen::get_width()) * 50.0f, -5.0f, 5.0f);
        }
    }
    else
        dipTarget = 0.0f;
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room)
        RaiseNullReference();
    // Added after the clamp, so the car's speed can carry the dip past the drag limits. Without
    // touches the target was just reset to 0, and this curve alone sets it.
    dipTarget += CurveEvaluate(speedCurve, Required(room->car)->GetNormalizedSpeed());
    if (fingers)
        dip = Mathf::Lerp(dip, dipTarget, 14.0f * dt);
    else
        dip = Mathf::MoveTowards(dip, dipTarget, (dip < 0.0f ? 4.0f : 5.0f) * dt);
    CameraRigState* s = State();
    s->position = Required(pivot)->get_position() + Vector3{0.0f, -dip, 0.0f};
    Required(s->target)->set_position(s->position);
    yaw = Mathf::Lerp(yaw, h, 10.0f * dt);
    // The tilt is two degrees per unit of dip, applied after the turn and so about the turned
    // right axis.
    s->rotation = pivot->get_rotation() * Quaternion::AngleAxis(-yaw, Vector3::upVector) * Quaternion::AngleAxis(-2.0f * dip, Vector3::rightVector);
    // The position above is set at once so the camera stays with the car, while the rotation eases
    // at turnSpeed.
    s->target->set_rotation(Quaternion::Slerp(s->target->get_rotation(), s->rotation, dt * turnSpeed));
}

// ---- ElevatorMusicMix --------------------------------------------------------

void ElevatorMusicMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room)
        RaiseNullReference();
    doorSource = room->upperDoor;
    soundSet = SoundBankCache::roomSet6();
    currentLevel = LevelLoader::GetCurrentLevel();
    // Starts the tracks silent; the first OnMixHook sets the real volume.
    Required(musicManager)->SetTrackVolumes(0.0f, 10.0f);
}

void ElevatorMusicMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    OnMixHook();
}

// Computes a mix from the car and door, bends it by the state of the transition, and writes all
// three values to the music manager at the end. Nothing is carried over between frames except
// pendingLevel and the loop handle.
void ElevatorMusicMix::OnMixHook()
{
    LevelLoader* loader = Required(levelLoader);
    // Inverted position: 0 when the car's normalized position is 1, and 1 when it is 0. Both
    // curves are read on this scale.
    const float h = 1.0f - Required(car)->GetNormalizedPosition();
    const float m = Required(doorSource)->GetMixValue();
    const float a = CurveEvaluate(volumeCurve, h);
    const float c = CurveEvaluate(cutoffCurve, h);
    const float t = loader->GetTransitionTimer();
    // Remembered in a field, so the blend below still has its target after the loader stops
    // reporting a pending level.
    if (loader->HasPendingLevel())
        pendingLevel = loader->GetPendingLevel();
    // Called every frame outside a transition with the handle it returned last time. A missing
    // sound set passes a null sound.
    if (!loader->IsTransitionActive())
        loopHandle = SoundPlayLoop(soundSet ? soundSet->ambienceLoopSound : nullptr, loopHandle, 0.0f);
    // The car's height dominates: with a and m both 1 the volume is 0.33, of which the door adds
    // 0.03.
    float volume = 0.3f * a + 0.03f * m;
    float cutoffA = 0.01f * c + 0.01f * m;
    float cutoffB = 0.0f;
    MusicManager* music = Required(musicManager);
    if (Object::op_Implicit(pendingLevel) && !loader->IsLoading())
    {
        // Variant 3 blends all values toward the pending level's own: a volume of 0.3 heading for
        // 0.5 is 0.4 at t 0.5. Any other variant fades the volume to 0 and stops tracks that are
        // still playing.
        if (pendingLevel->variant == 3)
        {
            volume = Mathf::Lerp(volume, pendingLevel->musicVolume, t);
            cutoffA = Mathf::Lerp(cutoffA, pendingLevel->cutoffA, t);
            cutoffB = Mathf::Lerp(0.0f, pendingLevel->cutoffBTo, t);
        }
        else
        {
            volume = Mathf::Lerp(volume, 0.0f, t);
            cutoffB = 0.0f;
            if (music->IsAnyTrackPlaying())
                music->StopAll(true);
        }
    }
    else if (t > 0.0f)
    {
        LevelRecord* level = Required(currentLevel);
        cutoffB = Mathf::Lerp(level->cutoffBFrom, level->cutoffBTo, t);
    }
    music->SetTrackVolumes(volume, 10.0f);
    music->SetCutoffA(false, cutoffA);
    music->SetCutoffB(false, cutoffB);
}

void RegisterElevatorRoomClasses(XentraImage* image)
{
    // Marks runtime values as private and not serialized; fields registered without it are the
    // configurable ones.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ElevatorRoomContent, LevelContentBehaviour>(image, "", "ElevatorRoomContent")
        .Field("lowerDoor", &ElevatorRoomContent::lowerDoor)
        .Field("upperDoor", &ElevatorRoomContent::upperDoor)
        .Field("viewRig", &ElevatorRoomContent::viewRig)
        .Field("lever", &ElevatorRoomContent::lever)
        .Field("car", &ElevatorRoomContent::car)
        .Field("defaultStop", &ElevatorRoomContent::defaultStop)
        .Method("OnBeginHook", &ElevatorRoomContent::OnBeginHook, slot);
    // The name "OnTouches" must stay equal to the string OnBeginHook gives to
    // TouchHandlerDelegate::Create.
    XentraClassBuilder<ElevatorViewRig, CameraRig>(image, "", "ElevatorViewRig")
        .Field("pivot", &ElevatorViewRig::pivot)
        .Field("turnSpeed", &ElevatorViewRig::turnSpeed)
        .Field("speedCurve", &ElevatorViewRig::speedCurve)
        .Field("touches", &ElevatorViewRig::touches, state)
        .Field("dip", &ElevatorViewRig::dip, state)
        .Field("dipTarget", &ElevatorViewRig::dipTarget, state)
        .Field("yaw", &ElevatorViewRig::yaw, state)
        .Field("touchHandler", &ElevatorViewRig::touchHandler, state)
        .Constructor(&ElevatorViewRig::Ctor)
        .Method("OnBeginHook", &ElevatorViewRig::OnBeginHook, slot)
        .Method("OnUpdateHook", &ElevatorViewRig::OnUpdateHook, slot)
        .Method("OnTouches", &ElevatorViewRig::OnTouches)
        .Method("AddImpulse", &ElevatorViewRig::AddImpulse, slot)
        .Method("Next", &ElevatorViewRig::Next, slot)
        .Method("Previous", &ElevatorViewRig::Previous, slot);
    XentraClassBuilder<ElevatorMusicMix, MusicMixBehaviour>(image, "", "ElevatorMusicMix")
        .Field("car", &ElevatorMusicMix::car)
        .Field("volumeCurve", &ElevatorMusicMix::volumeCurve)
        .Field("cutoffCurve", &ElevatorMusicMix::cutoffCurve)
        .Field("doorSource", &ElevatorMusicMix::doorSource, state)
        .Field("soundSet", &ElevatorMusicMix::soundSet, state)
        .Field("loopHandle", &ElevatorMusicMix::loopHandle, state)
        .Method("OnBeginHook", &ElevatorMusicMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &ElevatorMusicMix::OnUpdateHook, slot)
        .Method("OnMixHook", &ElevatorMusicMix::OnMixHook, slot);
}
} // namespace Game

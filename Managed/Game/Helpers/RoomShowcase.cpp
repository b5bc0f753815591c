/*
 * Gives touch pads, a moving block and a tile switch their behaviour by overriding the framework's
 * touch and lifecycle hooks. The pads act inside touch callbacks: one plays sounds and keeps a
 * loop handle between moves, the other starts a level transition. The block spawns its shadow at
 * deferred start, then works out its height on each update from a phase that runs from 0 to 1. The
 * hooks share no state across classes, and the overrides that extend a base hook call it
 * themselves.
 */
#include "Managed/Game/Helpers/RoomShowcase.h"

#include <cmath>
#include <cstdio>

#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// Formats with two decimals for the log, so 3.14159 becomes "3.14". snprintf cuts text that would
// overrun the buffer and still terminates it.
std::string Fixed(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", v);
    return text;
}
} // namespace

void SoundPad::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // The result may be null when nothing was played, so the log tests it before reading the play
    // id.
    PooledSoundSource* played = SoundPlayAtScreenX(tapSound, touch, -1.0f, -1.0f);
    VelmoEngine::Debug::Log(("SoundPad: tap at x " + Fixed(touch->position.x) + ", pan " + Fixed(SoundPanFromScreenX(touch->position.x)) +
                             (played ? ", play " + std::to_string(played->playId) : std::string(", no sound")))
                                .c_str(),
                            this);
}

// Hands the current handle back on every move and stores what is returned, so one field follows
// the loop through the whole touch.
void SoundPad::OnTouchMoved(TouchRecord* touch)
{
    PooledSoundSource* before = loopHandle;
    loopHandle = SoundPlayLoopAtTouch(holdLoop, loopHandle, touch);
    // Logs only when the handle has changed to a new non-null source; otherwise every move would
    // write a line.
    if (loopHandle && loopHandle != before)
        VelmoEngine::Debug::Log(("SoundPad: loop started, play " + std::to_string(loopHandle->playId)).c_str(), this);
    TouchHandlerBehaviour::OnTouchMoved(touch);
}

// The handle is not cleared here, so the next touch's first move passes it in again.
void SoundPad::OnTouchEnded(TouchRecord* touch)
{
    VelmoEngine::Debug::Log("SoundPad: released; the loop fades out", this);
    TouchHandlerBehaviour::OnTouchEnded(touch);
}

void LiftBlock::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    // The result can be null, in which case the block still moves and only the shadow work is
    // skipped.
    shadow = DropShadowSpawn(get_gameObject(), 0, shadowSize, 0.01f);
    if (shadow)
    {
        shadow->SetFloorHeight(true, floorHeight);
        shadow->StartFadeIn();
    }
    VelmoEngine::Debug::Log(shadow ? "LiftBlock: shadow spawned" : "LiftBlock: no shadow manager", this);
}

void LiftBlock::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Adds the fraction of a cycle this frame took and wraps at 1, so speed does not depend on
    // frame rate. With a period of 4, a frame of 0.02 seconds adds 0.005. The period must not be
    // zero, since it divides.
    phase = std::fmod(phase + VelmoEngine::Time::get_deltaTime() / period, 1.0f);
    // Up over the first half of the cycle, then a drop, then a rest.
    const float t = phase < 0.6f ? std::sin(phase / 0.6f * 3.14159265f * 0.5f) : (phase < 0.7f ? 1.0f - (phase - 0.6f) / 0.1f : 0.0f);
    VelmoEngine::Transform* tr = VelmoEngine::Transform::Of(this);
    VelmoEngine::Vector3 p = tr->get_localPosition();
    // Blends between the two heights. With 0.5 and 3.0, phase 0.3 gives sin(45 degrees), about
    // 0.71, so height 2.27; phase 0.65 is halfway down the drop at 1.75; from 0.7 on the block
    // rests at 0.5. The clamp keeps a rounding error at the end of the drop from pushing it below
    // rest.
    p.y = restHeight + (liftHeight - restHeight) * (t < 0.0f ? 0.0f : t);
    tr->set_localPosition(p);
    const int32_t frame = VelmoEngine::Time::get_frameCount();
    // The test for a positive interval comes first because the remainder by zero is undefined;
    // zero or less turns the log off.
    if (logEvery > 0 && frame % logEvery == 0 && shadow)
        VelmoEngine::Debug::Log(("LiftBlock: height " + Fixed(p.y) + ", shadow width " + Fixed(shadow->shadowTransform->get_localScale().x)).c_str(),
                                this);
}

void DoorPad::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // Looked up at the touch, not cached, so the loader only has to exist by the time the pad is
    // pressed.
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    if (!Object::op_Implicit(loader))
        RaiseNullReference();
    VelmoEngine::Debug::Log(("DoorPad: transition to " + NameOf(targetLevel)).c_str(), this);
    loader->BeginTransition(targetLevel, 1, 0.0f, 0.0f, 0.0f);
}

void RoomTiles::OnDeferredStartHook()
{
    VelmoEngine::Debug::Log(parentsOnly ? "RoomTiles: showing the parents tile" : "RoomTiles: showing the corner tiles", this);
    // Passes the flag straight on, so the same field picks both the tiles and the log text.
    ReachKitApi::ShowTiles(false, parentsOnly);
}

void RegisterRoomShowcaseClasses(XentraImage* image)
{
    // Runtime state gets these flags, keeping handles and the phase out of serialized scene data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SoundPad, TouchHandlerBehaviour>(image, "", "SoundPad")
        .Field("tapSound", &SoundPad::tapSound)
        .Field("holdLoop", &SoundPad::holdLoop)
        .Field("loopHandle", &SoundPad::loopHandle, hidden)
        .Method("OnTouchBegan", &SoundPad::OnTouchBegan, slot)
        .Method("OnTouchMoved", &SoundPad::OnTouchMoved, slot)
        .Method("OnTouchEnded", &SoundPad::OnTouchEnded, slot);
    XentraClassBuilder<LiftBlock, ModularBehaviour>(image, "", "LiftBlock")
        .Field("restHeight", &LiftBlock::restHeight)
        .Field("liftHeight", &LiftBlock::liftHeight)
        .Field("period", &LiftBlock::period)
        .Field("shadowSize", &LiftBlock::shadowSize)
        .Field("floorHeight", &LiftBlock::floorHeight)
        .Field("logEvery", &LiftBlock::logEvery)
        .Field("shadow", &LiftBlock::shadow, hidden)
        .Field("phase", &LiftBlock::phase, hidden)
        .Method("OnDeferredStartHook", &LiftBlock::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &LiftBlock::OnUpdateHook, slot);
    XentraClassBuilder<DoorPad, TouchHandlerBehaviour>(image, "", "DoorPad")
        .Field("targetLevel", &DoorPad::targetLevel)
        .Method("OnTouchBegan", &DoorPad::OnTouchBegan, slot);
    XentraClassBuilder<RoomTiles, ModularBehaviour>(image, "", "RoomTiles")
        .Field("parentsOnly", &RoomTiles::parentsOnly)
        .Method("OnDeferredStartHook", &RoomTiles::OnDeferredStartHook, slot);
}
} // namespace Game

#pragma once
// The toy room's toy machine.
//
// ToyRecycler keeps every toy that uses it either active in the room or
// stored inside (hidden, kinematic, inactive). It keeps at least 11 toys in
// store and no more than its cap (30, or 15 on weak devices) in the room by
// flying idle toys back in (RecycleFlightModule, one ToyRecycle record per
// toy in flight), and it dispenses stored toys through its lid and launcher
// when a finger opens or taps it. With too few stored or too many loose,
// a tap gives only an empty puff.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class MusicEventTrack;
class PooledSoundSource;
class RecyclerLidModule;
class RecyclerPuffModule;
class ToyLaunchModule;
class ToyRecycler;
class Toy;
class TouchRecord;

struct ToyRecycle
{
    Toy* toy;
    VelmoEngine::Vector3 startPosition;
    float startTime;
    float sideOffset;

    // The record holds a reference and lives only in managed lists: it has
    // no native layout, either way, and nothing native to clean up.
    [[noreturn]] static void MarshalToNative(ToyRecycle* record, void* native);
    [[noreturn]] static ToyRecycle MarshalFromNative(void* native);
    static void CleanUpNative(void* native);
};

class RecycleFlightModule : public BehaviourModule
{
public:
    int32_t mode = 0;
    BezierPath* path = nullptr;
    VelmoEngine::AnimationCurve* progressCurve = nullptr;
    ToyRecycler* recycler = nullptr;
    XentraListRef<ToyRecycle> inFlight;

    void OnAttachHook() override;
    void OnUpdateHook() override;
    int32_t InFlightCount() { return inFlight ? inFlight.Count() : 0; }
    void BeginFlight(Toy* toy);
    float Duration();
};

class ToyRecycler : public ModularBehaviour
{
public:
    static int32_t minStored;
    static int32_t maxToys;

    RecyclerLidModule* lid = nullptr;
    ToyLaunchModule* launcher = nullptr;
    RecycleFlightModule* flights = nullptr;
    RecyclerPuffModule* puffs = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Transform* launchTarget = nullptr;
    VelmoEngine::AnimationCurve* intervalCurve = nullptr;
    VelmoEngine::Collider* tapCollider = nullptr;
    XentraListRef<Toy*> stored;
    XentraListRef<Toy*> active;
    TouchRecord* currentTouch = nullptr;
    PooledSoundSource* dispenseSound = nullptr;
    MusicEventTrack* musicSet = nullptr;
    float lastDispenseTime = 0.0f;
    int32_t toyCap = 0;
    bool collectibleSent = false;

    void OnInitHook() override;
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void OnTeardownHook() override;

    int32_t StoredCount();
    int32_t ActiveCount() { return active.Count(); }
    int32_t RecyclableCount();
    int32_t BusyCount() { return ActiveCount() - RecyclableCount(); }
    int32_t FreeSlots() { return toyCap + RecyclableCount() - ActiveCount(); }
    float DispenseInterval();
    static int32_t GetMaxToys() { return maxToys; }
    void Register(Toy* toy);
    static void SetToyHidden(Toy* toy, bool hidden);
    void Store(Toy* toy, bool openLid);
    void AddActive(Toy* toy) { ListAdd(active, toy); }
    XentraList* GetActiveToys() { return active.Get(); }
    Toy* TakeToyOfKind(int32_t kind);
    void StoreAll(bool openLid);
    Toy* TakeStored(int32_t index);
    Toy* TakeFirstStored();
    bool CanDispense();
    Toy* TakeForDispense();
    Toy* Dispense();
    void RecycleOne();
    void RecycleNow(Toy* toy);
    void StoreIdleToys();
    void OnMusicEvent();
    void OnTouches(XentraList* touches);

private:
    void PlaceLaunchTarget();
    bool IsOpenAndHeld();
};

// The room's toy recycler, or null.
ToyRecycler* RoomToyRecycler();

void RegisterToyRecyclerClasses(XentraImage* image);
} // namespace Game

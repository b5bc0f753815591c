#pragma once
// The toy room's arrangement, kept across visits.
//
// ToyRoomSnapshot records the room's loose toys (the recycler's active
// toys and the room's own toys that do not use it, each by its analytics
// kind, which no two loose toys of the room share) and the slimes outside
// the creature box (by name, with their kind, pose, rest and what their
// tentacles hold). A hold is a number in one sequence: toys first, in the
// snapshot's toy order, then the slimes' own toys, in the snapshot's slime
// order. The vacuums' nozzle toys and the slimes' own toys are not loose
// toys: they go with their vacuum or slime.
//
// LevelSnapshot::Apply puts a snapshot back into a room whose free slimes
// are in the box and whose recycler toys are stored: recycler toys are
// taken out by kind, the room's other toys found by kind, slimes placed
// out of the box and morphed to the recorded kind, then every recorded
// hold is grabbed again. Records naming nothing in the room are skipped,
// and holds through them dropped.
//
// ToyLayoutPresets picks, on its first use in a run, one of the preset
// asset's arrangements at random; that one serves the whole run.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
class ToyRoomContent;

class SnapshotToyState : public XentraObject
{
public:
    int32_t kind = 0;
    VelmoEngine::Vector3 position{};
    VelmoEngine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};

    void Ctor() { rotation = {0.0f, 0.0f, 0.0f, 1.0f}; }
};

class SnapshotSlimeState : public XentraObject
{
public:
    XentraString* name = nullptr;
    int32_t kind = 0;
    VelmoEngine::Vector3 position{};
    VelmoEngine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool resting = false;
    XentraArrayRef<int32_t> holds;

    void Ctor() { rotation = {0.0f, 0.0f, 0.0f, 1.0f}; }
};

class ToyRoomSnapshot : public XentraObject
{
public:
    XentraArrayRef<SnapshotToyState*> toyStates;
    XentraArrayRef<SnapshotSlimeState*> slimeStates;
};

class LayoutPresetEntry : public XentraObject
{
public:
    ToyRoomSnapshot* snapshot = nullptr;
};

class ToyLayoutPresetAsset : public ModularBehaviour
{
public:
    XentraArrayRef<LayoutPresetEntry*> entries;
};

class ToyLayoutPresets : public XentraObject
{
public:
    ToyLayoutPresetAsset* presetAsset = nullptr;

    static XentraArrayRef<int32_t> shuffledOrder;
    static int32_t orderPosition;

    ToyRoomSnapshot* PickPreset();
};

namespace LevelSnapshot
{
ToyRoomSnapshot* Capture(ToyRoomContent* room);
void Apply(ToyRoomContent* room, ToyRoomSnapshot* snapshot);
} // namespace LevelSnapshot

void RegisterLevelSnapshotClasses(XentraImage* image);
} // namespace Game

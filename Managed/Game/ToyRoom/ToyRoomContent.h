#pragma once
// The toy room's content root (the root's roomContent5).
//
// When the room begins it sets the 2D physics world the slimes and toys
// move in: gravity (0, -49.05), velocity threshold 2, maximum rotation
// speed 15 and a fixed step of 1/120 s. On a weak device (left out of the
// quality settings' third device set) the step is 1/30 s, toys cast no
// shadows and at most 15 toys are in play. These globals stay set after
// the room is left. It then hands the room's music set (the music
// manager's event track) to the music manager.
//
// Its first reference (viewController) is the room's mechanism, a
// LevelLinkBehaviour.

#include "Managed/Game/Helpers/LevelContent.h"

namespace VelmoEngine
{
class AreaEffector2D;
}

namespace Game
{
class AirZoneBoard;
class LevelLinkBehaviour;
class MusicEventTrack;
class ToyRoomRegistrant;

class ToyRoomContent : public LevelContentBehaviour
{
public:
    ModularBehaviour* slimeManager = nullptr;
    ModularBehaviour* creatureBox = nullptr;
    ModularBehaviour* toyRecycler = nullptr;
    MusicEventTrack* roomMusicSet = nullptr;
    ToyRoomRegistrant* registrant = nullptr;
    XentraArrayRef<VelmoEngine::AreaEffector2D*> airEffectors;
    AirZoneBoard* airZoneBoard = nullptr;

    static const float kGravity;
    static const float kFixedStep;
    static const float kWeakDeviceFixedStep;

    void OnBeginHook() override;
    // The room's mechanism, or null when the first reference is of another
    // class.
    LevelLinkBehaviour* Mechanism();
};

// The root's toy room view, or null in another room.
ToyRoomContent* ToyRoomView();

void RegisterToyRoomContentClasses(XentraImage* image);
} // namespace Game

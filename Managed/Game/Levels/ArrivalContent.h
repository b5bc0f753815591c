#pragma once
// The content of a rail level entered through its doors: once the level is
// ready, the view is placed on the walk at the entrance whose door leads
// back to the level just left, facing the way the path's key table says
// there, and walks in as the entrance says.

#include "Managed/Game/Levels/LevelContentVariant.h"

namespace Game
{
class BezierPath;
class LevelEntrance;
class PathKeyTable;
class RailCamera;

class ArrivalContent : public LevelContentVariant
{
public:
    void OnLevelReady() override;
    void PlaceCharacter();
};

// The walk-in an entrance's arrival mode gives: 3 draws 1 (backwards) or 2
// (forwards), each half the time; 0, 1 and 2 stand as they are.
int32_t ArrivalModeOf(int32_t entranceMode);
// The first entrance whose door leads to the level, or null.
LevelEntrance* RailEntranceLeadingTo(LevelRecord* level, XentraArrayRef<LevelEntrance*> entrances);
// The rail camera at the walk's point nearest to the position, facing the
// way the key table says there.
void PlaceRailViewNear(RailCamera* view, BezierPath* path, PathKeyTable* keyTable, VelmoEngine::Vector3 at);
// The arrival placement with the rail camera as the path character: no
// previous level, or no entrance back to it, leaves the view where it is.
void PlaceRailViewAtArrivalEntrance(RailCamera* view, BezierPath* path, PathKeyTable* keyTable, XentraArrayRef<LevelEntrance*> entrances);

void RegisterArrivalContentClasses(XentraImage* image);
} // namespace Game

#pragma once
// The content root of a level walked on rails: besides what every level
// content holds, it says which way drags go in depth (forwardDepth), and
// gives the walking path, its key table and the level's entrances for
// arrival placement, and the zone loops its music mix keeps going (each
// heard over its range of the rail position).

#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/LevelContent.h"

namespace Game
{
class BezierPath;
class CurveRange;
class LevelEntrance;
class LoopSoundAsset;
class PathKeyTable;
class PooledSoundSource;

// A zone's loop: its own sound, at its level above the sound's volume,
// kept going through its own handle; it never moves (speed 0).
class ZoneLoopEntry : public MusicMover
{
public:
    LoopSoundAsset* loopSound = nullptr;
    float level = 0.0f;
    PooledSoundSource* loopHandle = nullptr;

    float GetLevel() override { return level; }
    float GetSpeed() override { return 0.0f; }
    LoopSoundAsset* GetLoopSound() override { return loopSound; }
    PooledSoundSource** GetLoopHandle() override { return &loopHandle; }
};

class LevelContentVariant : public LevelContentBehaviour
{
public:
    bool flag = true;
    bool forwardDepth = false;
    BezierPath* path = nullptr;
    PathKeyTable* keyTable = nullptr;
    XentraArrayRef<LevelEntrance*> entrances;
    XentraArrayRef<ZoneLoopEntry*> zoneLoops;
    XentraArrayRef<CurveRange*> zoneLoopRanges;

    void Ctor()
    {
        flag = true;
        LevelContentBehaviour::Ctor();
    }
};

void RegisterLevelContentVariantClasses(XentraImage* image);
} // namespace Game

#pragma once
// The music mix of a level the rail camera travels through: the level's
// ambience loop at half volume, the level content's zone loops, each as
// loud as its range of the rail position, and the loudness of the level's
// cuckoo clock, a range of the rail position eased in at 8 per second, so
// that the clock sounds louder as the camera comes near it. Nothing changes
// while a level transition is under way.
//
// The zone loops read the rail position through railParameter, a shared
// parameter that the mix sets to the rail camera's position each frame.

#include "Managed/Game/Framework/MusicManager.h"

namespace Game
{
class CuckooClock;
class CurveRange;
class LevelContentVariant;
class PooledSoundSource;
class RailCamera;
class SharedParameter;
class SoundBank;
class ZoneLoopEntry;

class RailZoneMix : public MusicMixBehaviour
{
public:
    CurveRange* clockRange = nullptr;
    CuckooClock* clock = nullptr;
    SoundBank* ambienceHolder = nullptr;
    XentraArrayRef<ZoneLoopEntry*> loopEntries;
    XentraArrayRef<CurveRange*> loopRanges;
    XentraArrayRef<bool> loopFlags;
    PooledSoundSource* ambienceHandle = nullptr;
    float clockLoudness = 0.0f;
    LevelContentVariant* levelManager = nullptr;
    RailCamera* railCamera = nullptr;
    SharedParameter* railParameter = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
};

void RegisterRailZoneMixClasses(XentraImage* image);
} // namespace Game

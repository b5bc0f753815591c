#pragma once
// The music of a level during the fade to another: while a level change is
// pending, the loader's transition timer drives the tracks' volume (times
// the level's music volume), the mixer level and the first cutoff through
// three curves; otherwise, unless a scene is loading, the level's ambience
// loop is kept playing (so a pending change lets it fade by keep-alive).

#include "Managed/Game/Framework/MusicManager.h"

namespace VelmoEngine
{
class AnimationCurve;
}

namespace Game
{
class LevelRecord;
class PooledSoundSource;

class TransitionMusicMix : public MusicMixBehaviour
{
public:
    VelmoEngine::AnimationCurve* volumeCurve = nullptr;
    VelmoEngine::AnimationCurve* mixerLevelCurve = nullptr;
    VelmoEngine::AnimationCurve* cutoffCurve = nullptr;
    bool option = true;
    PooledSoundSource* loopHandle = nullptr;
    LevelRecord* level = nullptr;

    void Ctor() { option = true; }
    void OnBeginHook() override;
    void OnUpdateHook() override;
};

void RegisterTransitionMusicMixClasses(XentraImage* image);
} // namespace Game

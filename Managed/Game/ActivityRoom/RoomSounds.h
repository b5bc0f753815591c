#pragma once
// LevelSoundLibrary: the activity room's sound bank, its sounds named by
// role. It is the room's level settings' sound bank, reached through the
// content link like every room's; in another room there is none and the
// room's sounds stay silent.

#include "Managed/Game/Helpers/LevelContent.h"

namespace Game
{
class ContraptionSounds;
class LoopSoundAsset;
class OneShotSoundAsset;

class LevelSoundLibrary : public SoundBank
{
public:
    OneShotSoundAsset* carouselClick = nullptr;
    LoopSoundAsset* carouselSpinLoop = nullptr;
    OneShotSoundAsset* carouselGrab = nullptr;
    OneShotSoundAsset* carouselRelease = nullptr;
    LoopSoundAsset* carouselVariantLoop = nullptr;
    OneShotSoundAsset* carouselConfirmA = nullptr;
    OneShotSoundAsset* carouselConfirmB = nullptr;
    OneShotSoundAsset* creatureApproach = nullptr;
    OneShotSoundAsset* creatureNear = nullptr;
    OneShotSoundAsset* creatureLeave = nullptr;
    OneShotSoundAsset* creaturePress = nullptr;
    OneShotSoundAsset* creatureRelease = nullptr;
    OneShotSoundAsset* rewardSound = nullptr;
    LoopSoundAsset* rewardLoop = nullptr;
    // The small toys': a spinner tapped, the lines switched, the flap's
    // two alternating clicks.
    OneShotSoundAsset* spinnerTap = nullptr;
    OneShotSoundAsset* lineToggle = nullptr;
    OneShotSoundAsset* angleStepEven = nullptr;
    OneShotSoundAsset* angleStepOdd = nullptr;
    // The hosts' toss-and-fetch.
    OneShotSoundAsset* fetchThrow = nullptr;
    OneShotSoundAsset* fetchReturn = nullptr;
    LoopSoundAsset* fetchLoop = nullptr;
    // The inflating character's.
    OneShotSoundAsset* inflaterStepA = nullptr;
    OneShotSoundAsset* inflaterStepB = nullptr;
    LoopSoundAsset* inflaterStretchLoop = nullptr;
    LoopSoundAsset* inflaterIdleLoop = nullptr;
    OneShotSoundAsset* inflaterFinish = nullptr;
    // The show's: the hosts' celebration, and the sound the room's clips
    // play by event.
    OneShotSoundAsset* celebrationSound = nullptr;
    OneShotSoundAsset* eventSound = nullptr;
    // The toy character's: its show, and the toys circling their anchors.
    OneShotSoundAsset* toyShow = nullptr;
    LoopSoundAsset* orbitLoop = nullptr;
    OneShotSoundAsset* orbitRelease = nullptr;
    // The toy character's lid.
    OneShotSoundAsset* lidOpen = nullptr;
    OneShotSoundAsset* lidMiss = nullptr;
    OneShotSoundAsset* lidGrab = nullptr;
    OneShotSoundAsset* lidRelease = nullptr;
    LoopSoundAsset* lidPullLoop = nullptr;
    // The floating toy's.
    OneShotSoundAsset* floatGrab = nullptr;
    OneShotSoundAsset* floatRelease = nullptr;
    OneShotSoundAsset* floatResponse = nullptr;
    LoopSoundAsset* floatFollowerLoop = nullptr;
    // The toy character's launcher.
    OneShotSoundAsset* defaultLaunch = nullptr;
    OneShotSoundAsset* slotLaunch = nullptr;
    // The toy character's growing head.
    OneShotSoundAsset* headGulp = nullptr;
    OneShotSoundAsset* headBodyTouch = nullptr;
    OneShotSoundAsset* headTouch = nullptr;
    OneShotSoundAsset* headTouchFinal = nullptr;
    OneShotSoundAsset* headRelease = nullptr;
    OneShotSoundAsset* headReleaseFinal = nullptr;
    OneShotSoundAsset* headStage3 = nullptr;
    OneShotSoundAsset* headStage4 = nullptr;
    OneShotSoundAsset* headStage5 = nullptr;
    OneShotSoundAsset* headFillStart = nullptr;
    OneShotSoundAsset* headFillDrop = nullptr;
    LoopSoundAsset* headStretchLoop = nullptr;
    OneShotSoundAsset* headStretchRelease = nullptr;
    // The toy character's feeding.
    OneShotSoundAsset* feedStart = nullptr;
    OneShotSoundAsset* feedStop = nullptr;
    LoopSoundAsset* feedLoop = nullptr;
    // The toy character's lift, item arrival and timed launch.
    OneShotSoundAsset* liftApproach = nullptr;
    OneShotSoundAsset* liftAway = nullptr;
    OneShotSoundAsset* liftTake = nullptr;
    OneShotSoundAsset* liftHold = nullptr;
    OneShotSoundAsset* liftStash = nullptr;
    OneShotSoundAsset* arrivalEnter = nullptr;
    OneShotSoundAsset* arrivalItem = nullptr;
    OneShotSoundAsset* arrivalTrigger = nullptr;
    OneShotSoundAsset* timedLaunch = nullptr;
    OneShotSoundAsset* timedLaunchEcho = nullptr;
    // The contraption's table.
    ContraptionSounds* contraption = nullptr;
    // The rhythm-echo singer's.
    LoopSoundAsset* singerRestLoop = nullptr;
    LoopSoundAsset* singerWaitLoop = nullptr;
    LoopSoundAsset* singerSingLoop = nullptr;
    OneShotSoundAsset* singerStartle = nullptr;
    OneShotSoundAsset* singerWake = nullptr;
    OneShotSoundAsset* singerStartSinging = nullptr;
    OneShotSoundAsset* singerYourTurn = nullptr;
    OneShotSoundAsset* singerRight = nullptr;
    OneShotSoundAsset* singerWrong = nullptr;
    OneShotSoundAsset* singerBeat = nullptr;
    OneShotSoundAsset* singerPad = nullptr;
    OneShotSoundAsset* singerBody = nullptr;
    // The relay chain's: the catches (the first pad's apart), the launch and
    // its pitched tone (also the landing's), the two counting beeps, the
    // pass, pop and first pass tones, the travel tone and the finale loop.
    OneShotSoundAsset* relayFirstCatch = nullptr;
    OneShotSoundAsset* relayLaunchTone = nullptr;
    OneShotSoundAsset* relayCatch = nullptr;
    OneShotSoundAsset* relayLaunch = nullptr;
    OneShotSoundAsset* relayBeep = nullptr;
    OneShotSoundAsset* relayBeepAlt = nullptr;
    OneShotSoundAsset* relayPassTone = nullptr;
    OneShotSoundAsset* relayPopTone = nullptr;
    OneShotSoundAsset* relayFirstPass = nullptr;
    OneShotSoundAsset* relayTravel = nullptr;
    LoopSoundAsset* relayFinaleLoop = nullptr;
    // The block puzzle's: the push click, the last block's countdown with
    // its start and cancel, and the two of the last part's drop.
    OneShotSoundAsset* puzzlePush = nullptr;
    OneShotSoundAsset* puzzleComplete = nullptr;
    LoopSoundAsset* puzzleCountdown = nullptr;
    OneShotSoundAsset* puzzleCancel = nullptr;
    OneShotSoundAsset* puzzleDropA = nullptr;
    OneShotSoundAsset* puzzleDropB = nullptr;
};

// The current level's library, or null.
LevelSoundLibrary* LevelSoundLibraryGet();

void RegisterRoomSoundClasses(XentraImage* image);
} // namespace Game

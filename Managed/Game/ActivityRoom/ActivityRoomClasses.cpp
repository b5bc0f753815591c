/*
 * Runs the registration functions of the activity room's classes one after another on a single
 * image, so that the managed runtime knows the types, fields and methods the room's objects are
 * built from. The sequence starts with shared parts such as material copies, music, sounds and the
 * progress indicator, goes on to the activity base and the characters, and closes with the content
 * that refers to them. Nothing is kept between the calls and no result is checked, so the order of
 * the lines is the whole contract.
 */
#include "Managed/Game/ActivityRoom/ActivityRoomClasses.h"
#include "Managed/Game/ActivityRoom/HandHeldItems.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/BlockPuzzle.h"
#include "Managed/Game/ActivityRoom/BouncingCharacter.h"
#include "Managed/Game/ActivityRoom/ConsumableItems.h"
#include "Managed/Game/ActivityRoom/ConsumeSequence.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/InflatingCharacter.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RelayChain.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/Rhythm.h"
#include "Managed/Game/ActivityRoom/RhythmEchoSinger.h"
#include "Managed/Game/ActivityRoom/SingerModules.h"
#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"
#include "Managed/Game/ActivityRoom/SixStepActivity.h"
#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Helpers/MaterialCopyCache.h"

namespace Game
{
void RegisterActivityRoomClasses(XentraImage* image)
{
    RegisterMaterialCopyCacheClasses(image);
    RegisterLayeredMusicClasses(image);
    RegisterRevealShapeDisplayClasses(image);
    RegisterRoomEffectSetClasses(image);
    RegisterRoomSoundClasses(image);
    // Registered apart from the room content, although both live in the same source file:
    // ActivityBehaviour, next in line, has a field of this type, while the content has to wait
    // until the end.
    RegisterProgressIndicatorClasses(image);
    RegisterActivityBehaviourClasses(image);
    RegisterVariantCarouselClasses(image);
    RegisterCreatureTrioClasses(image);
    RegisterConsumeSequenceClasses(image);
    RegisterConsumableItemClasses(image);
    RegisterItemTrayClasses(image);
    // BlockPuzzleBoard names RoomCharacter as its base class when it is registered, so this call
    // stays ahead of RegisterBlockPuzzleClasses.
    RegisterRoomCharacterClasses(image);
    RegisterInflatingCharacterClasses(image);
    RegisterBouncingCharacterClasses(image);
    RegisterRelayChainClasses(image);
    RegisterBlockPuzzleClasses(image);
    RegisterShowcaseFigureClasses(image);
    RegisterShowControllerClasses(image);
    RegisterSixStepActivityClasses(image);
    RegisterRhythmClasses(image);
    RegisterSingerModuleClasses(image);
    RegisterRhythmEchoSingerClasses(image);
    // The hosts are orbit anchors: the interface comes with the toy character.
    RegisterToyActivityClasses(image);
    RegisterHandHeldItemClasses(image);
    RegisterHostCharacterClasses(image);
    // The content holds the room's partners, so it comes after them.
    RegisterActivityRoomContentClasses(image);
}
} // namespace Game

/*
 * Finds the activity room's sound bank for the current level and registers its class with the
 * managed runtime. Callers ask for the bank when they are about to play something, and get null
 * when the level's bank is missing or of another type. They therefore have to test the bank, and
 * then the single sound, before playing.
 */
#include "Managed/Game/ActivityRoom/RoomSounds.h"

#include "Managed/Game/ActivityRoom/Contraption.h"
#include "Managed/Game/Helpers/SoundAssets.h"

namespace Game
{
// Nothing is cached: each call reads the level's link again, so a caller sees a bank change at its
// next call. A pointer kept from an earlier call would not follow that change.
LevelSoundLibrary* LevelSoundLibraryGet()
{
    // This static link is shared by all levels and typed as the base SoundBank, so it can hold
    // another room's bank.
    SoundBank* bank = LevelSettingsLink::SoundBankOfLevel;
    // The null test comes first, so the type test is given a real object. The type test also
    // accepts classes derived from LevelSoundLibrary.
    if (!bank || !xentra_object_isinst(bank, XentraClassBinding<LevelSoundLibrary>::klass))
        return nullptr;
    // The static cast checks nothing at run time and relies wholly on the type test above. Without
    // that test, another room's bank would be read with this class's field layout.
    return static_cast<LevelSoundLibrary*>(bank);
}

// Registration describes the classes and their fields; it creates no bank and loads no sound.
void RegisterRoomSoundClasses(XentraImage* image)
{
    // The contraption's sound classes go in ahead of the library, which refers to the
    // contraption's table through its contraption field.
    RegisterContraptionSoundClasses(image);
    // SoundBank is named as the base class, which is what lets the level's link hold this library
    // and the type test above recognise it. Each line pairs a managed field name with a member
    // pointer, so the two must be kept in step: a pointer to the wrong member would still compile
    // if the types agree, and one sound would then play in another's place. One-shot and loop
    // assets are different types, so changing a sound from one to the other also affects the code
    // that plays it.
    XentraClassBuilder<LevelSoundLibrary, SoundBank>(image, "", "LevelSoundLibrary")
        .Field("carouselClick", &LevelSoundLibrary::carouselClick)
        .Field("carouselSpinLoop", &LevelSoundLibrary::carouselSpinLoop)
        .Field("carouselGrab", &LevelSoundLibrary::carouselGrab)
        .Field("carouselRelease", &LevelSoundLibrary::carouselRelease)
        .Field("carouselVariantLoop", &LevelSoundLibrary::carouselVariantLoop)
        .Field("carouselConfirmA", &LevelSoundLibrary::carouselConfirmA)
        .Field("carouselConfirmB", &LevelSoundLibrary::carouselConfirmB)
        .Field("creatureApproach", &LevelSoundLibrary::creatureApproach)
        .Field("creatureNear", &LevelSoundLibrary::creatureNear)
        .Field("creatureLeave", &LevelSoundLibrary::creatureLeave)
        .Field("creaturePress", &LevelSoundLibrary::creaturePress)
        .Field("creatureRelease", &LevelSoundLibrary::creatureRelease)
        .Field("rewardSound", &LevelSoundLibrary::rewardSound)
        .Field("rewardLoop", &LevelSoundLibrary::rewardLoop)
        .Field("spinnerTap", &LevelSoundLibrary::spinnerTap)
        .Field("lineToggle", &LevelSoundLibrary::lineToggle)
        .Field("angleStepEven", &LevelSoundLibrary::angleStepEven)
        .Field("angleStepOdd", &LevelSoundLibrary::angleStepOdd)
        .Field("fetchThrow", &LevelSoundLibrary::fetchThrow)
        .Field("fetchReturn", &LevelSoundLibrary::fetchReturn)
        .Field("fetchLoop", &LevelSoundLibrary::fetchLoop)
        .Field("inflaterStepA", &LevelSoundLibrary::inflaterStepA)
        .Field("inflaterStepB", &LevelSoundLibrary::inflaterStepB)
        .Field("inflaterStretchLoop", &LevelSoundLibrary::inflaterStretchLoop)
        .Field("inflaterIdleLoop", &LevelSoundLibrary::inflaterIdleLoop)
        .Field("inflaterFinish", &LevelSoundLibrary::inflaterFinish)
        .Field("celebrationSound", &LevelSoundLibrary::celebrationSound)
        .Field("eventSound", &LevelSoundLibrary::eventSound)
        .Field("toyShow", &LevelSoundLibrary::toyShow)
        .Field("orbitLoop", &LevelSoundLibrary::orbitLoop)
        .Field("orbitRelease", &LevelSoundLibrary::orbitRelease)
        .Field("lidOpen", &LevelSoundLibrary::lidOpen)
        .Field("lidMiss", &LevelSoundLibrary::lidMiss)
        .Field("lidGrab", &LevelSoundLibrary::lidGrab)
        .Field("lidRelease", &LevelSoundLibrary::lidRelease)
        .Field("lidPullLoop", &LevelSoundLibrary::lidPullLoop)
        .Field("floatGrab", &LevelSoundLibrary::floatGrab)
        .Field("floatRelease", &LevelSoundLibrary::floatRelease)
        .Field("floatResponse", &LevelSoundLibrary::floatResponse)
        .Field("floatFollowerLoop", &LevelSoundLibrary::floatFollowerLoop)
        .Field("defaultLaunch", &LevelSoundLibrary::defaultLaunch)
        .Field("slotLaunch", &LevelSoundLibrary::slotLaunch)
        .Field("headGulp", &LevelSoundLibrary::headGulp)
        .Field("headBodyTouch", &LevelSoundLibrary::headBodyTouch)
        .Field("headTouch", &LevelSoundLibrary::headTouch)
        .Field("headTouchFinal", &LevelSoundLibrary::headTouchFinal)
        .Field("headRelease", &LevelSoundLibrary::headRelease)
        .Field("headReleaseFinal", &LevelSoundLibrary::headReleaseFinal)
        .Field("headStage3", &LevelSoundLibrary::headStage3)
        .Field("headStage4", &LevelSoundLibrary::headStage4)
        .Field("headStage5", &LevelSoundLibrary::headStage5)
        .Field("headFillStart", &LevelSoundLibrary::headFillStart)
        .Field("headFillDrop", &LevelSoundLibrary::headFillDrop)
        .Field("headStretchLoop", &LevelSoundLibrary::headStretchLoop)
        .Field("headStretchRelease", &LevelSoundLibrary::headStretchRelease)
        .Field("feedStart", &LevelSoundLibrary::feedStart)
        .Field("feedStop", &LevelSoundLibrary::feedStop)
        .Field("feedLoop", &LevelSoundLibrary::feedLoop)
        .Field("liftApproach", &LevelSoundLibrary::liftApproach)
        .Field("liftAway", &LevelSoundLibrary::liftAway)
        .Field("liftTake", &LevelSoundLibrary::liftTake)
        .Field("liftHold", &LevelSoundLibrary::liftHold)
        .Field("liftStash", &LevelSoundLibrary::liftStash)
        .Field("arrivalEnter", &LevelSoundLibrary::arrivalEnter)
        .Field("arrivalItem", &LevelSoundLibrary::arrivalItem)
        .Field("arrivalTrigger", &LevelSoundLibrary::arrivalTrigger)
        .Field("timedLaunch", &LevelSoundLibrary::timedLaunch)
        .Field("timedLaunchEcho", &LevelSoundLibrary::timedLaunchEcho)
        .Field("contraption", &LevelSoundLibrary::contraption);
}
} // namespace Game

/*
 * Caches the current level's sounds in static fields, so that sound calls need no component lookup
 * of their own. Refresh goes from the world root to its level content, takes the audio set
 * component there, and files that one object under the slot whose registered class it is an
 * instance of. The typed accessors then cast a slot without checking, relying on that class test.
 * Registration is part of the same contract, because the slots are matched by class name. Refresh
 * has to run again after the level content changes, or the cache keeps pointing at the earlier
 * set.
 */
#include "Managed/Game/Helpers/RoomAudioSets.h"

#include <string>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"

namespace Game
{
SharedSoundSet* SoundBankCache::shared = nullptr;
// Only Refresh writes the slots here, and it stores either an instance of the slot's class or
// null, which is what makes the accessors' static casts valid. Readers must expect null.
RoomAudioSet* SoundBankCache::roomSets[10] = {};

// Finds the audio set by component lookup, then tests it against each slot's class by name. An
// early return leaves both the shared set and all slots from the previous run in place.
void SoundBankCache::Refresh()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !VelmoEngine::Object::op_Implicit(root->levelContent))
        return;
    RoomAudioSet* set = VelmoEngine::Generic::GetComponent<RoomAudioSet>(static_cast<VelmoEngine::Component*>(root->levelContent));
    // The raise comes before the first write, so a failed refresh does not leave the cache half
    // changed.
    if (!VelmoEngine::Object::op_Implicit(set))
        RaiseNullReference();
    // Copied as it stands: a room set with no shared set assigned makes the cached one null too.
    shared = set->shared;
    // Class names are looked up in the image that holds RoomAudioSet itself, so a room's set class
    // must be registered in that image with an empty namespace to be found.
    const XentraImage* image = XentraClassBinding<RoomAudioSet>::klass->GetImage();
    // Every slot from 1 to 9 is rewritten, which also clears the previous room's entry. With a
    // RoomAudioSet5 component, slot 5 gets the set and slots 1, 3, 6 and 7 become null. A plain
    // RoomAudioSet fills none of those slots but still supplies the shared sounds.
    for (int i = 1; i < 10; ++i)
    {
        // The toy room's set keeps its own name in slot 2.
        const std::string name = i == 2 ? std::string("ToyRoomAudioSet") : "RoomAudioSet" + std::to_string(i);
        // A name with no registered class gives a null class, and the test below then leaves that
        // slot null instead of failing.
        XentraClass* slotClass = xentra_class_from_name(image, "", name.c_str());
        roomSets[i] = slotClass && xentra_object_isinst(set, slotClass) ? set : nullptr;
    }
}

void RegisterRoomAudioSetClasses(XentraImage* image)
{
    XentraClassBuilder<SharedSoundSet, VelmoEngine::ScriptableObject>(image, "", "SharedSoundSet")
        .Field("tapSound", &SharedSoundSet::tapSound)
        .Field("lidPopSound", &SharedSoundSet::lidPopSound)
        .Field("ambienceLoop", &SharedSoundSet::ambienceLoop)
        .Field("elevatorChimeSound", &SharedSoundSet::elevatorChimeSound)
        .Field("dialStartSound", &SharedSoundSet::dialStartSound)
        .Field("dialEndSound", &SharedSoundSet::dialEndSound)
        .Field("slideOpenSound1", &SharedSoundSet::slideOpenSound1)
        .Field("slideCloseSound1", &SharedSoundSet::slideCloseSound1)
        .Field("slideOpenSound2", &SharedSoundSet::slideOpenSound2)
        .Field("slideCloseSound2", &SharedSoundSet::slideCloseSound2)
        .Field("crankForwardClip", &SharedSoundSet::crankForwardClip)
        .Field("crankBackwardClip", &SharedSoundSet::crankBackwardClip);
    // Registered ahead of the numbered sets, which name it as their parent.
    XentraClassBuilder<RoomAudioSet, ContentLinkedBehaviour>(image, "", "RoomAudioSet")
        .Field("shared", &RoomAudioSet::shared);
    // The name string here must stay equal to the one Refresh builds from the slot number;
    // renaming it on one side only would leave slot 1 null.
    XentraClassBuilder<RoomAudioSet1, RoomAudioSet>(image, "", "RoomAudioSet1")
        .Field("grabSound8", &RoomAudioSet1::grabSound8)
        .Field("grabSound16", &RoomAudioSet1::grabSound16)
        .Field("grabSound32", &RoomAudioSet1::grabSound32)
        .Field("grabSoundOther", &RoomAudioSet1::grabSoundOther)
        .Field("throwSound8", &RoomAudioSet1::throwSound8)
        .Field("throwSoundLarge", &RoomAudioSet1::throwSoundLarge)
        .Field("impactSound8", &RoomAudioSet1::impactSound8)
        .Field("impactSound16", &RoomAudioSet1::impactSound16)
        .Field("impactSound32", &RoomAudioSet1::impactSound32)
        .Field("routeLoopSound", &RoomAudioSet1::routeLoopSound)
        .Field("nodeKindSound8", &RoomAudioSet1::nodeKindSound8)
        .Field("nodeKindSound16", &RoomAudioSet1::nodeKindSound16)
        .Field("nodeKindSound32", &RoomAudioSet1::nodeKindSound32)
        .Field("nodeKindSoundOther", &RoomAudioSet1::nodeKindSoundOther)
        .Field("nodeSound", &RoomAudioSet1::nodeSound)
        .Field("leaveSound", &RoomAudioSet1::leaveSound);
    // The dial fields share their names with two in SharedSoundSet but are separate assets, so a
    // caller chooses between them by the object it reads.
    XentraClassBuilder<RoomAudioSet3, RoomAudioSet>(image, "", "RoomAudioSet3")
        .Field("dialStartSound", &RoomAudioSet3::dialStartSound)
        .Field("dialEndSound", &RoomAudioSet3::dialEndSound)
        .Field("pickerGrabSound", &RoomAudioSet3::pickerGrabSound);
    XentraClassBuilder<RoomAudioSet5, RoomAudioSet>(image, "", "RoomAudioSet5")
        .Field("tapSound", &RoomAudioSet5::tapSound)
        .Field("wakeSound", &RoomAudioSet5::wakeSound)
        .Field("partGrabSound", &RoomAudioSet5::partGrabSound)
        .Field("partReleaseSound", &RoomAudioSet5::partReleaseSound)
        .Field("partDragLoop", &RoomAudioSet5::partDragLoop)
        .Field("tiltReleaseSound", &RoomAudioSet5::tiltReleaseSound)
        .Field("openSound", &RoomAudioSet5::openSound)
        .Field("closeSound", &RoomAudioSet5::closeSound)
        .Field("revealSound", &RoomAudioSet5::revealSound)
        .Field("hideSound", &RoomAudioSet5::hideSound);
    XentraClassBuilder<RoomAudioSet6, RoomAudioSet>(image, "", "RoomAudioSet6")
        .Field("motorLoopASound", &RoomAudioSet6::motorLoopASound)
        .Field("motorLoopBSound", &RoomAudioSet6::motorLoopBSound)
        .Field("strainLoopSound", &RoomAudioSet6::strainLoopSound)
        .Field("rattleLoopSound", &RoomAudioSet6::rattleLoopSound)
        .Field("ambienceLoopSound", &RoomAudioSet6::ambienceLoopSound)
        .Field("arrivalThumpSound", &RoomAudioSet6::arrivalThumpSound)
        .Field("leverPushedSound", &RoomAudioSet6::leverPushedSound)
        .Field("leverReleasedSound", &RoomAudioSet6::leverReleasedSound)
        .Field("suddenStopSound", &RoomAudioSet6::suddenStopSound)
        .Field("wiggleSound", &RoomAudioSet6::wiggleSound);
    XentraClassBuilder<RoomAudioSet7, RoomAudioSet>(image, "", "RoomAudioSet7")
        .Field("ambienceLoop1", &RoomAudioSet7::ambienceLoop1)
        .Field("ambienceLoop2", &RoomAudioSet7::ambienceLoop2)
        .Field("ambienceLoop3", &RoomAudioSet7::ambienceLoop3)
        .Field("ambienceLoop4", &RoomAudioSet7::ambienceLoop4)
        .Field("lidShakeLoop", &RoomAudioSet7::lidShakeLoop)
        .Field("buttonPressSound", &RoomAudioSet7::buttonPressSound)
        .Field("buttonReleaseSound", &RoomAudioSet7::buttonReleaseSound)
        .Field("impactSound", &RoomAudioSet7::impactSound);
    // Abstract together with sealed is how .NET metadata marks a static class, one that cannot be
    // instantiated or derived from.
    XentraClassBuilder<SoundBankCache, XentraObject>(image, "", "SoundBankCache", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .StaticField("shared", &SoundBankCache::shared)
        .Method("Refresh", &SoundBankCache::Refresh);
}
} // namespace Game

/*
 * Registers the mixing room's classes with the runtime by calling each part's own registration
 * function on one image. The sequence carries the meaning: a base class or a field's type goes in
 * ahead of the classes that build on it, so the calls can't be sorted or regrouped freely. The
 * function keeps no state and tests no result.
 */
#include "Managed/Game/MixingRoom/MixingRoomClasses.h"

#include "Managed/Game/MixingRoom/BalloonPool.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/Game/Particles/ParticleRig.h"
#include "Managed/Game/Particles/ParticleTriggerSounds.h"
#include "Managed/Game/Particles/SplatDecals.h"
#include "Managed/Game/Props/BeatMaterial.h"
#include "Managed/Game/Props/GridVolume.h"
#include "Managed/Game/Props/TouchGrab.h"
#include "Managed/Game/Props/TouchInstrument.h"
#include "Managed/Game/Props/WobblyChain.h"
#include "Managed/Game/MixingRoom/ColorGroups.h"
#include "Managed/Game/MixingRoom/CreatureAnimatorModule.h"
#include "Managed/Game/MixingRoom/CreatureEvents.h"
#include "Managed/Game/MixingRoom/CreatureLook.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/CreatureSkin.h"
#include "Managed/Game/MixingRoom/LookAtModule.h"
#include "Managed/Game/MixingRoom/SpotSet.h"
#include "Managed/Game/MixingRoom/DrainLever.h"
#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/LookTargetPicker.h"
#include "Managed/Game/MixingRoom/MaterialInstanceSet.h"
#include "Managed/Game/MixingRoom/MeshBaker.h"
#include "Managed/Game/MixingRoom/MixCreature.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/MixingRoom/PouringBottle.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"
#include "Managed/Game/MixingRoom/RoomModules.h"
#include "Managed/Game/MixingRoom/ValueSource.h"

namespace Game
{
// The recipe classes register with the framework, before the save module
// that keeps recipes.
void RegisterMixingRoomClasses(XentraImage* image)
{
    RegisterMaterialInstanceSetClasses(image);
    RegisterColorGroupClasses(image);
    RegisterPaletteTextureGridClasses(image);
    RegisterValueSourceClasses(image);
    RegisterCreatureLookClasses(image);
    RegisterBubbleQueueClasses(image);
    // LiquidVessel has to be known before the next call, because MixingVessel is registered with
    // it as its base class and VesselSounds keeps a field of that type.
    RegisterLiquidVesselClasses(image);
    RegisterMixingVesselClasses(image);
    RegisterPouringBottleClasses(image);
    RegisterDrainLeverClasses(image);
    RegisterMeshBakerClasses(image);
    RegisterSpotSetClasses(image);
    RegisterRoomGuideClasses(image);
    RegisterLookAtModuleClasses(image);
    // The creature and its maker come ahead of the room content, which has a field for each.
    RegisterMixCreatureClasses(image);
    RegisterCreatureMakerClasses(image);
    RegisterCreatureEventClasses(image);
    RegisterRoomModuleClasses(image);
    RegisterLookTargetPickerClasses(image);
    RegisterParticleEffectClasses(image);
    RegisterSplatDecalClasses(image);
    // Balloons, their pool and their pump are registered by separate functions; the content's
    // balloonHolder and balloonPump fields follow after them.
    RegisterBalloonClasses(image);
    RegisterBalloonPoolClasses(image);
    RegisterBalloonPumpClasses(image);
    // Comes this late because MixRoomContent ties the room together: its fields name the vessel,
    // bubble queue, levers, palette, spots, decal pool and balloon classes registered above. The
    // call also registers the room's settings and its splash effect.
    RegisterMixRoomContentClasses(image);
    // The shown fields of the room content name none of the classes from here down, so they can
    // follow it.
    RegisterParticleRigClasses(image);
    RegisterParticleTriggerSoundClasses(image);
    RegisterGridVolumeClasses(image);
    RegisterWobblyChainClasses(image);
    RegisterTouchGrabClasses(image);
    RegisterBeatMaterialClasses(image);
    RegisterTouchInstrumentClasses(image);
}
} // namespace Game

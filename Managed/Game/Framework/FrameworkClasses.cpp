/*
 * Hands one class image to each registration function of the framework and its gameplay classes,
 * in a single straight pass. Nothing is returned or checked between the calls, so the sequence
 * itself is the only thing that guarantees a class finds its base and the types it refers to
 * already present. A new call belongs after those of everything its classes derive from or name in
 * their fields and methods.
 */
#include "Managed/Game/Framework/FrameworkClasses.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/StartupLoader.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Helpers/OptionsPanel.h"
#include "Managed/Game/Helpers/RoomShowcase.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/HolderAsset.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/ObjectPool.h"
#include "Managed/Game/Framework/PooledPropSpawner.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/MusicSequencer.h"
#include "Managed/Game/Framework/SaveManager.h"
#include "Managed/Game/Framework/PlacementPoints.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Framework/TouchSpinner.h"
#include "Managed/Game/Framework/WorkerPool.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Levels/TransitionScreen.h"
#include "Managed/Game/Helpers/PooledProp.h"
#include "Managed/Game/Helpers/RendererSet.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/Game/Helpers/ScreenFader.h"
#include "Managed/Game/Helpers/SoundAssets.h"

namespace Game
{
// Keeps no record of having run: a second call would repeat every registration on the image it is
// given.
void RegisterFrameworkClasses(XentraImage* image)
{
    // First because ModularBehaviour is the base under which GameRoot<T> is later built.
    RegisterModularBehaviourClasses(image);
    RegisterGenericUtilities(image);
    RegisterHolderAssetClasses(image);
    RegisterRendererSetClasses(image);
    // Adds only the root's two coroutine classes. GameRoot<T> itself is registered per concrete
    // root through its own RegisterClass, which has to run before T registers.
    RegisterGameRootClasses(image);
    RegisterTouchInputClasses(image);
    // The activity module's hooks take touch records.
    RegisterGenericModuleClasses(image);
    RegisterObjectPoolClasses(image);
    RegisterWorkerPoolClasses(image);
    RegisterPooledPropClasses(image);
    RegisterPooledPropSpawnerClasses(image);
    RegisterSoundAssetClasses(image);
    // The sound manager's methods take one-shot and loop assets, so this follows the sound asset
    // classes.
    RegisterGameSoundClasses(image);
    RegisterCurveRangeClasses(image);
    // The room save module keeps mixing recipes.
    RegisterMixRecipeClasses(image);
    RegisterSaveModuleClasses(image);
    RegisterCollectibleClasses(image);
    RegisterCompressedFileStorageClasses(image);
    RegisterSaveManagerClasses(image);
    RegisterLevelRecordClasses(image);
    RegisterScreenFaderClasses(image);
    RegisterLevelContentClasses(image);
    RegisterOptionsPanelClasses(image);
    RegisterTransitionScreenClasses(image);
    RegisterLevelLoaderClasses(image);
    RegisterMusicClasses(image);
    RegisterSequencerPartClasses(image);
    RegisterWorldRootClasses(image);
    RegisterMusicSequencerClasses(image);
    RegisterStartupLoaderClasses(image);
    RegisterReachKitClasses(image);
    // The one call here that takes no image. It stays directly behind the registration of the
    // ReachKit classes.
    InstallReachKitIntoGame();
    RegisterDropShadowClasses(image);
    RegisterTouchHandlerBehaviourClasses(image);
    RegisterFollowerClasses(image);
    RegisterTouchSpinnerClasses(image);
    RegisterPlacementPointClasses(image);
    RegisterRoomShowcaseClasses(image);
}
} // namespace Game

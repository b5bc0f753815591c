#include "Managed/Game/RouteRoom/RouteRoomContent.h"

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

RouteRoomContent* RouteRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<RouteRoomContent*>(root->roomContent3) : nullptr;
}

// ---- RouteRoomMusicMix ------------------------------------------------------------

void RouteRoomMusicMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    currentLevel = LevelLoader::GetCurrentLevel();
    audioSet = SoundBankCache::roomSet1();
}

void RouteRoomMusicMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    OnMixHook();
}

void RouteRoomMusicMix::OnMixHook()
{
    MusicMixBehaviour::OnMixHook();
    const float t = Required(levelLoader)->GetTransitionTimer();
    Required(musicManager)->SetCutoffB(false, t * 0.1f);
    RouteRoomContent* content = Required(RouteRoomView());
    VelmoEngine::Camera* camera = Required(Required(content->viewRig)->rigCamera);
    const float d = VelmoEngine::Mathf::Abs(VelmoEngine::Transform::Of(camera)->get_position().x - Required(content->FirstMarker())->get_position().x);
    RoomAudioSet1* set = Required(SoundBankCache::roomSet1());
    loopHandle = Required(SingletonGetInstance<GameSoundManager>())->PlayLoopFaded(set->routeLoopSound, loopHandle, LoopVolume(d), 1.0f);
}

// ---- AnimationSoundCue ------------------------------------------------------------

void AnimationSoundCue::Play()
{
    if (!Object::op_Implicit(animation))
        return;
    LevelLoader* loader = Required(SingletonGetInstance<LevelLoader>());
    if (!loader->IsLoading() && !loader->IsTransitionActive())
    {
        const float pan = SoundPanFromWorldPoint(Required(GameRootGet<WorldRoot>())->mainCamera, VelmoEngine::Transform::Of(this)->get_position());
        SoundPlay(sound, pan, -1.0f, -1.0f);
    }
    animation->PlayName(Required(clip)->get_name());
}

void RegisterRouteRoomContentClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<RouteRoomContent, LevelContentBehaviour>(image, "", "RouteRoomContent")
        .Field("viewRig", &RouteRoomContent::viewRig)
        .Field("floorMarker", &RouteRoomContent::floorMarker)
        .Field("markers", &RouteRoomContent::markers)
        .Method("FirstMarker", &RouteRoomContent::FirstMarker);
    XentraClassBuilder<RouteRoomMusicMix, MusicMixBehaviour>(image, "", "RouteRoomMusicMix")
        .Field("audioSet", &RouteRoomMusicMix::audioSet, state)
        .Field("loopHandle", &RouteRoomMusicMix::loopHandle, state)
        .Method("OnBeginHook", &RouteRoomMusicMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &RouteRoomMusicMix::OnUpdateHook, slot)
        .Method("OnMixHook", &RouteRoomMusicMix::OnMixHook, slot);
    XentraClassBuilder<AnimationSoundCue, ModularBehaviour>(image, "", "AnimationSoundCue")
        .Field("animation", &AnimationSoundCue::animation)
        .Field("clip", &AnimationSoundCue::clip)
        .Field("sound", &AnimationSoundCue::sound)
        .Method("Play", &AnimationSoundCue::Play);
    XentraClassBuilder<ContentLinkA, ContentLinkedBehaviour>(image, "", "ContentLinkA");
    XentraClassBuilder<ContentLinkB, ContentLinkedBehaviour>(image, "", "ContentLinkB");
    XentraClassBuilder<EmptyBehaviour, VelmoEngine::MonoBehaviour>(image, "", "EmptyBehaviour");
}
} // namespace Game

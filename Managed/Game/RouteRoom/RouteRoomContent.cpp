/*
 * Runs the route room and the sound of two rooms. RouteRoomContent makes its run-time records at
 * init, handles the arrival at begin, then waits in its updates until the traveller can start;
 * each delivered cargo adds a tag, sets off a burst and may complete a recipe. The two mix classes
 * work every frame from a room view, and carry their loop handles from one frame to the next.
 * AnimationSoundCue is the cue a completed recipe plays.
 */
#include "Managed/Game/RouteRoom/RouteRoomContent.h"

#include <cstdio>

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/CargoToy.h"
#include "Managed/Game/RouteRoom/PathMover.h"
#include "Managed/Game/RouteRoom/RouteEmitters.h"
#include "Managed/Game/RouteRoom/RouteTables.h"
#include "Managed/Game/RouteRoom/RouteTraveller.h"
#include "Managed/Game/RouteRoom/TagAssets.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

RouteRoomContent* RouteRoomView()
{
    // The cast is not checked, so roomContent3 must hold a RouteRoomContent or null. A missing
    // root gives null as well, and callers that cannot go on without the room wrap the result in
    // Required.
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<RouteRoomContent*>(root->roomContent3) : nullptr;
}

template<class T>
static void MakeWhenMissing(T*& slot)
{
    // Takes the field by reference and fills it only when null, so a record that is already there
    // keeps its contents if init runs again.
    if (!slot)
        slot = NewRecord<T>();
}

void RouteRoomContent::OnInitHook()
{
    LevelContentBehaviour::OnInitHook();
    MakeWhenMissing(routeRandom);
    MakeWhenMissing(pathRegistry);
    MakeWhenMissing(tagBundle);
    // The list is tested apart from the bundle, since a bundle may exist without one, and
    // OnCargoDelivered adds to the list and counts it.
    if (!tagBundle->tags.Get())
        tagBundle->tags = NewList<TagKind>();
}

void RouteRoomContent::OnBeginHook()
{
    LevelContentBehaviour::OnBeginHook();
    // Outside play there is no arrival to handle, so the entrances are left alone.
    if (VelmoEngine::Application::get_isPlaying())
        ArriveThroughEntrance(this, "RouteRoomContent", entrances);
}

void RouteRoomContent::OnUpdateHook()
{
    // The start is tried again each frame until the traveller has its routes. With no firstPath
    // the test ends before routeTraveller is looked at, so a room without a first path needs no
    // traveller here.
    LevelContentBehaviour::OnUpdateHook();
    // The traveller takes the room's route table at its start.
    if (travellerStarted || !firstPath || !Required(routeTraveller)->routes)
        return;
    // Set before the call, so the traveller is started at most once, even if StartOnPath raises.
    travellerStarted = true;
    Required(routeTraveller)->StartOnPath(firstPath);
}

void RouteRoomContent::OnCargoDelivered(CargoKind* kind)
{
    // The tag joins before the recipes are tested, so this delivery can be the one that completes
    // a recipe.
    ListAdd(Required(tagBundle)->tags, Required(kind)->tag);
    // The burst comes with every delivery, whether or not a recipe matches.
    Required(emitterGroup)->Burst(burstSelection);
    char line[96];
    std::snprintf(line, sizeof line, "RouteRoomContent: cargo of size %d delivered, %d tags", kind->size, tagBundle->tags.Count());
    VelmoEngine::Debug::Log(line, this);
    // The array's order is the priority: the first match ends the search. With no match the tags
    // stay, so a bundle of two unmatched tags holds three after the next delivery.
    for (int32_t i = 0; i < static_cast<int32_t>(recipes.Length()); ++i)
    {
        TagRecipeAsset* recipe = Required(recipes.At(i));
        if (!recipe->Matches(tagBundle))
            continue;
        // Keeps the latest result until another recipe completes; a delivery without a match does
        // not clear it.
        lastResult = recipe->result;
        std::snprintf(line, sizeof line, "RouteRoomContent: recipe %d complete", i);
        VelmoEngine::Debug::Log(line, this);
        // The cue is optional. The emitter group needs no second test, as Required has already
        // passed it above.
        if (signalCue)
            signalCue->Play();
        emitterGroup->PlaySecondPreset();
        // Empties the list but keeps it, so the next delivery starts again from one tag.
        ListClear(tagBundle->tags);
        return;
    }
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
    // The cutoff is a tenth of the transition timer: a timer of 2 gives 0.2.
    Required(musicManager)->SetCutoffB(false, t * 0.1f);
    RouteRoomContent* content = Required(RouteRoomView());
    VelmoEngine::Camera* camera = Required(Required(content->viewRig)->rigCamera);
    // Only the distance along x counts, on either side. With the marker at x 8, a camera at 12 is
    // 4 away and gets full level; at 13 it is 5 away and gets half, whatever its height or depth.
    const float d = VelmoEngine::Mathf::Abs(VelmoEngine::Transform::Of(camera)->get_position().x - Required(content->FirstMarker())->get_position().x);
    RoomAudioSet1* set = Required(SoundBankCache::roomSet1());
    // The handle returned is passed in again next frame, which ties the call to the loop already
    // in use. Losing it would cut that link.
    loopHandle = Required(SingletonGetInstance<GameSoundManager>())->PlayLoopFaded(set->routeLoopSound, loopHandle, LoopVolume(d), 1.0f);
}

// ---- FourthRoomAmbienceMix --------------------------------------------------------

void FourthRoomAmbienceMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    MixRoomContent* view = Required(MixRoomView());
    VelmoEngine::Component* source = view->intensity;
    // A missing object or one of another type becomes null here without an error; OnMixHook then
    // stops at its first line, where it needs the intensity.
    intensity = Object::op_Implicit(source) && xentra_object_isinst(source, XentraClassOf<SharedParameter>::Get()) ? static_cast<SharedParameter*>(source)
                                                                                                                   : nullptr;
    // The array itself is tested before its first entry is read. Only that first record is used,
    // here and for the loop records below.
    Required(view->mixRecords.Get());
    mixRecord = view->mixRecords.At(0);
    RoomAudioSet* set = view->soundSet;
    // A set of the wrong type also becomes null, but this shows only later, when ambience A or B
    // has a level above 0.
    soundSet = Object::op_Implicit(set) && xentra_object_isinst(set, XentraClassOf<FourthRoomSoundSet>::Get()) ? static_cast<FourthRoomSoundSet*>(set)
                                                                                                              : nullptr;
    // The ranges are taken from the view once; giving the view another range later does not reach
    // this mix.
    rangeA = view->rangeA;
    rangeB = view->rangeB;
    mixRefA = view->mixRefA;
    mixRefB = view->mixRefB;
    mixRefC = view->mixRefC;
    rangeC = view->rangeC;
    rangeLoop = view->rangeLoop;
    Required(view->loopRecords.Get());
    loopRecord = view->loopRecords.At(0);
}

void FourthRoomAmbienceMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    OnMixHook();
}

void FourthRoomAmbienceMix::OnMixHook()
{
    MusicMixBehaviour::OnMixHook();
    // Read once, so the three ambience levels and the music mix all rest on the same value within
    // a frame.
    const float x = Required(intensity)->GetValue();
    // During a transition no loop call is made and the handles stay as they are, ready to be
    // passed in again afterwards.
    if (!Required(levelLoader)->IsTransitionActive())
    {
        GameSoundManager* sounds = Required(SingletonGetInstance<GameSoundManager>());
        const float b = Required(rangeB)->Evaluate(x);
        // At a level of 0 or below the call is skipped rather than made with volume 0. The old
        // handle is kept and goes in again when the level rises.
        if (b > 0.0f)
            loopHandleB = sounds->PlayLoopFaded(Required(soundSet)->ambienceB, loopHandleB, b, 1.0f);
        const float a = Required(rangeA)->Evaluate(x);
        if (a > 0.0f)
            loopHandleA = sounds->PlayLoopFaded(Required(soundSet)->ambienceA, loopHandleA, a, 1.0f);
        const float c = Required(rangeC)->Evaluate(x);
        // Loop C comes from the shared sound set, so it does not depend on soundSet being of the
        // right type.
        if (c > 0.0f)
            loopHandleC = sounds->PlayLoopFaded(Required(SoundBankCache::shared)->ambienceLoop, loopHandleC, c, 1.0f);
        // The flag goes in and is replaced by the result, so it carries the loop's state between
        // frames; it starts true. This helper gets the intensity object, not x.
        loopFlag = UpdateLoopSound(loopRecord, loopFlag, rangeLoop, intensity);
    }
    ApplyMusicMix(mixRecord, mixRefA, mixRefB, mixRefC, false, x);
}

// ---- AnimationSoundCue ------------------------------------------------------------

void AnimationSoundCue::Play()
{
    // Without an animation the whole cue is skipped, its sound included.
    if (!Object::op_Implicit(animation))
        return;
    LevelLoader* loader = Required(SingletonGetInstance<LevelLoader>());
    // This test holds back the sound only; the animation below plays during loads and transitions
    // too.
    if (!loader->IsLoading() && !loader->IsTransitionActive())
    {
        const float pan = SoundPanFromWorldPoint(Required(GameRootGet<WorldRoot>())->mainCamera, VelmoEngine::Transform::Of(this)->get_position());
        SoundPlay(sound, pan, -1.0f, -1.0f);
    }
    // The clip serves only for its name, so the animation must know a clip by that name. A null
    // clip stops the call here, after the sound may already have started.
    animation->PlayName(Required(clip)->get_name());
}

void DeclareRouteRoomContentClasses(XentraImage* image)
{
    // Only the class is created here, without members, so that others can use it as a field type
    // before it is complete.
    XentraClassBuilder<AnimationSoundCue, ModularBehaviour>(image, "", "AnimationSoundCue");
}

void RegisterRouteRoomContentClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Fields marked with state are made or changed while the room runs, such as the tag bundle and
    // the started flag; the rest are set up with the room.
    XentraClassBuilder<RouteRoomContent, LevelContentBehaviour>(image, "", "RouteRoomContent")
        .Field("viewRig", &RouteRoomContent::viewRig)
        .Field("floorMarker", &RouteRoomContent::floorMarker)
        .Field("markers", &RouteRoomContent::markers)
        .Field("routeTraveller", &RouteRoomContent::routeTraveller)
        .Field("emitterGroup", &RouteRoomContent::emitterGroup)
        .Field("travellerSlot", &RouteRoomContent::travellerSlot)
        .Field("pulseChain", &RouteRoomContent::pulseChain)
        .Field("routeTable", &RouteRoomContent::routeTable)
        .Field("routeRandom", &RouteRoomContent::routeRandom, state)
        .Field("palette", &RouteRoomContent::palette)
        .Field("pathRegistry", &RouteRoomContent::pathRegistry, state)
        .Field("tagBundle", &RouteRoomContent::tagBundle, state)
        .Field("recipes", &RouteRoomContent::recipes)
        .Field("burstSelection", &RouteRoomContent::burstSelection)
        .Field("signalCue", &RouteRoomContent::signalCue)
        .Field("lastResult", &RouteRoomContent::lastResult, state)
        .Field("firstPath", &RouteRoomContent::firstPath)
        .Field("travellerStarted", &RouteRoomContent::travellerStarted, state)
        .Field("entrances", &RouteRoomContent::entrances)
        .Method("OnInitHook", &RouteRoomContent::OnInitHook, slot)
        .Method("OnBeginHook", &RouteRoomContent::OnBeginHook, slot)
        .Method("OnUpdateHook", &RouteRoomContent::OnUpdateHook, slot)
        .Method("FirstMarker", &RouteRoomContent::FirstMarker)
        .Method("OnCargoDelivered", &RouteRoomContent::OnCargoDelivered);
    XentraClassBuilder<RouteRoomMusicMix, MusicMixBehaviour>(image, "", "RouteRoomMusicMix")
        .Field("audioSet", &RouteRoomMusicMix::audioSet, state)
        .Field("loopHandle", &RouteRoomMusicMix::loopHandle, state)
        .Method("OnBeginHook", &RouteRoomMusicMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &RouteRoomMusicMix::OnUpdateHook, slot)
        .Method("OnMixHook", &RouteRoomMusicMix::OnMixHook, slot);
    // Comes before the ambience mix, which has a field of this class and tests objects against it.
    XentraClassBuilder<FourthRoomSoundSet, RoomAudioSet>(image, "", "FourthRoomSoundSet")
        .Field("ambienceA", &FourthRoomSoundSet::ambienceA)
        .Field("ambienceB", &FourthRoomSoundSet::ambienceB);
    // Every field is run-time state, filled by OnBeginHook or while mixing. The constructor is
    // registered so that loopFlag starts true.
    XentraClassBuilder<FourthRoomAmbienceMix, MusicMixBehaviour>(image, "", "FourthRoomAmbienceMix")
        .Field("soundSet", &FourthRoomAmbienceMix::soundSet, state)
        .Field("intensity", &FourthRoomAmbienceMix::intensity, state)
        .Field("rangeA", &FourthRoomAmbienceMix::rangeA, state)
        .Field("loopHandleA", &FourthRoomAmbienceMix::loopHandleA, state)
        .Field("rangeB", &FourthRoomAmbienceMix::rangeB, state)
        .Field("loopHandleB", &FourthRoomAmbienceMix::loopHandleB, state)
        .Field("mixRefA", &FourthRoomAmbienceMix::mixRefA, state)
        .Field("mixRefB", &FourthRoomAmbienceMix::mixRefB, state)
        .Field("mixRefC", &FourthRoomAmbienceMix::mixRefC, state)
        .Field("mixRecord", &FourthRoomAmbienceMix::mixRecord, state)
        .Field("rangeC", &FourthRoomAmbienceMix::rangeC, state)
        .Field("loopHandleC", &FourthRoomAmbienceMix::loopHandleC, state)
        .Field("rangeLoop", &FourthRoomAmbienceMix::rangeLoop, state)
        .Field("loopRecord", &FourthRoomAmbienceMix::loopRecord, state)
        .Field("loopFlag", &FourthRoomAmbienceMix::loopFlag, state)
        .Constructor(&FourthRoomAmbienceMix::Ctor)
        .Method("OnBeginHook", &FourthRoomAmbienceMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &FourthRoomAmbienceMix::OnUpdateHook, slot)
        .Method("OnMixHook", &FourthRoomAmbienceMix::OnMixHook, slot);
    // Adds the members to the class declared earlier instead of creating a second one.
    // RouteRoomContent's signalCue field already refers to it by now.
    XentraClassBuilder<AnimationSoundCue>(XentraClassBinding<AnimationSoundCue>::klass)
        .Field("animation", &AnimationSoundCue::animation)
        .Field("clip", &AnimationSoundCue::clip)
        .Field("sound", &AnimationSoundCue::sound)
        .Method("Play", &AnimationSoundCue::Play);
    // These three add nothing to their bases; registering them gives each its own class to attach.
    XentraClassBuilder<ContentLinkA, ContentLinkedBehaviour>(image, "", "ContentLinkA");
    XentraClassBuilder<ContentLinkB, ContentLinkedBehaviour>(image, "", "ContentLinkB");
    XentraClassBuilder<EmptyBehaviour, VelmoEngine::MonoBehaviour>(image, "", "EmptyBehaviour");
}
} // namespace Game

/*
 * Drives the arrival in a rail level in three stages. Setup picks an arrival from the level just
 * left, OnLevelReady uses that choice up by starting a camera clip or placing the view at a door,
 * and UpdateArrival ends the clip stage and gives control back to the rail camera. chosenArrival
 * carries the choice from the first stage to the second, and a non-zero arrivalMode marks a clip
 * as under way. ArrivalBanner keeps its own deadline and needs no call to be hidden again.
 */
#include "Managed/Game/Levels/CameraArrivalContent.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Levels/ArrivalContent.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Object;

// Static, so it outlasts the content object and tells a later instance that one has begun before.
// Any begin sets it, whatever level was left, so a door arrival also makes the next kind-0 arrival
// choose 2.
bool CameraArrivalContent::visited = false;
bool CameraArrivalContent::RoomRevisitFlag = false;

// The deadline counts from the moment of the call, so presenting again restarts it. Called at time
// 10 with duration 3, the banner goes at the first update at 13 or later.
void ArrivalBanner::Present(bool shown, float duration)
{
    if (!Object::op_Implicit(banner))
        RaiseNullReference();
    banner->SetActive(shown);
    hideTime = VelmoEngine::Time::get_time() + duration;
}

void ArrivalBanner::Update()
{
    // The activeSelf test lets the banner be switched off once per showing instead of on every
    // update after the deadline.
    if (Object::op_Implicit(banner) && banner->get_activeSelf() && VelmoEngine::Time::get_time() >= hideTime)
        banner->SetActive(false);
}

void CameraArrivalContent::OnInitHook()
{
    LevelContentVariant::OnInitHook();
    Setup();
}

namespace
{
// The game root's camera, once the root has it.
VelmoEngine::Transform* RootCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root && Object::op_Implicit(root->mainCamera) ? VelmoEngine::Transform::Of(root->mainCamera) : nullptr;
}
} // namespace

// Only chooses and looks things up; nothing moves yet. On each early return chosenArrival keeps
// the -1 from Ctor, and OnLevelReady then adds nothing to the base's work.
void CameraArrivalContent::Setup()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // May be null if the root has no camera yet; PlayArrival looks again before it needs it.
    cameraTransform = RootCamera();
    railCamera = VelmoEngine::Generic::As<RailCamera>(viewController);
    if (!Object::op_Implicit(SingletonGetInstance<LevelLoader>()))
        return;
    previousLevel = LevelLoader::GetPreviousLevel();
    if (!Object::op_Implicit(previousLevel))
        return;
    // Leaving a kind-0 level gives 1 while visited is false and 2 once it is true; any other kind
    // gives 0. This has to be read before OnBeginHook sets visited, or a first arrival would
    // already count as a later one.
    chosenArrival = previousLevel->kind == 0 ? (visited ? 2 : 1) : 0;
    arrivalMode = 0;
}

void CameraArrivalContent::OnBeginHook()
{
    LevelContentVariant::OnBeginHook();
    visited = true;
    RoomRevisitFlag = true;
    // Tests the same condition that made Setup choose a clip, so door arrivals leave the loader's
    // duration alone.
    if (Object::op_Implicit(previousLevel) && previousLevel->kind == 0)
        if (LevelLoader* loader = SingletonGetInstance<LevelLoader>(); Object::op_Implicit(loader))
            loader->duration = loaderFadeDuration;
}

void CameraArrivalContent::OnLevelReady()
{
    LevelContentVariant::OnLevelReady();
    const int32_t chosen = chosenArrival;
    // Cleared before use, so a second ready call does not repeat the arrival. A value of -1
    // matches neither branch below.
    chosenArrival = -1;
    if (chosen > 0)
        PlayArrival(chosen);
    else if (chosen == 0)
        PlaceRailViewAtArrivalEntrance(railCamera, path, keyTable, entrances);
}

// Starts the clip on the root camera's object and records when it ends; the rest of the arrival
// happens in UpdateArrival. Mode 1 plays the first clip, any other value the later one.
void CameraArrivalContent::PlayArrival(int32_t mode)
{
    if (!Object::op_Implicit(cameraTransform))
        cameraTransform = RootCamera();
    // Checked ahead of the changes below, so a missing object here leaves the rail camera's input
    // and arrivalMode as they were.
    if (!Object::op_Implicit(railCamera) || !Object::op_Implicit(cameraTransform) || !Object::op_Implicit(arrivalAnchor))
        RaiseNullReference();
    arrivalMode = mode;
    railCamera->inputEnabled = false;
    // The rail camera is put at the walk's point nearest the anchor before the clip starts, so its
    // walk-in begins from there when the clip is over.
    PlaceRailViewNear(railCamera, path, keyTable, arrivalAnchor->get_position());
    VelmoEngine::AnimationClip* clip = mode == 1 ? firstArrivalClip : laterArrivalClip;
    if (!Object::op_Implicit(clip))
        RaiseNullReference();
    VelmoEngine::GameObject* cameraObject = cameraTransform->get_gameObject();
    // A second arrival in the same scene (a test's) reuses the animation.
    VelmoEngine::Animation* animation = VelmoEngine::Generic::GetComponent<VelmoEngine::Animation>(cameraObject);
    if (!Object::op_Implicit(animation))
        animation = VelmoEngine::Generic::AddComponent<VelmoEngine::Animation>(cameraObject);
    // The clip is added and played under one and the same name; PlayName finds it by that name.
    XentraString* name = clip->get_name();
    animation->AddClipWhole(clip, name);
    animation->PlayName(name);
    // Length and start time together give the end that UpdateArrival waits for: a 4.5 second clip
    // started at 12 is over at 16.5.
    clipLength = clip->get_length();
    clipStart = VelmoEngine::Time::get_time();
    // The field is typed as a plain behaviour, so the cast checks that a presenter was assigned;
    // anything else raises here.
    ArrivalPresenter* presenter = VelmoEngine::Generic::As<ArrivalPresenter>(arrivalPresenter);
    if (!presenter)
        RaiseNullReference();
    presenter->Present(true, clipLength);
    VelmoEngine::Debug::Log(("CameraArrivalContent: camera arrival " + std::to_string(mode) + " from " + NameOf(previousLevel)).c_str(), this);
}

void CameraArrivalContent::OnUpdateHook()
{
    LevelContentVariant::OnUpdateHook();
    UpdateArrival();
}

// Runs every frame and does two separate jobs: ending a clip arrival, and silencing music left
// from before. With no loader, both waits are skipped.
void CameraArrivalContent::UpdateArrival()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    // While the loader is still loading, neither the end of the clip nor the music is looked at.
    if (Object::op_Implicit(loader) && loader->IsLoading())
        return;
    if (arrivalMode != 0 && VelmoEngine::Time::get_time() >= clipStart + clipLength)
    {
        // Mode 2 walks in forwards. Input comes back only here, and zeroing arrivalMode keeps the
        // block from running again until another clip arrival starts.
        railCamera->SetArrivalMode(2);
        railCamera->inputEnabled = true;
        arrivalMode = 0;
    }
    if (Object::op_Implicit(loader) && loader->IsTransitionActive())
        return;
    // Polled on each update past the transition, so a track that starts later is stopped too.
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (Object::op_Implicit(music) && music->IsAnyTrackPlaying())
        music->StopAll(true);
}

void RegisterCameraArrivalContentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks state worked out while running, which is kept out of the serialized data.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The presenter is registered ahead of the banner, which names it as its base class.
    XentraClassBuilder<ArrivalPresenter, VelmoEngine::MonoBehaviour>(image, "", "ArrivalPresenter")
        .Method("Present", &ArrivalPresenter::Present, slot);
    XentraClassBuilder<ArrivalBanner, ArrivalPresenter>(image, "", "ArrivalBanner")
        .Field("banner", &ArrivalBanner::banner)
        .Field("hideTime", &ArrivalBanner::hideTime, runtime)
        .Method("Present", &ArrivalBanner::Present, slot)
        .Method("Update", &ArrivalBanner::Update, kXentraMethodPrivate);
    XentraClassBuilder<CameraArrivalContent, LevelContentVariant>(image, "", "CameraArrivalContent")
        .Constructor(&CameraArrivalContent::Ctor)
        .Field("arrivalAnchor", &CameraArrivalContent::arrivalAnchor)
        .Field("arrivalPresenter", &CameraArrivalContent::arrivalPresenter)
        .Field("loaderFadeDuration", &CameraArrivalContent::loaderFadeDuration)
        .Field("laterArrivalClip", &CameraArrivalContent::laterArrivalClip)
        .Field("firstArrivalClip", &CameraArrivalContent::firstArrivalClip)
        .Field("clipLength", &CameraArrivalContent::clipLength, runtime)
        .Field("clipStart", &CameraArrivalContent::clipStart, runtime)
        .Field("arrivalMode", &CameraArrivalContent::arrivalMode, runtime)
        .Field("railCamera", &CameraArrivalContent::railCamera, runtime)
        .Field("cameraTransform", &CameraArrivalContent::cameraTransform, runtime)
        .Field("previousLevel", &CameraArrivalContent::previousLevel, runtime)
        .Field("chosenArrival", &CameraArrivalContent::chosenArrival, runtime)
        .StaticField("visited", &CameraArrivalContent::visited, kXentraFieldPrivate)
        .StaticField("RoomRevisitFlag", &CameraArrivalContent::RoomRevisitFlag)
        .Method("OnInitHook", &CameraArrivalContent::OnInitHook, slot)
        .Method("OnBeginHook", &CameraArrivalContent::OnBeginHook, slot)
        .Method("OnLevelReady", &CameraArrivalContent::OnLevelReady, slot)
        .Method("OnUpdateHook", &CameraArrivalContent::OnUpdateHook, slot)
        .Method("Setup", &CameraArrivalContent::Setup)
        .Method("PlayArrival", &CameraArrivalContent::PlayArrival)
        .Method("UpdateArrival", &CameraArrivalContent::UpdateArrival)
        .Method("OnArrivalEvent", &CameraArrivalContent::OnArrivalEvent);
}
} // namespace Game

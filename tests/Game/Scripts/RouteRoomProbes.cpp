// Probe of the route room's music mix placed in the first room: the route
// loop's level as the room camera moves away from the first marker.
#include <cstdio>
#include <string>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteSmallClasses.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::GameObject;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;


class RouteRoomMixProbe : public ModularBehaviour
{
public:
    LoopSoundAsset* loopSound = nullptr;
    GameObject* childPrefab = nullptr;
    PrefabChildSpawner* spawner = nullptr;
    RouteRoomMusicMix* mix = nullptr;
    Transform* cameraTransform = nullptr;
    int32_t frame = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameObject* cameraObject = NewProbeObject("Route Camera", true);
        VelmoEngine::Camera* camera = VelmoEngine::Generic::AddComponent<VelmoEngine::Camera>(cameraObject);
        camera->set_enabled(false); // only its place is read
        cameraTransform = Transform::Of(camera);
        cameraTransform->set_position(Vector3{10.0f, 0.0f, -10.0f});

        GameObject* room = NewProbeObject("Route Room", false);
        CameraRig* rig = VelmoEngine::Generic::AddComponent<CameraRig>(room);
        rig->rigCamera = camera;
        RouteRoomContent* content = VelmoEngine::Generic::AddComponent<RouteRoomContent>(room);
        content->viewRig = rig;
        content->markers.array = xentra_array_new(XentraClassBinding<Transform>::klass, 1);
        Transform* marker = Transform::Of(NewProbeObject("First Marker", true)->get_transform());
        marker->set_position(Vector3{10.0f, 3.0f, 0.0f});
        content->markers.At(0) = marker;
        RoomAudioSet1* set = VelmoEngine::Generic::AddComponent<RoomAudioSet1>(room);
        set->routeLoopSound = Required(loopSound);
        Required(GameRootGet<WorldRoot>())->roomContent3 = content;
        SoundBankCache::roomSets[1] = set;
        mix = VelmoEngine::Generic::AddComponent<RouteRoomMusicMix>(room);
        room->SetActive(true);
        SmallClasses(marker);
    }

    // The offset point at its default offset from the marker, a quiet
    // behaviour's own active flag, a cue without an animation (nothing at
    // all), and a spawner of two children (they come at its start).
    void SmallClasses(Transform* marker)
    {
        GameObject* host = NewProbeObject("Small Classes", false);
        OffsetPoint* point = VelmoEngine::Generic::AddComponent<OffsetPoint>(host);
        point->reference = marker;
        QuietBehaviour* quiet = VelmoEngine::Generic::AddComponent<QuietBehaviour>(host);
        AnimationSoundCue* cue = VelmoEngine::Generic::AddComponent<AnimationSoundCue>(host);
        host->SetActive(true);
        const Vector3 p = point->GetPoint();
        const int32_t activeBefore = quiet->IsActiveSelf() ? 1 : 0;
        cue->Play();
        host->SetActive(false);
        ProbeLine("small point %.1f %.1f %.1f quiet %d %d", p.x, p.y, p.z, activeBefore, quiet->IsActiveSelf() ? 1 : 0);
        GameObject* spawnerObject = NewProbeObject("Spawner", false);
        spawner = VelmoEngine::Generic::AddComponent<PrefabChildSpawner>(spawnerObject);
        spawner->prefabs = NewList<GameObject*>();
        ListAdd(spawner->prefabs, Required(childPrefab));
        ListAdd(spawner->prefabs, childPrefab);
        spawnerObject->SetActive(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!mix)
            return;
        ++frame;
        if (frame == 3)
            ProbeLine("spawner children %d", Transform::Of(spawner)->get_childCount());
        // Camera x from the marker: 0, exactly 5, just under 5, 7 to the left.
        const float offsets[] = {0.0f, 5.0f, 4.99f, -7.0f};
        if (frame % 10 == 0 && frame <= 40)
        {
            char text[64];
            std::snprintf(text, sizeof(text), " %.2f", mix->loopHandle ? mix->loopHandle->volumeScale : -1.0f);
            ProbeLine("route loop at %d%s", frame, text);
            if (frame < 40)
                cameraTransform->set_position(Vector3{10.0f + offsets[frame / 10], 0.0f, -10.0f});
        }
    }
};

void RegisterRouteRoomProbes(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RouteRoomMixProbe, ModularBehaviour>(image, "GameTests", "RouteRoomMixProbe")
        .Field("loopSound", &RouteRoomMixProbe::loopSound)
        .Field("childPrefab", &RouteRoomMixProbe::childPrefab)
        .Field("spawner", &RouteRoomMixProbe::spawner, state)
        .Field("mix", &RouteRoomMixProbe::mix, state)
        .Field("cameraTransform", &RouteRoomMixProbe::cameraTransform, state)
        .Field("frame", &RouteRoomMixProbe::frame, state);
}
} // namespace GameTests

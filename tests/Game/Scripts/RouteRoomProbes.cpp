// Probe of the route room's music mix placed in the first room: the route
// loop's level as the room camera moves away from the first marker.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/RouteRoom/CargoToy.h"
#include "Managed/Game/RouteRoom/ListUpdater.h"
#include "Managed/Game/RouteRoom/RouteEmitters.h"
#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteTables.h"
#include "Managed/Game/RouteRoom/RouteTraveller.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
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

// A linear curve through (time, value) keys.
VelmoEngine::AnimationCurve* LineCurve(std::initializer_list<std::pair<float, float>> points)
{
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, static_cast<uint32_t>(points.size()))};
    int32_t i = 0;
    const std::pair<float, float>* p = points.begin();
    for (; p != points.end(); ++p, ++i)
    {
        float slope = 0.0f;
        if (points.size() > 1)
        {
            const std::pair<float, float>* q = p + 1 != points.end() ? p + 1 : p - 1;
            slope = (q->second - p->second) / (q->first - p->first);
        }
        keys.At(i).CtorWithTangents(p->first, p->second, slope, slope);
    }
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

// A listed update that notes its number when it takes its step, and may
// leave the list in it.
class ListOrderEntry : public ListedUpdate
{
public:
    int32_t number = 0;
    bool leaves = false;
    static inline std::string seen;

    void UpdateStep() override
    {
        seen += std::to_string(number);
        if (leaves)
            set_enabled(false);
    }
};

// Placed in the route room: the emitters' curves and selections, the
// shared material copies, the traveller's proximity and settling, the
// pulse chain and the cargo toy's toss counter.
class RouteRoomProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    int32_t stopFrame = 0;
    CargoToy* slowToy = nullptr;
    CargoToy* bouncedToy = nullptr;

    // A slot's anchor is one of its anchors at random; none raises.
    void Anchors()
    {
        ToySlot* slot = xentra_new<ToySlot>();
        slot->Ctor();
        slot->anchors = XentraArrayRef<Transform*>{xentra_array_new(XentraClassBinding<Transform>::klass, 2)};
        slot->anchors.At(0) = Transform::Of(NewProbeObject("Anchor A", true)->get_transform());
        slot->anchors.At(1) = Transform::Of(NewProbeObject("Anchor B", true)->get_transform());
        int32_t picked[2] = {0, 0};
        for (int32_t i = 0; i < 40; ++i)
            ++picked[slot->PickAnchor() == slot->anchors.At(0) ? 0 : 1];
        slot->anchors = XentraArrayRef<Transform*>{xentra_array_new(XentraClassBinding<Transform>::klass, 0)};
        XentraException* e = CatchManaged([&] { slot->PickAnchor(); });
        const bool indexError = e && std::string(xentra_object_get_class(e)->GetName()) == "IndexOutOfRangeException";
        ProbeLine("anchors both %d empty raises the index error %d", picked[0] > 0 && picked[1] > 0 ? 1 : 0, indexError ? 1 : 0);
    }

    // A pinned slot holds its toy at its first hold point every frame.
    void Pin(ToySlot* slot)
    {
        Transform* hold = Transform::Of(NewProbeObject("Hold Point", true)->get_transform());
        hold->set_position(Vector3{1.5f, 2.0f, -0.5f});
        slot->holdPoints = XentraArrayRef<Transform*>{xentra_array_new(XentraClassBinding<Transform>::klass, 1)};
        slot->holdPoints.At(0) = hold;
        slot->pinned = true;
    }

    // Five taps on the middle slot's toy: each throw's velocity against the
    // distance to the traveller's sensor, and the toss counter's cycle.
    void Throws(ToyDispenser* dispenser, RouteTraveller* traveller)
    {
        ToySlot* slot = dispenser->slots.At(1);
        CargoToy* toy = Required(slot->toy);
        slot->toy = nullptr;
        Transform::Of(toy)->SetParent(nullptr, true);
        std::string tosses, within, sounds;
        GameSoundManager* sound = Required(SingletonGetInstance<GameSoundManager>());
        for (int32_t i = 0; i < 5; ++i)
        {
            toy->OnGrabbed(nullptr);
            // The first let go fast sideways (its throw pitch well above
            // 0.4), the others at rest (the speed curve's 0.3 at speed 0).
            toy->body->set_velocity(Vector3{i == 0 ? 8.0f : 0.0f, 0.0f, 0.0f});
            const Vector3 d = traveller->sensor->transform->get_position() - toy->body->get_position();
            const int32_t before = sound->playCounter;
            toy->OnReleased();
            sounds += std::to_string(sound->playCounter - before);
            const Vector3 v = toy->body->get_velocity();
            const float rise = d.y < 0.8f ? d.y : 0.8f;
            const bool ok = v.x / d.x >= 0.979f && v.x / d.x <= 1.011f && v.z / d.z >= 0.979f && v.z / d.z <= 1.011f &&
                            v.y / (rise * 8.0f) >= 0.949f && v.y / (rise * 8.0f) <= 1.051f;
            within += ok ? "1" : "0";
            tosses += std::to_string(CargoToy::tossCount);
        }
        ProbeLine("throws within %s tosses %s state %d timing %d throw sounds %s", within.c_str(), tosses.c_str(), toy->state,
                  toy->releaseTiming ? 1 : 0, sounds.c_str());
        // A finger that swept far (no tap of its own) but let go within the
        // tap time: the release still tosses, and lets go of the handle.
        CargoGrabHandle* handle = xentra_new<CargoGrabHandle>();
        handle->touch = TouchRecord::New();
        handle->touch->startTime = VelmoEngine::Time::get_time();
        handle->touch->position = VelmoEngine::Vector2{400.0f, 0.0f};
        handle->toy = toy;
        handle->dispenser = dispenser;
        toy->OnGrabbed(handle);
        const int32_t handleTap = handle->IsTap() ? 1 : 0;
        toy->OnReleased();
        ProbeLine("quick sweep handle tap %d tosses %d handle kept %d", handleTap, CargoToy::tossCount, toy->grabHandle ? 1 : 0);
    }

    static const char* Playing(RouteEmitterModule* module)
    {
        static char text[8];
        for (int32_t i = 0; i < 3; ++i)
            text[i] = module->emitters.At(i)->particles->get_isPlaying() ? '1' : '0';
        text[3] = 0;
        return text;
    }

    void Curves()
    {
        // At progress / the end time: a curve over 0..2 at progress / 2; a
        // curve whose one key is at 0 holds its value (not progress / 0).
        VelmoEngine::AnimationCurve* wide = LineCurve({{0.0f, 0.0f}, {2.0f, 4.0f}});
        VelmoEngine::AnimationCurve* point = LineCurve({{0.0f, 3.0f}});
        VelmoEngine::AnimationCurve* none = LineCurve({});
        ProbeLine("curves wide %.2f %.2f point %.2f %.2f none %.2f", RouteEmitter::AtProgress(wide, 0.25f), RouteEmitter::AtProgress(wide, 1.0f),
                  RouteEmitter::AtProgress(point, 0.0f), RouteEmitter::AtProgress(point, 0.7f), RouteEmitter::AtProgress(none, 0.0f));
    }

    void Selections(RouteEmitterGroup* group)
    {
        RouteEmitterModule* module = group->emitterModule;
        EmitterSelection* selection = xentra_new<EmitterSelection>();
        selection->mask = 4;
        module->SetPlaying(selection, true);
        std::string seen = Playing(module);
        selection->mask = 2;
        module->SetPlaying(selection, true);
        seen += std::string(" ") + Playing(module);
        selection->mask = 3;
        module->SetPlaying(selection, false);
        selection->mask = 1;
        module->SetPlaying(selection, true);
        seen += std::string(" ") + Playing(module);
        selection->mask = 3;
        module->SetPlaying(selection, false);
        ProbeLine("selections %s", seen.c_str());
        // One copy for every renderer of the slot's source; a material no
        // slot lists comes back as it is.
        VelmoEngine::Material* a = Required(VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(module->emitters.At(0)->particles))->get_sharedMaterial();
        VelmoEngine::Material* b = Required(VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(module->emitters.At(2)->particles))->get_sharedMaterial();
        VelmoEngine::Material* other = xentra_new<VelmoEngine::Material>();
        other->CtorWithMaterial(a);
        ProbeLine("material copies shared %d is slot copy %d other kept %d", a == b ? 1 : 0, a == group->FindSlot(1)->copy ? 1 : 0,
                  group->GetMaterialCopy(other) == other ? 1 : 0);
    }

    void Pulses()
    {
        PulseChain* chain = xentra_new<PulseChain>();
        chain->targets = XentraArrayRef<PulseTarget*>{xentra_array_new(XentraClassBinding<PulseTarget>::klass, 3)};
        for (int32_t i = 0; i < 3; ++i)
            chain->targets.At(i) = VelmoEngine::Generic::AddComponent<PulseTarget>(NewProbeObject("Pulse", true));
        chain->finalTarget = VelmoEngine::Generic::AddComponent<PulseTarget>(NewProbeObject("Final Pulse", true));
        chain->Pulse(0.8f);
        std::string levels;
        for (int32_t i = 0; i < 3; ++i)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%.2f ", chain->targets.At(i)->level);
            levels += text;
        }
        PulseChain* single = xentra_new<PulseChain>();
        single->targets = XentraArrayRef<PulseTarget*>{xentra_array_new(XentraClassBinding<PulseTarget>::klass, 1)};
        single->targets.At(0) = VelmoEngine::Generic::AddComponent<PulseTarget>(NewProbeObject("Single Pulse", true));
        single->Pulse(0.6f);
        ProbeLine("pulses %sfinal %.2f single %.2f", levels.c_str(), chain->finalTarget->level, single->targets.At(0)->level);
    }

    // The room's glow is listed and follows the traveller's anchor in the
    // list's walk; entries step in the order they joined, and one that
    // leaves in its step neither stops the walk nor steps again.
    void Listed(RouteTraveller* traveller)
    {
        AnchorEmitter* glow = Required(VelmoEngine::Generic::FindObjectOfType<AnchorEmitter>());
        ListUpdater* updater = ListUpdater::GetInstance();
        const int32_t listed = ListContains(updater->entries, static_cast<ListedUpdate*>(glow)) ? 1 : 0;
        Transform* moved = Transform::Of(traveller);
        const Vector3 was = moved->get_position();
        moved->set_position(was + Vector3{1.0f, 0.5f, 0.0f});
        RouteTraveller::UpdateEmitterList();
        const Vector3 d = Transform::Of(glow->particles)->get_position() - (traveller->GetAnchorPosition() + glow->offset);
        moved->set_position(was);
        RouteTraveller::UpdateEmitterList();
        ListOrderEntry::seen.clear();
        for (int32_t i = 1; i <= 3; ++i)
        {
            ListOrderEntry* entry = VelmoEngine::Generic::AddComponent<ListOrderEntry>(NewProbeObject("Listed Entry", true));
            entry->number = i;
            entry->leaves = i == 2;
        }
        const int32_t before = updater->entries.Count();
        updater->UpdateAll();
        const std::string first = ListOrderEntry::seen;
        ListOrderEntry::seen.clear();
        updater->UpdateAll();
        ProbeLine("listed %d off by %.3f %.3f %.3f order %s then %s entries %d -> %d", listed, d.x, d.y, d.z, first.c_str(),
                  ListOrderEntry::seen.c_str(), before, updater->entries.Count());
    }

    // An impact at 5 units a second on the slow toy: its time since the
    // release and whether it sounded.
    void ProbeImpact(const char* what)
    {
        GameSoundManager* sound = Required(SingletonGetInstance<GameSoundManager>());
        VelmoEngine::Collision* hit = xentra_new<VelmoEngine::Collision>();
        hit->m_RelativeVelocity = Vector3{5.0f, 0.0f, 0.0f};
        const int32_t before = sound->playCounter;
        slowToy->PlayImpactSound(hit);
        ProbeLine("%s after %.2f sounds %d", what, slowToy->timeSinceRelease, sound->playCounter - before);
    }

    // A toy let go at the settled traveller's sensor touches a collider on
    // a child of the traveller's body: the hit is the body's object, so the
    // toy flies in rather than vanishing. It goes back to the pool after.
    void LipContact(ToyDispenser* dispenser, RouteTraveller* traveller)
    {
        CargoToy* toy = nullptr;
        for (int32_t i = 0; i < 2 && !toy; ++i)
            if (ToySlot* slot = dispenser->slots.At(i); slot->toy)
            {
                toy = slot->toy;
                slot->toy = nullptr;
            }
        if (!toy)
        {
            ProbeLine("lip contact no toy");
            return;
        }
        Transform* t = Transform::Of(toy);
        t->SetParent(nullptr, true);
        t->set_position(traveller->sensor->transform->get_position());
        toy->SetState(4);
        GameObject* lip = NewProbeObject("Traveller Lip", true);
        Transform::Of(lip->get_transform())->SetParent(Transform::Of(traveller), false);
        VelmoEngine::BoxCollider* collider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(lip);
        collider->set_enabled(false); // only named by the contact below
        VelmoEngine::Collision* hit = xentra_new<VelmoEngine::Collision>();
        hit->m_Collider = collider;
        hit->m_Rigidbody = Required(traveller->body);
        const int32_t settled = traveller->IsSettled() ? 1 : 0;
        toy->OnCollisionEnter(hit);
        ProbeLine("lip contact settled %d state %d", settled, toy->state);
        dispenser->Return(toy);
    }

    // A toy still under the finger when it meets the settled traveller's
    // sensor: the contact lets go of the finger's handle and the toy flies
    // in straight. Back in the pool it is no longer held, so its slot can
    // hand it to a finger again.
    void HeldContact(ToyDispenser* dispenser, RouteTraveller* traveller)
    {
        CargoToy* toy = nullptr;
        for (int32_t i = 0; i < 2 && !toy; ++i)
            if (ToySlot* slot = dispenser->slots.At(i); slot->toy)
            {
                toy = slot->toy;
                slot->toy = nullptr;
            }
        if (!toy)
        {
            ProbeLine("held contact no toy");
            return;
        }
        Transform* t = Transform::Of(toy);
        t->SetParent(nullptr, true);
        t->set_position(traveller->sensor->transform->get_position());
        CargoGrabHandle* handle = xentra_new<CargoGrabHandle>();
        handle->touch = TouchRecord::New();
        handle->touch->startTime = VelmoEngine::Time::get_time();
        handle->toy = toy;
        handle->dispenser = dispenser;
        ListAdd(dispenser->handles, handle);
        toy->OnGrabbed(handle);
        VelmoEngine::Collision* hit = xentra_new<VelmoEngine::Collision>();
        hit->m_Rigidbody = Required(traveller->body);
        toy->OnCollisionEnter(hit);
        const int32_t state = toy->state;
        const int32_t arc = toy->arcFlight ? 1 : 0;
        dispenser->Return(toy);
        ProbeLine("held contact state %d arc %d handles %d grabbed after %d", state, arc, dispenser->handles.Count(), toy->isGrabbed ? 1 : 0);
    }

    // A toy that bounced off the moving traveller falls on through
    // everything (its collider is a trigger now), sent down fast here.
    void Bounced(ToyDispenser* dispenser)
    {
        for (int32_t i = 0; i < static_cast<int32_t>(dispenser->slots.Length()) && !bouncedToy; ++i)
            if (ToySlot* slot = dispenser->slots.At(i); slot->toy)
            {
                bouncedToy = slot->toy;
                slot->toy = nullptr;
            }
        if (!bouncedToy)
        {
            ProbeLine("bounced no toy");
            return;
        }
        Transform::Of(bouncedToy)->SetParent(nullptr, true);
        bouncedToy->SetState(3);
        bouncedToy->SetState(4);
        bouncedToy->SetState(6);
        bouncedToy->body->set_velocity(Vector3{0.0f, -30.0f, 0.0f});
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        RouteRoomContent* content = RouteRoomView();
        if (!content || !content->travellerStarted)
            return;
        RouteTraveller* traveller = content->routeTraveller;
        ++frame;
        if (frame == 1)
        {
            Curves();
            Selections(content->emitterGroup);
            Pulses();
            // At progress 0 the body has no width or depth.
            const Vector3 scale = Transform::Of(traveller->bodyRenderer)->get_localScale();
            ProbeLine("grow-in at 0: %.2f %.2f %.2f", scale.x, scale.y, scale.z);
            // Another traveller's sensor at the same height, right beside:
            // never close; a little higher: close within the radius only.
            RouteTraveller* other = VelmoEngine::Generic::AddComponent<RouteTraveller>(NewProbeObject("Other Traveller", false));
            other->sensor = xentra_new<TravellerSensor>();
            other->sensor->Ctor();
            other->sensor->transform = Transform::Of(NewProbeObject("Other Sensor", true)->get_transform());
            const Vector3 at = traveller->sensor->transform->get_position();
            other->sensor->transform->set_position(at + Vector3{0.1f, 0.0f, 0.0f});
            const int32_t level = traveller->IsClose(other, 1.0f) ? 1 : 0;
            other->sensor->transform->set_position(at + Vector3{0.4f, 0.5f, 0.0f});
            const int32_t near = traveller->IsClose(other, 1.0f) ? 1 : 0;
            other->sensor->transform->set_position(at + Vector3{0.6f, 0.5f, 0.0f});
            const int32_t far = traveller->IsClose(other, 1.0f) ? 1 : 0;
            ProbeLine("close level %d higher near %d higher far %d", level, near, far);
            traveller->SetStopped(-1.0f);
            stopFrame = VelmoEngine::Time::get_frameCount();
        }
        ToyDispenser* dispenser = VelmoEngine::Generic::FindObjectOfType<ToyDispenser>();
        if (frame == 30)
        {
            Throws(Required(dispenser), traveller);
            // A hold longer than a tap: let go without a throw; its release
            // timer starts on the next frame. The toy is held up clear of
            // its pad: one let go lying on something vanishes.
            ToySlot* slot = dispenser->slots.At(0);
            slowToy = Required(slot->toy);
            slot->toy = nullptr;
            Transform* held = Transform::Of(slowToy);
            held->SetParent(nullptr, true);
            held->set_position(held->get_position() + Vector3{0.0f, 2.5f, 0.0f});
            slowToy->OnGrabbed(nullptr);
        }
        if (frame == 60)
        {
            slowToy->OnReleased();
            ProbeLine("slow release state %d timing %d", slowToy->state, slowToy->releaseTiming ? 1 : 0);
        }
        if (frame == 61)
            ProbeLine("slow release next frame timing %d", slowToy->releaseTiming ? 1 : 0);
        // An impact within 0.2 s of the release is silent, a later one sounds.
        if (frame == 62 || frame == 80)
            ProbeImpact("impact");
        // Back through the pool and out again, held up clear: the same toy
        // let go once more is as quiet for its first 0.2 s as on its first
        // use.
        if (frame == 82)
        {
            slowToy->Hide();
            slowToy->Show();
            Transform* held = Transform::Of(slowToy);
            held->set_position(held->get_position() + Vector3{0.0f, 2.5f, 0.0f});
            slowToy->OnGrabbed(nullptr);
        }
        if (frame == 112)
            slowToy->OnReleased();
        if (frame == 114)
            ProbeImpact("reused impact");
        if (frame == 100)
        {
            Listed(traveller);
            Anchors();
            Pin(Required(dispenser)->slots.At(2));
        }
        if (frame == 102)
        {
            const Vector3 at = Transform::Of(Required(dispenser->slots.At(2)->toy))->get_position();
            ProbeLine("pinned at %.2f %.2f %.2f", at.x, at.y, at.z);
        }
        if (frame == 118)
            LipContact(Required(dispenser), traveller);
        if (frame == 120)
            HeldContact(Required(dispenser), traveller);
        if (frame == 122)
            Bounced(Required(dispenser));
        if (frame == 140 && bouncedToy)
            ProbeLine("bounced state %d active %d in the pool %d", bouncedToy->state, bouncedToy->IsActive() ? 1 : 0,
                      ListContains(dispenser->freeToys, bouncedToy) ? 1 : 0);
        if (stopFrame && VelmoEngine::Time::get_frameCount() - stopFrame <= 5)
            ProbeLine("settled %d after %d", traveller->IsSettled() ? 1 : 0, VelmoEngine::Time::get_frameCount() - stopFrame);
    }
};

// Placed in the first room: a least build of the fourth room's view (the
// mixing room's content with its ambience inputs) and its ambience mix,
// driven through intensities 0.25, 0, 1 and then a level transition.
class FourthRoomMixProbe : public ModularBehaviour
{
public:
    LoopSoundAsset* loopSound = nullptr;
    FourthRoomAmbienceMix* mix = nullptr;
    SharedParameter* intensity = nullptr;
    int32_t frame = 0;

    CurveRange* Range(GameObject* host, std::initializer_list<std::pair<float, float>> points)
    {
        CurveRange* range = VelmoEngine::Generic::AddComponent<CurveRange>(host);
        range->path = this; // a path without a loop flag
        range->curve = LineCurve(points);
        return range;
    }

    static XentraArrayRef<EntranceMixRecord*> Records(float baseLevel)
    {
        XentraArrayRef<EntranceMixRecord*> records{xentra_array_new(XentraClassBinding<EntranceMixRecord>::klass, 1)};
        records.At(0) = xentra_new<EntranceMixRecord>();
        records.At(0)->baseLevel = baseLevel;
        return records;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        GameObject* room = NewProbeObject("Fourth Room", false);
        // Only the view's fields are read: its object stays inactive, so the
        // room's own steps never run.
        MixRoomContent* content = VelmoEngine::Generic::AddComponent<MixRoomContent>(NewProbeObject("Fourth Room View", false));
        intensity = VelmoEngine::Generic::AddComponent<SharedParameter>(room);
        intensity->value = 0.25f;
        FourthRoomSoundSet* set = VelmoEngine::Generic::AddComponent<FourthRoomSoundSet>(room);
        set->ambienceA = set->ambienceB = Required(loopSound);
        if (!VelmoEngine::Object::op_Implicit(SoundBankCache::shared))
            SoundBankCache::shared = static_cast<SharedSoundSet*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<SharedSoundSet>()));
        if (!VelmoEngine::Object::op_Implicit(SoundBankCache::shared->ambienceLoop))
            SoundBankCache::shared->ambienceLoop = loopSound;
        content->soundSet = set;
        content->intensity = intensity;
        // A falls, B rises, C is silent up to 0.5, the loop sound rises.
        content->rangeA = Range(room, {{0.0f, 1.0f}, {1.0f, 0.0f}});
        content->rangeB = Range(room, {{0.0f, 0.0f}, {1.0f, 1.0f}});
        content->rangeC = Range(room, {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}});
        content->rangeLoop = Range(room, {{0.0f, 0.5f}, {1.0f, 1.0f}});
        content->mixRefA = Range(room, {{0.0f, 0.6f}, {1.0f, 0.6f}});
        content->mixRefB = Range(room, {{0.0f, 0.0f}, {1.0f, 0.0f}});
        content->mixRefC = Range(room, {{0.0f, 1.0f}, {1.0f, 1.0f}});
        content->mixRecords = Records(0.5f);
        content->loopRecords = Records(0.5f);
        Required(GameRootGet<WorldRoot>())->roomContent4 = content;
        mix = VelmoEngine::Generic::AddComponent<FourthRoomAmbienceMix>(room);
        room->SetActive(true);
    }

    static float Level(PooledSoundSource* handle) { return handle ? handle->volumeScale : -1.0f; }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!mix)
            return;
        // From frame 60 on, after the level's own fade-in.
        ++frame;
        if (frame % 10 != 0 || frame < 60 || frame > 90)
            return;
        ProbeLine("fourth mix at %d x %.2f loops A %.2f B %.2f C %.2f sound %.2f transition %d", frame, intensity->value, Level(mix->loopHandleA),
                  Level(mix->loopHandleB), Level(mix->loopHandleC), Level(mix->ambientLoop),
                  Required(SingletonGetInstance<LevelLoader>())->IsTransitionActive() ? 1 : 0);
        const float next[] = {0.0f, 1.0f, 0.75f, 0.75f};
        intensity->value = next[frame / 10 - 6];
        // The last step runs inside a level transition (the loader's fade).
        if (frame == 80)
            SingletonGetInstance<LevelLoader>()->timer = 1.0f;
    }
};

void RegisterRouteRoomProbes(XentraImage* image)
{
    XentraClassBuilder<RouteRoomProbe, ModularBehaviour>(image, "GameTests", "RouteRoomProbe")
        .Field("frame", &RouteRoomProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("stopFrame", &RouteRoomProbe::stopFrame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("slowToy", &RouteRoomProbe::slowToy, kXentraFieldPrivate | kXentraFieldNotSerialized);
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ListOrderEntry, ListedUpdate>(image, "GameTests", "ListOrderEntry")
        .Field("number", &ListOrderEntry::number, state)
        .Field("leaves", &ListOrderEntry::leaves, state)
        .Method("UpdateStep", &ListOrderEntry::UpdateStep, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<RouteRoomMixProbe, ModularBehaviour>(image, "GameTests", "RouteRoomMixProbe")
        .Field("loopSound", &RouteRoomMixProbe::loopSound)
        .Field("childPrefab", &RouteRoomMixProbe::childPrefab)
        .Field("spawner", &RouteRoomMixProbe::spawner, state)
        .Field("mix", &RouteRoomMixProbe::mix, state)
        .Field("cameraTransform", &RouteRoomMixProbe::cameraTransform, state)
        .Field("frame", &RouteRoomMixProbe::frame, state);
    XentraClassBuilder<FourthRoomMixProbe, ModularBehaviour>(image, "GameTests", "FourthRoomMixProbe")
        .Field("loopSound", &FourthRoomMixProbe::loopSound)
        .Field("mix", &FourthRoomMixProbe::mix, state)
        .Field("intensity", &FourthRoomMixProbe::intensity, state)
        .Field("frame", &FourthRoomMixProbe::frame, state);
}
} // namespace GameTests

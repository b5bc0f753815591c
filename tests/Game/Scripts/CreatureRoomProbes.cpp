// Probes of the creature room's classes that need the engine's objects:
// the sound sequence's playing order and the music track's live values
// and beat clock.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/BeatPatternMachine.h"
#include "Managed/Game/Effects/Springs.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureTouch.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/CreatureRoom/OpenParts.h"
#include "Managed/Game/CreatureRoom/PullParts.h"
#include "Managed/Game/CreatureRoom/RevealParts.h"
#include "Managed/Game/CreatureRoom/RoomMusic.h"
#include "Managed/Game/Effects/Lids.h"
#include "Managed/Game/Effects/PathPlacing.h"
#include "Managed/Game/Effects/PoseTools.h"
#include "Managed/Game/Effects/ShakingLid.h"
#include "Managed/Game/Effects/SplinePoolSpawner.h"
#include "Managed/Game/Effects/SquashSequencer.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/Game/Effects/TurningToys.h"
#include "Managed/Game/Elevator/LeverDials.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/Verlet.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/Generics.h"
#include "tests/Game/Scripts/ProbeSupport.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;

namespace
{
void Probe(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

std::string Raised(const std::function<void()>& call)
{
    XentraException* e = CatchManaged(call);
    return e ? std::string(xentra_object_get_class(e)->GetName()) : "none";
}

template<class T>
T* NewAsset()
{
    return static_cast<T*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<T>()));
}

// A straight curve through the points (each slope the segment's).
VelmoEngine::AnimationCurve* LinearCurve(std::initializer_list<std::pair<float, float> > points)
{
    const std::vector<std::pair<float, float> > p(points);
    const int n = static_cast<int>(p.size());
    XentraArrayRef<VelmoEngine::Keyframe> keys{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, static_cast<uint32_t>(n))};
    for (int i = 0; i < n; ++i)
    {
        const int a = i > 0 ? i - 1 : i, b = i < n - 1 ? i + 1 : i;
        const float slope = a == b ? 0.0f : (p[b].second - p[a].second) / (p[b].first - p[a].first);
        keys.At(i).CtorWithTangents(p[i].first, p[i].second, slope, slope);
    }
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    VelmoEngine::CurveMembers::CtorWithKeys(curve, keys);
    return curve;
}

SoundSequence* NewSequence(int32_t count, int32_t mode)
{
    SoundSequence* s = NewAsset<SoundSequence>();
    s->mode = mode;
    s->sounds = XentraArrayRef<OneShotSoundAsset*>{xentra_array_new(XentraClassBinding<OneShotSoundAsset>::klass, static_cast<uint32_t>(count))};
    for (int32_t i = 0; i < count; ++i)
        s->sounds.Data()[i] = NewAsset<OneShotSoundAsset>();
    return s;
}

// The indices the sequence plays over `plays` calls.
std::string PlayedOrder(SoundSequence* s, int plays)
{
    std::string order;
    for (int i = 0; i < plays; ++i)
    {
        order += (order.empty() ? "" : ",") + std::to_string(s->index);
        s->PlayNext();
    }
    return order;
}

std::string Flags(Creature::MusicTrack* t)
{
    std::string f;
    for (bool b : {t->volumeChanged, t->mixLevelAChanged, t->frequencyAChanged, t->frequencyBChanged, t->mixLevelBChanged, t->frequencyCChanged,
                   t->pitchChanged})
        f += b ? '1' : '0';
    return f;
}
} // namespace

class CreatureMusicAssetsProbe : public ModularBehaviour
{
public:
    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Sequences();
        Tracks();
    }

    void Sequences()
    {
        std::string line = "cycle1 " + PlayedOrder(NewSequence(1, 0), 3) + " cycle3 " + PlayedOrder(NewSequence(3, 0), 5) + " ping3 " +
                           PlayedOrder(NewSequence(3, 1), 7) + " ping2 " + PlayedOrder(NewSequence(2, 1), 4) + " ping1 " +
                           PlayedOrder(NewSequence(1, 1), 3);
        SoundSequence* repeat = NewSequence(3, 5);
        repeat->index = 2;
        line += " repeat " + PlayedOrder(repeat, 3);
        Probe("sequence order %s", line.c_str());
        SoundSequence* none = NewAsset<SoundSequence>();
        SoundSequence* past = NewSequence(2, 0);
        past->index = 2;
        const std::string pastRaised = Raised([&] { past->PlayNext(); });
        Probe("sequence errors none %s past %s index after %d", Raised([&] { none->PlayNext(); }).c_str(), pastRaised.c_str(), past->index);
    }

    void Tracks()
    {
        using Creature::MusicTrack;
        MusicTrack* t = NewAsset<MusicTrack>();
        Probe("track defaults %.1f %.1f %.1f %.1f %.1f %.1f %.1f flags %s", t->volume, t->mixLevelA, t->frequencyA, t->frequencyB, t->mixLevelB,
              t->frequencyC, t->pitch, Flags(t).c_str());
        t->SetMixLevelB(0.3f);
        t->SetMixLevelB(0.6f);
        MusicTrack::SetChannel(t, 4, 0.25f);
        MusicTrack::SetChannel(t, 0, 9.0f);
        MusicTrack::SetChannel(t, 7, 9.0f);
        MusicTrack::SetChannel(nullptr, 7, 9.0f);
        const std::string nullChannel = Raised([] { MusicTrack::SetChannel(nullptr, 1, 0.5f); });
        Probe("track set mixLevelB %.1f frequencyC %.2f volume %.1f flags %s null channel 7 fine, channel 1 %s", t->mixLevelB, t->frequencyC,
              t->volume, Flags(t).c_str(), nullChannel.c_str());

        // Without a clock, and with one destroyed, the beat calls do nothing.
        const std::string without = Raised([&] {
            t->Seek(100);
            t->Sync();
            t->ResetBeats();
        });
        MusicEventTrack* clock = MusicEventTrack::Create();
        for (int32_t p : {0, 22050, 44100, 66150})
            clock->Add(p, 0);
        t->beatClock = clock;
        t->Seek(30000);
        const std::string fired = std::to_string(clock->entries.At(0)->fired) + std::to_string(clock->entries.At(1)->fired) +
                                  std::to_string(clock->entries.At(2)->fired);
        const std::string syncRaised = Raised([&] { t->Sync(); });
        t->ResetBeats();
        const bool cleared = !clock->entries.At(0)->fired && !clock->entries.At(1)->fired;
        Object::DestroyImmediate(clock);
        const std::string destroyed = Raised([&] {
            t->Seek(100);
            t->Sync();
            t->ResetBeats();
        });
        Probe("track beats without %s seek fired %s sync without source %s reset %d destroyed %s", without.c_str(), fired.c_str(),
              syncRaised.c_str(), cleared ? 1 : 0, destroyed.c_str());
    }
};

// The bone channels outside the creature room: names, averages and the
// driver's apply step over channels bound by hand.
class BoneChainProbe : public ModularBehaviour
{
public:
    VelmoEngine::Transform* NewBone(const char* name)
    {
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        go->CtorWithName(xentra_string_new(name));
        return VelmoEngine::Transform::Of(go->get_transform());
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        auto parse = [](const char* name) {
            int32_t v = -2;
            const std::string raised = Raised([&] { v = CreatureBoneTable::ParseBone(xentra_string_new(name)); });
            return raised == "none" ? std::to_string(v) : raised;
        };
        Probe("bones parse Head %s Face %s Root %s head %s none %s", parse("Head").c_str(), parse("Face").c_str(), parse("Root").c_str(),
              parse("head").c_str(), Raised([] { CreatureBoneTable::ParseBone(nullptr); }).c_str());

        // A channel resolved once keeps its index; outside the room a new one
        // finds no creature.
        BoneChannel* known = NewAsset<BoneChannel>();
        known->boneIndex = 59;
        BoneChannel* unknown = NewAsset<BoneChannel>();
        unknown->boneName = xentra_string_new("Head");
        const std::string knownRaised = Raised([&] { known->ResolveBoneIndex(); });
        Probe("bones resolve known %s %d outside the room %s", knownRaised.c_str(), known->boneIndex,
              Raised([&] { unknown->ResolveBoneIndex(); }).c_str());

        // The average of the current point and a link half way (linear curve
        // at weight 0.5) between its channel's rest and current points.
        BoneChannel* linked = NewAsset<BoneChannel>();
        linked->restPoint = {0.0f, 0.0f, 0.0f};
        linked->currentPoint = {2.0f, 0.0f, 0.0f};
        linked->weight = 0.5f;
        BoneLink* link = xentra_new<BoneLink>();
        link->channel = linked;
        link->weightCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        BoneChannel* averaged = NewAsset<BoneChannel>();
        averaged->currentPoint = {0.0f, 3.0f, 0.0f};
        averaged->links = NewList<BoneLink*>();
        ListAdd(averaged->links, link);
        const VelmoEngine::Vector3 a = averaged->AveragePoint();
        Probe("bones average %.2f %.2f %.2f", a.x, a.y, a.z);

        // Apply: a source pulled 0.1 below its rest on y with gain 20 turns
        // the bone 2 degrees about the second axis; scale and offset.
        // Kept asleep: awake outside the room, it would bind and find no creature.
        VelmoEngine::GameObject* holder = NewProbeObject("Driver", false);
        BoneChainDriver* driver = VelmoEngine::Generic::AddComponent<BoneChainDriver>(holder);
        driver->offsetGain = 2.0f;
        driver->channels = NewList<BoneChannel*>();
        BoneChannel* source = NewAsset<BoneChannel>();
        source->BindTo(NewBone("Ear"));
        source->currentPoint = source->restPoint + VelmoEngine::Vector3{0.0f, -0.1f, 0.0f};
        source->applyScale = false;
        BoneChannel* turned = NewAsset<BoneChannel>();
        turned->BindTo(NewBone("Head"));
        turned->rotateFromSourceY = true;
        turned->sourceChannel = source;
        turned->applyPosition = false;
        turned->scaleAmount = 0.5f;
        turned->scaleFactor = 2.0f;
        turned->scaleMultiplier = 1.5f;
        BoneChannel* pushed = NewAsset<BoneChannel>();
        pushed->BindTo(NewBone("Nose"));
        pushed->applyOffset = true;
        pushed->offset = {0.0f, 0.0f, 0.25f};
        pushed->offsetFactor = 2.0f;
        pushed->applyScale = false;
        for (BoneChannel* c : {source, turned, pushed})
            ListAdd(driver->channels, c);
        driver->Apply();
        const VelmoEngine::Vector3 euler = turned->bone->get_localRotation().get_eulerAngles();
        const VelmoEngine::Vector3 scale = turned->bone->get_localScale();
        const VelmoEngine::Vector3 nose = pushed->bone->get_localPosition();
        Probe("bones apply turn %.2f %.2f %.2f scale %.2f nose %.2f %.2f %.2f", euler.x, euler.y, euler.z, scale.x, nose.x, nose.y, nose.z);
        BoneChannel* unbound = NewAsset<BoneChannel>();
        ListAdd(driver->channels, unbound);
        Probe("bones apply unbound %s", Raised([&] { driver->Apply(); }).c_str());
        driver->channels = NewList<BoneChannel*>();
    }
};

// The parts stepped by hand, outside the creature room: a part's own
// transform and anchor are set as preparing it in the room would.
class CreaturePartsProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    HoldBlendPart* belly = nullptr;

    template<class T>
    T* NewPart(const char* name)
    {
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        go->CtorWithName(xentra_string_new(name));
        T* part = VelmoEngine::Generic::AddComponent<T>(go);
        part->ownTransform = part->anchor = VelmoEngine::Transform::Of(go->get_transform());
        part->handle = NewAsset<BoneChannel>();
        part->handle->BindTo(part->anchor);
        part->handle->applyScale = false;
        part->grabEffectOn = false;
        part->analyticsKey = 3;
        return part;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // Reach 1, longest 2, the handle 1.5 out: weight 1.5, pull 0.75 and
        // over-pull 0.25; both ducked tracks get 1 - 5 x 0.25; the pitch
        // track bends by the semitone curve (3 semitones at 0.25).
        DraggablePartVariant* arm = NewPart<DraggablePartVariant>("Arm");
        arm->handle->currentPoint = arm->handle->restPoint + VelmoEngine::Vector3{1.5f, 0.0f, 0.0f};
        arm->channel = 2;
        arm->mixTrack = NewAsset<Creature::MusicTrack>();
        arm->secondTrack = NewAsset<Creature::MusicTrack>();
        arm->pitchTrack = NewAsset<Creature::MusicTrack>();
        arm->channelCurve = arm->secondCurve = arm->overPullCurve = LinearCurve({{0.0f, 0.0f}, {2.0f, 2.0f}});
        arm->semitoneCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 12.0f}});
        arm->bounceCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 0.0f}});
        arm->Step();
        Probe("parts pull weight %.2f pull %.2f mix %.2f second %.2f over %.2f pitch %.4f flagged %d", arm->handle->weight, arm->GetNormalizedPull(),
              arm->mixTrack->mixLevelA, arm->secondTrack->mixLevelA, arm->pitchTrack->mixLevelA, arm->pitchTrack->pitch,
              arm->pitchTrack->pitchChanged ? 1 : 0);
        // Released past its reach, the drag draws back toward reach / longest
        // (0.5), not to zero, until the part is within its reach again.
        arm->dragOffset = VelmoEngine::Vector3{2.0f, 0.0f, 0.0f};
        for (int i = 0; i < 600; ++i)
            arm->Step();
        Probe("parts settled toward half %d back within reach %d", arm->dragOffset.x > 0.5f && arm->dragOffset.x < 1.0f ? 1 : 0,
              arm->pullDistance <= arm->reachDistance ? 1 : 0);

        Switches();
        Springs();
        Reveals();
        belly = NewPart<HoldBlendPart>("Belly");
        belly->mixTrack = NewAsset<Creature::MusicTrack>();
        belly->channel = 1;
        belly->channelCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        belly->touch = TouchRecord::New();
    }

    SwingSwitchPart* NewSwitch(float dx)
    {
        SwingSwitchPart* sw = NewPart<SwingSwitchPart>("Switch");
        sw->segments = XentraArrayRef<SwitchSegment*>{xentra_array_new(XentraClassBinding<SwitchSegment>::klass, 1)};
        sw->segments.Data()[0] = xentra_new<SwitchSegment>();
        sw->swingCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 30.0f}});
        sw->channelCurve = LinearCurve({{0.0f, 1.0f}, {1.0f, 1.0f}});
        sw->touch = TouchRecord::New();
        sw->touch->previousPosition = VelmoEngine::Vector2{500.0f, 400.0f};
        sw->touch->position = VelmoEngine::Vector2{500.0f + dx, 400.0f};
        sw->holdTime = 1.0f;
        sw->channel = 0; // no track to write
        return sw;
    }

    void Switches()
    {
        // A flick to the left swings +1, to the right -1; a slow release
        // turned half the range starts nothing; a tap starts a +1 swing.
        SwingSwitchPart* left = NewSwitch(-100.0f);
        left->OnRelease();
        SwingSwitchPart* right = NewSwitch(100.0f);
        right->OnRelease();
        SwingSwitchPart* slow = NewSwitch(1.0f);
        slow->segments.At(0)->angle = 22.5f;
        slow->OnRelease();
        SwingSwitchPart* tap = NewSwitch(1.0f);
        tap->holdTime = 0.0f;
        tap->OnRelease();
        Probe("parts switch left %d right %d slow %d %d tap %d armed %d", left->GetSwingSign(), right->GetSwingSign(), slow->IsSwinging() ? 1 : 0,
              slow->GetSwingSign(), tap->GetSwingSign(), tap->armed ? 1 : 0);
        // The sign is 0 again in the frame the progress passes 1, and +1 in
        // every frame before.
        tap->touch = nullptr;
        bool signedBefore = true;
        int steps = 0;
        while (tap->IsSwinging() && steps < 200)
        {
            signedBefore = signedBefore && tap->GetSwingSign() == 1;
            tap->Step();
            ++steps;
        }
        Probe("parts swing signed before %d ended past 1 %d sign %d", signedBefore ? 1 : 0, tap->GetSwingProgress() > 1.0f ? 1 : 0,
              tap->GetSwingSign());
    }

    SpringDragPart* NewSpring(const char* name)
    {
        SpringDragPart* spring = NewPart<SpringDragPart>(name);
        spring->weightCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        spring->touch = TouchRecord::New();
        spring->touch->position = VelmoEngine::Vector2{400.0f, 300.0f};
        return spring;
    }

    // One held step in which the finger moved by `moved` in the world.
    static void DragBy(SpringDragPart* spring, VelmoEngine::Vector3 moved)
    {
        spring->lastTouchPoint = TouchToWorldPointAtDepth(spring->touch, DraggablePart::grabDepth) - moved;
        spring->Step();
    }

    void Springs()
    {
        // The default offset range of 0 keeps x and y at 0: only z moves,
        // up to the longest length 1, and the part's own transform with it.
        SpringDragPart* plain = NewSpring("Spring");
        plain->axisMode = 0;
        DragBy(plain, VelmoEngine::Vector3{0.5f, 0.5f, 3.0f});
        const VelmoEngine::Vector3 own = plain->ownTransform->get_localPosition();
        Probe("parts spring range %.2f %.2f %.2f own %.2f", plain->dragOffset.x, plain->dragOffset.y, plain->dragOffset.z, own.z);
        // Axis mode 1 drops the vertical movement before the rest frame (a
        // quarter turn about z) turns what is left.
        SpringDragPart* sideways = NewSpring("Spring");
        sideways->minOffset = -2.0f;
        sideways->maxOffset = 2.0f;
        sideways->maxLength = 5.0f;
        sideways->handle->restRotationBasis = VelmoEngine::Quaternion::AngleAxis(90.0f, VelmoEngine::Vector3{0.0f, 0.0f, 1.0f});
        DragBy(sideways, VelmoEngine::Vector3{1.0f, 1.0f, 0.0f});
        Probe("parts spring axis %.2f %.2f %.2f", sideways->dragOffset.x, sideways->dragOffset.y, sideways->dragOffset.z);
        // A partner never grabbed is left alone until this part has been
        // grabbed once; then it mirrors the offset in y and takes the weight.
        SpringDragPart* leader = NewSpring("Spring");
        SpringDragPart* partner = NewSpring("Spring");
        leader->partner = partner;
        leader->touch = partner->touch = nullptr;
        leader->minOffset = -1.0f;
        leader->maxOffset = 1.0f;
        leader->dragOffset = VelmoEngine::Vector3{0.2f, 0.3f, 0.0f};
        leader->Step();
        const float idle = partner->dragOffset.y;
        leader->grabTime = 1.0f;
        leader->Step();
        Probe("parts spring partner idle %.2f mirrored %.2f %.2f weight same %d", idle, partner->dragOffset.x, partner->dragOffset.y,
              partner->handle->weight == leader->handle->weight && leader->handle->weight > 0.0f ? 1 : 0);
        // A blocker pulled past a weight of 0.1 takes the finger away without
        // a release: the hold marker stays set.
        SpringDragPart* blocked = NewSpring("Spring");
        blocked->blocker = NewSpring("Blocker");
        blocked->blocker->handle->weight = 0.5f;
        blocked->holdMarker = VelmoEngine::Generic::AddComponent<PartSwitch>(NewProbeObject("Marker", true));
        blocked->holdMarker->on = true;
        blocked->handle->held = true;
        blocked->dragOffset = VelmoEngine::Vector3{0.0f, 0.0f, 0.5f};
        blocked->Step();
        Probe("parts spring blocked touch %d recentring %d held %d marker %d offset %.2f", blocked->touch ? 1 : 0, blocked->recentring ? 1 : 0,
              blocked->handle->held ? 1 : 0, blocked->holdMarker->on ? 1 : 0, blocked->dragOffset.z);
    }

    // A tilt part held one step with the finger moved 1 along x (half its
    // longest pull), flat tilt curves of 1: the tilt is half the full tilt 1
    // and half the eased 0.2, 0.6; the angles follow at 16 a second and the
    // wobble (0.06) is the track's volume; let go, the tilt clears and the
    // angles ease back.
    void Tilts()
    {
        TiltPullPart* tilt = NewPart<TiltPullPart>("Tilt");
        tilt->tiltChannel = NewAsset<BoneChannel>();
        tilt->tiltCurveX = tilt->tiltCurveY = LinearCurve({{0.0f, 1.0f}, {1.0f, 1.0f}});
        tilt->channelCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        tilt->mixTrack = NewAsset<Creature::MusicTrack>();
        tilt->touch = TouchRecord::New();
        tilt->touch->position = VelmoEngine::Vector2{400.0f, 300.0f};
        tilt->lastTouchPoint = TouchToWorldPointAtDepth(tilt->touch, DraggablePart::grabDepth) - VelmoEngine::Vector3{1.0f, 0.0f, 0.0f};
        tilt->Step();
        Probe("parts tilt held %.2f %.2f angles %.3f %.3f volume %.2f", tilt->tiltX, tilt->tiltY, tilt->tiltChannel->eulerAngles.x,
              tilt->tiltChannel->eulerAngles.y, tilt->mixTrack->volume);
        tilt->touch = nullptr;
        tilt->Step();
        Probe("parts tilt released %.2f angles %.3f volume %.2f", tilt->tiltX, tilt->tiltChannel->eulerAngles.x, tilt->mixTrack->volume);
    }

    // An ear pulled out to its reach: held, a pull of 0.995 reveals its bone
    // (0.985 does not); let go it stays revealed at the reach and hides in
    // the first step below it. Out, the handle is pushed forward of its rest
    // depth; held within the reach it sits a little forward, let go a little
    // back. Its extra object is hidden while the ear is held, and a linked
    // part's release leaves it hidden until the ear itself is let go.
    PullRevealPart* NewEar(float pull)
    {
        PullRevealPart* ear = NewPart<PullRevealPart>("Ear");
        ear->followChannel = NewAsset<BoneChannel>();
        ear->followChannel->applyScale = false;
        ear->depthCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 0.0f}});
        ear->revealBone = VelmoEngine::Transform::Of(NewProbeObject("Ear Bone", true)->get_transform());
        ear->revealBone->set_localPosition(VelmoEngine::Vector3{0.0f, 0.0f, -1.0f});
        ear->extraObjects = XentraArrayRef<VelmoEngine::GameObject*>{xentra_array_new(XentraClassBinding<VelmoEngine::GameObject>::klass, 1)};
        ear->extraObjects.Data()[0] = NewProbeObject("Ear Extra", true);
        ear->audioSet = VelmoEngine::Generic::AddComponent<RoomAudioSet5>(NewProbeObject("Ear Sounds", true));
        ear->touch = TouchRecord::New();
        ear->touch->position = VelmoEngine::Vector2{400.0f, 300.0f};
        ear->lastTouchPoint = TouchToWorldPointAtDepth(ear->touch, DraggablePart::grabDepth);
        SetPull(ear, pull);
        return ear;
    }

    // The drag and the handle both at the pull, so that a step keeps it.
    static void SetPull(PullRevealPart* ear, float pull)
    {
        ear->dragOffset = VelmoEngine::Vector3{pull, 0.0f, 0.0f};
        ear->handle->currentPoint.x = ear->handle->restPoint.x + pull;
    }

    static float Depth(PullRevealPart* ear) { return ear->handle->currentPoint.z - ear->handle->restPoint.z; }

    void Reveals()
    {
        PullRevealPart* shy = NewEar(0.985f);
        shy->Step();
        PullRevealPart* ear = NewEar(0.995f);
        ear->Step();
        const bool revealed = ear->IsRevealed();
        const float bone = ear->revealBone->get_localPosition().z;
        for (int i = 0; i < 120; ++i)
            ear->Step();
        const float outDepth = Depth(ear);
        ear->touch = nullptr;
        SetPull(ear, 1.0f);
        ear->Step();
        const bool kept = ear->IsRevealed();
        SetPull(ear, 0.999f);
        ear->Step();
        Probe("parts reveal pull shy %d revealed %d bone %.2f out forward %d kept %d hidden %d bone %.2f", shy->IsRevealed() ? 1 : 0, revealed ? 1 : 0,
              bone, outDepth > 2.0f ? 1 : 0, kept ? 1 : 0, ear->IsRevealed() ? 0 : 1, ear->revealBone->get_localPosition().z);
        PullRevealPart* held = NewEar(0.5f);
        for (int i = 0; i < 120; ++i)
            held->Step();
        const float heldDepth = Depth(held);
        held->touch = nullptr;
        for (int i = 0; i < 120; ++i)
            held->Step();
        Probe("parts reveal depth held %d let go %d", heldDepth > 0.0f && heldDepth <= 0.25f ? 1 : 0, Depth(held) < 0.0f ? 1 : 0);
        PullRevealPart* grabbed = NewEar(0.5f);
        grabbed->OnGrab();
        const bool hiddenHeld = !grabbed->extraObjects.At(0)->get_activeSelf();
        PullRevealPart::SetExtrasActive(grabbed, true);
        const bool keptHidden = !grabbed->extraObjects.At(0)->get_activeSelf();
        grabbed->OnRelease();
        Probe("parts reveal extras held %d linked release %d released %d touch %d", hiddenHeld ? 0 : 1, keptHidden ? 0 : 1,
              grabbed->extraObjects.At(0)->get_activeSelf() ? 1 : 0, grabbed->touch ? 1 : 0);
    }

    // The belly's blend over real frames: 1 s to full; held half a second it
    // is at a half, and let go it is back at 0 half a second later.
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!belly)
            return;
        ++frames;
        belly->Step();
        if (frames == 5)
            Tilts(); // a frame of 1/60 s, as the belly's
        if (frames == 30)
        {
            Probe("parts belly held %.2f volume %.2f", belly->holdBlend, belly->mixTrack->volume);
            belly->touch = nullptr;
        }
        if (frames == 60)
            Probe("parts belly released %.2f", belly->holdBlend);
    }
};

// In the creature room: every frame the probe sets the creature's levels as
// the beat pattern machine does, and the next frame reads the fifth
// material; it reports how many awake frames found the value it set, and
// the sleep level of the first material.
class CreatureMaterialProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    int32_t awakeFrames = 0;
    int32_t followed = 0;
    float lastPulse = -1.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        CreatureRoomContent* room = CreatureRoomView();
        if (!room || !room->creature || !room->creature->fader)
            return;
        MaterialLevelModule* fader = room->creature->fader;
        ++frames;
        if (room->creature->IsAwake() && lastPulse >= 0.0f)
        {
            ++awakeFrames;
            followed += fader->material5->GetFloatID(fader->propertyIdA) == lastPulse ? 1 : 0;
        }
        lastPulse = 0.25f + 0.5f * static_cast<float>(frames % 2);
        fader->SetLevels(lastPulse, 1.0f);
        if (frames == 300)
            Probe("material awake frames %d followed %d sleep level %.2f", awakeFrames > 0 ? 1 : 0, awakeFrames == followed ? 1 : 0,
                  fader->material1->GetFloatID(fader->propertyIdC));
    }
};

// The analytics counters the room's touches count, logged as they change:
// 5 for each claimed stroke of the awake creature, 7 once per hold of a
// part whose channel leaves [0.95, 1.05].
class CreatureCountersProbe : public ModularBehaviour
{
public:
    int32_t strokes = 0;
    int32_t bends = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        const int32_t s5 = AnalyticsCounterValue(5), s7 = AnalyticsCounterValue(7);
        if (s5 == strokes && s7 == bends)
            return;
        strokes = s5;
        bends = s7;
        Probe("counters 5: %d 7: %d at %.2f", strokes, bends, VelmoEngine::Time::get_timeSinceLevelLoad());
    }
};

// Lids and the rotation stack stepped by hand on an inactive object (so
// that only the probe steps them), one frame of the virtual clock a step:
// a double lid whose second lid is twice as quick, each lid's frames to
// open and to close again, a progress that lands on 1 exactly, and a stack
// of two offsets.
class LidProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    static VelmoEngine::Transform* Child(VelmoEngine::GameObject* parent, const char* name)
    {
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        go->CtorWithName(xentra_string_new(name));
        auto* t = static_cast<VelmoEngine::Transform*>(go->get_transform());
        t->SetParent(static_cast<VelmoEngine::Transform*>(parent->get_transform()), false);
        return t;
    }

    static HingedLid* Lid(VelmoEngine::GameObject* holder, const char* name, float openTime)
    {
        HingedLid* lid = VelmoEngine::Generic::AddComponent<HingedLid>(holder);
        lid->lid = Child(holder, name);
        lid->openTime = openTime;
        lid->swingCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        lid->CaptureRest();
        return lid;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != 10)
            return;
        VelmoEngine::GameObject* holder = NewProbeObject("Lid Holder", false);
        HingedLid* slow = Lid(holder, "Slow Lid", 1.5f);
        HingedLid* quick = Lid(holder, "Quick Lid", 0.75f);
        DoubleLid* both = VelmoEngine::Generic::AddComponent<DoubleLid>(holder);
        both->first = slow;
        both->second = quick;
        both->OpenBoth();
        int32_t quickOpen = 0, slowOpen = 0, bothOpen = 0;
        for (int32_t step = 1; step <= 120; ++step)
        {
            slow->Step();
            quick->Step();
            quickOpen = quickOpen ? quickOpen : quick->HasOpened() ? step : 0;
            slowOpen = slowOpen ? slowOpen : slow->HasOpened() ? step : 0;
            bothOpen = bothOpen ? bothOpen : both->HaveBothOpened() ? step : 0;
        }
        const float openAngle = VelmoEngine::Quaternion::Angle(slow->restRotation, slow->lid->get_localRotation());
        both->CloseBoth();
        int32_t slowShut = 0;
        for (int32_t step = 1; step <= 120 && !slowShut; ++step)
        {
            slow->Step();
            slowShut = slow->progress == 0.0f ? step : 0;
        }
        // Half way, then a step of exactly the other half.
        HingedLid* exact = Lid(holder, "Exact Lid", 2.0f * VelmoEngine::Time::get_deltaTime());
        exact->progress = 0.5f;
        exact->Open();
        exact->Step();
        // The stack: rest, then 30 degrees about y, then 20 about x.
        RotationStack* stack = VelmoEngine::Generic::AddComponent<RotationStack>(holder);
        stack->target = Child(holder, "Stacked");
        stack->target->set_localRotation(VelmoEngine::Quaternion::Euler(0.0f, 0.0f, 10.0f));
        stack->sources = NewArray<RotationOffsetSource*>(2);
        const VelmoEngine::Quaternion offsets[] = {VelmoEngine::Quaternion::AngleAxis(30.0f, VelmoEngine::Vector3{0.0f, 1.0f, 0.0f}),
                                                   VelmoEngine::Quaternion::AngleAxis(20.0f, VelmoEngine::Vector3{1.0f, 0.0f, 0.0f})};
        for (int32_t i = 0; i < 2; ++i)
        {
            stack->sources.Data()[i] = VelmoEngine::Generic::AddComponent<RotationOffsetSource>(holder);
            stack->sources.Data()[i]->offset = offsets[i];
        }
        stack->OnBeginHook();
        stack->Step();
        const VelmoEngine::Quaternion expected = VelmoEngine::Quaternion::Euler(0.0f, 0.0f, 10.0f) * offsets[0] * offsets[1];
        const float stackError = VelmoEngine::Quaternion::Angle(expected, stack->target->get_localRotation());
        stack->sources.Data()[1] = nullptr;
        const std::string missingSource = Raised([&] { stack->Step(); });
        const std::string missingLid = Raised([] { xentra_new<HingedLid>()->CaptureRest(); });
        Probe("lids quick %d slow %d both %d at %.1f degrees, shut after %d still opened %d; exact %d; stack off by %.2f degrees, "
              "missing source %s, missing lid %s",
              quickOpen, slowOpen, bothOpen, openAngle, slowShut, slow->HasOpened() ? 1 : 0, exact->HasOpened() ? 1 : 0, stackError,
              missingSource.c_str(), missingLid.c_str());
    }
};

// Dangling chains stepped by hand on an inactive holder: the holder's
// moves when the end is pulled each way, a chain of one link, and a chain
// laid out sideways left to hang for 4 s of fixed steps.
class DanglingChainProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    static DanglingChain* Chain(VelmoEngine::GameObject* parent, int32_t count, VelmoEngine::Vector3 step)
    {
        VelmoEngine::Transform* holder = LidProbe::Child(parent, "Chain Holder");
        holder->set_position(VelmoEngine::Vector3{0.0f, 10.0f, 0.0f});
        DanglingChain* chain = VelmoEngine::Generic::AddComponent<DanglingChain>(parent);
        chain->links = NewList<VelmoEngine::Transform*>();
        for (int32_t i = 0; i < count; ++i)
        {
            VelmoEngine::Transform* link = LidProbe::Child(parent, "Link");
            link->SetParent(holder, false);
            link->set_position(holder->get_position() + step * static_cast<float>(i));
            ListAdd(chain->links, link);
        }
        chain->Build();
        return chain;
    }

    static std::string Text(VelmoEngine::Vector3 v)
    {
        char text[48];
        std::snprintf(text, sizeof text, "(%.2f %.2f %.2f)", v.x, v.y, v.z);
        return text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != 10)
            return;
        VelmoEngine::GameObject* parent = NewProbeObject("Chain Parent", false);
        DanglingChain* chain = Chain(parent, 4, VelmoEngine::Vector3{0.0f, -1.0f, 0.0f});
        VelmoEngine::Transform* holder = chain->links.At(0)->get_parent();
        std::string moves;
        const VelmoEngine::Vector3 pulls[] = {{2.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        for (const VelmoEngine::Vector3& pull : pulls)
        {
            chain->MoveEnd(chain->endStart + pull, VelmoEngine::Quaternion::get_identity());
            moves += (moves.empty() ? "" : " ") + Text(holder->get_position() - chain->holderRest);
        }
        DanglingChain* single = Chain(parent, 1, VelmoEngine::Vector3{});
        const VelmoEngine::Quaternion before = single->links.At(0)->get_rotation();
        single->FixedStep();
        const bool turned = VelmoEngine::Quaternion::Angle(before, single->links.At(0)->get_rotation()) > 0.01f;
        DanglingChain* hanging = Chain(parent, 4, VelmoEngine::Vector3{1.0f, 0.0f, 0.0f});
        for (int32_t i = 0; i < 200; ++i)
            hanging->FixedStep();
        const VelmoEngine::Vector3 top = hanging->points.Data()[0]->GetPosition(), end = hanging->points.Data()[3]->GetPosition();
        Probe("chain holder detached %d, moves %s; one link sticks %u turned %d; hung end %.1f below the top, %.1f aside", 
              holder->get_parent() == nullptr ? 1 : 0, moves.c_str(), single->sticks.Length(), turned ? 1 : 0, top.y - end.y,
              std::fabs(end.x - top.x));
    }
};

// A released piece whose progress lands exactly on its end (delay + 1) in
// a step hides there, as one that passes it does.
class DetachablePieceProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (++frames != 10)
            return;
        VelmoEngine::GameObject* holder = NewProbeObject("Piece Holder", true);
        DetachablePiece* p = xentra_new<DetachablePiece>();
        p->piece = LidProbe::Child(holder, "Piece");
        p->drivenBone = LidProbe::Child(holder, "Driven Bone");
        p->targetBone = LidProbe::Child(holder, "Target Bone");
        p->renderer = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(p->piece->get_gameObject());
        p->Init(VelmoEngine::Transform::Of(holder->get_transform()), nullptr, 1.0f, 0.0f);
        p->SetVisible(true);
        p->released = true;
        // Half way, with the one step's progress exactly the other half.
        const float dt = VelmoEngine::Time::get_deltaTime();
        float speed = 0.5f / dt;
        for (int i = 0; i < 8 && 0.5f + dt * speed != 1.0f; ++i)
            speed = std::nextafter(speed, 0.5f + dt * speed > 1.0f ? 0.0f : 1000.0f);
        p->speed = speed;
        p->progress = 0.5f;
        p->Step();
        const bool exact = p->progress == 1.0f;
        Probe("piece lands exactly %d progress %.3f shown %d", exact ? 1 : 0, p->progress, p->renderer->get_enabled() ? 1 : 0);
    }
};

// The sleeping creature's level module driven by hand: from 1 to 0 over
// 2 s, read on the first material each frame until it stops; the second
// level from the default base; and the fifth material after teardown.
class MaterialLevelProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    int32_t started = 0;
    float elapsed = 0.0f;
    std::string reached;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        CreatureRoomContent* room = CreatureRoomView();
        if (!room || !room->creature || !room->creature->fader)
            return;
        MaterialLevelModule* fader = room->creature->fader;
        ++frames;
        if (frames == 30)
        {
            fader->currentLevel = 1.0f;
            fader->SetTarget(0.0f, 2.0f);
            started = frames;
            return;
        }
        if (!started)
            return;
        const float c = fader->material1->GetFloatID(fader->propertyIdC);
        if (reached.empty())
        {
            elapsed += VelmoEngine::Time::get_deltaTime();
            if (c <= 0.0f)
            {
                char text[64];
                std::snprintf(text, sizeof text, "%.3f s at %g", elapsed, c);
                reached = text;
            }
        }
        if (frames != started + 160)
            return;
        fader->SetLevels(0.3f, 1.0f);
        const float levelB = fader->levelB;
        fader->OnTeardownHook();
        Probe("material glide reaches 0 after %s still %g; levels 0.3, 1 give %.2f; torn down %.7f %.7f sleep %g", reached.c_str(), c, levelB,
              fader->material5->GetFloatID(fader->propertyIdA), fader->material5->GetFloatID(fader->propertyIdB),
              fader->material1->GetFloatID(fader->propertyIdC));
        started = 0;
    }
};

// The room's squash figures driven by the probe's taps (frames of the
// rig probe, before its own work): the handler's priority; a claimed touch
// and a miss leave them be, two touches on them start the reaction; a tap
// with the drop off only squashes them; a drop without the fade turns them
// by 70 degrees per unit of sideways drop; a drop with it fades them out,
// and after the hold they rise back whole.
struct SquashFigureChecks
{
    SquashSequencer* figures = nullptr;
    float capturedY = 0.0f;

    static TouchRecord* Began(VelmoEngine::Vector3 screen, bool claimed)
    {
        TouchRecord* r = TouchRecord::New();
        r->phase = TouchRecord::kBegan;
        r->position = r->startPosition = r->previousPosition = VelmoEngine::Vector2{screen.x, screen.y};
        r->claimed = claimed;
        return r;
    }

    float Fade() { return figures->GetVisibility(); }
    VelmoEngine::Vector3 Offset() { return VelmoEngine::Transform::Of(figures)->get_localPosition() - figures->restPosition; }
    float Turn()
    {
        VelmoEngine::Quaternion turn =
            VelmoEngine::Quaternion::Inverse(figures->restRotation) * VelmoEngine::Transform::Of(figures)->get_localRotation();
        const float z = turn.get_eulerAngles().z;
        return z > 180.0f ? z - 360.0f : z;
    }
    bool ColliderOn() { return Required(figures->collider)->get_enabled(); }

    void Restart()
    {
        figures->StopAllCoroutines();
        figures->StartCoroutine(figures->TapReaction());
    }

    void Step(int32_t frame)
    {
        if (frame == 20)
        {
            figures = VelmoEngine::Generic::FindObjectOfType<SquashSequencer>();
            if (!figures)
                return;
            TouchInputManager* m = SingletonGetInstance<TouchInputManager>();
            TouchHandlerDelegate* mine = TouchHandlerDelegate::Create(figures, "OnTouches");
            int32_t priority = -1;
            for (int32_t i = 0; i < m->handlers.Count(); ++i)
                if (m->handlers.At(i).handler->SameAs(mine))
                    priority = m->handlers.At(i).priority;
            const VelmoEngine::Vector3 on = TouchInputCamera()->WorldToScreenPoint(VelmoEngine::Transform::Of(figures)->get_position());
            XentraListRef<TouchRecord*> ignored = NewList<TouchRecord*>();
            ListAdd(ignored, Began(on, true));
            ListAdd(ignored, Began(VelmoEngine::Vector3{1.0f, 1.0f, 0.0f}, false));
            figures->OnTouches(ignored.Get());
            const bool ignoredReacts = !ColliderOn();
            figures->dropEnabled = false;
            capturedY = figures->parts.At(0)->get_localScale().y;
            XentraListRef<TouchRecord*> two = NewList<TouchRecord*>();
            ListAdd(two, Began(on, false));
            ListAdd(two, Began(on, false));
            figures->OnTouches(two.Get());
            Probe("squash priority %d (seventh entry %d) ignored reacts %d two touches react %d claimed %d %d", priority, TouchPriority::Entry(6),
                  ignoredReacts ? 1 : 0, ColliderOn() ? 0 : 1, two.At(0)->claimed ? 1 : 0, two.At(1)->claimed ? 1 : 0);
        }
        if (!figures)
            return;
        if (frame == 29)
        {
            const VelmoEngine::Vector3 offset = Offset();
            Probe("squash no drop squashed %d moved %.3f turned %.2f fade %.2f", figures->parts.At(0)->get_localScale().y < capturedY * 0.6f ? 1 : 0,
                  VelmoEngine::Vector3::Magnitude(offset), Turn(), Fade());
            figures->dropEnabled = true;
            figures->fadeMaterial = false;
            Restart();
        }
        if (frame == 70)
        {
            const VelmoEngine::Vector3 offset = Offset();
            const float turn = Turn();
            Probe("squash drop without fade down %.3f aside within 1 %d turn less 70 x aside %.3f fade %.2f", -offset.y,
                  std::fabs(offset.x) <= 1.0f ? 1 : 0, turn - 70.0f * offset.x, Fade());
            figures->fadeMaterial = true;
            Restart();
        }
        if (frame == 105)
            Probe("squash drop with fade %.2f collider %d", Fade(), ColliderOn() ? 1 : 0);
        if (frame == 235)
            Probe("squash back moved %.3f turned %.2f fade %.2f collider %d", VelmoEngine::Vector3::Magnitude(Offset()), Turn(), Fade(),
                  ColliderOn() ? 1 : 0);
    }
};

// The room's swipe carousel given an impulse well past its cap, and one
// shake of its camera stepped by hand (1 s, no jitter, amplitude 2); a
// spring jiggle whose tip sits one unit from its target; an offset
// accumulator's weighted sums; and the squash figures' checks above. Each
// reports once.
class CameraRigProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    std::string impulses;
    VelmoEngine::Transform* jiggled = nullptr;
    SpringJiggle* jiggle = nullptr;
    SquashFigureChecks squash;

    static std::string Text(const char* format, float a, float b = 0.0f, float c = 0.0f)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, a, b, c);
        return text;
    }

    // 0.99 s keeps the last step clear of the frame boundary.
    void Shake(SwipeCarousel* rig)
    {
        XentraIEnumerator* routine = rig->ShakeRoutine(0.99f, 0.0f, 2.0f);
        auto* shake = static_cast<CameraShakeRoutine*>(routine);
        std::string magnitudes;
        int32_t steps = 0;
        float direction = 0.0f;
        bool shakingMidway = false;
        while (routine->MoveNext() && steps < 1000)
        {
            ++steps;
            if (steps == 1 || steps == 30 || steps == 59)
                magnitudes += Text(magnitudes.empty() ? "%.3f" : " %.3f", shake->magnitude);
            if (steps == 30)
            {
                shakingMidway = rig->IsShaking();
                direction = VelmoEngine::Vector3::Magnitude(shake->offset) / shake->magnitude;
            }
        }
        Probe("rig shake magnitudes %s offset per magnitude %.3f steps %d shaking midway %d after %d", magnitudes.c_str(), direction, steps,
              shakingMidway ? 1 : 0, rig->IsShaking() ? 1 : 0);
    }

    void Offsets()
    {
        using VelmoEngine::Quaternion;
        using VelmoEngine::Vector3;
        VelmoEngine::Transform* t = VelmoEngine::Transform::Of(NewProbeObject("Offset Target", true)->get_transform());
        t->set_localPosition(Vector3{1.0f, 1.0f, 1.0f});
        t->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
        TransformOffsetAccumulator* o = xentra_new<TransformOffsetAccumulator>();
        o->Capture(t);
        o->AddOffsets(Vector3{1.0f, 0.0f, 0.0f}, Quaternion::identityQuaternion, Vector3{0.5f, 1.0f, 1.0f});
        o->AddOffsets(Vector3{0.0f, 2.0f, 0.0f}, Quaternion::identityQuaternion, Vector3{1.0f, 2.0f, 3.0f});
        std::string out;
        auto read = [&](const char* label) {
            const Vector3 p = t->get_localPosition(), sc = t->get_localScale();
            char text[96];
            std::snprintf(text, sizeof text, "%s%s (%.2f, %.2f, %.2f) x (%.2f, %.2f, %.2f)", out.empty() ? "" : " | ", label, p.x, p.y, p.z, sc.x,
                          sc.y, sc.z);
            out += text;
        };
        o->Apply(0.5f, Vector3{1.0f, 1.0f, 1.0f});
        read("half");
        o->Apply(2.0f, Vector3{1.0f, 1.0f, 0.0f});
        read("double");
        o->additiveScale = true;
        o->Apply(0.0f, Vector3{0.0f, 0.0f, 0.0f});
        read("additive");
        o->Restore();
        read("restored");
        Probe("rig offsets %s", out.c_str());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frames;
        squash.Step(frames);
        SwipeCarousel* rig = VelmoEngine::Generic::FindObjectOfType<SwipeCarousel>();
        if (frames == 2)
        {
            VelmoEngine::GameObject* holder = NewProbeObject("Jiggle Holder", true);
            VelmoEngine::GameObject* go = NewProbeObject("Jiggle", false);
            jiggled = VelmoEngine::Transform::Of(go->get_transform());
            jiggled->SetParent(VelmoEngine::Transform::Of(holder->get_transform()), false);
            jiggle = VelmoEngine::Generic::AddComponent<SpringJiggle>(go);
            jiggle->drawDebug = false;
            jiggle->squashEnabled = true;
            go->SetActive(true);
            Offsets();
        }
        // Started: no stiffness and no speed leave the tip where it is put,
        // one unit beside its target.
        if (frames == 4)
        {
            jiggle->stiffness = VelmoEngine::Vector3{0.0f, 0.0f, 0.0f};
            jiggle->velocity = VelmoEngine::Vector3{0.0f, 0.0f, 0.0f};
            // Its target as its step finds it: the offset turned by the
            // rotation the step starts from.
            jiggled->set_rotation(VelmoEngine::Quaternion{0.0f, 0.0f, 0.0f, 0.0f});
            const VelmoEngine::Vector3 target =
                jiggled->get_position() + jiggled->TransformDirection(jiggle->localOffset * jiggle->offsetLength);
            jiggle->tip = target + VelmoEngine::Vector3{1.0f, 0.0f, 0.0f};
        }
        if (frames == 7)
        {
            const VelmoEngine::Vector3 scale = jiggled->get_localScale();
            Probe("rig jiggle scale (%.3f, %.3f, %.3f)", scale.x, scale.y, scale.z);
        }
        // Well after the room's opening glide, when every frame is one
        // virtual-clock step long.
        if (!rig || rig->introActive || frames < 240)
            return;
        if (impulses.empty())
        {
            rig->AddImpulse(30.0f, 0.0f, 0.0f);
            impulses = Text("given %.1f", rig->impulse.x);
            return;
        }
        if (impulses.size() < 40)
        {
            impulses += Text(" %.3f", VelmoEngine::Vector3::Magnitude(rig->impulse));
            if (impulses.size() >= 40)
            {
                Probe("rig impulses %s", impulses.c_str());
                Shake(rig);
            }
        }
    }
};

// A curve mover of 2 s from (0, 0, 0) to (4, 0, 0), played at once: the
// seconds it moved, where it ended, and a second play, which ends on its
// next frame without moving.
class CurveMoverProbe : public ModularBehaviour
{
public:
    CurveMover* mover = nullptr;
    float movedTime = 0.0f;
    int32_t phase = 0;

    static VelmoEngine::Transform* Point(float x)
    {
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        go->CtorWithName(xentra_string_new("Point"));
        VelmoEngine::Transform* t = VelmoEngine::Transform::Of(go->get_transform());
        t->set_position(VelmoEngine::Vector3{x, 0.0f, 0.0f});
        return t;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* go = NewProbeObject("Mover", false);
        mover = VelmoEngine::Generic::AddComponent<CurveMover>(go);
        mover->fromPoint = Point(0.0f);
        mover->toPoint = Point(4.0f);
        mover->duration = 2.0f;
        mover->moveCurve = LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        go->SetActive(true);
        mover->Play();
    }

    void OnUpdate3Hook() override
    {
        ModularBehaviour::OnUpdate3Hook();
        if (!mover)
            return;
        const float x = VelmoEngine::Transform::Of(mover)->get_position().x;
        if (phase == 0)
        {
            movedTime += VelmoEngine::Time::get_deltaTime();
            if (!mover->moving)
            {
                Probe("mover stopped after %.1f s at %.2f", movedTime, x);
                mover->Play();
                phase = 1;
            }
        }
        else if (phase == 1)
        {
            Probe("mover replayed moving %d at %.2f progress %.2f", mover->moving ? 1 : 0, x, mover->progress);
            phase = 2;
        }
    }
};

// A path scroller of target speed 0.1 on a path of its own: the seconds
// between two wraps of its phase once settled; then the target raised to
// 0.5, the speed a quarter of a second later; then a backward target, and
// the sign of the phase (and the path's offset) two seconds on.
class PathScrollerProbe : public ModularBehaviour
{
public:
    PathScroller* scroller = nullptr;
    float time = 0.0f, lastWrap = -1.0f, previousPhase = 0.0f;
    int32_t wraps = 0, stage = 0;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        VelmoEngine::GameObject* go = NewProbeObject("Scrolled Path", false);
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(go);
        scroller = VelmoEngine::Generic::AddComponent<PathScroller>(go);
        scroller->path = path;
        go->SetActive(true);
    }

    void OnUpdate3Hook() override
    {
        ModularBehaviour::OnUpdate3Hook();
        if (!scroller)
            return;
        time += VelmoEngine::Time::get_deltaTime();
        if (stage == 0)
        {
            if (scroller->phase < previousPhase)
            {
                if (++wraps == 2)
                {
                    Probe("scroller cycle %.1f s speed %.3f", time - lastWrap, scroller->currentSpeed);
                    scroller->targetSpeed = 0.5f;
                    stage = 1;
                    time = 0.0f;
                }
                lastWrap = time;
            }
            previousPhase = scroller->phase;
        }
        else if (stage == 1 && time >= 0.25f - 0.001f)
        {
            Probe("scroller glide %.2f", scroller->currentSpeed);
            scroller->targetSpeed = -0.5f;
            stage = 2;
            time = 0.0f;
        }
        else if (stage == 2 && time >= 2.0f - 0.001f)
        {
            Probe("scroller backward phase %s offset %s", scroller->phase < 0.0f ? "negative" : "positive",
                  scroller->path->parameterOffset == scroller->phase ? "same" : "apart");
            stage = 3;
        }
    }
};

// In the creature room with three waking taps: each change of the taps
// left, with the creature's wake state and mood.
class CreatureWakeProbe : public ModularBehaviour
{
public:
    int32_t lastTaps = -1;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        CreatureRoomContent* room = CreatureRoomView();
        if (!room || !room->creature || !room->creature->touch)
            return;
        CreatureTouchModule* touch = room->creature->touch;
        if (lastTaps < 0)
            touch->wakeTaps = 3;
        if (touch->wakeTaps != lastTaps)
            Probe("wake taps %d awake %d mood %d", touch->wakeTaps, touch->awake ? 1 : 0, room->creature->animator->mood);
        lastTaps = touch->wakeTaps;
    }
};

// The room's beat machine driven beat by beat within one frame (the
// clock's own beats come between frames): the swing kicks over eight beats
// at tempo 1, the first kick after a transition, the plain kick at tempo 2,
// the steps at four bar starts with repeat limits 0 and 1, and the detail
// value while the switch rests.
class BeatMachineProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    std::string beats;

    static std::string Kicks(BeatPatternMachine* m, int beats)
    {
        std::string out;
        for (int i = 0; i < beats; ++i)
        {
            m->OnBeat();
            char text[16];
            std::snprintf(text, sizeof text, "%s%.2f", out.empty() ? "" : " ", m->kick);
            out += text;
        }
        return out;
    }

    static std::string StepsAtBars(BeatPatternMachine* m, int32_t repeatLimit)
    {
        BeatPattern* p = m->pattern;
        for (uint32_t i = 0; i < p->steps.Length(); ++i)
            p->steps.At(static_cast<int32_t>(i))->repeatLimit = repeatLimit;
        p->stepIndex = 0;
        p->currentStep = p->steps.At(0);
        p->currentStep->playCount = 0;
        m->beatCount = 0;
        std::string out;
        for (int bar = 0; bar < 4; ++bar)
        {
            m->OnBeat();
            out += (out.empty() ? "" : " ") + std::to_string(p->stepIndex);
            for (int beat = 1; beat < 4; ++beat)
                m->OnBeat();
        }
        return out;
    }

    // The bar's phase after steps of the machine within one frame (each
    // step a frame's time): a second, two, two and a sixth at rest, half a
    // second and a second in a transition.
    static std::string BarPhases(BeatPatternMachine* m)
    {
        const auto run = [m](int steps) {
            for (int i = 0; i < steps; ++i)
                m->OnUpdateHook();
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", m->barPhase);
            return std::string(text);
        };
        // Tempo 1: the track's mix value the machine reads its tempo from.
        const float mix = m->tempoSource->mixLevelA;
        m->tempoSource->mixLevelA = 1.0f;
        m->creatureTouch->awake = true;
        m->started = true;
        m->barPhase = 0.0f;
        // One statement a step: the operands of a chain of + are not
        // evaluated in a fixed order, and the steps must run in turn.
        std::string out = "bar";
        out += run(60);
        out += run(60);
        out += run(10);
        m->BeginTransition(m->pattern);
        m->barPhase = 0.0f;
        out += " | transition";
        out += run(30);
        out += run(30);
        m->EndTransition();
        m->tempoSource->mixLevelA = mix;
        return out;
    }

    // The mixer's level and cutoff as the room's music fades out over its
    // second: captured, half way, at the end.
    static std::string MixerValues(RoomMusicController* c)
    {
        VelmoEngine::Audio::AudioMixer* mixer = c->tracks.At(0)->mixerGroup->get_audioMixer();
        float level = 0.0f, cutoff = 0.0f;
        mixer->GetFloat(xentra_string_new(Creature::MusicTrack::kMixLevelAParameter), &level);
        mixer->GetFloat(xentra_string_new(Creature::MusicTrack::kFrequencyBParameter), &cutoff);
        char text[64];
        std::snprintf(text, sizeof text, "%.1f dB %.0f Hz", level, cutoff);
        return text;
    }

    // The crank tag's wobble stepped within one frame on set dial changes:
    // a change adds its size, the same change again nothing, the dial
    // opening doubles it, a reversal restarts the phase, and the amount
    // stops at the limit 4 (each step then eases it by dt x decay).
    static std::string Wobbles(DialWobble* w)
    {
        CrankDial* dial = w->dial;
        const float angle = dial->angle, lastDelta = dial->lastDelta;
        w->amount = w->previousChange = 0.0f;
        w->previousDialState = dial->IsOpen();
        std::string amounts = "wobble", restarts = " | restarts";
        const auto step = [&](float change, float dialAngle) {
            dial->lastDelta = change;
            dial->angle = dialAngle;
            w->OnUpdateHook();
            char text[16];
            std::snprintf(text, sizeof text, " %.3f", w->amount);
            amounts += text;
            restarts += w->startTime == VelmoEngine::Time::get_time() ? " 1" : " 0";
        };
        w->startTime = -1.0f;
        step(0.5f, 0.0f);
        step(0.5f, 0.0f);
        step(0.25f, 100.0f);
        step(-0.25f, 100.0f);
        step(3.0f, 100.0f);
        dial->angle = angle;
        dial->lastDelta = lastDelta;
        return amounts + restarts;
    }

    // The wheel given two taps of 600: capped at 1000, half its spin a
    // second later, standing after two seconds of friction 500.
    static std::string Spins(SpinWheel* wheel)
    {
        wheel->spinMin = wheel->spinMax = 600.0f;
        wheel->spin = 0.0f;
        wheel->OnTap();
        wheel->OnTap();
        const float capped = wheel->spin;
        int steps = 0;
        float half = 0.0f;
        while (wheel->spin > 0.0f && steps < 1000)
        {
            wheel->Update();
            if (++steps == 60)
                half = wheel->spin;
        }
        char text[96];
        std::snprintf(text, sizeof text, "wheel %.0f %.0f stands after %d steps", capped, half, steps);
        return text;
    }

    // The room's mouth held by a finger of the probe's own and stepped
    // within one frame, each step's finger movement set by hand: it opens
    // once the raw pull passes 0.6 and not before; open, it takes a quarter
    // of the vertical movement and none of the sideways; let go, it closes.
    // A tap shakes it for a quarter of a second (at 60 steps a second), and
    // a pull past 0.6 during the shake opens it only in the step the shake
    // ends.
    static std::string MouthEdges(PullOpenPart* mouth)
    {
        using VelmoEngine::Vector3;
        const float gain = mouth->dragGain;
        const auto hold = [mouth] {
            mouth->touch = TouchRecord::New();
            mouth->touch->position = mouth->touch->previousPosition = VelmoEngine::Vector2{512.0f, 384.0f};
            mouth->OnGrab();
        };
        const auto pull = [mouth, gain](float dx, float dy) {
            mouth->lastTouchPoint = TouchToWorldPointAtDepth(mouth->touch, DraggablePart::grabDepth) - Vector3{dx / gain, dy / gain, 0.0f};
            mouth->Step();
        };
        hold();
        pull(0.0f, 0.59f);
        const bool below = mouth->IsOpen();
        pull(0.0f, 0.02f);
        const bool above = mouth->IsOpen();
        const Vector3 before = mouth->rawDrag;
        pull(0.3f, 0.4f);
        const Vector3 moved = mouth->rawDrag - before;
        mouth->touch = nullptr;
        mouth->Step();
        const bool closed = !mouth->IsOpen();
        const auto settle = [mouth] {
            for (int i = 0; i < 600 && std::fabs(mouth->handle->currentPoint.y - mouth->handle->restPoint.y) >= 0.01f; ++i)
                mouth->Step();
        };
        settle();
        mouth->OnTap();
        int shaking = 0;
        while (mouth->shakeTime >= 0.0f && shaking < 600)
        {
            mouth->Step();
            ++shaking;
        }
        settle();
        hold();
        mouth->OnTap();
        pull(0.0f, 0.7f);
        int heldOff = 1;
        while (!mouth->IsOpen() && heldOff < 600)
        {
            pull(0.0f, 0.0f);
            ++heldOff;
        }
        mouth->touch = nullptr;
        mouth->Step();
        char text[200];
        std::snprintf(text, sizeof text, "mouth open at 0.59 %d at 0.61 %d | open moves %.2f %.2f | let go closed %d | shake %d steps | opened after %d steps",
                      below ? 1 : 0, above ? 1 : 0, moved.x, moved.y, closed ? 1 : 0, shaking, heldOff);
        return text;
    }

    // The flap's touches, fed by hand: a claimed touch or one off the flap
    // is not taken; one on it is taken and claimed, and a second finger
    // meanwhile is left alone; held past the tap time a drag turns the
    // flap, and its release toggles nothing; a quick sideways swipe
    // toggles, a quick upward one does not.
    static std::string FlapTouches(SwipeToggle* flap)
    {
        using VelmoEngine::Vector2;
        const VelmoEngine::Vector3 at = TouchInputCamera()->WorldToScreenPoint(VelmoEngine::Transform::Of(flap->hitCollider)->get_position());
        const float now = VelmoEngine::Time::get_time();
        const auto touch = [now](Vector2 p, bool claimed) {
            TouchRecord* t = TouchRecord::New();
            t->phase = TouchRecord::kBegan;
            t->position = t->startPosition = t->previousPosition = p;
            t->startTime = now;
            t->claimed = claimed;
            return t;
        };
        const auto feed = [flap](std::initializer_list<TouchRecord*> touches) {
            XentraListRef<TouchRecord*> list = NewList<TouchRecord*>();
            for (TouchRecord* t : touches)
                ListAdd(list, t);
            flap->OnTouches(list.list);
        };
        const Vector2 on{at.x, at.y}, off{at.x - 400.0f, at.y};
        feed({touch(on, true), touch(off, false)});
        const bool noneTaken = flap->activeTouch == nullptr;
        TouchRecord* a = touch(on, false);
        feed({a});
        const bool taken = flap->activeTouch == a && a->claimed;
        a->phase = TouchRecord::kHeld;
        TouchRecord* b = touch(on, false);
        feed({a, b});
        const bool secondLeft = flap->activeTouch == a && !b->claimed;
        const VelmoEngine::Quaternion rest = flap->turningPart->get_localRotation();
        a->startTime = now - 1.0f;
        a->position = Vector2{on.x + 120.0f, on.y};
        feed({a});
        const bool turned = VelmoEngine::Quaternion::Angle(rest, flap->turningPart->get_localRotation()) > 1.0f;
        const bool wasOn = flap->isOn;
        a->phase = TouchRecord::kEnded;
        feed({a});
        const bool heldToggled = flap->isOn != wasOn;
        // The drag leaves the flap turned, its collider with it.
        flap->turningPart->set_localRotation(rest);
        const auto swipe = [&](Vector2 by) {
            const bool before = flap->isOn;
            TouchRecord* t = touch(on, false);
            feed({t});
            t->phase = TouchRecord::kEnded;
            t->position = Vector2{on.x + by.x, on.y + by.y};
            feed({t});
            return flap->isOn != before;
        };
        const bool sideways = swipe(Vector2{200.0f, 0.0f}), upward = swipe(Vector2{0.0f, 200.0f});
        if (flap->isOn)
            flap->Toggle();
        char text[200];
        std::snprintf(text, sizeof text, "flap none taken %d | taken %d second left %d | dragged turned %d release toggled %d | sideways %d upward %d",
                      noneTaken ? 1 : 0, taken ? 1 : 0, secondLeft ? 1 : 0, turned ? 1 : 0, heldToggled ? 1 : 0, sideways ? 1 : 0, upward ? 1 : 0);
        return text;
    }

    std::string fade;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        CreatureRoomContent* room = CreatureRoomView();
        ++frames;
        if (!room || !room->musicState || !room->musicState->controller)
            return;
        RoomMusicController* controller = room->musicState->controller;
        BeatPatternMachine* m = controller->patternMachine;
        if (!m || !m->creatureTouch)
            return;
        if (frames == 50)
            Probe("bar %s", BarPhases(m).c_str());
        if (frames == 55)
        {
            if (DialWobble* wobble = VelmoEngine::Generic::FindObjectOfType<DialWobble>())
                Probe("toys %s", Wobbles(wobble).c_str());
            if (SpinWheel* wheel = VelmoEngine::Generic::FindObjectOfType<SpinWheel>())
                Probe("toys %s", Spins(wheel).c_str());
        }
        if (frames == 60)
        {
            fade = MixerValues(controller);
            room->musicState->BeginFadeOut();
        }
        // Half-way through the fade, and past its end.
        const int32_t half = 60 + static_cast<int32_t>(std::lround(controller->fadeOutTime * 30.0f));
        if (frames == half || frames == 130)
            fade += " | " + MixerValues(controller);
        if (frames == 130)
            Probe("fade %s", fade.c_str());
        if (frames == 150)
            if (SwipeToggle* flap = VelmoEngine::Generic::FindObjectOfType<SwipeToggle>())
                Probe("%s", FlapTouches(flap).c_str());
        if (frames == 140)
            if (PullOpenPart* mouth = VelmoEngine::Generic::FindObjectOfType<PullOpenPart>())
                Probe("%s", MouthEdges(mouth).c_str());
        if (frames != 30 && frames != 40)
            return;
        if (frames == 40)
        {
            // Ten frames on, the machine has drawn its look with the switch at rest.
            Probe("beats %s | detail %.2f", beats.c_str(), m->pattern->primaryMaterial->GetFloatID(m->detailId));
            return;
        }
        m->creatureTouch->awake = true;
        m->tempo = 1.0f;
        m->swing = true;
        m->swingToggle = true;
        m->started = true;
        m->beatCount = 0;
        const std::string swung = Kicks(m, 8);
        m->BeginTransition(m->pattern);
        const std::string during = Kicks(m, 1);
        m->EndTransition();
        const std::string after = Kicks(m, 1);
        m->swing = false;
        m->tempo = 2.0f;
        m->beatCount = 0;
        const std::string plain = Kicks(m, 4);
        const std::string steps0 = StepsAtBars(m, 0), steps1 = StepsAtBars(m, 1);
        beats = "swing " + swung + " | transition " + during + " | after " + after + " | plain " + plain + " | steps " + steps0 + " | steps " +
                steps1;
    }
};

// Facings on a straight path along +z, markers placed on it, poses
// captured under a turned parent, and prefab clones put under the slots of
// a shelf.
class PathPoseProbe : public ModularBehaviour
{
public:
    using Transform = VelmoEngine::Transform;
    using Vector3 = VelmoEngine::Vector3;

    static std::string Dir(Vector3 v)
    {
        // What rounds to 0 prints as 0, whatever its sign.
        const auto shown = [](float x) { return std::fabs(x) < 0.005f ? 0.0f : x; };
        char text[48];
        std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", shown(v.x), shown(v.y), shown(v.z));
        return text;
    }

    static SplineFacing* Facing(float parameter, int32_t source, int32_t type, Vector3 offset)
    {
        SplineFacing* f = xentra_new<SplineFacing>();
        f->Ctor();
        f->pathParameter = parameter;
        f->facingSource = source;
        f->facingType = type;
        f->offset = offset;
        return f;
    }

    void Facings(BezierPath* path)
    {
        SplineFacing* side = Facing(0.5f, SplineFacing::kFromPath, SplineFacing::kSide, Vector3{});
        SplineFacing* lifted = Facing(0.5f, SplineFacing::kFromPath, SplineFacing::kTangent, Vector3{0.0f, 1.0f, 0.0f});
        SplineFacing* onTarget = Facing(0.5f, SplineFacing::kTowardTarget, 0, Vector3{0.0f, 1.0f, 0.0f});
        onTarget->lookTarget = Transform::Of(NewProbeObject("Look Target", true)->get_transform());
        onTarget->lookTarget->set_position(path->SplineGetPoint(0.5f));
        SplineFacing* noTarget = Facing(0.5f, SplineFacing::kTowardTarget, 0, Vector3{});
        SplineFacing* noSource = Facing(0.5f, 3, 0, Vector3{});
        const bool computed = side->Compute(path) && lifted->Compute(path) && onTarget->Compute(path);
        Probe("facing side %s lifted %s on target %s computed %d without target %d other source %d", Dir(side->direction).c_str(),
              Dir(lifted->direction).c_str(), Dir(onTarget->direction).c_str(), computed ? 1 : 0, noTarget->Compute(path) ? 1 : 0,
              noSource->Compute(path) ? 1 : 0);
        SplineFacing* copy = xentra_new<SplineFacing>();
        copy->CtorCopy(lifted);
        Probe("facing copy %.2f %s", copy->pathParameter, Dir(copy->direction).c_str());

        // Placed while its object sleeps, so that its own start does not place again.
        VelmoEngine::GameObject* go = NewProbeObject("Placer", false);
        SplinePlacer* placer = VelmoEngine::Generic::AddComponent<SplinePlacer>(go);
        placer->path = path;
        placer->facings = XentraArrayRef<SplineFacing*>{xentra_array_new(XentraClassBinding<SplineFacing>::klass, 2)};
        placer->facings.At(0) = xentra_new<SplineFacing>();
        placer->facings.At(0)->CtorWithDirection(0.25f, 1.0f, 0.0f, 0.0f);
        placer->facings.At(1) = xentra_new<SplineFacing>();
        placer->facings.At(1)->CtorWithDirection(0.75f, 0.0f, 0.0f, 1.0f);
        placer->Place();
        Transform* own = Transform::Of(go->get_transform());
        std::string placed = "placed " + std::to_string(own->get_childCount());
        for (int32_t i = 0; i < own->get_childCount(); ++i)
        {
            Transform* child = own->GetChild(i);
            PathMarker* marker = VelmoEngine::Generic::GetComponent<PathMarker>(static_cast<VelmoEngine::Component*>(child));
            char text[96];
            std::snprintf(text, sizeof text, " | z %.2f facing %s at %.2f", child->get_position().z, Dir(child->get_forward()).c_str(),
                          marker ? marker->pathParameter : -1.0f);
            placed += text;
        }
        Probe("%s", placed.c_str());
    }

    static PoseRecord* Record(int32_t id, PoseEntry* entry)
    {
        PoseRecord* r = xentra_new<PoseRecord>();
        r->id = id;
        r->entries = xentra_list_new_of<PoseEntry*>();
        if (entry)
            r->entries.Add(entry);
        return r;
    }

    void Poses()
    {
        Transform* parent = Transform::Of(NewProbeObject("Pose Parent", true)->get_transform());
        parent->set_position(Vector3{1.0f, 0.0f, 0.0f});
        parent->set_rotation(VelmoEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
        Transform* target = Transform::Of(NewProbeObject("Pose Target", true)->get_transform());
        target->set_parent(parent);
        Transform* source = Transform::Of(NewProbeObject("Pose Source", true)->get_transform());
        source->set_position(Vector3{1.0f, 0.0f, 2.0f});
        PoseEntry* entry = xentra_new<PoseEntry>();
        entry->source = source;
        entry->target = target;
        PoseLibrary* library = xentra_new<PoseLibrary>();
        library->poses = xentra_list_new_of<PoseRecord*>();
        library->others = xentra_list_new_of<PoseTag*>();
        library->poses.Add(Record(5, entry));
        library->poses.Add(Record(5, nullptr));
        library->CaptureAll();
        PoseRecord* found = library->FindPose(5);
        PoseMarker* marker = xentra_new<PoseMarker>();
        marker->Ctor();
        // A target without a parent cannot be captured.
        PoseEntry* loose = xentra_new<PoseEntry>();
        loose->source = source;
        loose->target = source;
        Probe("pose at %s turn %.1f first %d missing %d other %d marker %d loose %s", Dir(entry->capturedPosition).c_str(),
              entry->capturedRotation.get_eulerAngles().y, found && found->entries.Count() == 1 ? 1 : 0, library->FindPose(9) ? 1 : 0,
              library->FindOtherPose(5) ? 1 : 0, marker->value, Raised([&] { loose->Capture(); }).c_str());
    }

    static ChildPrefabFiller* NewFiller(VelmoEngine::Component* prefab, Transform* container)
    {
        ChildPrefabFiller* filler = VelmoEngine::Generic::AddComponent<ChildPrefabFiller>(NewProbeObject("Filler", false));
        filler->prefab = prefab;
        filler->container = container;
        return filler;
    }

    // A prefab three times its size, away from the shelf, cloned under each
    // of the shelf's two half-size slots; then a shelf without slots.
    void Filler()
    {
        Transform* prefab = Transform::Of(NewProbeObject("Lamp", true)->get_transform());
        prefab->set_position(Vector3{5.0f, 0.0f, 0.0f});
        prefab->set_localScale(Vector3{3.0f, 3.0f, 3.0f});
        Transform* shelf = Transform::Of(NewProbeObject("Shelf", true)->get_transform());
        for (int i = 0; i < 2; ++i)
        {
            Transform* slot = Transform::Of(NewProbeObject("Slot", true)->get_transform());
            slot->set_parent(shelf);
            slot->set_position(Vector3{static_cast<float>(i), 2.0f, 0.0f});
            slot->set_localScale(Vector3{0.5f, 0.5f, 0.5f});
        }
        ChildPrefabFiller* filler = NewFiller(prefab, shelf);
        filler->Fill();
        std::string filled = std::to_string(shelf->get_childCount());
        for (int32_t i = 0; i < shelf->get_childCount(); ++i)
        {
            Transform* slot = shelf->GetChild(i);
            filled += " | " + std::to_string(slot->get_childCount());
            if (slot->get_childCount() > 0)
                filled += " at " + Dir(slot->GetChild(0)->get_position()) + " scale " + Dir(slot->GetChild(0)->get_localScale());
        }
        ChildPrefabFiller* bare = NewFiller(prefab, Transform::Of(NewProbeObject("Bare Shelf", true)->get_transform()));
        Probe("filler %s bare %s drawn %s", filled.c_str(), Raised([&] { bare->Fill(); }).c_str(), Raised([&] { filler->DrawChildren(); }).c_str());
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(NewProbeObject("Straight Path", true));
        path->ResetPath();
        for (int i = 0; i < 4; ++i)
            path->points.At(i) = Vector3{0.0f, 0.0f, static_cast<float>(i)};
        Facings(path);
        Poses();
        Filler();
    }
};

// A pool spawner over two anchors, four slots and a straight path of eight
// clones (the even and odd prototypes told apart by their bob rates): the
// clones' names, parents, values, materials and path parameters; the
// pickers; the anchor clones switched off and on; the path clones after the
// path's offset moves; a spawner without prototypes.
class SplinePoolProbe : public ModularBehaviour
{
public:
    using Transform = VelmoEngine::Transform;
    using Vector3 = VelmoEngine::Vector3;
    static std::string Dir(Vector3 v) { return PathPoseProbe::Dir(v); }

    static VelmoEngine::Material* NamedMaterial(const char* name)
    {
        VelmoEngine::Material* material = xentra_new<VelmoEngine::Material>();
        material->CtorWithMaterial(VelmoEngine::Generic::FindObjectOfType<VelmoEngine::Renderer>()->get_sharedMaterial());
        material->set_name(xentra_string_new(name));
        return material;
    }

    static PoolElement* Prototype(const char* name, float rate)
    {
        VelmoEngine::GameObject* go = NewProbeObject(name, true);
        VelmoEngine::GameObject* inner = NewProbeObject("Inner", true);
        Transform::Of(inner->get_transform())->set_parent(Transform::Of(go->get_transform()));
        PoolElement* e = VelmoEngine::Generic::AddComponent<PoolElement>(go);
        e->rendererA = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(go);
        e->rendererB = VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(inner);
        e->bobRate = rate;
        return e;
    }

    // "name@parent material,material" with the element's own renderers.
    static std::string Described(PoolElement* e)
    {
        const bool own = e->rendererA->get_gameObject() == e->get_gameObject() &&
                         Transform::Of(e->rendererB->get_transform())->get_parent() == Transform::Of(e->get_transform());
        return Utf8(e->get_name()) + "@" + Utf8(Transform::Of(e->get_transform())->get_parent()->get_name()) + " " +
               Utf8(e->rendererA->get_sharedMaterial()->get_name()) + "," + Utf8(e->rendererB->get_sharedMaterial()->get_name()) +
               (own ? "" : " (not its own renderers)");
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(NewProbeObject("Pool Path", true));
        path->ResetPath();
        for (int i = 0; i < 4; ++i)
            path->points.At(i) = Vector3{0.0f, 0.0f, static_cast<float>(i)};

        VelmoEngine::GameObject* go = NewProbeObject("Pool", false);
        SplinePoolSpawner* pool = VelmoEngine::Generic::AddComponent<SplinePoolSpawner>(go);
        // The materials first: they copy one the room has, before the
        // prototypes add renderers without one.
        pool->materials = xentra_new<PoolMaterials>();
        pool->materials->firstMaterial = NamedMaterial("First");
        pool->materials->secondMaterial = NamedMaterial("Second");
        pool->materials->evenMaterial = NamedMaterial("Even");
        pool->materials->oddMaterial = NamedMaterial("Odd");
        pool->firstPrototype = Prototype("Flower", 1.0f);
        pool->secondPrototype = Prototype("Bubble", 1.0f);
        pool->evenPrototype = Prototype("Even", 2.0f);
        pool->oddPrototype = Prototype("Odd", 3.0f);
        pool->spline = path;
        pool->evenPrototype->path = pool->oddPrototype->path = path;
        pool->firstAnchors = NewArray<PoolAnchor*>(2);
        for (int32_t i = 0; i < 2; ++i)
        {
            PoolAnchor* a = pool->firstAnchors.At(i) = xentra_new<PoolAnchor>();
            a->anchor = Transform::Of(NewProbeObject(i == 0 ? "Anchor 0" : "Anchor 1", true)->get_transform());
            a->anchor->set_position(Vector3{5.0f + static_cast<float>(i), 0.0f, 0.0f});
            a->offset = Vector3{0.0f, 1.0f, 0.0f};
            a->reference = path;
            a->intValue = 7 + i;
            a->floatValue = 0.5f;
        }
        pool->secondAnchors = NewArray<PoolSlot*>(4);
        for (int32_t i = 0; i < 4; ++i)
        {
            PoolSlot* slot = pool->secondAnchors.At(i) = xentra_new<PoolSlot>();
            slot->anchor = pool->firstAnchors.At(0)->anchor;
            slot->intValue = 10 + i;
        }
        pool->picksA = NewArray<VelmoEngine::Object*>(3);
        for (int32_t i = 0; i < 3; ++i)
            pool->picksA.At(i) = pool->firstAnchors.At(i % 2)->anchor;
        pool->indexedPicks = pool->picksA;
        pool->intPicks = NewArray<int32_t>(3);
        for (int32_t i = 0; i < 3; ++i)
            pool->intPicks.At(i) = 100 + i;
        go->SetActive(true);

        std::string first = "first";
        for (uint32_t i = 0; i < pool->firstClones.Length(); ++i)
        {
            PoolElement* e = pool->firstClones.At(static_cast<int32_t>(i));
            char text[96];
            std::snprintf(text, sizeof text, " at %s int %d float %.1f ref %d", Dir(Transform::Of(e->get_transform())->get_localPosition()).c_str(),
                          e->intValue, e->floatValue, e->reference == path ? 1 : 0);
            first += " | " + Described(e) + text;
        }
        Probe("pool %s", first.c_str());
        PoolElement* third = pool->secondClones.At(3);
        Probe("pool second %u | %s int %d phase %.2f", pool->secondClones.Length(), Described(third).c_str(), third->intValue, third->phase);
        std::string spline = "spline";
        for (uint32_t i = 6; i < pool->spawned.Length(); ++i)
        {
            PoolElement* e = pool->spawned.At(static_cast<int32_t>(i));
            char text[96];
            std::snprintf(text, sizeof text, " t %.3f rate %.0f delay %.1f z %.3f", e->pathParameter, e->bobRate, e->delay,
                          Transform::Of(e->get_transform())->get_position().z);
            spline += " | " + Described(e) + text;
        }
        Probe("pool %s", spline.c_str());

        path->useParameterOffset = true;
        path->parameterOffset = 0.5f;
        pool->RefreshAll();
        Probe("pool offset %.3f %.3f", Transform::Of(pool->spawned.At(6)->get_transform())->get_position().z,
              Transform::Of(pool->spawned.At(13)->get_transform())->get_position().z);

        std::string picks = "picks";
        for (int i = 0; i < 4; ++i)
            picks += " " + Utf8(pool->NextA()->get_name());
        for (int i = 0; i < 4; ++i)
            picks += " " + std::to_string(pool->NextInt());
        picks += " by 4 " + Utf8(pool->PickByIndex(4)->get_name()) + " by -1 " + Raised([&] { pool->PickByIndex(-1); }) + " empty " +
                 Raised([&] { pool->NextB(); });
        Probe("pool %s", picks.c_str());
        std::vector<int> seen(SplinePoolSpawner::kShuffledCount, 0);
        for (int i = 0; i < SplinePoolSpawner::kShuffledCount; ++i)
            ++seen.at(static_cast<size_t>(pool->NextShuffled()));
        Probe("pool shuffled each once %d", std::count(seen.begin(), seen.end(), 1) == SplinePoolSpawner::kShuffledCount ? 1 : 0);

        pool->SetAnchorClonesState(false);
        const bool off = !pool->firstClones.At(0)->get_gameObject()->get_activeSelf() && !pool->firstClones.At(1)->get_gameObject()->get_activeSelf();
        pool->SetAnchorClonesState(true);
        Probe("pool anchors off %d on %d", off ? 1 : 0, pool->firstClones.At(1)->get_gameObject()->get_activeSelf() ? 1 : 0);

        // Built again without its second prototype (an exception out of a
        // behaviour's wake ends the player, so not through a new spawner).
        pool->secondPrototype = nullptr;
        Probe("pool without prototypes %s", Raised([&] { pool->Build(); }).c_str());
    }
};

void RegisterCreatureRoomProbes(XentraImage* image)
{
    XentraClassBuilder<MaterialLevelProbe, ModularBehaviour>(image, "GameTests", "MaterialLevelProbe");
    XentraClassBuilder<LidProbe, ModularBehaviour>(image, "GameTests", "LidProbe");
    XentraClassBuilder<DanglingChainProbe, ModularBehaviour>(image, "GameTests", "DanglingChainProbe");
    XentraClassBuilder<DetachablePieceProbe, ModularBehaviour>(image, "GameTests", "DetachablePieceProbe");
    XentraClassBuilder<CreatureCountersProbe, ModularBehaviour>(image, "GameTests", "CreatureCountersProbe");
    XentraClassBuilder<SplinePoolProbe, ModularBehaviour>(image, "GameTests", "SplinePoolProbe");
    XentraClassBuilder<CreatureWakeProbe, ModularBehaviour>(image, "GameTests", "CreatureWakeProbe");
    XentraClassBuilder<CurveMoverProbe, ModularBehaviour>(image, "GameTests", "CurveMoverProbe");
    XentraClassBuilder<PathScrollerProbe, ModularBehaviour>(image, "GameTests", "PathScrollerProbe");
    XentraClassBuilder<CreatureMaterialProbe, ModularBehaviour>(image, "GameTests", "CreatureMaterialProbe");
    XentraClassBuilder<BeatMachineProbe, ModularBehaviour>(image, "GameTests", "BeatMachineProbe");
    XentraClassBuilder<CreaturePartsProbe, ModularBehaviour>(image, "GameTests", "CreaturePartsProbe");
    XentraClassBuilder<BoneChainProbe, ModularBehaviour>(image, "GameTests", "BoneChainProbe");
    XentraClassBuilder<CreatureMusicAssetsProbe, ModularBehaviour>(image, "GameTests", "CreatureMusicAssetsProbe");
    XentraClassBuilder<PathPoseProbe, ModularBehaviour>(image, "GameTests", "PathPoseProbe");
    XentraClassBuilder<CameraRigProbe, ModularBehaviour>(image, "GameTests", "CameraRigProbe");
}
} // namespace GameTests

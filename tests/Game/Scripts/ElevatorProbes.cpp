// A probe of the elevator ride as the room's script plays it: the car's
// top speed, the range lamp against the car's place in the shaft every
// frame, the floor dial's needle once the car has rested at each stop, and
// the rattled lamps while the lever is pushed and after it is let go; and
// the counterweight's rope, kept between the bracket and the swinging
// weight.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Managed/Game/Elevator/DragHandle.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Elevator/ElevatorRoom.h"
#include "Managed/Game/Elevator/LeverDials.h"
#include "Managed/Game/Effects/Lids.h"
#include "Managed/Game/Effects/TimedFlash.h"
#include "Managed/Game/Core/DebugPanel.h"
#include "Managed/Game/Core/DebugSettings.h"
#include "Managed/Game/Core/DebugTools.h"
#include "Managed/Game/Core/OverlayFader.h"
#include "Managed/Game/Core/ScreenRatioPlacement.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Vector3;

class ElevatorRideProbe : public ModularBehaviour
{
public:
    VelmoEngine::GameObject* lamp = nullptr;
    ElevatorRattleHost* rattle = nullptr;
    float topSpeed = 0.0f;
    int32_t lampFrames = 0;
    int32_t lampMismatches = 0;
    int32_t restingStop = -1;
    float restTime = 0.0f;
    float releasedTime = 0.0f;
    float shakenWhilePushed = 0.0f;
    float shakenWhenLetGo = 0.0f;
    std::string dial;
    VelmoEngine::Transform* rope = nullptr;
    VelmoEngine::Transform* weight = nullptr;
    VelmoEngine::Transform* bracket = nullptr;
    float ropeOffCentre = 0.0f;
    float ropeLengthError = 0.0f;
    float swingLeft = 1e9f;
    float swingRight = -1e9f;
    float strainOffset = 0.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ElevatorRoomContent* room = ElevatorRoomView();
        if (!room || !room->car || !room->lever)
            return;
        ElevatorCar* car = room->car;
        if (!lamp)
        {
            VelmoEngine::GameObject* base = VelmoEngine::GameObject::Find(xentra_string_new("Range Lamp Base"));
            if (!VelmoEngine::Object::op_Implicit(base))
                return;
            lamp = static_cast<VelmoEngine::Transform*>(base->get_transform())->GetChild(0)->get_gameObject();
            rattle = VelmoEngine::Generic::GetComponent<ElevatorRattleHost>(VelmoEngine::Transform::Of(car)->get_gameObject());
        }
        const float dt = VelmoEngine::Time::get_deltaTime();
        topSpeed = std::fmax(topSpeed, std::fabs(car->GetSpeed()));
        // The range events switched the lamp after the car's place, which is
        // still this frame's until the car steps.
        const float at = car->GetNormalizedPosition();
        const bool inside = at >= 0.3f && at < 0.5f;
        lampFrames += inside ? 1 : 0;
        lampMismatches += inside != lamp->get_activeSelf() ? 1 : 0;
        Rattle(room->lever->GetNormalizedAngle(), dt);
        // How far the shown car leaves its stop while pushed on against it,
        // once the arrival's own sway has had half a second.
        if (car->stopState <= 1 && car->strainTime > 0.5f)
            strainOffset = std::fmax(strainOffset, std::fabs(car->displayedPosition - car->position));
        Dial(car, dt);
    }

    // The rope between the bracket and the counterweight's top, once the
    // frame's updates have placed it.
    void OnUpdate2Hook() override
    {
        ModularBehaviour::OnUpdate2Hook();
        if (!rope)
        {
            auto find = [](const char* name) {
                VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new(name));
                return VelmoEngine::Object::op_Implicit(go) ? static_cast<VelmoEngine::Transform*>(go->get_transform()) : nullptr;
            };
            rope = find("Counterweight Rope");
            weight = find("Counterweight");
            bracket = find("Counterweight Bracket");
            return;
        }
        if (!weight || !bracket)
            return;
        const Vector3 top = weight->TransformPoint(Vector3{0.0f, 0.5f, 0.0f});
        Vector3 from = bracket->get_position();
        const Vector3 middle = (from + top) * 0.5f;
        ropeOffCentre = std::fmax(ropeOffCentre, Vector3::Magnitude(rope->get_position() - middle));
        ropeLengthError = std::fmax(ropeLengthError, std::fabs(rope->get_localScale().y - Vector3::Magnitude(top - from) * 0.55f));
        swingLeft = std::fmin(swingLeft, weight->get_position().x);
        swingRight = std::fmax(swingRight, weight->get_position().x);
    }

    void Rattle(float lever, float dt)
    {
        releasedTime = lever == 0.0f ? releasedTime + dt : 0.0f;
        if (!rattle || !rattle->rattle)
            return;
        float shaken = 0.0f;
        for (uint32_t i = 0; i < rattle->rattle->targets.Length(); ++i)
        {
            RattleTarget* t = rattle->rattle->targets.At(static_cast<int32_t>(i));
            shaken = std::fmax(shaken, Vector3::Magnitude(t->transform->get_localPosition() - t->restPosition));
        }
        if (std::fabs(lever) > 0.5f)
            shakenWhilePushed = std::fmax(shakenWhilePushed, shaken);
        if (releasedTime > 0.2f)
            shakenWhenLetGo = std::fmax(shakenWhenLetGo, shaken);
    }

    // The needle six seconds after the car came to rest at a stop (its
    // spring has then settled to within a fifth of a degree).
    void Dial(ElevatorCar* car, float dt)
    {
        const int32_t stop = car->stopState <= 1 && car->GetSpeed() == 0.0f ? car->stopState : -1;
        if (stop != restingStop)
        {
            restingStop = stop;
            restTime = 0.0f;
            return;
        }
        const float before = restTime;
        restTime += dt;
        if (stop < 0 || before >= 6.0f || restTime < 6.0f)
            return;
        VelmoEngine::Transform* needle = nullptr;
        ElevatorDial* d = VelmoEngine::Generic::GetComponentInChildren<ElevatorDial>(VelmoEngine::Transform::Of(car)->get_gameObject());
        if (d)
            needle = d->needle;
        float z = needle ? needle->get_localEulerAngles().z : NAN;
        if (z > 180.0f)
            z -= 360.0f;
        char text[48];
        std::snprintf(text, sizeof text, "%sstop %d %.0f", dial.empty() ? "" : ", ", stop, z);
        dial += text;
        ProbeLine("rope off centre %.3f length error %.3f swing %.2f", ropeOffCentre, ropeLengthError, swingRight - swingLeft);
        ProbeLine("strain offset at most %.2f", strainOffset);
        ProbeLine("elevator top speed %.2f lamp frames %d mismatches %d dial %s shaken pushed %.3f let go %.4f", topSpeed, lampFrames,
                  lampMismatches, dial.c_str(), shakenWhilePushed, shakenWhenLetGo);
    }
};

// A stretch link whose two ends start at one point (a rest length of 0):
// its piece keeps the rest width, never a non-number, when the ends part.
class StretchLinkProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Transform* piece = nullptr;
    std::string scales;

    static VelmoEngine::Rigidbody* Body(VelmoEngine::GameObject* go)
    {
        VelmoEngine::Rigidbody* b = VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody>(go);
        b->set_isKinematic(true);
        b->set_useGravity(false);
        return b;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frames;
        if (frames == 5)
        {
            VelmoEngine::GameObject* anchor = NewProbeObject("Link Anchor", false);
            VelmoEngine::GameObject* end = NewProbeObject("Link End", true);
            VelmoEngine::GameObject* pieceObject = NewProbeObject("Link Piece", true);
            body = static_cast<VelmoEngine::Transform*>(end->get_transform());
            piece = static_cast<VelmoEngine::Transform*>(pieceObject->get_transform());
            piece->set_localScale(Vector3{0.2f, 1.0f, 0.2f});
            Body(anchor);
            VelmoEngine::SpringJoint* joint = VelmoEngine::Generic::AddComponent<VelmoEngine::SpringJoint>(anchor);
            joint->set_autoConfigureConnectedAnchor(false);
            joint->set_connectedAnchor(Vector3{0.0f, 0.0f, 0.0f});
            joint->set_connectedBody(Body(end));
            StretchLink* link = VelmoEngine::Generic::AddComponent<StretchLink>(anchor);
            link->piece = piece;
            link->heightSource = static_cast<VelmoEngine::Transform*>(anchor->get_transform());
            anchor->SetActive(true);
        }
        if (!piece)
            return;
        if (frames == 9)
            body->set_position(Vector3{0.0f, -2.0f, 0.0f});
        if (frames == 8 || frames == 12)
        {
            const Vector3 scale = piece->get_localScale();
            char text[48];
            std::snprintf(text, sizeof text, "%s%.3f %.3f", scales.empty() ? "" : " | ", scale.x, scale.y);
            scales += text;
        }
        if (frames == 12)
            ProbeLine("stretch link scales %s", scales.c_str());
    }
};

// A content class derived from a room's: the room's view holds it too.
class DerivedElevatorContent : public ElevatorRoomContent
{
};

// The root's autosave at its boundary: with the last save exactly 120 s
// of game time back it does not save, a float later it does. Then the
// root's other rules: a pause saves and restarts the interval, a resume
// does not; the typed views of the room's content, of a derived class, of
// a class outside the ten and of none; the music switch's preference; and
// the one music manager of the scene.
class AutosaveProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;

    static std::string Views(WorldRoot* root)
    {
        LevelContentBehaviour* views[10] = {root->roomContent1, root->roomContent2, root->roomContent3, root->roomContent4,
                                            root->roomContent5, root->roomContent6, root->roomContent7, root->roomContent8,
                                            root->roomContent9, root->roomContent10};
        std::string set;
        for (int i = 0; i < 10; ++i)
            if (views[i])
                set += (set.empty() ? "" : ",") + std::to_string(i + 1) + (views[i] == root->levelContent ? "" : "(other)");
        return set.empty() ? "none" : set;
    }

    void OtherRules(WorldRoot* root)
    {
        const float now = VelmoEngine::Time::get_time();
        root->lastSaveTime = -5.0f;
        root->OnApplicationPause(false);
        const bool resumeSaved = root->lastSaveTime != -5.0f;
        root->OnApplicationPause(true);
        const bool pauseSaved = root->lastSaveTime == now;
        root->CheckAutosave();
        const bool savedAgain = root->lastSaveTime != now;
        ProbeLine("root pause saves %d resume saves %d restarts the interval %d", pauseSaved ? 1 : 0, resumeSaved ? 1 : 0, savedAgain ? 0 : 1);

        LevelContentBehaviour* room = root->levelContent;
        VelmoEngine::GameObject* holder = xentra_new<VelmoEngine::GameObject>();
        holder->CtorWithName(xentra_string_new("Root Probe Contents"));
        holder->SetActive(false);
        std::string views = Views(root);
        root->SetLevelContent(VelmoEngine::Generic::AddComponent<DerivedElevatorContent>(holder));
        views += " derived " + Views(root);
        root->SetLevelContent(VelmoEngine::Generic::AddComponent<ActivityRoomContent>(holder));
        views += " outside " + Views(root) + (root->levelContent ? " kept" : " lost");
        root->SetLevelContent(nullptr);
        views += " none " + Views(root);
        root->SetLevelContent(room);
        ProbeLine("root views %s back %s", views.c_str(), Views(root).c_str());

        XentraString* key = xentra_string_new(WorldRoot::kMusicPreferenceKey);
        std::string music = WorldRoot::IsMusicEnabled() ? "unset 1" : "unset 0";
        for (int32_t value : {0, 7, -1, 1})
        {
            VelmoEngine::PlayerPrefs::SetInt(key, value);
            music += " " + std::to_string(value) + " " + (WorldRoot::IsMusicEnabled() ? "1" : "0");
        }
        ProbeLine("root music %s managers %u", music.c_str(), VelmoEngine::Generic::FindObjectsOfType<MusicManager>().Length());
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        WorldRoot* root = GameRootGet<WorldRoot>();
        if (++frames == 31 && root)
            OtherRules(root);
        if (frames != 30 || !root)
            return;
        const float now = VelmoEngine::Time::get_time();
        // The last save time whose distance to now is 120 in float.
        float last = now - 120.0f;
        while (now - last > 120.0f)
            last = std::nextafter(last, std::numeric_limits<float>::infinity());
        while (now - last < 120.0f)
            last = std::nextafter(last, -std::numeric_limits<float>::infinity());
        root->lastSaveTime = last;
        root->CheckAutosave();
        const bool atLimit = root->lastSaveTime != last;
        root->lastSaveTime = std::nextafter(last, -std::numeric_limits<float>::infinity());
        root->CheckAutosave();
        ProbeLine("autosave %.6f back saves %d, %.6f back saves %d, at %.2f s", now - last, atLimit ? 1 : 0,
                  now - std::nextafter(last, -std::numeric_limits<float>::infinity()), root->lastSaveTime == now ? 1 : 0, now);
    }
};

// The lever's idle nudges with nobody touching it (the first 2 s into the
// game's clock, then every 20 s), and the car's sign wiggled to each side
// by hand: where it is at the curve's peak, that a second play while one
// runs does not restart it, and that it is back at rest after.
class NudgeWiggleProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    float previousIdle = -1.0f;
    std::string nudges;
    std::string wiggles;
    float timerBefore = 0.0f;

    void Sample(WiggleModule* w, const char* label)
    {
        const VelmoEngine::Vector3 p = w->target->get_position();
        const VelmoEngine::Quaternion turn = VelmoEngine::Quaternion::Inverse(w->restRotation) * w->target->get_rotation();
        char text[96];
        std::snprintf(text, sizeof text, "%s%s x %+.1f roll %s", wiggles.empty() ? "" : " | ", label, p.x - w->restPosition.x,
                      turn.z * turn.w > 0.0f ? "+" : turn.z * turn.w < 0.0f ? "-" : "0");
        wiggles += text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ElevatorRoomContent* room = ElevatorRoomView();
        if (!room || !room->lever || !room->car)
            return;
        ++frames;
        const float idle = room->lever->idleTime;
        if (idle >= 0.0f && previousIdle < 0.0f)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.1f", nudges.empty() ? "" : " ", VelmoEngine::Time::get_time());
            nudges += text;
        }
        previousIdle = idle;
        WiggleHost* host = VelmoEngine::Generic::GetComponentInChildren<WiggleHost>(static_cast<VelmoEngine::Component*>(room->car));
        if (!host || !host->wiggle)
            return;
        WiggleModule* w = host->wiggle;
        if (frames == 30 || frames == 90)
            w->Play(frames == 30 ? 0 : 1);
        if (frames == 35)
        {
            timerBefore = w->timer;
            w->Play(1);
            if (w->timer != timerBefore || w->side != 0)
                wiggles += "restarted ";
        }
        // The curves peak 0.15 s in.
        if (frames == 39 || frames == 99)
            Sample(w, frames == 39 ? "side 0" : "side 1");
        if (frames == 80 || frames == 140)
        {
            const bool rest = w->target->get_position() == w->restPosition && !w->IsPlaying();
            wiggles += rest ? " rest" : " not at rest";
        }
        if (frames == 1400)
            ProbeLine("nudges at %s; wiggle %s", nudges.c_str(), wiggles.c_str());
    }
};

// The floors' cranks against the room's aspect tracker: where each stands
// (its x across the shaft, from its 4:3 place towards its wide reference)
// at the screen's own factor, then with a stored factor of 0.5 and of 1.
// Then both are set wide open: how far and about which local axis the
// handle (the crank's pivot) and the indicator have turned from rest.
class AspectCrankProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    std::string places;

    static TravelCrank* Crank(const char* name)
    {
        VelmoEngine::GameObject* crank = VelmoEngine::GameObject::Find(xentra_string_new(name));
        return crank ? VelmoEngine::Generic::GetComponent<TravelCrank>(crank) : nullptr;
    }

    // "<degrees> about (x y z)", the turn from rest to the part's rotation.
    static std::string Turn(VelmoEngine::Quaternion rest, VelmoEngine::Transform* part)
    {
        const VelmoEngine::Quaternion d = VelmoEngine::Quaternion::Inverse(rest) * part->get_localRotation();
        const float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        char text[80];
        std::snprintf(text, sizeof text, "%.0f about (%.0f %.0f %.0f)", VelmoEngine::Quaternion::Angle(rest, part->get_localRotation()),
                      s > 1e-4f ? d.x / s : 0.0f, s > 1e-4f ? d.y / s : 0.0f, s > 1e-4f ? d.z / s : 0.0f);
        return text;
    }

    void SampleTurns()
    {
        std::string turns;
        for (const char* name : {"Upper Travel Crank", "Lower Travel Crank"})
        {
            TravelCrank* crank = Crank(name);
            if (!crank)
            {
                turns += " missing";
                continue;
            }
            turns += std::string(turns.empty() ? "" : " |") + " " + name[0] + " handle " + Turn(crank->initialRotation, crank->pivot) +
                     " indicator " + Turn(crank->indicatorRest, crank->indicator);
        }
        ProbeLine("crank turns%s", turns.c_str());
    }

    void Sample(AspectTracker* tracker)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%sfactor %.2f", places.empty() ? "" : " | ", tracker->factor);
        places += text;
        for (const char* name : {"Upper Travel Crank", "Lower Travel Crank"})
        {
            VelmoEngine::GameObject* crank = VelmoEngine::GameObject::Find(xentra_string_new(name));
            VelmoEngine::GameObject* wide = VelmoEngine::GameObject::Find(xentra_string_new((std::string(name) + " Wide Ref").c_str()));
            if (!crank || !wide)
            {
                places += " missing";
                continue;
            }
            const Vector3 at = static_cast<VelmoEngine::Transform*>(crank->get_transform())->get_localPosition();
            const Vector3 to = static_cast<VelmoEngine::Transform*>(wide->get_transform())->get_localPosition();
            std::snprintf(text, sizeof text, " %c x %.2f y %s", name[0], at.x, std::fabs(at.y - to.y) < 1e-3f ? "kept" : "moved");
            places += text;
        }
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        WorldRoot* root = GameRootGet<WorldRoot>();
        AspectTracker* tracker = root ? static_cast<AspectTracker*>(root->aspectTracker) : nullptr;
        if (!tracker)
            return;
        ++frames;
        if (frames == 30)
        {
            Sample(tracker);
            tracker->useStoredFactor = true;
            tracker->factor = 0.5f;
        }
        if (frames == 32)
        {
            Sample(tracker);
            tracker->factor = 1.0f;
        }
        if (frames == 34)
        {
            Sample(tracker);
            ProbeLine("cranks %s", places.c_str());
            for (const char* name : {"Upper Travel Crank", "Lower Travel Crank"})
                if (TravelCrank* crank = Crank(name))
                    crank->SetValue(1.0f, 1.0f);
        }
        if (frames == 37)
            SampleTurns();
    }
};

// The room's crank loops driven as a dial reports: the loop of the turning
// direction starts at a place that follows the value (at most 0.9 of the
// clip), the other stops, a change of direction takes the new speed at
// once, a report of speed 0 counts as turning back, the volumes follow the
// smoothed speed (the other direction's below 0) and fade once the reports
// stop, without the loop being stopped; StopAll stops both and forgets the
// motion.
class CrankLoopProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    float fadingFrom = 0.0f;
    std::string steps;

    // Where each loop plays, as a share of its clip; once a loop has run on
    // for a while only whether it plays (its place then follows the mixer).
    static std::string Sources(CrankSoundPlayer* p, bool places)
    {
        auto place = [places](VelmoEngine::AudioSource* s) {
            VelmoEngine::AudioClip* clip = s->get_clip();
            const float length = clip ? clip->get_length() : 0.0f;
            char text[48];
            if (!s->get_isPlaying())
                std::snprintf(text, sizeof text, "stopped");
            else if (!places)
                std::snprintf(text, sizeof text, "playing");
            else
                std::snprintf(text, sizeof text, "at %.2f", length > 0.0f ? s->get_time() / length : -1.0f);
            return std::string(text);
        };
        char text[200];
        std::snprintf(text, sizeof text, "fwd %s back %s smoothed %+.2f t %.2f", place(p->forwardSource).c_str(),
                      place(p->backwardSource).c_str(), p->smoothedSpeed, p->normalizedValue);
        return text;
    }

    void Step(const char* what, CrankSoundPlayer* p, bool places = true)
    {
        steps += std::string(steps.empty() ? "" : " | ") + what + " " + Sources(p, places);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        CrankSoundPlayer* p = SingletonGetInstance<CrankSoundPlayer>();
        if (!p || !p->forwardSource)
            return;
        ++frames;
        if (frames == 30)
        {
            p->Play(0.05f, 1.0f);
            Step("forward", p);
        }
        else if (frames > 30 && frames < 40)
            p->Play(0.05f, 1.0f);
        else if (frames == 40)
        {
            char text[80];
            std::snprintf(text, sizeof text, "volumes fwd %s back %s", p->forwardSource->get_volume() > 0.0f ? "up" : "silent",
                          p->backwardSource->get_volume() > 0.0f ? "up" : "silent");
            steps += std::string(" | ") + text;
            p->Play(-0.05f, 0.15f);
            Step("back", p);
        }
        else if (frames == 42)
            fadingFrom = p->backwardSource->get_volume();
        else if (frames == 60)
        {
            char text[80];
            std::snprintf(text, sizeof text, "faded %s fwd %s", p->backwardSource->get_volume() < fadingFrom ? "yes" : "no",
                          p->forwardSource->get_volume() > 0.0f ? "up" : "silent");
            steps += std::string(" | ") + text;
            Step("idle", p, false);
            p->Play(0.0f, 0.5f);
            Step("zero", p, false);
        }
        else if (frames == 61)
        {
            p->StopAll();
            Step("stopped", p);
            ProbeLine("crank loops %s", steps.c_str());
        }
    }
};

// The floor's door wings as their dial's value is set and settles: set
// open, the wings stand apart by the spread and the close sound is armed,
// then let go once the value falls (not only once it is back at 0); while
// a finger holds the dial no sound is chosen; the finger that holds it
// hits it wherever it is; settled, the door is closed.
class SlidingDoorProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    TouchRecord* holder = nullptr;
    std::string steps;

    void Step(const char* what, SlidingPairDial* d)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s A %+.2f B %+.2f out %.2f open %d closed %d armed %d", what,
                      d->partA->get_localPosition().x - d->startA.x, d->partB->get_localPosition().x - d->startB.x, d->outputValue,
                      d->IsOpen() ? 1 : 0, d->IsClosed() ? 1 : 0, d->soundLatch ? 1 : 0);
        steps += std::string(steps.empty() ? "" : " | ") + text;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        VelmoEngine::GameObject* door = VelmoEngine::GameObject::Find(xentra_string_new("Lower Door"));
        SlidingPairDial* d = door ? VelmoEngine::Generic::GetComponent<SlidingPairDial>(door) : nullptr;
        if (!d)
            return;
        ++frames;
        if (frames == 30)
        {
            d->SetValue(1.0f);
            steps += d->soundLatch ? "set armed" : "set unarmed";
        }
        else if (frames == 32)
        {
            Step("falling", d);
            holder = TouchRecord::New();
            holder->phase = TouchRecord::kHeld;
            d->currentTouch = holder;
            d->SetValue(0.8f);
        }
        else if (frames == 35)
        {
            Step("held", d);
            TouchRecord* other = TouchRecord::New();
            char text[64];
            std::snprintf(text, sizeof text, " hits holder %d other %d", d->HitTest(holder) ? 1 : 0, d->HitTest(other) ? 1 : 0);
            steps += text;
            d->currentTouch = nullptr;
        }
        else if (frames == 37)
            Step("let go", d);
        else if (frames == 450)
        {
            Step("settled", d);
            ProbeLine("door %s", steps.c_str());
        }
    }
};

// The dials' sounds with the level's shared sound set gone for two frames:
// a crank leaving rest and the door's wings closing each come to a sound
// of the set, and raise; with the set back, both play on and arm as ever.
class MissingSoundSetProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    SharedSoundSet* kept = nullptr;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        VelmoEngine::GameObject* door = VelmoEngine::GameObject::Find(xentra_string_new("Lower Door"));
        VelmoEngine::GameObject* base = VelmoEngine::GameObject::Find(xentra_string_new("Upper Travel Crank"));
        SlidingPairDial* wings = door ? VelmoEngine::Generic::GetComponent<SlidingPairDial>(door) : nullptr;
        TravelCrank* crank = base ? VelmoEngine::Generic::GetComponent<TravelCrank>(base) : nullptr;
        if (!wings || !crank)
            return;
        ++frames;
        if (frames == 30)
        {
            wings->SetValue(1.0f);
            crank->value = crank->smoothedValue = 0.3f;
            crank->previousValue = 0.0f;
            crank->soundLatch = false;
            kept = SoundBankCache::shared;
            SoundBankCache::shared = nullptr;
        }
        else if (frames == 32)
            SoundBankCache::shared = kept;
        else if (frames == 34)
            ProbeLine("missing set crank armed %d wings armed %d", crank->soundLatch ? 1 : 0, wings->soundLatch ? 1 : 0);
    }
};

// The room's aspect as the window changes shape: the tracked camera's
// aspect, the factor and the upper crank's x, a second into the room and at
// 9.5 s, a second and a half after the input script's resize.
class AspectResizeProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    float lastTime = 0.0f;
    std::string places;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        WorldRoot* root = GameRootGet<WorldRoot>();
        AspectTracker* tracker = root ? static_cast<AspectTracker*>(root->aspectTracker) : nullptr;
        VelmoEngine::GameObject* crank = VelmoEngine::GameObject::Find(xentra_string_new("Upper Travel Crank"));
        if (!tracker || !crank || !tracker->trackedCamera)
            return;
        ++frames;
        const float now = VelmoEngine::Time::get_time();
        const bool late = lastTime < 9.5f && now >= 9.5f;
        lastTime = now;
        if (frames != 60 && !late)
            return;
        char text[160];
        std::snprintf(text, sizeof text, "%sscreen %dx%d aspect %.3f factor %.2f x %.2f", places.empty() ? "" : " | ",
                      VelmoEngine::Screen::get_width(), VelmoEngine::Screen::get_height(), tracker->trackedCamera->get_aspect(),
                      tracker->ComputeFactor(), static_cast<VelmoEngine::Transform*>(crank->get_transform())->get_localPosition().x);
        places += text;
        if (late)
            ProbeLine("aspect %s", places.c_str());
    }
};

// Drives the car itself with the lever at rest: set going at 75 a little
// above the lower stop it brakes at 250/s²; then three arrivals at the
// upper stop at 15 (the second 0.3 s after the first, the third 3 s
// after), whose log lines give the impact and the chime.
class ElevatorCarProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    float halfway = -1.0f;
    float lever = 0.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ElevatorRoomContent* room = ElevatorRoomView();
        if (!room || !room->car || !room->lever)
            return;
        ElevatorCar* car = room->car;
        ++frames;
        lever = std::fmax(lever, std::fabs(room->lever->GetNormalizedAngle()));
        if (frames == 30)
        {
            car->position = car->lowerBound + 1.0f;
            car->speed = 75.0f;
        }
        if (frames == 39)
            halfway = car->speed;
        if (frames == 48)
            ProbeLine("car brakes from 75 to %.2f after 0.15 s and %.2f after 0.3 s", halfway, car->speed);
        for (int32_t start : {100, 118, 300})
        {
            if (frames == start)
            {
                car->position = car->upperBound - 0.5f;
                car->speed = 0.0f;
            }
            if (frames == start + 1)
            {
                // Braking takes 250 dt off before the car moves on into the stop.
                car->position = car->upperBound - 0.1f;
                car->speed = 15.0f + 250.0f * VelmoEngine::Time::get_deltaTime();
            }
        }
        if (frames == 320)
            ProbeLine("car lever at most %.2f", lever);
    }
};

// Two figures mirrored at start: one whose root carries a renderer (so the
// root turns, and a renderer under it turns with it and again by itself),
// one whose root has none. Each piece is reported as turned (1) when its
// world rotation is half a turn about world up from where it started, 0
// when back where it started; then the roots' directions some frames later
// (flipped once), and a mirror without a root.
class ChildMirrorProbe : public ModularBehaviour
{
public:
    int32_t frames = 0;
    XentraListRef<VelmoEngine::Transform*> pieces;
    XentraListRef<DirectionSetting*> roots;
    std::vector<VelmoEngine::Quaternion> starts;

    VelmoEngine::Transform* Piece(const char* name, VelmoEngine::Transform* parent, bool drawn, VelmoEngine::Vector3 euler)
    {
        VelmoEngine::GameObject* go = NewProbeObject(name, true);
        if (drawn)
            VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(go);
        VelmoEngine::Transform* t = static_cast<VelmoEngine::Transform*>(go->get_transform());
        if (parent)
            t->SetParent(parent, false);
        t->set_localRotation(VelmoEngine::Quaternion::Euler(euler.x, euler.y, euler.z));
        ListAdd(pieces, t);
        return t;
    }

    VelmoEngine::Transform* Figure(const char* name, bool drawnRoot)
    {
        VelmoEngine::GameObject* go = NewProbeObject(name, false);
        if (drawnRoot)
            VelmoEngine::Generic::AddComponent<VelmoEngine::MeshRenderer>(go);
        DirectionSetting* setting = VelmoEngine::Generic::AddComponent<DirectionSetting>(go);
        setting->direction = VelmoEngine::Vector2{0.6f, -0.8f};
        ListAdd(roots, setting);
        VelmoEngine::Transform* root = static_cast<VelmoEngine::Transform*>(go->get_transform());
        root->set_rotation(VelmoEngine::Quaternion::Euler(0.0f, 30.0f, 0.0f));
        ListAdd(pieces, root);
        Piece("Drawn Child", root, true, Vector3{10.0f, 0.0f, 0.0f});
        VelmoEngine::Transform* plain = Piece("Plain Child", root, false, Vector3{0.0f, 0.0f, 20.0f});
        Piece("Drawn Grandchild", plain, true, Vector3{0.0f, 45.0f, 15.0f});
        return root;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frames;
        if (frames == 5)
        {
            pieces = NewList<VelmoEngine::Transform*>();
            roots = NewList<DirectionSetting*>();
            VelmoEngine::Transform* figures[] = {Figure("Drawn Root", true), Figure("Bare Root", false)};
            for (int32_t i = 0; i < pieces.Count(); ++i)
                starts.push_back(pieces.At(i)->get_rotation());
            for (int32_t i = 0; i < 2; ++i)
            {
                ChildMirror* mirror = VelmoEngine::Generic::AddComponent<ChildMirror>(figures[i]->get_gameObject());
                mirror->root = roots.At(i);
                figures[i]->get_gameObject()->SetActive(true);
            }
        }
        if (frames != 12 || !pieces)
            return;
        const VelmoEngine::Quaternion half = VelmoEngine::Quaternion::Euler(0.0f, 180.0f, 0.0f);
        std::string turns;
        for (int32_t i = 0; i < pieces.Count(); ++i)
        {
            const VelmoEngine::Quaternion now = pieces.At(i)->get_rotation();
            const char* turn = VelmoEngine::Quaternion::Angle(now, half * starts[static_cast<size_t>(i)]) < 0.01f ? "1"
                               : VelmoEngine::Quaternion::Angle(now, starts[static_cast<size_t>(i)]) < 0.01f ? "0" : "?";
            turns += std::string(i % 4 == 0 && i ? " | " : i ? " " : "") + turn;
        }
        std::string directions;
        for (int32_t i = 0; i < roots.Count(); ++i)
        {
            char text[40];
            const VelmoEngine::Vector2 d = roots.At(i)->direction;
            std::snprintf(text, sizeof text, "%s(%.2f, %.2f)", i ? " " : "", d.x, d.y);
            directions += text;
        }
        XentraException* e = CatchManaged([] { xentra_new<ChildMirror>()->Start(); });
        ProbeLine("child mirror turns %s directions %s without root %s", turns.c_str(), directions.c_str(),
                  e ? xentra_object_get_class(e)->GetName() : "none");
    }
};

// Shows the world resources' frame-rate overlay, as the debug panel's
// button does, and reports its texts and colours once they have been
// refreshed a few times.
class FrameRateOverlayProbe : public VelmoEngine::MonoBehaviour
{
public:
    FrameRateOverlay* overlay = nullptr;
    int32_t frames = 0;

    void Update()
    {
        ++frames;
        if (frames == 30)
        {
            VelmoEngine::GameObject* resources = VelmoEngine::GameObject::Find(xentra_string_new("World Resources(Clone)"));
            if (!VelmoEngine::Object::op_Implicit(resources))
            {
                ProbeLine("overlay no world resources");
                return;
            }
            VelmoEngine::Transform* child = static_cast<VelmoEngine::Transform*>(resources->get_transform())->Find(xentra_string_new("Frame Rate Overlay"));
            if (!VelmoEngine::Object::op_Implicit(child))
            {
                ProbeLine("overlay not found");
                return;
            }
            overlay = VelmoEngine::Generic::GetComponent<FrameRateOverlay>(static_cast<VelmoEngine::Component*>(child));
            child->get_gameObject()->SetActive(true);
        }
        if (frames == 150 && overlay)
        {
            auto text = [](XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("null"); };
            ProbeLine("overlay \"%s\" \"%s\" colours %.2f %.2f %.2f / %.2f %.2f %.2f", text(overlay->firstLine).c_str(),
                      text(overlay->secondLine).c_str(), overlay->frameRateColor.r, overlay->frameRateColor.g, overlay->frameRateColor.b,
                      overlay->fixedRateColor.r, overlay->fixedRateColor.g, overlay->fixedRateColor.b);
        }
    }
};

// Watches the debug panel through the five-finger gestures of its script
// (every change of visibility with its time), checks the switcher's own
// buttons and the panel's rules for sections, sliders, toggles and labels,
// and presses the frame-rate button.
class DebugPanelProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;
    int32_t toggleCalls = 0;
    bool lastToggle = true;
    bool shown = false;

    void OnToggle(bool value)
    {
        ++toggleCalls;
        lastToggle = value;
    }

    static std::string Text(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("null"); }

    void Update()
    {
        ++frames;
        if (DebugSceneSwitcher::IsVisible() != shown)
        {
            shown = DebugSceneSwitcher::IsVisible();
            ProbeLine("debug visible %d at %.2f", shown ? 1 : 0, VelmoEngine::Time::get_time());
        }
        if (frames == 20)
            CheckPanel();
    }

    void CheckPanel()
    {
        DebugPanel* panel = DebugPanel::GetInstance();
        DebugSceneSwitcher* switcher = DebugSceneSwitcher::GetInstance();
        if (!VelmoEngine::Object::op_Implicit(panel) || !VelmoEngine::Object::op_Implicit(switcher))
        {
            ProbeLine("debug no panel");
            return;
        }
        VelmoEngine::Transform* root = static_cast<VelmoEngine::Transform*>(panel->panelRoot->get_transform());
        std::string buttons;
        for (int32_t i = 0; i < root->get_childCount(); ++i)
            buttons += (i ? "," : "") + Text(root->GetChild(i)->get_name());
        ProbeLine("debug buttons %s panel active %d", buttons.c_str(), switcher->panelObject->get_activeSelf() ? 1 : 0);

        XentraString* tuning = xentra_string_new("Tuning");
        VelmoEngine::UI::Slider* slider =
            panel->AddSlider(xentra_string_new("Zoom"), nullptr, tuning, 2.0f, 6.0f, -std::numeric_limits<float>::infinity());
        ToggleCallback* callback = static_cast<ToggleCallback*>(NewDelegate(XentraClassBinding<ToggleCallback>::klass, this, "OnToggle", 1));
        VelmoEngine::UI::Toggle* toggle = panel->AddToggle(xentra_string_new("Sound"), callback, true, tuning);
        const int32_t callsAtCreation = toggleCalls;
        toggle->set_isOn(false);
        VelmoEngine::UI::Text* label = panel->AddLabel(xentra_string_new("Note"), nullptr, nullptr);
        VelmoEngine::Transform* sections = root->get_parent();
        int32_t tuningSections = 0;
        for (int32_t i = 0; i < sections->get_childCount(); ++i)
            tuningSections += Text(sections->GetChild(i)->get_name()) == "Tuning";
        VelmoEngine::Transform* sliderParent = static_cast<VelmoEngine::Transform*>(slider->get_transform())->get_parent();
        ProbeLine("debug slider %.2f toggle %d calls %d then %d %d sections %d under %s label under %s section name %s", slider->get_value(),
                  toggle->get_isOn() ? 1 : 0, callsAtCreation, toggleCalls, lastToggle ? 1 : 0, tuningSections,
                  Text(sliderParent->get_name()).c_str(),
                  Text(static_cast<VelmoEngine::Transform*>(label->get_transform())->get_parent()->get_name()).c_str(),
                  Text(DebugPanel::GetSectionName(tuning)).c_str());

        VelmoEngine::Transform* frameRate = root->Find(xentra_string_new("Frame Rate"));
        VelmoEngine::UI::Button* button = VelmoEngine::Generic::GetComponent<VelmoEngine::UI::Button>(static_cast<VelmoEngine::Component*>(frameRate));
        button->get_onClick()->Invoke();
        ProbeLine("debug overlay active %d", switcher->extraObjectA->get_activeSelf() ? 1 : 0);
    }
};

// Flashes the screen white through the overlay fader on its 90th frame in
// the room and reports the frame and the fader's colour while the flash
// fades.
class FaderFlashProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;

    void Update()
    {
        ++frames;
        Overlay::ScreenFader* fader = Overlay::ScreenFader::instance;
        if (frames == 90)
        {
            if (!VelmoEngine::Object::op_Implicit(fader))
            {
                ProbeLine("fader none");
                return;
            }
            ProbeLine("fader flash %.2f at frame %d", fader->FadeFromWhite(false), VelmoEngine::Time::get_frameCount());
        }
        if ((frames == 91 || frames == 117 || frames == 150) && VelmoEngine::Object::op_Implicit(fader))
            ProbeLine("fader +%d alpha %.2f fading %d", frames - 90, fader->GetAlpha(), fader->IsFading() ? 1 : 0);
    }
};

// Brings the shaft window's next flash of its own forward to its 2nd frame
// in the room, then reports the brightest colour (r + g + b) the flash gave
// its pane's material, once the flash is over.
class TimedFlashProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;
    float peak = -1.0f;
    bool reported = false;

    void Update()
    {
        Game::TimedFlash* flash = Game::SingletonGetInstance<Game::TimedFlash>();
        if (reported || !VelmoEngine::Object::op_Implicit(flash))
            return;
        if (++frames == 2)
            flash->countdown = 0.01f;
        // Once the flash has stepped (it has written the colour).
        if (flash->IsFlashing() && flash->flashTime > 0.0f)
        {
            const VelmoEngine::Color c = flash->flashMaterial->GetColorID(flash->colorPropertyId);
            peak = std::max(peak, c.r + c.g + c.b);
        }
        else if (peak >= 0.0f)
        {
            ProbeLine("timed flash peak %.2f", peak);
            reported = true;
        }
    }
};

// Has the overlay fader draw (its post-render message) on its 80th frame in
// the room at alpha 0, a half and 1, and reports for each the draw calls
// the device counted and whether blending was on for the quad.
class FaderDrawProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;

    void Update()
    {
        if (++frames != 80)
            return;
        Overlay::ScreenFader* fader = Overlay::ScreenFader::instance;
        GfxDevice& device = GetGfxDevice();
        if (!VelmoEngine::Object::op_Implicit(fader) ||
            (device.GetRenderer() != kGfxRendererOpenGLES3x && device.GetRenderer() != kGfxRendererOpenGLES20))
        {
            ProbeLine("fader draws: no fader or no GLES device");
            return;
        }
        const VelmoEngine::Color colour = fader->GetColor();
        for (float alpha : {0.0f, 0.5f, 1.0f})
        {
            fader->SetColor(false, VelmoEngine::Color{colour.r, colour.g, colour.b, alpha});
            const int32_t before = device.GetFrameStats().drawCalls;
            fader->OnPostRender();
            const BlendStateGLES* blend = static_cast<GfxDeviceGLES&>(device).GetCurrentBlendState();
            ProbeLine("fader draws at alpha %.2f: %d, blending %d", alpha, device.GetFrameStats().drawCalls - before,
                      blend != nullptr && blend->gl.blendingNeeded ? 1 : 0);
        }
        fader->SetColor(false, colour);
    }
};

// Lays the room's back wall, paper thin, just beyond the main camera's
// near plane and facing it on its 30th frame in the room, so the depth
// buffer holds nearly 0 over the whole view, then shows the overlay fader
// white and opaque.
class NearWallFadeProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;

    void Update()
    {
        if (++frames != 30)
            return;
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        VelmoEngine::GameObject* wall = VelmoEngine::GameObject::Find(xentra_string_new("Back Wall"));
        Overlay::ScreenFader* fader = Overlay::ScreenFader::instance;
        if (!VelmoEngine::Object::op_Implicit(camera) || !VelmoEngine::Object::op_Implicit(wall) || !VelmoEngine::Object::op_Implicit(fader))
        {
            ProbeLine("near wall fade missing a camera, the wall or the fader");
            return;
        }
        VelmoEngine::Transform* eye = static_cast<VelmoEngine::Transform*>(static_cast<VelmoEngine::Component*>(camera)->get_transform());
        VelmoEngine::Transform* slab = static_cast<VelmoEngine::Transform*>(wall->get_transform());
        const float thickness = 0.0002f;
        const float distance = camera->get_nearClipPlane() * 1.002f + thickness * 0.5f;
        slab->set_rotation(eye->get_rotation());
        slab->set_position(eye->get_position() + eye->get_forward() * distance);
        slab->set_localScale(Vector3{40.0f, 40.0f, thickness});
        fader->SetWhite(false);
        ProbeLine("near wall fade at frame %d alpha %.2f", VelmoEngine::Time::get_frameCount(), fader->GetAlpha());
    }
};

// The overlay fader's timings on the room's fader: a fade to the default
// colour (blue here) runs a fifth of its reported 0.82 s and ends on the
// exact colour; a fade to red with no fade running starts from red at alpha
// 0 though blue shows; a fade to green started two thirds into the red one
// goes on from the colour on screen; a fade of no length holds its start
// through the two waits and then jumps to its end.
class FaderTimingProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;
    int32_t started = 0;
    float reported = 0.0f;
    std::string zero;

    static std::string Colour(VelmoEngine::Color c)
    {
        char text[48];
        std::snprintf(text, sizeof text, "(%.2f %.2f %.2f %.2f)", c.r, c.g, c.b, c.a);
        return text;
    }

    void Update()
    {
        ++frames;
        Overlay::ScreenFader* fader = Overlay::ScreenFader::instance;
        if (!VelmoEngine::Object::op_Implicit(fader))
            return;
        if (frames == 90)
        {
            fader->defaultColor = VelmoEngine::Color{0.0f, 0.0f, 1.0f, 1.0f};
            reported = fader->FadeToDefault(false);
            started = frames;
        }
        if (started && frames > started && !fader->IsFading())
        {
            ProbeLine("fader to default reports %.2f, done %d frames on at %s", reported, frames - started, Colour(fader->GetColor()).c_str());
            started = 0;
        }
        if (frames == 150)
        {
            fader->FadeToColor(false, VelmoEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
            ProbeLine("fader to red starts at %s", Colour(fader->GetColor()).c_str());
        }
        if (frames == 185)
        {
            const std::string before = Colour(fader->GetColor());
            fader->FadeToColor(false, VelmoEngine::Color{0.0f, 1.0f, 0.0f, 1.0f});
            ProbeLine("fader to green midway starts at %s from %s", Colour(fader->GetColor()).c_str(), before.c_str());
        }
        if (frames == 260)
            ProbeLine("fader green ends at %s fading %d", Colour(fader->GetColor()).c_str(), fader->IsFading() ? 1 : 0);
        if (frames == 270)
            fader->FadeToDefaultOver(false, 0.0f);
        if (frames >= 270 && frames <= 273)
            zero += (frames > 270 ? " " : "") + std::to_string(static_cast<int>(fader->GetAlpha() + 0.5f));
        if (frames == 273)
            ProbeLine("fader of no length alphas %s fading %d", zero.c_str(), fader->IsFading() ? 1 : 0);
    }
};

// Drives the settings registry frame by frame with the panel shown: a
// caller that keeps passing its old values, one that adopts what it gets,
// the player's toggle flip, button press and slider drag in between, an
// entry dropped after its last ask, and the room inspector's flash button.
class DebugSettingsProbe : public VelmoEngine::MonoBehaviour
{
public:
    int32_t frames = 0;
    bool adopted = false;

    static XentraString* S(const char* text) { return xentra_string_new(text); }
    static std::string Text(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string("null"); }

    template<class T>
    static T* Control(const char* name)
    {
        XentraObject* found = nullptr;
        if (!DebugSettings::entries || !DebugSettings::entries->TryGetValue(S(name), &found) || !found)
            return nullptr;
        return static_cast<T*>(static_cast<DebugSettingEntry*>(found)->control);
    }

    void Update()
    {
        ++frames;
        DebugSceneSwitcher* switcher = DebugSceneSwitcher::GetInstance();
        if (frames == 30)
        {
            const bool hidden = DebugSettings::Toggle(S("Hidden"), true, S("Tuning"));
            const std::string section = Text(DebugSettings::GetSection(S("Hidden Section")));
            ProbeLine("settings hidden %d section %s entries %d", hidden ? 1 : 0, section.c_str(),
                      DebugSettings::entries ? DebugSettings::entries->get_Count() : 0);
            switcher->SetVisible(true);
            return;
        }
        if (frames < 31 || frames > 44)
            return;
        XentraListRef<XentraString*> modes = NewList<XentraString*>();
        ListAdd(modes, S("Calm"));
        ListAdd(modes, S("Busy"));
        const bool sound = DebugSettings::Toggle(S("Sound"), false, S("Tuning"));
        adopted = DebugSettings::Toggle(S("Music"), adopted, S("Tuning"));
        const bool ping = DebugSettings::Button(S("Ping"), S("Tuning"));
        const float zoom = DebugSettings::Slider(S("Zoom"), 2.0f, 6.0f, 3.0f, S("Tuning"));
        if (frames == 31)
            ProbeLine("settings reads zoom %.1f new %.1f", DebugSettings::SliderRead(S("Zoom"), 2.0f, 6.0f, S("Tuning")),
                      DebugSettings::SliderRead(S("Gain"), 0.0f, 2.0f, S("Tuning")));
        const int32_t mode = DebugSettings::Dropdown(S("Mode"), modes, 1, S("Tuning"));
        if (frames <= 33)
        {
            DebugSettings::Label(S("Old"), S("going"), S("Tuning"));
            DebugSettings::Label(S("Lone"), S("going"), S("Spare"));
        }
        if (frames == 36)
        {
            // The "Spare" section nobody asked for since the change went
            // with its label at the end of frame 35; the panel stayed.
            VelmoEngine::Component* root = DebugPanel::GetInstance()->panelRoot;
            int32_t spares = 0;
            if (VelmoEngine::Object::op_Implicit(root))
            {
                VelmoEngine::Transform* sections = static_cast<VelmoEngine::Transform*>(root->get_transform())->get_parent();
                for (int32_t i = 0; i < sections->get_childCount(); ++i)
                    spares += Text(sections->GetChild(i)->get_name()) == "Spare";
            }
            ProbeLine("settings stale section entry %d objects %d panel root %d", Control<VelmoEngine::Component>("Spare") ? 1 : 0,
                      spares, VelmoEngine::Object::op_Implicit(root) ? 1 : 0);
        }
        VelmoEngine::UI::Toggle* soundToggle = Control<VelmoEngine::UI::Toggle>("Sound");
        ProbeLine("settings f%d sound %d/%d music %d ping %d zoom %.1f mode %d old %d", frames, sound ? 1 : 0,
                  soundToggle && soundToggle->get_isOn() ? 1 : 0, adopted ? 1 : 0, ping ? 1 : 0, zoom, mode,
                  Control<VelmoEngine::Component>("Old") ? 1 : 0);
        if (frames == 31)
        {
            VelmoEngine::UI::Dropdown* dropdown = Control<VelmoEngine::UI::Dropdown>("Mode");
            VelmoEngine::Transform* root = static_cast<VelmoEngine::Transform*>(DebugPanel::GetInstance()->panelRoot->get_transform());
            ProbeLine("settings dropdown under root %d value %d caption %s; wrong kind %d", dropdown &&
                      static_cast<VelmoEngine::Transform*>(dropdown->get_transform())->get_parent() == root ? 1 : 0,
                      dropdown ? dropdown->get_value() : -1, dropdown ? Text(dropdown->get_captionText()->get_text()).c_str() : "none",
                      DebugSettings::Button(S("Sound"), nullptr) ? 1 : 0);
        }
        if (frames == 34)
        {
            // The player's turn: the two toggles flipped, the button pressed,
            // the slider dragged.
            Control<VelmoEngine::UI::Toggle>("Sound")->set_isOn(true);
            Control<VelmoEngine::UI::Toggle>("Music")->set_isOn(true);
            Control<VelmoEngine::UI::Button>("Ping")->get_onClick()->Invoke();
            Control<VelmoEngine::UI::Slider>("Zoom")->set_value(5.0f);
        }
        if (frames == 40)
        {
            VelmoEngine::UI::Button* button = Control<VelmoEngine::UI::Button>("Flash");
            ProbeLine("settings inspector flash %d reload %d label %s", button ? 1 : 0, Control<VelmoEngine::Component>("Reload") ? 1 : 0,
                      Control<VelmoEngine::UI::Text>("Room Name") ? Text(Control<VelmoEngine::UI::Text>("Room Name")->get_text()).c_str() : "none");
            if (button)
                button->get_onClick()->Invoke();
        }
        if (frames == 42 || frames == 44)
            ProbeLine("settings f%d fader alpha %.2f", frames,
                      VelmoEngine::Object::op_Implicit(Overlay::ScreenFader::instance) ? Overlay::ScreenFader::instance->GetAlpha() : -1.0f);
    }
};

// The lower floor's crank under the fingers of its input script: after a
// tap on the closed crank, after a short drag that lets the open crank go
// (a coasting release), and after a tap on the open crank, where its output
// stands, whether the last release counted as a flick, whether a level is
// pending, and where the car is (the crank is no control of the car).
class TravelCrankGestureProbe : public ModularBehaviour
{
public:
    int32_t sample = 0;
    float carStart = 0.0f;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ElevatorRoomContent* room = ElevatorRoomView();
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Lower Travel Crank"));
        TravelCrank* crank = go ? VelmoEngine::Generic::GetComponent<TravelCrank>(go) : nullptr;
        if (!room || !room->car || !crank)
            return;
        const float now = VelmoEngine::Time::get_time();
        if (sample == 0)
        {
            carStart = room->car->position;
            ++sample;
        }
        const float at[] = {2.8f, 3.8f, 4.6f};
        if (sample > 3 || now < at[sample - 1])
            return;
        const char* names[] = {"tap on the closed crank", "drag of the open crank", "tap on the open crank"};
        ProbeLine("crank after the %s: output %.2f used %d coasting %d pending %d car moved %.2f stop %d", names[sample - 1],
                  crank->outputValue, crank->used ? 1 : 0, crank->isCoasting ? 1 : 0, LevelLoaderHasPendingLevel() ? 1 : 0,
                  room->car->position - carStart, room->car->stopState);
        ++sample;
    }
};

void RegisterElevatorProbes(XentraImage* image)
{
    XentraClassBuilder<DebugSettingsProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "DebugSettingsProbe")
        .Method("Update", &DebugSettingsProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<FaderTimingProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "FaderTimingProbe")
        .Method("Update", &FaderTimingProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<FaderFlashProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "FaderFlashProbe")
        .Method("Update", &FaderFlashProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<TimedFlashProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "TimedFlashProbe")
        .Method("Update", &TimedFlashProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<FaderDrawProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "FaderDrawProbe")
        .Method("Update", &FaderDrawProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<NearWallFadeProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "NearWallFadeProbe")
        .Method("Update", &NearWallFadeProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<DebugPanelProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "DebugPanelProbe")
        .Method("OnToggle", &DebugPanelProbe::OnToggle)
        .Method("Update", &DebugPanelProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<FrameRateOverlayProbe, VelmoEngine::MonoBehaviour>(image, "GameTests", "FrameRateOverlayProbe")
        .Method("Update", &FrameRateOverlayProbe::Update, kXentraMethodPrivate);
    XentraClassBuilder<StretchLinkProbe, ModularBehaviour>(image, "GameTests", "StretchLinkProbe");
    XentraClassBuilder<ChildMirrorProbe, ModularBehaviour>(image, "GameTests", "ChildMirrorProbe");
    XentraClassBuilder<ElevatorCarProbe, ModularBehaviour>(image, "GameTests", "ElevatorCarProbe");
    XentraClassBuilder<DerivedElevatorContent, ElevatorRoomContent>(image, "GameTests", "DerivedElevatorContent");
    XentraClassBuilder<AutosaveProbe, ModularBehaviour>(image, "GameTests", "AutosaveProbe");
    XentraClassBuilder<NudgeWiggleProbe, ModularBehaviour>(image, "GameTests", "NudgeWiggleProbe");
    XentraClassBuilder<ElevatorRideProbe, ModularBehaviour>(image, "GameTests", "ElevatorRideProbe");
    XentraClassBuilder<AspectCrankProbe, ModularBehaviour>(image, "GameTests", "AspectCrankProbe");
    XentraClassBuilder<CrankLoopProbe, ModularBehaviour>(image, "GameTests", "CrankLoopProbe");
    XentraClassBuilder<SlidingDoorProbe, ModularBehaviour>(image, "GameTests", "SlidingDoorProbe");
    XentraClassBuilder<MissingSoundSetProbe, ModularBehaviour>(image, "GameTests", "MissingSoundSetProbe");
    XentraClassBuilder<TravelCrankGestureProbe, ModularBehaviour>(image, "GameTests", "TravelCrankGestureProbe");
    XentraClassBuilder<AspectResizeProbe, ModularBehaviour>(image, "GameTests", "AspectResizeProbe");
}
} // namespace GameTests

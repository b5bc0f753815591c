// Probes of the rope points and sticks, the entrance parts and the
// value-driven room's content, placed in the first room: worked integration
// and relaxation steps, a chain that settles under gravity over the fixed
// steps, pressable and pop-scale parts driven through press, latch, unlatch
// and show on the game clock, and the content following its shared value.
#include <cmath>
#include <string>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Entrances/EntranceParts.h"
#include "Managed/Game/Entrances/PressableParts.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Levels/EntranceDoor.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/Verlet.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
Transform* NewPointTransform(const char* name, Vector3 at)
{
    Transform* t = Transform::Of(NewProbeObject(name, true)->get_transform());
    t->set_position(at);
    return t;
}

// A point at rest at the position, with the mass factor.
VerletPoint* NewRestingPoint(const char* name, Vector3 at, float massFactor)
{
    // The integrator reads velocity from the gap between the current and previous positions, so
    // both must be the same place for the point to start at rest. Setting only the transform would
    // leave whatever gap the previous position makes, and the first step would carry it on as
    // speed.
    VerletPoint* p = VerletPoint::New();
    p->pointTransform = NewPointTransform(name, at);
    p->massFactor = massFactor;
    p->previousPosition = at;
    return p;
}

// A unit ramp for each of the part's moves, and no idle motion.
void SetRampCurves(PopScalePart* pop)
{
    // Each row is a time and a value, so the ramp runs from 0 at time 0 to 1 at time 1, and the
    // single key in the second table holds the idle curve at 0. Reported factors then come from
    // the move alone.
    const float ramp[2][2] = {{0, 0}, {1, 1}};
    const float none[1][2] = {{0, 0}};
    pop->pressCurve = NewFlatCurve(ramp, 2);
    pop->releaseCurve = NewFlatCurve(ramp, 2);
    pop->showCurve = NewFlatCurve(ramp, 2);
    pop->hideCurve = NewFlatCurve(ramp, 2);
    pop->hideFromPressedCurve = NewFlatCurve(ramp, 2);
    pop->idleCurve = NewFlatCurve(none, 1);
}

// Four decimals per component keep probe lines comparable between runs; snprintf cuts the text at
// the buffer's size instead of writing past it.
std::string Xyz(Vector3 v)
{
    char text[96];
    snprintf(text, sizeof(text), "%.4f %.4f %.4f", v.x, v.y, v.z);
    return text;
}
} // namespace

// The worked integration and relaxation cases run once at the deferred start and print straight
// away, while the chain built after them is advanced one step per fixed update and reports at two
// chosen steps. FixedStep is reached through the name it is registered under, not through an
// override.
class VerletProbe : public ModularBehaviour
{
public:
    // Counts points, not sticks: six points are joined by five sticks, so stick loops and the
    // stick array use kLinks - 1.
    static const int kLinks = 6;
    XentraArrayRef<VerletPoint*> chain;
    XentraArrayRef<VerletStick*> sticks;
    int32_t steps = 0;

    void OnDeferredStartHook() override
    {
        // The base class hook runs before the probe's own work. BuildChain comes last and is what
        // lets FixedStep start doing anything.
        ModularBehaviour::OnDeferredStartHook();
        Integration();
        Relaxation();
        BuildChain();
    }

    void Integration()
    {
        const float h = VelmoEngine::Time::get_fixedDeltaTime();
        const Vector3 g = VelmoEngine::Physics::get_gravity();
        // No gravity, no force, no velocity: it stays.
        VerletPoint* still = NewRestingPoint("Still", Vector3{1, 2, 3}, 1.0f);
        still->Step(1.0f, 0.0f);
        // From rest: forceScale 2, massFactor 1.5, gravityScale 0.5.
        VerletPoint* falling = NewRestingPoint("Falling", Vector3{0, 10, 0}, 1.5f);
        falling->Step(2.0f, 0.5f);
        // Drops are measured as positive distances below the starting height of 10. The second
        // value takes off the first drop, so it is the distance covered by the second step alone.
        const float first = 10.0f - falling->pointTransform->get_position().y;
        falling->Step(2.0f, 0.5f);
        const float second = 10.0f - first - falling->pointTransform->get_position().y;
        // A pinned point is held where it is pinned, whatever its velocity.
        VerletPoint* pinned = NewRestingPoint("Pinned", Vector3{4, 4, 0}, 1.0f);
        // With the point at (4, 4, 0) and its previous position at (3, 3, 0), it carries a
        // velocity of (1, 1, 0) per step. If the pin did not win over that velocity, the printed
        // position would differ from (5, 5, 5).
        pinned->previousPosition = Vector3{3, 3, 0};
        pinned->PinWorld(Vector3{5, 5, 5});
        pinned->Step(1.0f, 1.0f);
        // Pinned in local space to its own place: the pin stores the origin.
        VerletPoint* local = NewRestingPoint("Local", Vector3{3, 1, 0}, 1.0f);
        local->PinLocal(Vector3{3, 1, 0});
        local->Step(1.0f, 1.0f);
        // Measured drops are printed next to worked ones. The first is forceScale * massFactor *
        // gravityScale * g * h * h: with g of -9.81 and h of 0.02, 1.5 * 9.81 * 0.0004 = 0.005886.
        // The second keeps 0.98 of the first step's movement and adds the same acceleration again:
        // 0.005768 + 0.005886 = 0.011654. Nothing is asserted here; the line is only printed, so a
        // change in the damping shows up as a mismatch between neighbouring numbers.
        ProbeLine("verlet step h %.6f g %.2f still %s first %.7f %.7f second %.7f %.7f pinned %s local %s pin %s", h, g.y,
                  Xyz(still->GetPosition()).c_str(), first, -2.0f * 1.5f * 0.5f * g.y * h * h, second, first * 0.98f + first,
                  Xyz(pinned->GetPosition()).c_str(), Xyz(local->pointTransform->get_localPosition()).c_str(), Xyz(local->pinPosition).c_str());
    }

    void Relaxation()
    {
        std::string line;
        // Pins of A and B, then the two points' positions after one relaxation.
        const bool pins[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
        // Fresh points are made for every pin combination, because a relaxation moves them and a
        // reused pair would start the next case from the wrong distance.
        for (const auto& pin : pins)
        {
            VerletPoint* a = NewRestingPoint("A", Vector3{0, 0, 0}, 1.0f);
            VerletPoint* b = NewRestingPoint("B", Vector3{2, 0, 0}, 1.0f);
            a->pinned = pin[0];
            b->pinned = pin[1];
            VerletStick* s = VerletStick::New(a, b);
            // Set after the stick is made, so the case does not depend on the rest length New
            // gives it. The points are 2 apart and the rest length is 1, which leaves an excess of
            // 1 for the relaxation to deal with.
            s->restLength = 1.0f;
            s->Satisfy(1.0f);
            char text[128];
            snprintf(text, sizeof(text), "| pins %d%d a %.3f b %.3f correction %.3f ", pin[0] ? 1 : 0, pin[1] ? 1 : 0, a->GetPosition().x,
                     b->GetPosition().x, s->lastCorrection);
            line += text;
        }
        // Compressed: pushed apart. At rest length: the stretch ratio.
        VerletPoint* a = NewRestingPoint("A", Vector3{0, 0, 0}, 1.0f);
        // Half a unit apart against a rest length of 1, so this stick is too short by 0.5. The
        // ratio printed below is read after Satisfy and therefore describes the relaxed stick, not
        // the compressed one.
        VerletPoint* b = NewRestingPoint("B", Vector3{0, 0.5f, 0}, 1.0f);
        VerletStick* s = VerletStick::New(a, b);
        s->restLength = 1.0f;
        s->Satisfy(1.0f);
        char text[160];
        snprintf(text, sizeof(text), "| pushed %.3f %.3f ratio %.3f ", a->GetPosition().y, b->GetPosition().y, s->StretchRatio());
        line += text;
        // Two points at one place: the correction is recorded, nothing moves
        // and nothing turns into NaN.
        VerletPoint* c = NewRestingPoint("C", Vector3{1, 1, 1}, 1.0f);
        // At zero distance there is no direction to push along, and dividing the offset by its
        // length would be 0 / 0. A NaN would appear as text in the printed positions.
        VerletPoint* d = NewRestingPoint("D", Vector3{1, 1, 1}, 1.0f);
        VerletStick* same = VerletStick::New(c, d);
        same->restLength = 1.0f;
        same->Satisfy(1.0f);
        line += "| coincident " + Xyz(c->GetPosition()) + " " + Xyz(d->GetPosition());
        snprintf(text, sizeof(text), " correction %.3f", same->lastCorrection);
        line += text;
        ProbeLine("verlet sticks %s", line.c_str());
    }

    // Fastened at its first point, laid out sideways: it swings down and
    // hangs below the pin.
    void BuildChain()
    {
        // FixedStep takes a non-null chain as the sign that everything is built. Both arrays, the
        // points and the sticks are all filled within this one call, so no fixed step sees a
        // half-made chain.
        chain = XentraArrayRef<VerletPoint*>{xentra_array_new(XentraClassBinding<VerletPoint>::klass, kLinks)};
        sticks = XentraArrayRef<VerletStick*>{xentra_array_new(XentraClassBinding<VerletStick>::klass, kLinks - 1)};
        for (int i = 0; i < kLinks; ++i)
            chain.At(i) = NewRestingPoint("Link", Vector3{static_cast<float>(i), 5.0f, 0.0f}, 1.0f);
        chain.At(0)->PinWorld(Vector3{0.0f, 5.0f, 0.0f});
        // Stick i - 1 joins points i - 1 and i. The points are laid out one unit apart and the
        // rest length is 1, so the sticks start unstrained and any later stretch comes from the
        // motion.
        for (int i = 1; i < kLinks; ++i)
        {
            sticks.At(i - 1) = VerletStick::New(chain.At(i - 1), chain.At(i));
            sticks.At(i - 1)->restLength = 1.0f;
        }
    }

    void FixedStep()
    {
        // Fixed updates can arrive before the deferred start has built the chain; such calls are
        // ignored and not counted in steps.
        if (!chain)
            return;
        // Every point moves first, then the sticks pull the points back together. Relaxing before
        // the move would leave the fall of the current step in the reported lengths.
        for (int i = 0; i < kLinks; ++i)
            chain.At(i)->Step(1.0f, 1.0f);
        // One pass per fixed step, from the pinned end outwards. Correcting a stick moves points
        // it shares with the stick before it, so a single pass need not bring every length exactly
        // to 1, and the order of the loop affects the printed numbers.
        for (int i = 0; i < kLinks - 1; ++i)
            sticks.At(i)->Satisfy(1.0f);
        ++steps;
        // Two samples of the same run: an early one while the chain is still swinging and a late
        // one after it has had time to settle. With a fixed step of 0.02 s they fall at 0.6 s and
        // 10 s. The chain goes on stepping afterwards without further output.
        if (steps == 30 || steps == 500)
        {
            std::string lengths;
            for (int i = 0; i < kLinks - 1; ++i)
            {
                char text[32];
                // Taken from the actual positions of neighbouring points and not from the sticks,
                // so the report does not rely on anything the sticks record.
                snprintf(text, sizeof(text), " %.4f", Vector3::Distance(chain.At(i)->GetPosition(), chain.At(i + 1)->GetPosition()));
                lengths += text;
            }
            ProbeLine("verlet chain %d lengths%s end %s", static_cast<int>(steps), lengths.c_str(), Xyz(chain.At(kLinks - 1)->GetPosition()).c_str());
        }
    }
};

// ---- pressable and pop-scale parts -------------------------------------------------

class PressablePartProbe : public ModularBehaviour
{
public:
    PopScalePart* pop = nullptr;
    PopScalePart* idle = nullptr;
    PressablePart* button = nullptr;
    // Stays -1 until the press is made, then holds its frame number; the whole schedule in
    // OnUpdate3Hook counts from it.
    int32_t pressFrame = -1;
    // Moved to the part's stateStartTime after each driven change, so the elapsed time in Report
    // belongs to the current move and not to the first press.
    float pressTime = 0.0f;
    // Keeps the start of the first press for one comparison a frame later, where a different
    // stateStartTime means the repeated press restarted the move.
    float firstStart = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        MakePopPart();
        ButtonStates();
        HitTests();
    }

    void MakePopPart()
    {
        const float ramp[2][2] = {{0, 0}, {1, 1}};
        // Created inactive so that the transform, collider and curves are in place before the
        // component starts up; SetActive(true) comes only after the last of them is set.
        VelmoEngine::GameObject* go = NewProbeObject("Entrance Pop", false);
        // A base scale of 2 keeps the two reported numbers apart: at a base of 1, the factor and
        // the resulting scale could be mixed up unnoticed.
        Transform::Of(go->get_transform())->set_localScale(Vector3{2, 2, 2});
        VelmoEngine::BoxCollider* collider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        pop = VelmoEngine::Generic::AddComponent<PopScalePart>(go);
        pop->scaledTransform = Transform::Of(go->get_transform());
        pop->partCollider = collider;
        SetRampCurves(pop);
        go->SetActive(true);

        // A part that breathes on a one-second idle curve.
        const float breath[3][2] = {{0, 0}, {0.5f, 0.2f}, {1, 0}};
        VelmoEngine::GameObject* breathing = NewProbeObject("Idle Pop", false);
        idle = VelmoEngine::Generic::AddComponent<PopScalePart>(breathing);
        idle->scaledTransform = Transform::Of(breathing->get_transform());
        idle->partCollider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(breathing);
        // This part is given only press and idle curves. The schedule does nothing to it beyond
        // setting its idle time and latching it.
        idle->pressCurve = NewFlatCurve(ramp, 2);
        idle->idleCurve = NewFlatCurve(breath, 3);
        breathing->SetActive(true);
    }

    void ReportIdle(const char* label)
    {
        ProbeLine("idle %s length %.2f time %.3f state %d scale %.4f", label, idle->idleLength, idle->idleTime, idle->popState,
                  idle->scaledTransform->get_localScale().x);
    }

    // The flags each operation leaves on a plain part (no clips, no sounds).
    void ButtonStates()
    {
        // One part goes through all the operations in turn, so each entry shows the flags left by
        // the whole sequence so far. Reordering the calls changes the output even if the part
        // behaves the same.
        VelmoEngine::GameObject* go = NewProbeObject("Plain Button", false);
        PressablePart* part = VelmoEngine::Generic::AddComponent<PressablePart>(go);
        go->SetActive(true);
        // Appends three digits in the order down, latched, plays clips; an entry of 010 would mean
        // latched, not down and not playing clips.
        auto flags = [part](const char* label) {
            char text[64];
            snprintf(text, sizeof(text), " %s %d%d%d", label, part->isDown ? 1 : 0, part->isLatched ? 1 : 0, part->playsClips ? 1 : 0);
            return std::string(text);
        };
        std::string line = "shown " + std::to_string(part->isShown ? 1 : 0) + " object " + (part->partObject == go ? "own" : "other");
        part->Latch(true);
        line += flags("latch");
        part->UnlatchWithClip(xentra_string_new("Bounce"));
        line += flags("unlatch-clip");
        part->Press();
        line += flags("press");
        part->Unlatch(false);
        line += flags("unlatch");
        part->PressWithClip(xentra_string_new("Bounce"));
        line += flags("press-clip");
        part->UnlatchQuietly(false);
        line += flags("quietly");
        // Despite its name, this answer is taken while the part has not yet been hidden. The
        // answer after Hide comes from the second SetDown call, made while the text below is put
        // together.
        const bool hiddenAnswer = part->SetDown(true);
        part->Hide();
        line += " setdown " + std::to_string(hiddenAnswer ? 1 : 0) + " hidden " + std::to_string(part->SetDown(false) ? 1 : 0);

        VelmoEngine::GameObject* hidden = NewProbeObject("Hidden Button", false);
        PressablePart* hiddenPart = VelmoEngine::Generic::AddComponent<PressablePart>(hidden);
        // Has to be set while the object is still inactive, since the part starts up on activation
        // and the flag concerns how it starts.
        hiddenPart->startsHidden = true;
        hidden->SetActive(true);
        line += " starts-hidden active " + std::to_string(hidden->get_activeSelf() ? 1 : 0) + " shown " + std::to_string(hiddenPart->isShown ? 1 : 0);
        ProbeLine("pressable states %s", line.c_str());
    }

    void HitTests()
    {
        VelmoEngine::Camera* camera = TouchInputCamera();
        Transform* eye = Transform::Of(camera);
        VelmoEngine::GameObject* go = NewProbeObject("Touch Button", false);
        // Six units straight ahead of the camera puts the button in view wherever the camera
        // stands in the room. Projecting its position back to the screen gives a touch point that
        // lies over it.
        Transform::Of(go->get_transform())->set_position(eye->get_position() + eye->get_forward() * 6.0f);
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        button = VelmoEngine::Generic::AddComponent<PressablePart>(go);
        go->SetActive(true);
        const Vector3 screen = camera->WorldToScreenPoint(Transform::Of(go->get_transform())->get_position());
        TouchRecord* on = TouchRecord::New();
        on->position = VelmoEngine::Vector2{screen.x, screen.y};
        // The touch begins as held so that the first DropEndedTouch call has a live touch to
        // judge; it is switched to ended further down for the second call.
        on->phase = TouchRecord::kHeld;
        TouchRecord* off = TouchRecord::New();
        off->position = VelmoEngine::Vector2{1.0f, 1.0f};
        // The two digits after "own" are the answers for the button's own collider and for null,
        // in that order.
        std::string line = "on " + std::to_string(button->HitTestTouch(on, nullptr) ? 1 : 0) + " off " +
                           std::to_string(button->HitTestTouch(off, nullptr) ? 1 : 0) + " own " +
                           std::to_string(button->IsOwnCollider(button->partCollider) ? 1 : 0) + std::to_string(button->IsOwnCollider(nullptr) ? 1 : 0);
        // From here on the button already has a touch. The same touch is tested with the second
        // argument true and then false, which shows whether an already tracked touch is turned
        // away or accepted.
        button->TrackTouch(on);
        line += " tracked refuse " + std::to_string(button->HitTest(on, true, nullptr) ? 1 : 0) + " allow " +
                std::to_string(button->HitTest(on, false, nullptr) ? 1 : 0);
        button->DropEndedTouch();
        // Compared by identity, so the digit is 1 only if the very same record is still tracked.
        line += " held kept " + std::to_string(button->trackedTouch == on ? 1 : 0);
        on->phase = TouchRecord::kEnded;
        button->DropEndedTouch();
        line += " ended kept " + std::to_string(button->trackedTouch ? 1 : 0);
        // Without its collider nothing hits.
        button->partCollider = nullptr;
        // Uses the touch position that was over the button earlier, though the record's phase is
        // now ended. This check comes last because the button is left without a collider.
        line += " no collider " + std::to_string(button->HitTestTouch(on, nullptr) ? 1 : 0);
        ProbeLine("pressable hits %s", line.c_str());
    }

    void Report(const char* label)
    {
        ProbeLine("pop %s elapsed %.3f state %d factor %.4f scale %.4f active %d collider %d", label, VelmoEngine::Time::get_time() - pressTime,
                  pop->popState, pop->scaleFactor, pop->scaledTransform->get_localScale().x, pop->get_gameObject()->get_activeSelf() ? 1 : 0,
                  pop->IsColliderEnabled() ? 1 : 0);
    }

    // Press when the clock reaches 10 s, then latch, unlatch and show on
    // frame counts after it; each report runs after the part's own update.
    void OnUpdate3Hook() override
    {
        ModularBehaviour::OnUpdate3Hook();
        if (!pop)
            return;
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        if (pressFrame < 0)
        {
            // Waits on the game clock, not on a frame count, so the room's own start is over
            // before the press. The frame count takes over once the press is made.
            if (VelmoEngine::Time::get_time() < 10.0f)
                return;
            pressFrame = frame;
            const bool answer = pop->SetDown(true);
            // Read from the part and not from the clock, so elapsed times are measured from the
            // moment the part itself counts from.
            pressTime = firstStart = pop->stateStartTime;
            ProbeLine("pop pressed at %.4f state %d setdown %d", pressTime, pop->popState, answer ? 1 : 0);
            return;
        }
        // The press frame returns above, so the switch first runs with a value of 1, and the value
        // grows by one per frame so that each case is met once. The two parts share this counter,
        // and the cases are not in time order. The "half" and "end" labels assume a steady frame
        // rate: at 60 frames per second, 9 and 18 frames after the press are 0.15 s and 0.3 s.
        const int32_t after = frame - pressFrame;
        switch (after)
        {
        case 1:
            // Starts the breathing curve from its beginning. The report at frame 31 comes 30
            // frames later, about 0.5 s at 60 frames per second, which is near the curve's peak of
            // 0.2.
            idle->idleTime = 0.0f;
            // The part is already down, so this shows whether a repeated press starts the move
            // over; firstStart still holds the time of the original one.
            pop->SetDown(true);
            ProbeLine("pop again restarted %d", pop->stateStartTime != firstStart ? 1 : 0);
            break;
        case 31: ReportIdle("running"); break;
        // A time of 0.25 lies between the curve's first key and its peak at 0.5. The report eight
        // frames later shows whether the idle time has moved on from there.
        case 32: idle->SetIdleTime(0.25f); break;
        case 40: ReportIdle("frozen"); break;
        case 41: idle->Latch(false); break;
        case 70: ReportIdle("latched"); break;
        case 9: Report("press half"); break;
        case 18: Report("press end"); break;
        case 30: Report("press held"); break;
        case 36:
            pop->Latch(false);
            pressTime = pop->stateStartTime;
            Report("latched");
            break;
        case 60:
            pop->Unlatch(false);
            // No report in this frame: the part gets its next update first, and case 61 prints the
            // start of the move.
            pressTime = pop->stateStartTime;
            break;
        case 61: Report("hide start"); break;
        case 72: Report("hide half"); break;
        case 84: Report("hidden"); break;
        case 100:
            pop->Show();
            pressTime = pop->stateStartTime;
            Report("show start");
            break;
        case 124: Report("show half"); break;
        case 148: Report("shown"); break;
        default: break;
        }
    }
};

// Two entrances, each with a pop-scale part on a child, their doors leading
// to two records: the arrival modes the level loader hands on at a level's
// start show or hide the parts.
class EntranceArrivalProbe : public ModularBehaviour
{
public:
    // The first part sits under the door to the music record, the second under the door to the
    // rail record; Report prints them in that order.
    PopScalePart* parts[2] = {nullptr, nullptr};

    static LevelRecord* Record(const char* name, int32_t buildIndex)
    {
        auto* record = static_cast<LevelRecord*>(VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<LevelRecord>()));
        record->set_name(xentra_string_new(name));
        record->buildIndex = buildIndex;
        return record;
    }

    static PopScalePart* Entrance(const char* name, LevelRecord* target)
    {
        VelmoEngine::GameObject* door = NewProbeObject(name, false);
        VelmoEngine::Generic::AddComponent<LevelEntrance>(door);
        VelmoEngine::Generic::AddComponent<EntranceDoor>(door)->targetLevel = target;
        VelmoEngine::GameObject* part = NewProbeObject("Part", false);
        Transform::Of(part->get_transform())->set_parent(Transform::Of(door->get_transform()));
        VelmoEngine::GameObject* badge = NewProbeObject("Badge", true);
        Transform::Of(badge->get_transform())->set_parent(Transform::Of(part->get_transform()));
        PopScalePart* pop = VelmoEngine::Generic::AddComponent<PopScalePart>(part);
        // The badge is scaled, not the part's own object, so the object that carries the component
        // and collider is separate from the one that changes size.
        pop->scaledTransform = Transform::Of(badge->get_transform());
        pop->partCollider = VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(part);
        SetRampCurves(pop);
        // Activating the part does not wake it yet, as its parent door is still inactive. The door
        // is activated last, so the door components and the part start up with the hierarchy and
        // references complete.
        part->SetActive(true);
        door->SetActive(true);
        return pop;
    }

    void Report(const char* label)
    {
        std::string text;
        for (PopScalePart* p : parts)
            text += " | state " + std::to_string(p->popState) + " active " + std::to_string(p->scaledObject->get_activeSelf() ? 1 : 0) +
                    " collider " + std::to_string(p->IsColliderEnabled() ? 1 : 0);
        ProbeLine("arrival %s%s", label, text.c_str());
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        LevelRecord* music = Record("Music", 12);
        LevelRecord* rail = Record("Rail", 13);
        parts[0] = Entrance("Door To Music", music);
        parts[1] = Entrance("Door To Rail", rail);
        // Arriving from the music room hides the part of the way back there
        // and pops the other in; the loader's hook is the one it calls.
        ProbeLine("hook set %d", LevelLoader::arrivalPartsHook == &ApplyEntrancePartsForArrival ? 1 : 0);
        // The first argument is the arrival mode: this probe uses 1 for arrival by origin, 0 for
        // the default arrival and 2 for a mode that is neither.
        LevelLoader::arrivalPartsHook(1, music);
        Report("by origin");
        // An arrival by origin with no level of origin, and the default
        // arrival, pop every part in.
        LevelLoader::arrivalPartsHook(1, nullptr);
        Report("by origin from nowhere");
        // Both parts are hidden first; otherwise they could still be showing from the call before,
        // and the default arrival would have nothing visible to change.
        parts[0]->Hide();
        parts[1]->Hide();
        LevelLoader::arrivalPartsHook(0, rail);
        Report("default");
        // Other modes leave the parts as they are.
        parts[0]->Hide();
        // Only the first part was hidden, so the two start out different and a mode that showed or
        // hid both would be noticed. The music record is passed because it is the one that singles
        // out a part under arrival by origin.
        LevelLoader::arrivalPartsHook(2, music);
        Report("other");
    }
};

// Declared ahead because the definition stands at the end, after the includes that only the
// value-driven content needs.
void RegisterValueContentProbe(XentraImage* image);

void RegisterEntranceProbes(XentraImage* image)
{
    RegisterValueContentProbe(image);
    XentraClassBuilder<EntranceArrivalProbe, ModularBehaviour>(image, "GameTests", "EntranceArrivalProbe");
    // FixedStep overrides nothing, so it depends on being registered here as "FixedUpdate";
    // without that entry the chain would be built but never stepped. The hooks need no such entry,
    // as they override base class methods.
    XentraClassBuilder<VerletProbe, ModularBehaviour>(image, "GameTests", "VerletProbe")
        .Field("chain", &VerletProbe::chain, kXentraFieldPrivate)
        .Field("sticks", &VerletProbe::sticks, kXentraFieldPrivate)
        .Method("FixedUpdate", &VerletProbe::FixedStep, kXentraMethodPrivate);
    XentraClassBuilder<PressablePartProbe, ModularBehaviour>(image, "GameTests", "PressablePartProbe")
        .Field("pop", &PressablePartProbe::pop, kXentraFieldPrivate)
        .Field("idle", &PressablePartProbe::idle, kXentraFieldPrivate)
        .Field("button", &PressablePartProbe::button, kXentraFieldPrivate);
}
} // namespace GameTests

// ---- the value-driven room's content ------------------------------------------------
// The content is built on an object that stays inactive (so it runs none of
// the level content's own start-up in the first room); the probe builds its
// groups and runs its frame step itself, with the shared value held at one
// level per phase of 150 frames.
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/RailRooms/ValueDrivenContent.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"

namespace GameTests
{
class ValueContentProbe : public ModularBehaviour
{
public:
    static const int kPhaseFrames = 150;
    // Null until the start has found a usable material, and the frame update does nothing while it
    // is null.
    ValueDrivenLevelContent* content = nullptr;
    SharedParameter* parameter = nullptr;
    int32_t startFrame = -1;

    static Transform* Group(const char* name, int count, float x)
    {
        Transform* root = Transform::Of(NewProbeObject(name, true)->get_transform());
        for (int i = 0; i < count; ++i)
        {
            Transform* child = Transform::Of(NewProbeObject("Item", true)->get_transform());
            // Parented first and placed afterwards in world space, so the item ends up at the
            // given x and at height 0 whatever the root's transform is.
            child->SetParent(root, false);
            child->set_position(Vector3{x + static_cast<float>(i), 0.0f, 0.0f});
        }
        return root;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        XentraString* colour = xentra_string_new("_Color");
        VelmoEngine::Material* base = nullptr;
        // Takes the first material in the scene with the colour property as a template. It looks
        // at shared materials, since asking a renderer for its own material would create a copy on
        // that renderer.
        XentraArrayRef<VelmoEngine::Renderer*> scene = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::Renderer>();
        for (uint32_t i = 0; i < scene.Length() && !base; ++i)
        {
            VelmoEngine::Material* m = scene.At(static_cast<int32_t>(i))->get_sharedMaterial();
            // The engine's own truth test comes first, so a renderer without a material is skipped
            // before HasProperty is called.
            if (VelmoEngine::Object::op_Implicit(m) && m->HasProperty(colour))
                base = m;
        }
        if (!base)
        {
            ProbeLine("value no material");
            return;
        }
        // Each call gives a separate material, so colouring A, colouring B and fading the line do
        // not affect one another or the scene object the template came from.
        auto copy = [base] {
            VelmoEngine::Material* m = xentra_new<VelmoEngine::Material>();
            m->CtorWithMaterial(base);
            return m;
        };
        parameter = VelmoEngine::Generic::AddComponent<SharedParameter>(NewProbeObject("Shared Value", true));
        VelmoEngine::GameObject* go = NewProbeObject("Value Content", false);
        content = VelmoEngine::Generic::AddComponent<ValueDrivenLevelContent>(go);
        // Step 0.4: the third item of a group has both ends clamped to 1.
        content->itemRangeStep = 0.4f;
        content->offsetEnd = 3.0f;
        content->groupARoot = Group("Group A", 3, 0.0f);
        content->groupBRoot = Group("Group B", 1, 5.0f);
        content->groupCRoot = Group("Group C", 2, 8.0f);
        content->objectA = NewProbeObject("Object A", true);
        content->objectB = NewProbeObject("Object B", true);
        content->materialA = copy();
        content->materialB = copy();
        content->colourA = VelmoEngine::Color{1.0f, 0.5f, 0.0f, 1.0f};
        content->colourB = VelmoEngine::Color{0.0f, 0.0f, 1.0f, 1.0f};
        VelmoEngine::GameObject* faded = NewProbeObject("Faded", true);
        content->fadeRenderer = VelmoEngine::Generic::AddComponent<VelmoEngine::LineRenderer>(faded);
        content->fadeRenderer->set_material(copy());
        content->burstAnchor = Transform::Of(NewProbeObject("Burst", true)->get_transform());
        content->parameterSource = parameter;
        // Called by hand after the roots and range settings are filled in, because the inactive
        // object gets no start-up of its own to do it.
        content->BuildGroups();
    }

    std::string Heights(XentraArrayRef<RisingItem*> items)
    {
        std::string text;
        for (uint32_t i = 0; i < items.Length(); ++i)
        {
            RisingItem* r = items.At(static_cast<int32_t>(i));
            char one[48];
            const float y = r->item->get_position().y;
            // Heights that would round to zero are printed as plain 0.000; without this a height
            // of -0.0002 would come out as -0.000 and make equal runs look different. The trailing
            // "s" marks an item whose shown flag is set.
            snprintf(one, sizeof(one), " %.3f%s", std::fabs(y) < 5e-4f ? 0.0f : y, r->shown ? "s" : "");
            text += one;
        }
        return text;
    }

    void Report(int phase)
    {
        const VelmoEngine::Color a = content->materialA->get_color();
        const Vector3 burst = content->burstAnchor->get_position();
        ProbeLine("value phase %d v %.2f A%s | B%s | C%s | colour %.3f %.3f %.3f fade %.3f objects %d%d burst %.2f %.2f %.2f", phase,
                  content->currentValue, Heights(content->groupA).c_str(), Heights(content->groupB).c_str(), Heights(content->groupC).c_str(),
                  a.r, a.g, a.b, content->fadeRenderer->get_material()->GetFloat(xentra_string_new(ValueDrivenLevelContent::kFadeProperty)),
                  content->objectA->get_activeSelf() ? 1 : 0, content->objectB->get_activeSelf() ? 1 : 0, burst.x, burst.y, burst.z);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!content)
            return;
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        // Phases count from the first update that has content, so the time spent before that does
        // not shorten phase 0.
        if (startFrame < 0)
            startFrame = frame;
        // Whole-number division: offsets 0 to 149 are phase 0 and 150 starts phase 1. The check
        // below ends the run after offset 749, before the five-entry table could be read past its
        // end.
        const int32_t phase = (frame - startFrame) / kPhaseFrames;
        // The value rises to the full 1, falls in two steps to 0.31 and returns to the starting
        // 0.4. The first and last phases share a value but reach it from different histories, so
        // their reports can be compared.
        const float levels[] = {0.4f, 1.0f, 0.6f, 0.31f, 0.4f};
        if (phase >= 5)
            return;
        // Happens once, at offset 600, before that frame's step. The anchor is put far from the
        // content, so the phase 4 report shows whether the content has placed it again.
        if ((frame - startFrame) % kPhaseFrames == 0 && phase == 4)
            content->burstAnchor->set_position(Vector3{100.0f, 100.0f, 100.0f});
        // Set before the content's step so that the step works with this frame's level, and set
        // again every frame so that the value is held for the whole phase.
        parameter->SetValue(levels[phase]);
        content->OnUpdateHook();
        // Reports on the last frame of a phase, after the step, so the content has had all 150
        // steps to move towards the level.
        if ((frame - startFrame) % kPhaseFrames == kPhaseFrames - 1)
            Report(phase);
    }
};

void RegisterValueContentProbe(XentraImage* image)
{
    XentraClassBuilder<ValueContentProbe, ModularBehaviour>(image, "GameTests", "ValueContentProbe")
        .Field("content", &ValueContentProbe::content, kXentraFieldPrivate)
        .Field("parameter", &ValueContentProbe::parameter, kXentraFieldPrivate);
}
} // namespace GameTests

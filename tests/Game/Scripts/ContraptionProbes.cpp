// A probe of the activity room's contraption, placed in the room's scene.
// Every frame while the machine runs it reports the current step and the
// six steps' states, the handle (travel, fill, next segment), the pump's
// count, the swivel's jet, the machine's place and speed and each
// segment (state, angle, aligned time, mood); when a step changes, the
// containers' fill counts and colours. Once the handle has been pulled it
// steps the handle, a segment and the wander mover with a frame of no time
// and reports whether their speeds stayed finite, and steps one face's
// expression timers once.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/Contraption.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/HostModules.h"
#include "Managed/Game/ActivityRoom/SpinSegment.h"
#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Utilities/Random.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;

using VelmoEngine::Transform;
using VelmoEngine::Vector3;

class ContraptionProbe : public ModularBehaviour
{
public:
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!machine)
            machine = VelmoEngine::Generic::FindObjectOfType<ContraptionActivity>();
        const int32_t frameNow = VelmoEngine::Time::get_frameCount();
        VariantCarousel* carousel = ActivityRoomContentRequire()->carousel;
        // The script's tap confirms whatever variant the carousel shows: once
        // the swipe has settled, the probe turns it to the contraption's.
        if (!steered && carousel && carousel->state == 2 && VelmoEngine::Time::get_time() >= kSteerTime)
        {
            for (int32_t i = 0; i < carousel->variants.Count(); ++i)
                if (carousel->variants.At(i)->activity && carousel->variants.At(i)->activity->activityId == 1)
                {
                    carousel->SelectVariant(i);
                    carousel->selectionPosition = (static_cast<float>(i) + 0.5f) / static_cast<float>(carousel->variants.Count());
                    carousel->rawSpin = carousel->spinVelocity = Vector3{};
                }
            steered = true;
        }
        if (frameNow % 30 == 0)
        {
            ProbeLine("machine carousel f %d variant %d state %d found %d", frameNow, VariantCarousel::currentVariantId, carousel ? carousel->state : -1,
                      machine ? 1 : 0);
        }
        // Also after the machine's end, which clears the containers away.
        if (trioShown && frameNow % 10 == 0)
            ReportTrio(frameNow);
        if (!machine || !machine->IsRunning() || !machine->handleStep || !machine->stack)
            return;
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        const float now = VelmoEngine::Time::get_time();
        if (machine->currentStep != lastStep)
        {
            lastStep = machine->currentStep;
            ReportStep(frame);
        }
        Report(frame, now);
        if (machine->currentStep == 3 && frame % 10 == 0)
            ReportJet(frame);
        trioShown = trioShown || machine->currentStep >= 3;
        if (!zeroStepDone && machine->handleStep->IsState2())
        {
            StepWithNoTime(frame);
            StepFaceTimers(frame);
        }
    }

    void ReportStep(int32_t frame)
    {
        const RandState& random = GetGlobalRandom();
        ProbeLine("machine step f %d index %d random %u %u %u %u", frame, machine->currentStep, random.x, random.y, random.z, random.w);
        if (machine->currentStep == 1 && machine->alignmentStep->order)
        {
            XentraArrayRef<int32_t> order = machine->alignmentStep->order;
            ProbeLine("machine order %d %d %d", order.Data()[0], order.Data()[1], order.Data()[2]);
        }
        StackingItemArea* area = ActivityRoomContentRequire()->stackingArea;
        if (!area || !area->entries)
            return;
        std::string text = "machine items f " + std::to_string(frame);
        for (int32_t i = 0; i < area->entries.Count(); ++i)
        {
            StackingItem* item = area->entries.At(i) ? area->entries.At(i)->item : nullptr;
            if (!item || !item->fill)
                continue;
            const VelmoEngine::Color c = item->fill->material ? item->fill->material->get_color() : VelmoEngine::Color{};
            char part[96];
            snprintf(part, sizeof part, " item %d %d %.3f %.3f %.3f", i, item->fill->count, c.r, c.g, c.b);
            text += part;
        }
        ProbeLine("%s", text.c_str());
    }

    void Report(int32_t frame, float now)
    {
        HandleStepModule* h = machine->handleStep;
        const Vector3 at = Transform::Of(machine)->get_position();
        ProbeLine("machine f %d t %.4f step %d states %d %d %d %d %d %d handle %.4f %.4f %d %d strokes %.4f jet %d walk %d at %.3f %.3f speed %.4f "
                  "solve %.4f head %.3f",
                  frame, now, machine->currentStep, machine->handleStep->state, machine->alignmentStep->state, machine->pumpStep->state,
                  machine->fillStep->state, machine->finaleStep->state, machine->closingStep->state, h->value, h->fill, h->segmentIndex,
                  h->HasTouches() ? 1 : 0, machine->pumpStep->strokeCount, machine->swivel->IsEmitting() ? 1 : 0,
                  machine->walkColumn->walking ? 1 : 0, at.x, at.z, machine->wander->speed, machine->alignmentStep->solveTimer,
                  machine->head->popAmount);
        std::string text = "machine segs f " + std::to_string(frame);
        for (int32_t i = 0; i < machine->stack->Count(); ++i)
        {
            SpinSegment* s = machine->stack->At(i);
            const Vector3 forward = s->drum->get_forward();
            char part[128];
            snprintf(part, sizeof part, " seg %d %d %.2f %.3f %.3f %d %.3f %.3f", i, s->state, s->angle, forward.x, forward.z,
                     s->face->happy ? 1 : 0, s->alignedTime, s->spinSpeedTarget);
            text += part;
        }
        ProbeLine("%s", text.c_str());
        // The pump's progress as the swivel has it, and its emitter.
        if (machine->currentStep >= 2)
        {
            VelmoEngine::ParticleSystem* emitter = machine->swivel->pumpMount ? machine->swivel->pumpMount->particles : nullptr;
            ProbeLine("machine pump f %d progress %.4f emitter %d", frame, machine->swivel->pumpProgress,
                      emitter && emitter->get_isPlaying() ? 1 : 0);
        }
    }

    // The jet's nozzle (where its drops leave and which way) and each
    // container's place and fill count.
    void ReportJet(int32_t frame)
    {
        Transform* nozzle = machine->swivel->jetMount ? machine->swivel->jetMount->source : nullptr;
        StackingItemArea* area = ActivityRoomContentRequire()->stackingArea;
        if (!nozzle || !area || !area->entries)
            return;
        const Vector3 at = nozzle->get_position(), forward = nozzle->get_forward();
        char head[160];
        snprintf(head, sizeof head, "machine jet f %d nozzle %.2f %.2f %.2f dir %.2f %.2f %.2f", frame, at.x, at.y, at.z, forward.x, forward.y,
                 forward.z);
        std::string text = head;
        for (int32_t i = 0; i < area->entries.Count(); ++i)
        {
            StackingItem* item = area->entries.At(i) ? area->entries.At(i)->item : nullptr;
            if (!item)
                continue;
            const Vector3 p = Transform::Of(item)->get_position();
            char part[96];
            snprintf(part, sizeof part, " item %d %.2f %.2f %.2f %d", i, p.x, p.y, p.z, item->fill ? item->fill->count : -1);
            text += part;
        }
        ProbeLine("%s", text.c_str());
    }

    // From the fill on: each creature's state, the entry of the container it
    // holds (-1 none) and whether that is ready, the trio's ready time; each
    // container's place on the screen (top-left pixels), its fill count,
    // consume state and whether it is shown.
    void ReportTrio(int32_t frame)
    {
        ActivityRoomContent* content = ActivityRoomContentRequire();
        StackingItemArea* area = content->stackingArea;
        CreatureTrio* trio = content->creatureTrio;
        WorldRoot* root = GameRootGet<WorldRoot>();
        VelmoEngine::Camera* camera = root ? root->mainCamera : nullptr;
        if (!area || !area->entries || !trio || !camera)
            return;
        char head[64];
        snprintf(head, sizeof head, "machine trio f %d ready %.3f", frame, trio->readyTimer);
        std::string text = head;
        for (TrioCreature* c : {trio->creature1, trio->creature2, trio->creature3})
        {
            int32_t held = -1;
            for (int32_t i = 0; i < area->entries.Count(); ++i)
                if (c->item && area->entries.At(i)->item == static_cast<VelmoEngine::Component*>(c->item))
                    held = i;
            char part[48];
            snprintf(part, sizeof part, " c %d %d %d %d", c->creatureId, c->state, held, c->HasReadyItem() ? 1 : 0);
            text += part;
        }
        for (int32_t i = 0; i < area->entries.Count(); ++i)
        {
            StackingItem* item = area->entries.At(i)->item;
            if (!item)
                continue;
            const Vector3 p = camera->WorldToScreenPoint(Transform::Of(item)->get_position());
            char part[80];
            snprintf(part, sizeof part, " i %d %.0f %.0f %d %d %d", i, p.x, 768.0f - p.y, item->fill ? item->fill->count : -1,
                     item->consume ? item->consume->state : -1, item->get_gameObject()->get_activeInHierarchy() ? 1 : 0);
            text += part;
        }
        ProbeLine("%s", text.c_str());
    }

    // A frame of no time: the handle's spring, a segment's spin and pose and
    // the wander mover must keep finite speeds.
    void StepWithNoTime(int32_t frame)
    {
        zeroStepDone = true;
        HandleStepModule* h = machine->handleStep;
        SpinSegment* s = machine->stack->At(0);
        s->spinSpeed = 120.0f;
        h->StepHandle(0.0f);
        s->UpdateSpin(0.0f);
        s->UpdatePose(0.0f);
        machine->wander->Move(0.0f);
        ProbeLine("machine nodt f %d handle %d %.4f segment %d %.4f %.4f", frame, std::isfinite(h->velocity) ? 1 : 0, h->velocity,
                  std::isfinite(s->spinSpeed) && std::isfinite(s->spinSpeedTarget) ? 1 : 0, s->spinSpeed, s->spinSpeedTarget);
    }

    // A face turned unhappy after a happy spell: one face step of 0.1 s must
    // run both its unhappy and its happy timer on. Every value the step
    // touches is put back, and the face's transforms are written afresh by
    // the next frame's pose.
    void StepFaceTimers(int32_t frame)
    {
        SpinSegment* s = machine->stack->At(1);
        SegmentFace* f = s->face;
        const bool happy = f->happy, aligned = s->aligned;
        const float happyBlend = f->happyBlend, sinceMood = f->timeSinceMoodChange, blink = f->blinkTimer;
        const float happyTime = s->happyTime, unhappyTime = s->unhappyTime, sinceLaunch = s->sinceLaunch, sinceCollapse = s->sinceCollapse;
        const float celebration = s->celebrationBlend;
        std::vector<std::pair<float, Vector3>> glances;
        for (int32_t i = 0; f->features && i < f->features.Count(); ++i)
            glances.emplace_back(f->features.At(i)->nextGlanceTimer, f->features.At(i)->glanceOffset);
        f->happy = s->aligned = false;
        s->happyTime = 0.5f;
        s->unhappyTime = 0.2f;
        s->UpdateFace(0.1f);
        ProbeLine("machine face f %d happy %.3f unhappy %.3f", frame, s->happyTime, s->unhappyTime);
        f->happy = happy;
        s->aligned = aligned;
        f->happyBlend = happyBlend;
        f->timeSinceMoodChange = sinceMood;
        f->blinkTimer = blink;
        s->happyTime = happyTime;
        s->unhappyTime = unhappyTime;
        s->sinceLaunch = sinceLaunch;
        s->sinceCollapse = sinceCollapse;
        s->celebrationBlend = celebration;
        for (int32_t i = 0; i < static_cast<int32_t>(glances.size()); ++i)
        {
            f->features.At(i)->nextGlanceTimer = glances[i].first;
            f->features.At(i)->glanceOffset = glances[i].second;
        }
    }

    ContraptionActivity* machine = nullptr;
    int32_t lastStep = -2;
    bool zeroStepDone = false;
    bool steered = false;
    bool trioShown = false;
    static constexpr float kSteerTime = 4.8f;
};

// The same reports from a room played as a whole: the machine is reached by
// the carousel's own turns, and no step is taken with a frame of no time.
// The room's one generator serves every toy in it, so the draws the machine
// meets depend on all the room drew before, and the script's touches follow
// two of them: the segments' coupling order and the point the containers
// are thrown to. The probe holds those two to what the script was set for
// (and says when it had to), and so the play holds whatever was drawn.
class ContraptionWatchProbe : public ContraptionProbe
{
public:
    ContraptionWatchProbe()
    {
        steered = true;
        zeroStepDone = true;
    }

    void OnUpdateHook() override
    {
        ContraptionProbe::OnUpdateHook();
        WatchDisplays();
        if (!machine || !machine->IsRunning())
            return;
        if (!orderHeld)
            HoldOrder();
        if (!throwHeld && machine->fillStep->eventDone && machine->fillStep->eventDone.Data()[0])
            HoldThrow();
    }

    // The first frame each host's display item is lit: its property's
    // value, and whether the host's burst plays under that item's anchor.
    void WatchDisplays()
    {
        HostPair* pair = ActivityRoomContentRequire()->hostPair;
        if (!pair)
            return;
        HostCharacter* hosts[2] = {pair->firstHost, pair->secondHost};
        for (int h = 0; h < 2; ++h)
        {
            UnlockDisplayModule* display = hosts[h] ? hosts[h]->unlockDisplay : nullptr;
            for (int32_t i = 0; display && display->items && i < display->items.Count() && i < kWatchedItems; ++i)
            {
                UnlockDisplayItem* item = display->items.At(i);
                auto* burst = static_cast<VelmoEngine::ParticleSystem*>(display->burst);
                if (burst && burst->get_isPlaying() && Transform::Of(burst)->get_parent() == item->anchor)
                    burstSeen[h][i] = true;
                const float value = hosts[h]->materialCycle->sharedMaterial->GetFloatID(item->propertyId);
                if (lit[h][i] || value <= 0.0f)
                    continue;
                lit[h][i] = true;
                ProbeLine("host %d item %d lit f %d value %.2f burst %d", hosts[h]->hostId, item->id, VelmoEngine::Time::get_frameCount(),
                          value, burstSeen[h][i] ? 1 : 0);
            }
        }
    }

    void HoldOrder()
    {
        orderHeld = true;
        XentraArrayRef<int32_t> order = machine->alignmentStep->order;
        if (!order || order.Length() != 3)
        {
            ProbeLine("machine held order none");
            return;
        }
        int32_t* o = order.Data();
        ProbeLine("machine held order drawn %d %d %d to %d %d %d", o[0], o[1], o[2], kOrder[0], kOrder[1], kOrder[2]);
        for (int i = 0; i < 3; ++i)
            o[i] = kOrder[i];
    }

    // Once the heap is in the air: thrown elsewhere, it is thrown again, a
    // frame later, to the script's point.
    void HoldThrow()
    {
        throwHeld = true;
        StackingItemArea* area = ActivityRoomContentRequire()->stackingArea;
        if (!area || !area->entries)
            return;
        const Vector3 kThrowPoint{kThrow[0], kThrow[1], kThrow[2]};
        Vector3 drawn{};
        bool found = false;
        for (int32_t i = 0; i < area->entries.Count(); ++i)
        {
            StackingItem* item = area->entries.At(i) ? area->entries.At(i)->item : nullptr;
            if (!item)
                continue;
            if (!found)
                drawn = item->launchTo;
            found = true;
            if ((item->launchTo - kThrowPoint).get_magnitude() > 1e-3f)
                item->Launch(kThrowPoint);
        }
        ProbeLine("machine held throw f %d drawn %.4f %.4f %.4f to %.4f %.4f %.4f", VelmoEngine::Time::get_frameCount(), drawn.x, drawn.y,
                  drawn.z, kThrowPoint.x, kThrowPoint.y, kThrowPoint.z);
    }

    bool orderHeld = false;
    bool throwHeld = false;
    static constexpr int32_t kWatchedItems = 4;
    bool lit[2][kWatchedItems] = {};
    bool burstSeen[2][kWatchedItems] = {};
    static constexpr int32_t kOrder[3] = {1, 0, 2};
    static constexpr float kThrow[3] = {3.0f, -1.3f, 3.0868f};
};

void RegisterContraptionProbes(XentraImage* image)
{
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ContraptionProbe, ModularBehaviour>(image, "GameTests", "ContraptionProbe")
        .Field("machine", &ContraptionProbe::machine, hidden)
        .Field("lastStep", &ContraptionProbe::lastStep, hidden)
        .Field("zeroStepDone", &ContraptionProbe::zeroStepDone, hidden)
        .Field("steered", &ContraptionProbe::steered, hidden)
        .Field("trioShown", &ContraptionProbe::trioShown, hidden);
    XentraClassBuilder<ContraptionWatchProbe, ContraptionProbe>(image, "GameTests", "ContraptionWatchProbe")
        .Field("orderHeld", &ContraptionWatchProbe::orderHeld, hidden)
        .Field("throwHeld", &ContraptionWatchProbe::throwHeld, hidden);
}
} // namespace GameTests

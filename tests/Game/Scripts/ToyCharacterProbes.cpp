// Probes of the toy character, placed in the activity room's scene: they
// start the character's activity and log, every few frames, the lid, the
// play area, the toys' motion and the hosts they circle.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/GrowingHead.h"
#include "Managed/Game/ActivityRoom/HandHeldItems.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"
#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/Game/ActivityRoom/ToyFeed.h"
#include "Managed/Game/ActivityRoom/ToyLauncher.h"
#include "Managed/Game/ActivityRoom/ToyLift.h"
#include "Managed/Game/ActivityRoom/ToyStateModules.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/ActivityRoom/ToySteps.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
void Probe(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

// Marks the running step done without its finish while it comes before
// the given one.
void PassStepsBefore(ToyActivity* character, int32_t step)
{
    const int32_t current = character->GetCurrentStep();
    if (current >= 1 && current < step)
        character->steps.At(current)->state = 2;
    character->tilt->launching = false;
}

// Where a toy is and whom it circles: 0 nobody, 1 and 2 the hosts, 3 the
// character.
int TargetOf(OrbitBodyModule* body, ActivityRoomContent* content)
{
    if (!body || !Object::op_Implicit(body->target))
        return 0;
    if (content->hostPair && body->target == Transform::Of(content->hostPair->firstHost))
        return 1;
    if (content->hostPair && body->target == Transform::Of(content->hostPair->secondHost))
        return 2;
    return body->target == Transform::Of(content->handRig) ? 3 : 9;
}

std::string ToyState(PoppingToy* toy, ActivityRoomContent* content)
{
    const Vector3 p = Transform::Of(toy)->get_position();
    OrbitBodyModule* m = toy->motion;
    const Vector3 c = m && m->target ? m->Center() : Vector3{};
    const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(p);
    char text[320];
    std::snprintf(text, sizeof(text), "sx %.0f sy %.0f on %d x %.2f y %.2f z %.2f active %d moving %d attached %d held %d target %d speed %.3f radius %.3f",
                  screen.x, 768.0f - screen.y, toy->get_gameObject()->get_activeSelf() ? 1 : 0, p.x, p.y, p.z, m && m->active ? 1 : 0, m ? 1 : 0,
                  m && m->attached ? 1 : 0, toy->IsHeld() ? 1 : 0, TargetOf(m, content), m ? m->speed : 0.0f,
                  std::sqrt((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z)));
    return text;
}
} // namespace

// Starts the toy character's activity on its tenth frame, then logs every
// tenth frame.
class ToyCharacterProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    int32_t balloonState = -1;
    int32_t balloonFloated = -1;

    // Each frame the balloon turns from its path to floating, and the frame
    // after, with its wobble's amplitude.
    void LogBalloonFloating(FloatingToy* balloon)
    {
        if (balloonState == FloatingToy::kEntering && balloon->state == FloatingToy::kFloating)
        {
            balloonFloated = frame;
            Probe("balloon floats frame %d wobble %.4f", frame, balloon->wobbleAmplitude);
        }
        else if (balloonFloated >= 0 && frame == balloonFloated + 1)
            Probe("balloon floats next frame %d wobble %.4f", frame, balloon->wobbleAmplitude);
        balloonState = balloon->state;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        ActivityRoomContent* content = ActivityRoomContentGet();
        ToyActivity* character = content ? content->handRig : nullptr;
        if (frame == 1)
            Probe("toy start content %d character %d", content ? 1 : 0, character ? 1 : 0);
        if (!character)
            return;
        // Started here, the machine is put away as its delivery would: at
        // home its touch zone takes the touches round the character.
        if (frame == 10)
        {
            content->carousel->get_gameObject()->SetActive(false);
            character->get_gameObject()->SetActive(true);
            character->StartActivity();
        }
        // The lift step lets the launcher go when it starts; here the
        // balloon waits for the probe's own arming.
        if (frame < 600 && character->liftStep->IsState1())
            character->tilt->launching = false;
        FloatingToy* balloon = static_cast<FloatingToy*>(content->playArea->extraToy);
        // The launcher armed from its slots: the balloon goes up on the next
        // beat.
        if (frame == 600)
            character->tilt->StartLaunching(true);
        LogBalloonFloating(balloon);
        if (frame % 10 != 0)
            return;
        LidStep* lid = character->lidStep;
        ToyPlayArea* area = content->playArea;
        PoppingToy* a = area->popToyA;
        PoppingToy* b = area->popToyB;
        Transform* cap = lid->cap;
        const Vector3 capAt = cap->get_position();
        HostCharacter* host2 = content->hostPair->secondHost;
        Probe("toy frame %d time %.3f step %d lid %d phase %d miss %.3f open %.3f cap %.2f showing %d next %d shown %d orbiting %d "
              "countdown %d top %.3f",
              frame, VelmoEngine::Time::get_time(), character->GetCurrentStep(), lid->state, lid->phase, lid->missTapTimer, lid->openTimer,
              capAt.y, area->IsShowing() ? 1 : 0, area->nextIndex, area->AllShown() ? 1 : 0,
              character->attachedBodies ? character->attachedBodies.Count() : -1, host2->reactionCountdown,
              lid->topPiece->get_localScale().y);
        Probe("toy a frame %d %s", frame, ToyState(a, content).c_str());
        Probe("toy b frame %d %s", frame, ToyState(b, content).c_str());
        Probe("toy c frame %d %s", frame, ToyState(area->spareToy, content).c_str());
        const Vector3 at = Transform::Of(balloon)->get_position();
        const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(at);
        Probe("toy f frame %d sx %.0f sy %.0f state %d x %.2f y %.2f z %.2f excitement %.3f smoothed %.3f shake %.3f response %.3f lift %.3f "
              "width %.3f follower %d scale %.3f slot %d cue %.3f handlers %d launching %d delay %.3f",
              frame, screen.x, 768.0f - screen.y, balloon->state, at.x, at.y, at.z, balloon->excitement, balloon->smoothedExcitement,
              balloon->shakeTimer, balloon->response, balloon->liftSpeed, balloon->followerWidth,
              balloon->follower && balloon->follower->get_gameObject()->get_activeSelf() ? 1 : 0, Transform::Of(balloon)->get_localScale().x, character->tilt->nextSlot,
              character->tilt->cueSource ? character->tilt->cueSource->timer : -9.0f,
              character->tilt->cueSource && character->tilt->cueSource->callbacks ? character->tilt->cueSource->callbacks.Count() : -1,
              character->tilt->launching ? 1 : 0, character->tilt->launchDelay);
    }
};

// Grows the toy character's head: the lid step is passed (the probe
// starts the activity and skips to the trio step), the head is brought to
// its first stage, its mouth zone and body are asked directly with touches
// made here, the input script holds and pulls the head, then the stages
// are filled one after the other up to the last. Logs every fifth frame.
class GrowingHeadProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;

    TouchRecord* TouchAt(Vector3 world, float dx, float dy)
    {
        TouchRecord* t = TouchRecord::New();
        const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(world);
        t->position = t->startPosition = t->previousPosition = VelmoEngine::Vector2{screen.x + dx, screen.y + dy};
        t->phase = TouchRecord::kBegan;
        return t;
    }

    void Checks(ToyActivity* character, GrowingHeadModule* head, const char* label)
    {
        const Vector3 at = head->headTransform->get_position();
        // Low on the drum, below the hand-held items on the head's anchors
        // (their colliders are in front of the body higher up).
        const Vector3 drum = Transform::Of(character)->get_position() + Vector3{0.0f, 0.2f, 0.0f};
        TouchRecord* mouth = TouchAt(at, 0.0f, 0.0f);
        TouchRecord* beside = TouchAt(at, 200.0f, 0.0f);
        TouchRecord* body = TouchAt(drum, 0.0f, 0.0f);
        const float inf = std::numeric_limits<float>::infinity();
        // The creatures walk after their items, which ride on the head: for
        // the checks their colliders are off, so that the drum is the first
        // thing under the finger.
        CreatureTrio* trio = ActivityRoomContentGet()->creatureTrio;
        TrioCreature* creatures[] = {trio->creature1, trio->creature2, trio->creature3};
        XentraArrayRef<VelmoEngine::Collider*> colliders[3];
        for (int i = 0; i < 3; ++i)
        {
            colliders[i] = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(creatures[i]));
            for (uint32_t c = 0; c < colliders[i].Length(); ++c)
                colliders[i].At(c)->set_enabled(false);
        }
        Probe("head check %s behind %d infront %d nodepth %d beside %d body %d bodybeside %d take %d takebeside %d takebody %d", label,
              head->IsInMouthZone(mouth, at.z - 1.0f) ? 1 : 0, head->IsInMouthZone(mouth, at.z + 1.0f) ? 1 : 0,
              head->IsInMouthZone(mouth, -inf) ? 1 : 0, head->IsInMouthZone(beside, -inf) ? 1 : 0, head->TouchHitsBody(body, false) ? 1 : 0,
              head->TouchHitsBody(beside, false) ? 1 : 0, character->TryTakeTouch(mouth, -inf) ? 1 : 0,
              character->TryTakeTouch(beside, -inf) ? 1 : 0, character->TryTakeTouch(body, -inf) ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            for (uint32_t c = 0; c < colliders[i].Length(); ++c)
                colliders[i].At(c)->set_enabled(true);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        ActivityRoomContent* content = ActivityRoomContentGet();
        ToyActivity* character = content ? content->handRig : nullptr;
        GrowingHeadModule* head = character ? character->head : nullptr;
        if (!head)
        {
            if (frame == 1)
                Probe("head missing");
            return;
        }
        // The machine hides the character until it delivers it.
        if (frame == 10)
        {
            character->get_gameObject()->SetActive(true);
            character->StartActivity();
        }
        // The lid is passed, and the steps after it marked done without their
        // finishes (the item arrival's would bring the head out, the
        // feeding's jump it to its last stage): the activity moves on, a step
        // a frame, to the trio step.
        if (frame == 12)
            character->SkipToStep(1);
        if (frame >= 12 && frame < 20)
            PassStepsBefore(character, 5);
        // The character takes touches only until its timed launch is done:
        // marked not done, it keeps them for the head's checks.
        if (frame == 19)
            character->timedLaunchStep->state = 0;
        if (frame == 20)
        {
            Checks(character, head, "stage0");
            head->NextStage();
        }
        if (frame == 80)
            Checks(character, head, "stage1");
        // Filled by the probe as the feed step would: the next stage.
        if (frame == 600)
            head->NextStage();
        if (frame == 680 || frame == 740 || frame == 800)
            head->fillA = head->fillB = 1.0f;
        if (frame == 860)
            head->NextStage();
        // The first hand-held item thrown home, then all taken in hand again.
        HandHeldItemTray* tray = static_cast<HandHeldItemTray*>(content->landingTray);
        HandHeldConsumableItem* item = tray->handHeldItems.At(0);
        if (frame == 862)
            item->Throw();
        if (frame == 900)
            head->ResetHead();
        if (frame == 905)
            tray->ResetAll();
        // Out again to its second stage, then jumped to its last, as a feed
        // step ended early does.
        if (frame == 910 || frame == 911)
            head->NextStage();
        if (frame == 950)
            head->JumpToFinal();
        if (frame % 5 != 0 && !(frame >= 800 && frame <= 840))
            return;
        const Vector3 at = head->headTransform->get_position();
        const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(at);
        std::string scales, links;
        char text[64];
        for (int32_t i = 0; i < head->stages.Count(); ++i)
        {
            std::snprintf(text, sizeof(text), " s%d %.3f", i + 1, head->stages.At(i)->part->get_localScale().y);
            scales += text;
        }
        Transform* self = Transform::Of(character);
        for (uint32_t i = 0; i < head->neckChain->links.Length(); ++i)
        {
            ChainLink* l = head->neckChain->links.At(i);
            std::snprintf(text, sizeof(text), " l%u %.3f", i, Vector3::Distance(l->link->get_position(), self->TransformPoint(l->characterPosition)));
            links += text;
        }
        WobbleGroup* wobble = head->wobbleGroups.At(0);
        const Vector3 itemAt = Transform::Of(item)->get_position(), itemScale = Transform::Of(item)->get_localScale();
        std::snprintf(text, sizeof(text), " item %d", item->mode);
        links += text;
        std::snprintf(text, sizeof(text), " lit %d", item->highlight->get_gameObject()->get_activeSelf() ? 1 : 0);
        links += text;
        std::snprintf(text, sizeof(text), " onanchor %.3f", item->anchor ? Vector3::Distance(itemAt, item->anchor->get_position()) : -1.0f);
        links += text;
        std::snprintf(text, sizeof(text), " home %.3f", Vector3::Distance(itemAt, item->homePosition));
        links += text;
        std::snprintf(text, sizeof(text), " throw %.3f notices %d", item->throwTimer, item->landingNotices);
        links += text;
        std::snprintf(text, sizeof(text), " smallest %.3f", std::min(itemScale.x, std::min(itemScale.y, itemScale.z)));
        links += text;
        StagePart* second = head->stages.At(1);
        Probe("head frame %d stage %d timer %.3f visible %d sx %.0f sy %.0f x %.3f y %.3f z %.3f top %.3f held %d release %.3f releasing %d "
              "ratio %.3f phase %.3f over %.3f gulp %.3f items %d empty %d wobble %.3f tilt %.3f heldtilt %d jaw %.3f weight %.3f settled %d eye %.3f%s%s",
              frame, head->stage, head->stageTimer, head->headTransform->get_gameObject()->get_activeSelf() ? 1 : 0, screen.x, 768.0f - screen.y,
              at.x, at.y, at.z, head->bodyTop.y, head->HoldsTouch() ? 1 : 0, head->releaseTimer, head->IsReleasing() ? 1 : 0, head->stretchRatio,
              head->stretchPhase, head->overStretch, head->gulpTimer, wobble->items ? static_cast<int>(wobble->items.Length()) : -1,
              head->wobbleGroups.At(1)->items ? static_cast<int>(head->wobbleGroups.At(1)->items.Length()) : -1,
              wobble->root->get_localScale().x, Quaternion::Angle(self->get_rotation(), character->tilt->restRotation),
              character->tilt->headHeld ? 1 : 0, second->poseRootB->get_localPosition().y,
              second->blendSnapshots.At(1)->renderers.At(0)->GetBlendShapeWeight(1), head->IsFinalAndSettled() ? 1 : 0,
              head->CurrentPart() ? head->CurrentPart()->part->GetChild(1)->get_localScale().y : -1.0f, scales.c_str(),
              links.c_str());
    }
};

// Feeds the toy character: the input script pulls its lid open, the toys
// come out and circle it while the head is still inside (stage 0); the
// probe then brings the head out to its second stage, as the launched toy
// reaching it would, and the circling toys feed it up to the last stage.
class ToyFeedProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        ActivityRoomContent* content = ActivityRoomContentGet();
        ToyActivity* character = content ? content->handRig : nullptr;
        if (!character || !character->feedStep)
            return;
        // The machine hides the character until it delivers it.
        if (frame == 10)
        {
            character->get_gameObject()->SetActive(true);
            character->StartActivity();
        }
        // Opened by the script, the lift and the item arrival are passed
        // without their finishes: the head stays inside until the probe
        // brings it out.
        if (frame > 10 && frame < 200)
            PassStepsBefore(character, 3);
        GrowingHeadModule* head = character->head;
        FeedStep* feed = character->feedStep;
        if (frame == 330)
        {
            head->NextStage();
            head->NextStage();
        }
        if (frame % 5 != 0)
            return;
        PuffStream* b = feed->puffStreams.At(0);
        PuffStream* a = feed->puffStreams.At(1);
        Probe("feed frame %d step %d state %d stage %d settled %d fillA %.3f fillB %.3f nearA %d nearB %d near %d feeding %d "
              "activeB %d emitB %d activeA %d emitA %d playing %d rate %.3f base %.3f pulse %.3f amount %.3f orbiting %d angleA %.1f "
              "angleB %.1f radiusB %.3f",
              frame, character->GetCurrentStep(), feed->state, head->stage, head->IsFinalAndSettled() ? 1 : 0, head->fillA, head->fillB,
              feed->nearA ? 1 : 0, feed->nearB ? 1 : 0, feed->IsNear(feed->toyB) ? 1 : 0, feed->feeding ? 1 : 0, b->active ? 1 : 0,
              b->emitting ? 1 : 0, a->active ? 1 : 0, a->emitting ? 1 : 0, feed->stream->get_isPlaying() ? 1 : 0,
              feed->stream->get_emission().get_rateOverTimeMultiplier(), feed->streamBaseRate, head->pulseTimer, head->pulseAmount,
              character->attachedBodies.Count(), feed->AngleOf(feed->toyA), feed->AngleOf(feed->toyB),
              b->particles->get_shape().get_radius());
    }
};

// The lift, the item arrival and the timed launch, played by the script:
// the activity starts at frame 10; every fifth frame the steps, the carried
// toy, the rim, the lid's pushes, the launcher, the head and the balloon.
class ToyLiftProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ++frame;
        ActivityRoomContent* content = ActivityRoomContentGet();
        ToyActivity* character = content ? content->handRig : nullptr;
        if (!character || !character->liftStep)
            return;
        // Delivered by the machine, the activity runs while the machine is
        // away; started here, the machine is put away so that it does not
        // take the touches round it.
        if (frame == 10)
        {
            content->carousel->get_gameObject()->SetActive(false);
            character->get_gameObject()->SetActive(true);
            character->StartActivity();
        }
        if (frame % 5 != 0)
            return;
        LiftStep* lift = character->liftStep;
        ItemArrivalStateModule* arrival = character->itemArrivalStep;
        TimedLaunchStateModule* launch = character->timedLaunchStep;
        GrowingHeadModule* head = character->head;
        TiltLauncherModule* tilt = character->tilt;
        PoppingToy* kept = content->playArea->spareToy;
        const Vector3 rim = lift->rim->get_localScale();
        const Vector3 headAt = head->headTransform->get_position();
        Probe("lift frame %d step %d state %d carrying %d toy %d lift %.3f hover %.3f hoverTime %.3f release %.3f stash %.3f gulp %.3f "
              "proximity %.3f approach %.3f away %.3f rimx %.3f rimy %.3f innerx %.3f pushx %.3f pushy %.3f basex %.3f launching %d "
              "slots %d lean %.3f arrival %d wait %.3f ease %.3f marked %d timed %d timer %.3f launches %d stage %d share %.3f tremble %.3f "
              "headx %.2f heady %.2f headz %.2f touches %d dropx %.2f dropy %.2f dropz %.2f inHand %d popping %d",
              frame, character->GetCurrentStep(), lift->state, lift->carrying ? 1 : 0,
              lift->toy == kept ? 3 : (lift->toy == content->playArea->popToyA ? 1 : (lift->toy == content->playArea->popToyB ? 2 : 0)),
              lift->liftTimer, lift->hoverTimer, lift->hoverTime, lift->releaseTimer, lift->stashTimer, lift->gulpTimer, lift->proximity,
              lift->approachTime, lift->awayTime, rim.x, rim.y, lift->rimInner->get_localScale().x, character->lidStep->topExtraSquash.x,
              character->lidStep->topExtraSquash.y, character->lidStep->baseExtraSquash.x, tilt->launching ? 1 : 0, tilt->fromSlots ? 1 : 0,
              tilt->leanTimer, arrival->state, arrival->waitTime, arrival->easeTime, arrival->marked ? 1 : 0, launch->state, launch->timer,
              launch->launchCount, head->stage, head->response.x, head->response.y, headAt.x, headAt.y, headAt.z,
              character->CanReceiveTouches() ? 1 : 0, lift->dropPoint.x, lift->dropPoint.y, lift->dropPoint.z,
              static_cast<HandHeldItemTray*>(content->landingTray)->CountInHand(),
              (content->playArea->popToyA->IsPopping() ? 1 : 0) + (content->playArea->popToyB->IsPopping() ? 1 : 0));
        const char* names[3] = {"a", "b", "c"};
        PoppingToy* toys[3] = {content->playArea->popToyA, content->playArea->popToyB, kept};
        for (int i = 0; i < 3; ++i)
        {
            const Vector3 scale = Transform::Of(toys[i])->get_localScale();
            Probe("toy %s frame %d %s pinned %d sx3 %.3f sy3 %.3f", names[i], frame, ToyState(toys[i], content).c_str(),
                  toys[i]->IsPinned() ? 1 : 0, scale.x, scale.y);
        }
        FloatingToy* balloon = tilt->CurrentToy();
        const Vector3 p = Transform::Of(balloon)->get_position();
        const Vector3 screen = TouchInputCamera()->WorldToScreenPoint(p);
        Probe("toy f frame %d state %d x %.2f y %.2f z %.2f sx %.0f sy %.0f response %.3f excitement %.3f below %d", frame, balloon->state,
              p.x, p.y, p.z, screen.x, 768.0f - screen.y, balloon->response, balloon->smoothedExcitement,
              balloon->IsBelowAnchor(headAt) ? 1 : 0);
    }
};

void RegisterToyCharacterProbes(XentraImage* image)
{
    XentraClassBuilder<ToyCharacterProbe, ModularBehaviour>(image, "GameTests", "ToyCharacterProbe");
    XentraClassBuilder<GrowingHeadProbe, ModularBehaviour>(image, "GameTests", "GrowingHeadProbe");
    XentraClassBuilder<ToyFeedProbe, ModularBehaviour>(image, "GameTests", "ToyFeedProbe");
    XentraClassBuilder<ToyLiftProbe, ModularBehaviour>(image, "GameTests", "ToyLiftProbe");
}
} // namespace GameTests

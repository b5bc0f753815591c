// Probes placed in the toy room's own scene. The scene probe: the 2D world the room set
// as it began, then every 60 frames where each toy under "Toys" is, where
// the camera is, and which stop the room's mechanism is at; for each toy
// whether it is dragged and its visual's width against its rest width.
//
// Its frame numbers count the room's own frames, from the first in which
// the room's view stands: that frame is the play's 120th (2 s of the input
// script's clock; the game's own clock reads 0.04 s there), so probe frame
// N is the player's frame N + 120 (screenshot frame-000(N+120).png).
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxAnimator.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxAttention.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxFollowers.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxModules.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxRig.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/ToyRoom/Recycler/RecyclerModules.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModel.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/Toys/DragHandler2D.h"
#include "Managed/Game/ToyRoom/Toys/RocketToy.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumModules.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumPuppet.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Platform/Xentra/XentraCorlibCollections.h"
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// A finger just down at the screen point of the world point.
TouchRecord* BeganFinger(VelmoEngine::Camera* camera, Vector3 world)
{
    const Vector3 screen = camera->WorldToScreenPoint(world);
    TouchRecord* r = TouchRecord::New();
    r->position = r->startPosition = r->previousPosition = VelmoEngine::Vector2{screen.x, screen.y};
    r->phase = TouchRecord::kBegan;
    return r;
}

class ToyRoomSceneProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    int32_t rocketPhase = 0;
    float rocketTilt = 0.0f;
    XentraArrayRef<VelmoEngine::Collider2D*> neighbours;
    int32_t neighbourCount = 0;
    float neighbourStart[32][2] = {};
    bool neighbourReported = false;

    // The rocket's phase (0 idle, 1 fuse, 2 thrust, 3 cooling, 4 the
    // rattle alone) whenever it changes, and every 60 frames its glow.
    void ReportRocket()
    {
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Rocket"));
        RocketToy* rocket = go ? VelmoEngine::Generic::GetComponent<RocketToy>(go) : nullptr;
        if (!rocket)
            return;
        const int32_t phase = rocket->fuseLit ? 1 : rocket->thrusting ? 2 : rocket->cooling ? 3 : rocket->settling ? 4 : 0;
        const float y = Transform::Of(rocket)->get_position().y;
        if (phase != rocketPhase)
            ProbeLine("rocket phase %d frame %d glow %.3f y %.2f", phase, frame, rocket->glow, y);
        rocketPhase = phase;
        const Vector3 up = Transform::Of(rocket)->get_up();
        if (frame % 60 == 0)
            ProbeLine("rocket frame %d phase %d glow %.3f thrust %.3f y %.2f up %.2f %.2f", frame, phase, rocket->glow, rocket->thrustTime, y, up.x,
                      up.y);
        // The righting torque: when it starts acting (the nose ray meets a
        // surface) and when it stops, with the nose's direction each time.
        if ((rocket->tiltTime > 0.0f) != (rocketTilt > 0.0f))
            ProbeLine("rocket tilt %s frame %d after %.3f up %.2f %.2f at %.2f %.2f", rocket->tiltTime > 0.0f ? "on" : "off", frame,
                      rocketTilt, up.x, up.y, Transform::Of(rocket)->get_position().x, y);
        rocketTilt = rocket->tiltTime;
        ReportRocketNeighbours(rocket, phase);
    }

    // After the first second of thrust, how far the bodies within 8 units of
    // where the rocket stood at ignition (the toys beside it, which its
    // exhaust pushes) have moved from where they stood then: the farthest,
    // and its name.
    void ReportRocketNeighbours(RocketToy* rocket, int32_t phase)
    {
        if (phase != 2 || neighbourReported)
            return;
        if (!neighbours)
        {
            neighbours = XentraArrayRef<VelmoEngine::Collider2D*>{xentra_array_new(XentraClassBinding<VelmoEngine::Collider2D>::klass, 32)};
            const Vector3 p = Transform::Of(rocket)->get_position();
            neighbourCount = VelmoEngine::Physics2D::OverlapCircleNonAlloc(VelmoEngine::Vector2{p.x, p.y}, 8.0f, neighbours.Get(), -1);
            for (int32_t i = 0; i < neighbourCount; ++i)
            {
                const Vector3 at = Transform::Of(neighbours.At(i))->get_position();
                neighbourStart[i][0] = at.x;
                neighbourStart[i][1] = at.y;
            }
        }
        if (rocket->thrustTime < 1.0f)
            return;
        neighbourReported = true;
        float farthest = 0.0f;
        char name[64] = "none";
        VelmoEngine::GameObject* own = rocket->get_gameObject();
        for (int32_t i = 0; i < neighbourCount; ++i)
        {
            VelmoEngine::Collider2D* c = neighbours.At(i);
            VelmoEngine::Rigidbody2D* body = VelmoEngine::Object::op_Implicit(c) ? c->get_attachedRigidbody() : nullptr;
            if (!VelmoEngine::Object::op_Implicit(body) || VelmoEngine::Object::op_Equality(body->get_gameObject(), own))
                continue;
            const Vector3 at = Transform::Of(c)->get_position();
            const float moved = std::hypot(at.x - neighbourStart[i][0], at.y - neighbourStart[i][1]);
            if (moved > farthest)
            {
                farthest = moved;
                snprintf(name, sizeof name, "%s", NameOf(body).c_str());
            }
        }
        ProbeLine("rocket neighbours moved at most %.2f in the first second of thrust (%s; %d near)", farthest, name, neighbourCount);
    }

    // Every 10 frames the slime: its body, its skin pivot's lag behind the
    // body, its fingers, its face's expression and touch reaction, its
    // tentacles (extended, holding what) and its cluster.
    void ReportSlime()
    {
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Slime"));
        SlimeMonster* slime = go ? VelmoEngine::Generic::GetComponent<SlimeMonster>(go) : nullptr;
        if (!slime || frame % 10 != 0 || !slime->skinModule || !slime->skinModule->pivot)
            return;
        const Vector3 p = Transform::Of(slime)->get_position();
        const Vector3 skin = slime->skinModule->pivot->get_position();
        std::string arms;
        for (int32_t i = 0; slime->tentacles && i < slime->tentacles.Count(); ++i)
        {
            Tentacle* t = slime->tentacles.At(i);
            Toy* held = t->GetHeldToy();
            arms += " " + std::to_string(i) + ":" + (t->extension != 0.0f ? "out" : "in") + ":" +
                    (held ? std::string(xentra_string_to_utf8(held->get_name()).c_str()) : std::string("-")) + ":" + (t->attached ? "at" : "-");
            // The held toy's three hold lists, and whether the joint on the
            // slime is a spring connected to that toy.
            if (held)
                arms += ":" + std::to_string(held->holdJoints.Count()) + "/" + std::to_string(held->holdingSlimes.Count()) + "/" +
                        std::to_string(held->holdingTentacles.Count()) +
                        (VelmoEngine::Generic::As<VelmoEngine::SpringJoint2D>(t->holdJoint) && t->holdJoint->get_connectedBody() == held->body ? ":spring" : ":other");
        }
        Toy* own = slime->ownToy;
        ProbeLine("slime frame %d at %.2f %.2f skin %.3f %.3f touches %d held %d expression %.2f reaction %.2f cluster %d holds %d arms%s",
                  frame, p.x, p.y, skin.x - p.x, skin.y - p.y, slime->touchModule && slime->touchModule->touches ? slime->touchModule->touches.Count() : -1,
                  slime->touchModule && slime->touchModule->IsHeldLong() ? 1 : 0, slime->faceModule ? slime->faceModule->expression : -1.0f,
                  slime->faceModule ? slime->faceModule->touchReaction : -1.0f, slime->cluster ? slime->cluster->slimes.Count() : 0,
                  own ? own->holdJoints.Count() : -1, arms.c_str());
        ReportModel(slime);
        if (frame == 120)
            ReportSlimes();
    }

    // The routine object the slime's model ran first, and whether every
    // later report found the same one (its restarts reuse it).
    SlimeModelRoutine* firstRoutine = nullptr;
    bool routineKept = true;

    // The slime's character: the routine it runs, its eyes with the gaze,
    // the first pupil's offset from its eye, the face's height and whether
    // its routine object is still the first.
    void ReportModel(SlimeMonster* slime)
    {
        SlimeModelModule* model = slime->modelModule;
        if (!model || !model->model || !slime->gazeModule)
            return;
        SlimeGazeModule* gaze = slime->gazeModule;
        EyeFollower* eye = gaze->eyes && gaze->eyes.Count() > 0 ? gaze->eyes.At(0) : nullptr;
        const Vector3 pupil = eye ? eye->pupil->get_localPosition() - eye->eye->get_localPosition() : Vector3{};
        Transform* face = Transform::Of(model->model->get_transform())->GetChild(0);
        if (!firstRoutine)
            firstRoutine = model->routineObject;
        routineKept = routineKept && firstRoutine && model->routineObject == firstRoutine;
        ProbeLine("slime model frame %d state %d eyes %d pupil %.3f %.3f face %.3f %.3f hidden %d routine %d", frame, model->state,
                  gaze->eyes ? gaze->eyes.Count() : 0, pupil.x, pupil.y, face->get_localPosition().y, face->get_localScale().y,
                  CountHidden(model), routineKept ? 1 : 0);
    }

    static int32_t CountHidden(SlimeModelModule* model)
    {
        int32_t n = 0;
        for (int32_t i = 0; model->depthRenderers && i < model->depthRenderers.Count(); ++i)
            n += model->depthRenderers.At(i)->visible ? 0 : 1;
        return n;
    }

    // Every slime in play once the room has settled: its kind, colour,
    // mass, routine and place.
    void ReportSlimes()
    {
        SlimeManager* manager = ToyRoomView()->slimeManager;
        for (int32_t i = 0; manager && manager->activeSlimes && i < manager->activeSlimes.Count(); ++i)
        {
            SlimeMonster* s = manager->activeSlimes.At(i);
            const Vector3 p = Transform::Of(s)->get_position();
            ProbeLine("slimes %s kind %d colour %.2f %.2f %.2f mass %.1f state %d at %.2f %.2f", xentra_string_to_utf8(s->get_name()).c_str(), s->kind,
                      s->colourA.r, s->colourA.g, s->colourA.b, s->body->get_mass(), s->modelModule ? s->modelModule->state : -1, p.x, p.y);
        }
    }

    // Every slime in play: where it stands, whether it is in the box, and
    // what its tentacles hold.
    void ReportSlimePlaces(ToyRoomContent* room)
    {
        SlimeManager* manager = room->slimeManager;
        for (int32_t i = 0; manager && manager->activeSlimes && i < manager->activeSlimes.Count(); ++i)
        {
            SlimeMonster* s = manager->activeSlimes.At(i);
            const Vector3 p = Transform::Of(s)->get_position();
            std::string holds;
            for (int32_t k = 0; s->tentacles && k < s->tentacles.Count(); ++k)
                if (Toy* held = s->tentacles.At(k)->GetHeldToy())
                    holds += " " + std::string(xentra_string_to_utf8(held->get_name()).c_str());
            ProbeLine("frame %d slime %s at %.2f %.2f kind %d box %d holds%s", frame, xentra_string_to_utf8(s->get_name()).c_str(), p.x, p.y, s->kind,
                      room->creatureBox && room->creatureBox->Contains(s) ? 1 : 0, holds.empty() ? " -" : holds.c_str());
        }
    }

    // The toy machine every 30 frames: its stock, the room's toys, toys
    // landing and in flight, the lid; the bomb toy whenever its fuse
    // changes.
    int32_t bombArmed = -1;
    void ReportRecycler()
    {
        ToyRecycler* recycler = RoomToyRecycler();
        if (!recycler || !recycler->lid)
            return;
        if (frame % 30 == 0)
            ProbeLine("recycler frame %d stored %d active %d landing %d flights %d lid %.1f state %d", frame, recycler->stored.Count(),
                      recycler->ActiveCount(), recycler->launcher->landing ? recycler->launcher->landing.Count() : -1,
                      recycler->flights->InFlightCount(), recycler->lid->angle, recycler->lid->state);
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Bomb Toy"));
        ExplodingToy* bomb = go ? VelmoEngine::Generic::GetComponent<ExplodingToy>(go) : nullptr;
        const int32_t armed = bomb ? (bomb->armed ? 1 : 0) : 2;
        if (armed != bombArmed)
            ProbeLine("bomb frame %d armed %d", frame, armed);
        bombArmed = armed;
    }

    // Each start of one of the creature box's own sounds ("Box ..."), by
    // frame: a one-shot source of the sound manager's ring that took a new
    // play of such a clip since the last frame.
    int32_t ringPlayIds[64] = {};

    void ReportBoxSounds()
    {
        GameSoundManager* sounds = GameSoundManager::instance;
        if (!sounds || !sounds->oneShotSources)
            return;
        for (uint32_t i = 0; i < sounds->oneShotSources.Length() && i < 64; ++i)
        {
            PooledSoundSource* pooled = sounds->oneShotSources.Data()[i];
            if (!pooled || pooled->playId == ringPlayIds[i])
                continue;
            ringPlayIds[i] = pooled->playId;
            VelmoEngine::AudioClip* clip = pooled->source ? pooled->source->get_clip() : nullptr;
            if (!VelmoEngine::Object::op_Implicit(clip))
                continue;
            const std::string name = xentra_string_to_utf8(clip->get_name()).c_str();
            if (name.rfind("Box ", 0) == 0)
                ProbeLine("box frame %d sound %s starts", frame, name.c_str());
        }
    }

    // The creature box every 15 frames: how many slimes it holds, whether
    // it takes touches, the touches it holds and their blend, its skin's
    // pulse and chase point, the mechanism's current and target stops; and
    // for each slime in it whether its body simulates and how many of its
    // renderers show.
    void ReportBox(ToyRoomContent* room)
    {
        CreatureBox* box = room->creatureBox;
        if (!box || !box->contents || frame % 15 != 0)
            return;
        BoxTouchModule* touch = box->touchModule;
        BoxMaterialModule* skin = box->materialModule;
        LevelLinkBehaviour* mechanism = room->Mechanism();
        ProbeLine("box frame %d contents %d enabled %d touches %d blend %.2f pulse %.3f chase %.2f %.2f mechanism %d %d", frame, box->Count(),
                  box->touchEnabled ? 1 : 0, touch && touch->heldTouches ? touch->heldTouches.Count() : -1, touch ? touch->touchBlend : -1.0f,
                  skin ? skin->amplitude : -1.0f, skin ? skin->chasePoint.x : 0.0f, skin ? skin->chasePoint.y : 0.0f,
                  mechanism ? mechanism->GetCurrentIndex() : -1, mechanism ? mechanism->GetTargetIndex() : -1);
        if (BoxGrabHandlesModule* grab = box->grabModule)
        {
            Transform* lead = grab->GetLeadHandleTransform();
            const Vector3 g = grab->GetGrabPoint();
            ProbeLine("box frame %d grab lead %s point %.2f %.2f", frame, lead ? xentra_string_to_utf8(lead->get_name()).c_str() : "-", g.x, g.y);
        }
        // The box's eyes: what they look at and the first pupil's turn.
        if (BoxGazeModule* gaze = box->gazeModule; gaze && gaze->eyePairs && gaze->eyePairs.Count() == 3)
        {
            const Vector3 o = gaze->eyePairs.At(0)->offset;
            ProbeLine("box frame %d gaze at %s pupil %.2f %.2f", frame,
                      gaze->touchTarget ? xentra_string_to_utf8(gaze->touchTarget->get_name()).c_str() : "-", o.x, o.y);
        }
        // What the eyes take an interest in while the box's attention lasts,
        // and which side the handles report as touched.
        if (BoxGazeModule* gaze = box->gazeModule; gaze && box->attentionModule)
            ProbeLine("box frame %d interest %s touched %d %d", frame,
                      gaze->interestTarget ? xentra_string_to_utf8(gaze->interestTarget->get_name()).c_str() : "-",
                      box->attentionModule->sideATouched ? 1 : 0, box->attentionModule->sideBTouched ? 1 : 0);
        ReportStretch(room);
        if (BoxPartFollowModule* lean = box->followersModule; lean && lean->followers && lean->followers.Count() == 4)
        {
            PartFollower* f = lean->followers.At(0);
            const Vector3 d = f->movingPart->get_position() - f->restPosition;
            ProbeLine("box frame %d tuft lean %.3f %.3f %.3f", frame, d.x, d.y, d.z);
        }
        if (CreatureAttentionModule* attention = box->attentionModule)
            ProbeLine("box frame %d attention a %d b %d level %.2f followers %d", frame, attention->IsSideAActive() ? 1 : 0,
                      attention->IsSideBActive() ? 1 : 0, attention->GetAttentionLevel(), attention->followers ? attention->followers.Count() : -1);
        for (int32_t i = 0; i < box->Count(); ++i)
        {
            SlimeMonster* s = box->contents.At(i);
            XentraArrayRef<VelmoEngine::Renderer*> renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(s);
            int32_t shown = 0;
            for (uint32_t r = 0; r < renderers.Length(); ++r)
                shown += renderers.Data()[r]->get_enabled() ? 1 : 0;
            const Vector3 p = Transform::Of(s)->get_position();
            ProbeLine("box frame %d slime %s simulated %d shown %d of %u at %.2f %.2f colour %.2f %.2f %.2f", frame,
                      xentra_string_to_utf8(s->get_name()).c_str(), s->body->get_simulated() ? 1 : 0, shown, renderers.Length(), p.x, p.y,
                      s->colourA.r, s->colourA.g, s->colourA.b);
        }
    }

    // Every 5 frames the box's animator: the state it plays, the module's tap series and
    // variant, the released bools, the first depth group's shown parts,
    // the idle interval and whether the found sound's collectible is found.
    void ReportAnimator(CreatureBox* box)
    {
        using Game::ToyRoom::CreatureAnimatorModule;
        using Game::ToyRoom::RendererDepthGroup;
        CreatureAnimatorModule* a = box->animatorModule;
        if (!a || !a->animator)
            return;
        const int32_t state = a->animator->GetCurrentAnimatorStateInfo(0).get_nameID();
        const char* name = "?";
        for (const char* n : {"Rest", "Tap A", "Tap B", "Tap Series", "Idle", "Held"})
            if (VelmoEngine::Animator::StringToHash(xentra_string_new(n)) == state)
                name = n;
        int32_t shown = 0, parts = -1;
        if (a->depthGroups && a->depthGroups.Length() > 0 && a->depthGroups.Data()[0]->partTransforms)
        {
            RendererDepthGroup* g = a->depthGroups.Data()[0];
            parts = static_cast<int32_t>(g->partTransforms.Length());
            for (uint32_t j = 0; j < g->renderers.Length(); ++j)
                shown += g->renderers.Data()[j]->get_enabled() ? 1 : 0;
        }
        ProbeLine("box frame %d animator %s taps %d variant %d released %d %d reacting %d series %d depth %d of %d idle %.1f found %d", frame,
                  name, a->tapCount, a->lastVariant, a->animator->GetBoolString(xentra_string_new(CreatureAnimatorModule::kReleasedBool)) ? 1 : 0,
                  a->animator->GetBoolString(xentra_string_new(CreatureAnimatorModule::kMultiReleasedBool)) ? 1 : 0,
                  a->animator->GetBoolString(xentra_string_new(CreatureAnimatorModule::kTapReactionTrigger)) ? 1 : 0,
                  a->animator->GetBoolString(xentra_string_new(CreatureAnimatorModule::kTapSeriesTrigger)) ? 1 : 0, shown, parts, a->idleInterval,
                  CollectibleIsFound(11) ? 1 : 0);
        ReportMirrors(box);
    }

    // The rig's mirrors of the pose's bones: how many, the lobes' nubs'
    // sizes and the first nub's spot's place across it; the face plate's
    // brow's width, how far its bone has risen and where the plate is.
    void ReportMirrors(CreatureBox* box)
    {
        BoxLookReachModule* rig = box->lookReachModule;
        if (!rig || !rig->rigEntries || rig->rigEntries.Length() != 5 || !rig->mirrorRecords)
            return;
        float tips[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        int32_t children = 0;
        for (uint32_t i = 1; i < 5; ++i)
            if (Game::RigEntry* e = rig->rigEntries.Data()[i]; e->mirror)
            {
                tips[i - 1] = Transform::Of(e->mirror->target)->get_localScale().x;
                children += e->childMirrors ? e->childMirrors.Count() : 0;
            }
        Game::RigEntry* face = rig->rigEntries.Data()[0];
        Game::RigEntry* first = rig->rigEntries.Data()[1];
        const float glance = first->childMirrors && first->childMirrors.Count() > 0
                                 ? Transform::Of(first->childMirrors.At(0)->target)->get_localPosition().x
                                 : -1.0f;
        const float brow = face->mirror ? Transform::Of(face->mirror->target)->get_localScale().x : -1.0f;
        const float rise = face->mirror ? Transform::Of(face->mirror->source)->get_position().y - face->mirror->sourceStartPosition.y : 0.0f;
        ProbeLine("box frame %d mirrors %d children %d tips %.3f %.3f %.3f %.3f glance %.3f brow %.3f rise %.3f face %.3f", frame,
                  rig->mirrorRecords.Count(), children, tips[0], tips[1], tips[2], tips[3], glance, brow, rise,
                  Transform::Of(face->key)->get_position().y);
    }

    // The box's stretch: which handles hold fingers, where the top lobe and
    // the face plate are, the top lobe's stretch, whether the stream plays
    // and where, and the countdown to the next burst.
    void ReportStretch(ToyRoomContent* room)
    {
        BoxStretchHandlesModule* stretch = room->creatureBox->stretchHandlesModule;
        BoxLookReachModule* rig = room->creatureBox->lookReachModule;
        if (!stretch || !stretch->handles || !rig || !rig->rigEntries)
            return;
        int held[4] = {};
        for (uint32_t i = 0; i < 4 && i < stretch->handles.Length(); ++i)
            held[i] = stretch->handles.Data()[i]->IsHeld() ? 1 : 0;
        const Vector3 lobe = Transform::Of(stretch->handle3->transform)->get_position();
        const Vector3 face = Transform::Of(rig->rigEntries.Data()[0]->key)->get_position();
        const Vector3 o = stretch->handle3->entry->stretchOffset;
        const Vector3 at = Transform::Of(room->boxStream->get_transform())->get_position();
        ProbeLine("box frame %d stretch held %d%d%d%d lobe %.2f %.2f offset %.2f %.2f face %.2f %.2f stream %d at %.2f %.2f burst %.3f", frame,
                  held[0], held[1], held[2], held[3], lobe.x, lobe.y, o.x, o.y, face.x, face.y, room->boxStream->get_isPlaying() ? 1 : 0, at.x,
                  at.y, stretch->burstCountdown);
    }

    // Each vacuum every 6 frames: on, mode, power, what it holds, the box's
    // count, its hose's bulges (the strongest shader strength written) and
    // flow, the particles playing, the effectors, and where it is.
    void ReportVacuums(ToyRoomContent* room)
    {
        if (frame % 6 != 0)
            return;
        for (VacuumToy* v : {room->vacuumA, room->vacuumB})
        {
            if (!VelmoEngine::Object::op_Implicit(v) || !v->hoseModule || !v->hoseModule->bulgeValues)
                continue;
            float strongest = 0.0f;
            for (uint32_t i = 0; i < v->hoseModule->bulgeValues.Length(); ++i)
                strongest = std::max(strongest, v->hoseModule->bulgeValues.Data()[i].w);
            const Vector3 p = Transform::Of(v)->get_position();
            const std::string held = VelmoEngine::Object::op_Implicit(v->held) ? xentra_string_to_utf8(v->held->get_name()).c_str() : "-";
            ProbeLine("vacuum frame %d %s on %d mode %d power %.2f box %d bulges %d strength %.2f flow %.2f suck %d blow %d effectors %d "
                      "at %.2f %.2f held %s", frame, xentra_string_to_utf8(v->get_name()).c_str(), v->isOn ? 1 : 0, v->currentMode, v->power,
                      room->creatureBox ? room->creatureBox->Count() : -1, v->hoseModule->BulgeCount(), strongest, v->hoseModule->flow,
                      v->particleModule->suckPlaying ? 1 : 0, v->particleModule->blowPlaying ? 1 : 0, v->AreEffectorsActive() ? 1 : 0, p.x, p.y,
                      held.c_str());
        }
    }

    // Each vacuum's puppet every 6 frames: taken over or not, the blend's
    // weight, whether its body is kinematic and its Toy enabled, where it
    // is, and the puppet model's playing clip.
    void ReportPuppets()
    {
        if (frame % 6 != 0)
            return;
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Vacuum Puppet"));
        VacuumPuppetAnimator* puppet = go ? VelmoEngine::Generic::GetComponent<VacuumPuppetAnimator>(go) : nullptr;
        VacuumPuppetModule* module = puppet ? puppet->puppetModule : nullptr;
        if (!module || !module->puppets || !module->animation)
            return;
        std::string clip = "-";
        for (const char* name : {"Vacuum Rest", "Vacuum Bob", "Vacuum Sway"})
            if (module->animation->IsPlaying(xentra_string_new(name)))
                clip = name;
        for (int32_t i = 0; i < module->puppets.Count(); ++i)
        {
            PuppetBinding* r = module->puppets.At(i);
            VacuumToy* v = static_cast<VacuumToy*>(r->boundToy);
            if (!v)
                continue;
            const Vector3 p = Transform::Of(v)->get_position();
            VelmoEngine::Vector2 velocity = v->body->get_velocity();
            const float quiet = module->activitySource ? VelmoEngine::Time::get_time() - module->activitySource->GetLastActivityTime() : -1.0f;
            ProbeLine("puppet frame %d %s animated %d weight %.2f kinematic %d toy %d on %d at %.2f %.2f clip %s still %.2f quiet %.2f speed %.2f",
                      frame, xentra_string_to_utf8(v->get_name()).c_str(), r->animated ? 1 : 0, r->weight, v->body->get_isKinematic() ? 1 : 0,
                      r->boundToyPart && static_cast<VelmoEngine::Behaviour*>(r->boundToyPart)->get_enabled() ? 1 : 0, v->isOn ? 1 : 0, p.x, p.y,
                      clip.c_str(), r->stillTimer, quiet, velocity.get_magnitude());
        }
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ToyRoomContent* room = ToyRoomView();
        if (!room)
            return;
        ReportBox(room);
        ReportBoxSounds();
        ReportVacuums(room);
        ReportPuppets();
        if (frame % 5 == 0 && room->creatureBox)
            ReportAnimator(room->creatureBox);
        ReportRocket();
        ReportSlime();
        ReportRecycler();
        if (frame++ == 0)
        {
            const VelmoEngine::Vector2 g = VelmoEngine::Physics2D::get_gravity();
            ProbeLine("world gravity %.2f %.2f threshold %.1f rotation %.1f step %.6f toys %d shadows %d", g.x, g.y,
                      VelmoEngine::Physics2D::get_velocityThreshold(), VelmoEngine::Physics2D::get_maxRotationSpeed(),
                      VelmoEngine::Time::get_fixedDeltaTime(), ToyRecycler::maxToys, ToyTuning::shadowsEnabled ? 1 : 0);
        }
        if (frame % 60 != 0)
            return;
        VelmoEngine::GameObject* toys = VelmoEngine::GameObject::Find(xentra_string_new("Toys"));
        if (toys)
        {
            Transform* t = Transform::Of(toys->get_transform());
            for (int32_t i = 0; i < t->get_childCount(); ++i)
            {
                Transform* toy = t->GetChild(i);
                const Vector3 p = toy->get_position();
                Toy* behaviour = VelmoEngine::Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(toy));
                const bool dragged = behaviour && behaviour->isDragged;
                const float squash = behaviour && behaviour->visual ? behaviour->visual->get_localScale().x / behaviour->baseScale.x : 0.0f;
                ProbeLine("frame %d toy %s %.2f %.2f dragged %d squash %.3f", frame, xentra_string_to_utf8(toy->get_name()).c_str(), p.x, p.y,
                          dragged ? 1 : 0, squash);
            }
        }
        // The impact marks on show, by their size in the world.
        if (ImpactEffectPool* pool = room->impactEffects; pool && pool->marks)
            for (uint32_t i = 0; i < pool->marks.Length(); ++i)
                if (VelmoEngine::GameObject* mark = pool->marks.At(i); mark && mark->get_activeSelf())
                {
                    const Vector3 sc = Transform::Of(mark->get_transform())->get_lossyScale();
                    ProbeLine("frame %d mark %u scale %.2f %.2f %.2f", frame, i, sc.x, sc.y, sc.z);
                }
        ReportSlimePlaces(room);
        LevelLinkBehaviour* mechanism = room->Mechanism();
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        ProbeLine("frame %d camera %.2f mechanism %d time %.2f", frame, camera ? Transform::Of(camera->get_transform())->get_position().x : 0.0f,
                  mechanism ? mechanism->GetCurrentIndex() : -1, VelmoEngine::Time::get_time());
    }
};
Toy* ToyNamed(const char* name)
{
    VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new(name));
    return go ? VelmoEngine::Generic::GetComponent<Toy>(go) : nullptr;
}

// Pages the room's carousel on its 40th frame in the room and starts a slow
// level fade (2 s) at once, then reports in the frame the page turn ends,
// the room still fading out, whether touches are on.
class CarouselFadeProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    bool reported = false;

    static void Report(const char* when, SwipeCarousel* rig, LevelLoader* loader)
    {
        ProbeLine("carousel %s: settled %d touches %d fading %d", when, rig->IsSettled() ? 1 : 0, TouchInputIsDispatchEnabled() ? 1 : 0,
                  loader->HasPendingLevel() ? 1 : 0);
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!ToyRoomView() || ++frame < 40 || reported)
            return;
        SwipeCarousel* rig = VelmoEngine::Generic::FindObjectOfType<SwipeCarousel>();
        LevelLoader* loader = SingletonGetInstance<LevelLoader>();
        if (!VelmoEngine::Object::op_Implicit(rig) || !VelmoEngine::Object::op_Implicit(loader))
            return;
        if (frame == 40)
        {
            rig->Next();
            loader->SetTransitionDuration(2.0f);
            LevelRecord* here = LevelLoader::GetCurrentLevel();
            loader->StartTransition(VelmoEngine::Object::op_Implicit(here) ? here : loader->levels.At(0), 1, Vector3{});
            Report("paged", rig, loader);
        }
        else if (rig->IsSettled())
        {
            Report("page over", rig, loader);
            reported = true;
        }
    }
};

// The feel of the room's toys, driven from code once they have settled:
// the release counters of every analytics kind, the whoosh latch of a
// kinematic toy set moving (fast, slow, still, fast the other way), and a
// toy held twice by one holder through two hinges, released twice quickly,
// which toggles the motors and then breaks it free.
class ToyFeelProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    int32_t plays = 0;
    VelmoEngine::HingeJoint2D* hinges[2] = {};
    float freedAt = 0.0f;

    static int32_t PlayCount() { return Required(SingletonGetInstance<GameSoundManager>())->playCounter; }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!ToyRoomView() || ++frame < 90)
            return;
        ImpactStep(frame - 90);
        Toy* fast = ToyNamed("Red Block");
        Toy* held = ToyNamed("Yellow Block");
        if (!fast || !held)
            return;
        if (frame == 90)
        {
            CountReleases(ToyNamed("Blue Ball"));
            ShadowSizes();
            RocketRules();
        }
        WhooshStep(fast, frame - 90);
        HoldStep(held, frame - 90);
        PickStep(frame - 90);
        LaunchStep(frame - 90);
    }

    // Two balls dropped on two ledges, each a kinematic body whose collider
    // sits on a child: the child of the first carries the impact-silencing
    // marker, so its ball lands without an impact sound; the second sounds.
    Toy* dropped[2] = {};
    void ImpactStep(int32_t step)
    {
        if (step == 105)
        {
            // A toy out of the machine's store, in neither of its lists, and
            // a copy kept off them, so the machine flies neither back in.
            ToyRecycler* r = RoomToyRecycler();
            Toy* source = r ? r->TakeFirstStored() : nullptr;
            XentraClass* marker = xentra_class_from_name(XentraClassBinding<Toy>::klass->GetImage(), "", "MarkerA");
            if (!source || !marker)
                return;
            source->useRecycler = false;
            for (int32_t i = 0; i < 2; ++i)
            {
                const float x = 30.0f + 6.0f * static_cast<float>(i);
                VelmoEngine::GameObject* ledge = NewProbeObject("Ledge", true);
                Transform::Of(ledge->get_transform())->set_position(Vector3{x, 40.0f, 0.0f});
                VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody2D>(ledge)->set_isKinematic(true);
                VelmoEngine::GameObject* top = NewProbeObject("Ledge Top", true);
                Transform::Of(top->get_transform())->SetParent(Transform::Of(ledge->get_transform()), false);
                Transform::Of(top->get_transform())->set_localScale(Vector3{4.0f, 0.5f, 1.0f});
                VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider2D>(top);
                if (i == 0)
                    top->AddComponent(xentra_class_get_type_object(marker));
                Toy* toy = i == 0 ? source
                                  : VelmoEngine::Generic::GetComponent<Toy>(
                                        static_cast<VelmoEngine::GameObject*>(VelmoEngine::Object::Instantiate(source->get_gameObject())));
                Transform::Of(static_cast<VelmoEngine::Component*>(toy))->set_position(Vector3{x, 42.0f, 0.0f});
                toy->body->set_isKinematic(false);
                toy->body->set_velocity(VelmoEngine::Vector2{0.0f, -10.0f});
                toy->lastImpactTime = -100.0f;
                dropped[i] = toy;
            }
        }
        if (step == 135 && dropped[0] && dropped[1])
            ProbeLine("feel impact marked %d plain %d", dropped[0]->lastImpactTime > 0.0f ? 1 : 0, dropped[1]->lastImpactTime > 0.0f ? 1 : 0);
    }

    // Two toys thrown out of the machine at the ends of the throw's range:
    // the slowest and steepest comes down to its path's end before it is
    // near it, the fastest and flattest passes over it; a second later both
    // lie on the floor, back in the room (the machine's stock floor is off
    // meanwhile, or it would fly the first one back in at once).
    Toy* thrown[2] = {};
    int32_t keptMinStored = 0;
    void LaunchStep(int32_t step)
    {
        ToyRecycler* r = RoomToyRecycler();
        if (!r || (step != 40 && step != 100))
            return;
        const VelmoEngine::Vector2 throws[2] = {{28.0f * 0.866f * 0.9f - 3.0f, -14.0f * 1.1f - 3.0f}, {28.0f * 0.866f * 1.1f + 3.0f, -14.0f * 0.9f + 3.0f}};
        if (step == 40)
        {
            keptMinStored = ToyRecycler::minStored;
            ToyRecycler::minStored = 0;
        }
        else
            ToyRecycler::minStored = keptMinStored;
        std::string line;
        for (int32_t i = 0; i < 2; ++i)
        {
            if (step == 40)
            {
                thrown[i] = r->TakeFirstStored();
                r->launcher->Launch(thrown[i]);
                thrown[i]->body->set_velocity(throws[i]);
                continue;
            }
            const Vector3 p = Transform::Of(static_cast<VelmoEngine::Component*>(thrown[i]))->get_position();
            char part[96];
            std::snprintf(part, sizeof part, " %s y %.1f z %.1f active %d", i == 0 ? "steep" : "flat", p.y, p.z, ListContains(r->active, thrown[i]) ? 1 : 0);
            line += part;
        }
        if (step == 100)
            ProbeLine("feel thrown%s", line.c_str());
    }

    // A finger on a toy that lies beside a slime, within the slime's touch
    // reach, takes the toy; a finger on the slime takes the slime. The ball
    // is set down 0.05 right of the slime, the finger 0.3 right of it.
    static void PickStep(int32_t step)
    {
        Toy* ball = ToyNamed("Green Ball");
        SlimeManager* manager = RoomSlimeManager();
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Toy Drag Handler"));
        DragHandler2D* handler = go ? VelmoEngine::Generic::GetComponent<DragHandler2D>(go) : nullptr;
        if (!ball || !handler || !manager || manager->activeSlimes.Count() == 0 || (step != 30 && step != 32))
            return;
        SlimeMonster* slime = manager->activeSlimes.At(0);
        VelmoEngine::Bounds s = slime->mainCollider->get_bounds();
        const Vector3 c = s.get_center(), e = s.get_extents();
        if (step == 30)
        {
            ball->body->set_isKinematic(true);
            const float r = ball->colliders.At(0)->get_bounds().get_extents().x;
            Transform::Of(static_cast<VelmoEngine::Component*>(ball))->set_position(Vector3{c.x + e.x + 0.05f + r, c.y, 0.0f});
            return;
        }
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        const auto finger = [&](Vector3 world) { return BeganFinger(camera, world); };
        SlimeMonster* beside = nullptr;
        SlimeMonster* on = nullptr;
        VelmoEngine::GameObject* besideTarget = handler->PickTarget(finger(Vector3{c.x + e.x + 0.3f, c.y, 0.0f}), &beside);
        VelmoEngine::GameObject* onTarget = handler->PickTarget(finger(Vector3{c.x, c.y, 0.0f}), &on);
        ProbeLine("feel pick beside toy %d slime %d on slime %d %d", besideTarget == ball->get_gameObject() ? 1 : 0, beside ? 1 : 0,
                  onTarget == slime->get_gameObject() ? 1 : 0, on == slime ? 1 : 0);
        ball->body->set_isKinematic(false);
    }

    // The rocket's phase rules, driven directly: a second ignite keeps the
    // fuse, thrust and cooling refuse one, the rattle takes one; storing
    // resets every phase; the nose ray counts only other colliders.
    static void RocketRules()
    {
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Rocket"));
        RocketToy* r = go ? VelmoEngine::Generic::GetComponent<RocketToy>(go) : nullptr;
        Toy* other = ToyNamed("Red Block");
        if (!r || !other)
            return;
        r->Ignite();
        const int32_t lit = r->fuseLit ? 1 : 0;
        r->fuseTime = 0.5f;
        r->Ignite();
        const float kept = r->fuseTime;
        r->fuseLit = false;
        r->thrusting = true;
        r->Ignite();
        const int32_t duringThrust = r->fuseLit ? 1 : 0;
        r->thrusting = false;
        r->cooling = true;
        r->Ignite();
        const int32_t duringCooling = r->fuseLit ? 1 : 0;
        r->cooling = false;
        r->settling = true;
        r->Ignite();
        const int32_t duringRattle = r->fuseLit && r->settling ? 1 : 0;
        r->thrustTime = 4.0f;
        const float burn = r->GetBurnProgress();
        r->glow = 0.5f;
        r->OnStored();
        const bool idle = !r->fuseLit && !r->thrusting && !r->cooling && !r->settling && r->glow == 0.0f && r->thrustTime == 0.0f;
        XentraArrayRef<VelmoEngine::RaycastHit2D> hits{xentra_array_new(XentraClassOf<VelmoEngine::RaycastHit2D>::Get(), 2)};
        hits.At(0).m_Collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider2D>(go);
        hits.At(1).m_Collider = other->colliders.At(0);
        ProbeLine("feel rocket lit %d kept %.2f during thrust %d cooling %d rattle %d burn %.2f stored idle %d ray own %d other %d", lit, kept,
                  duringThrust, duringCooling, duringRattle, burn, idle ? 1 : 0, r->RayHitsOther(hits, 1) ? 1 : 0, r->RayHitsOther(hits, 2) ? 1 : 0);
    }

    // The shadows' depth factors: 1 / the visual's depth, 1 for the flat card.
    static void ShadowSizes()
    {
        for (const char* name : {"Yellow Block", "Paper Card"})
        {
            Toy* toy = ToyNamed(name);
            ProbeLine("feel shadow %s %d depth %.3f", name, toy && toy->shadow ? 1 : 0, toy && toy->shadow ? toy->shadow->sizeScale.z : 0.0f);
        }
    }

    void CountReleases(Toy* toy)
    {
        toy->dragJoint = VelmoEngine::Generic::GetComponent<VelmoEngine::TargetJoint2D>(static_cast<VelmoEngine::Component*>(toy));
        std::string counted;
        for (int32_t kind = 0; kind <= 24; ++kind)
        {
            int32_t before[kAnalyticsCounterKinds];
            for (int32_t k = 0; k < kAnalyticsCounterKinds; ++k)
                before[k] = AnalyticsCounterValue(k);
            toy->analyticsKind = kind;
            toy->OnDragEnd(nullptr);
            int32_t key = -1, changed = 0;
            for (int32_t k = 0; k < kAnalyticsCounterKinds; ++k)
                if (AnalyticsCounterValue(k) != before[k])
                {
                    key = k;
                    changed += AnalyticsCounterValue(k) - before[k];
                }
            counted += " " + std::to_string(kind) + ":" + (changed == 1 ? std::to_string(key) : changed == 0 ? "-" : "many");
        }
        ProbeLine("feel release keys%s", counted.c_str());
    }

    void WhooshStep(Toy* toy, int32_t step)
    {
        VelmoEngine::Rigidbody2D* body = toy->body;
        const float speeds[] = {25.0f, 5.0f, 0.5f, -25.0f};
        if (step == 0)
        {
            body->set_isKinematic(true);
            Transform::Of(static_cast<VelmoEngine::Component*>(toy))->set_position(Vector3{0.0f, 10.0f, 0.0f});
        }
        if (step % 4 == 1 && step / 4 < 4)
        {
            plays = PlayCount();
            body->set_velocity(VelmoEngine::Vector2{speeds[step / 4], 0.0f});
        }
        if (step % 4 == 3 && step / 4 < 4)
            ProbeLine("feel whoosh speed %.1f fast %d plays %d", speeds[step / 4], toy->isFast ? 1 : 0, PlayCount() - plays);
    }

    void HoldStep(Toy* toy, int32_t step)
    {
        if (step == 20)
        {
            // One holder three above the toy, holding it with two hinges.
            VelmoEngine::GameObject* holder = NewProbeObject("Holder", true);
            const Vector3 p = Transform::Of(static_cast<VelmoEngine::Component*>(toy))->get_position();
            Transform::Of(holder->get_transform())->set_position(Vector3{p.x, p.y + 3.0f, 0.0f});
            VelmoEngine::Generic::AddComponent<VelmoEngine::Rigidbody2D>(holder)->set_isKinematic(true);
            for (VelmoEngine::HingeJoint2D*& hinge : hinges)
            {
                hinge = VelmoEngine::Generic::AddComponent<VelmoEngine::HingeJoint2D>(holder);
                toy->AddHold(hinge, nullptr, nullptr);
            }
            ProbeLine("feel held joints %d slimes %d tentacles %d connected %d", toy->holdJoints.Count(), toy->holdingSlimes.Count(),
                      toy->holdingTentacles.Count(), hinges[1]->get_connectedBody() == toy->body ? 1 : 0);
        }
        if (step == 25)
        {
            toy->dragJoint = VelmoEngine::Generic::GetComponent<VelmoEngine::TargetJoint2D>(static_cast<VelmoEngine::Component*>(toy));
            toy->analyticsKind = 0;
            // The last release long ago: the first toggles, the second breaks free.
            toy->lastReleaseTime = VelmoEngine::Time::get_time() - 10.0f;
            toy->OnDragEnd(nullptr);
            const bool motors = hinges[0]->get_useMotor() && hinges[1]->get_useMotor();
            const VelmoEngine::Vector2 v0 = toy->body->get_velocity();
            toy->OnDragEnd(nullptr);
            const VelmoEngine::Vector2 v1 = toy->body->get_velocity();
            freedAt = VelmoEngine::Time::get_time();
            ProbeLine("feel first release motors %d second release joints %d slimes %d tentacles %d grabbable %d kick %.2f %.2f",
                      motors ? 1 : 0, toy->holdJoints.Count(), toy->holdingSlimes.Count(), toy->holdingTentacles.Count(),
                      toy->CanBeGrabbed() ? 1 : 0, v1.x - v0.x, v1.y - v0.y);
        }
        if (step == 26)
            ProbeLine("feel hinges gone %d", !Object::op_Implicit(hinges[0]) && !Object::op_Implicit(hinges[1]) ? 1 : 0);
        if (step > 25 && freedAt > 0.0f && toy->CanBeGrabbed())
        {
            ProbeLine("feel grabbable again after %.3f", VelmoEngine::Time::get_time() - freedAt);
            freedAt = 0.0f;
        }
    }
};

// The slimes' rules driven from code in the room (no input), on copies of
// the room's slime: the pitch offsets of successive slimes by kind, the
// clusters (a merge with itself or nothing, a grab joining two, the leader
// of kind 1, the mass without a gravity-free body, the split when the hold
// ends), the touch module (a quick second lift lets go of everything, the
// centre of three fingers, a two-finger fling and a close lift), a stay in
// the box (one shadow after coming out), and a vacuum's hold (begin, then
// update with the amount).
class SlimeLogicProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    XentraListRef<SlimeMonster*> copies;

    static SlimeMonster* Copy(SlimeMonster* from, int32_t kind, Vector3 at)
    {
        const int32_t was = from->kind;
        from->kind = kind;
        auto* go = static_cast<VelmoEngine::GameObject*>(VelmoEngine::Object::Instantiate(from->get_gameObject()));
        from->kind = was;
        SlimeMonster* copy = VelmoEngine::Generic::GetComponent<SlimeMonster>(go);
        Transform::Of(copy)->set_position(at);
        copy->body->set_isKinematic(true);
        return copy;
    }

    static TouchDragController* Finger(Vector3 world, float startTime)
    {
        // The screen point of the world point on the room's camera.
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        const Vector3 screen = camera->WorldToScreenPoint(world);
        TouchRecord* record = TouchRecord::New();
        record->position = record->startPosition = VelmoEngine::Vector2{screen.x, screen.y};
        record->phase = TouchRecord::kHeld;
        record->startTime = startTime;
        TouchDragController* handle = xentra_new<TouchDragController>();
        handle->Ctor();
        handle->touch = record;
        return handle;
    }

    // The room's toy machine driven from code: its counts, the toy of a
    // kind (active before stored, none), the cap, the stock floor, the
    // lid's gulp, the flights' durations and a second registration.
    static void ProbeMachine()
    {
        ToyRecycler* r = RoomToyRecycler();
        if (!r)
            return;
        ProbeLine("machine counts stored %d active %d recyclable %d busy %d free %d interval %.2f can %d", r->StoredCount(), r->ActiveCount(),
                  r->RecyclableCount(), r->BusyCount(), r->FreeSlots(), r->DispenseInterval(), r->CanDispense() ? 1 : 0);
        Toy* star = r->active.At(0);
        Toy* same = r->TakeToyOfKind(11);
        Toy* stock = r->TakeToyOfKind(13);
        ProbeLine("machine kind active %d stored %s now %d/%d none %d", same == star ? 1 : 0,
                  stock ? xentra_string_to_utf8(stock->get_name()).c_str() : "-", r->StoredCount(), r->ActiveCount(), r->TakeToyOfKind(99) ? 0 : 1);
        r->Store(stock, false);
        const int32_t cap = r->toyCap;
        r->toyCap = r->ActiveCount();
        const bool withRecyclable = r->CanDispense();
        star->isDragged = true;
        const bool withNone = r->CanDispense();
        star->isDragged = false;
        r->toyCap = cap;
        Toy* taken = r->TakeStored(0);
        const bool fewStored = r->CanDispense();
        r->Store(taken, false);
        ProbeLine("machine cap recyclable %d none %d few %d back %d", withRecyclable ? 1 : 0, withNone ? 1 : 0, fewStored ? 1 : 0, r->StoredCount());
        r->lid->StartGulp();
        const int32_t gulping = r->lid->state;
        r->lid->state = RecyclerLidModule::kClosing;
        r->lid->StartGulp();
        const int32_t closing = r->lid->state;
        r->lid->state = gulping;
        float durations[4];
        const int32_t mode = r->flights->mode;
        const int32_t modes[] = {0, 1, 2, 7};
        for (int32_t i = 0; i < 4; ++i)
        {
            r->flights->mode = modes[i];
            durations[i] = r->flights->Duration();
        }
        r->flights->mode = mode;
        r->Register(taken);
        ProbeLine("machine lid gulp %d closing %d flights %.2f %.2f %.2f %.2f registered again %d", gulping, closing, durations[0], durations[1],
                  durations[2], durations[3], r->StoredCount());
    }

    // A morph into a kind whose prototype has a polygon collider and back:
    // a request while one is pending and one for the slime's own kind
    // change nothing; the subject gains a polygon collider, then a second
    // circle beside its first; ten morphs step the sound by semitones
    // 0 to 8 and round to 0 again. A second subject morphed at once into
    // the larger polygon kind takes its skin's and model's sizes and its
    // model's mount.
    SlimeMonster* morphSubject = nullptr;
    SlimeMonster* sizeSubject = nullptr;
    Vector3 sizeMountAt{};
    SlimeKind* polygonKind = nullptr;
    XentraListRef<int32_t> morphSteps;
    static int32_t Count2D(SlimeMonster* s, bool polygon)
    {
        VelmoEngine::GameObject* go = s->get_gameObject();
        return polygon ? static_cast<int32_t>(VelmoEngine::Generic::GetComponents<VelmoEngine::PolygonCollider2D>(go).Length())
                       : static_cast<int32_t>(VelmoEngine::Generic::GetComponents<VelmoEngine::CircleCollider2D>(go).Length());
    }
    void ProbeMorph(SlimeManager* manager, SlimeMonster* slime)
    {
        SlimeKind* home = manager->FindKind(0);
        if (!home || !manager->FindKind(1))
            return;
        if (frame == 210)
        {
            // The polygon kind's prototype: a copy far off, its circle
            // replaced by a polygon of the collider's own default points.
            SlimeMonster* prototype = Copy(slime, 7, Vector3{-60.0f, 30.0f, 0.0f});
            VelmoEngine::GameObject* go = prototype->get_gameObject();
            VelmoEngine::Object::DestroyImmediate(VelmoEngine::Generic::GetComponent<VelmoEngine::CircleCollider2D>(go));
            prototype->mainCollider = VelmoEngine::Generic::AddComponent<VelmoEngine::PolygonCollider2D>(go);
            polygonKind = xentra_new<SlimeKind>();
            polygonKind->prototype = prototype;
            // A larger kind: its skin, its model's holder and the model's
            // mount in it differ from the slime's.
            Transform::Of(prototype->morphModule->bodyMesh)->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
            Transform::Of(prototype->morphModule->decoration)->set_localScale(Vector3{0.2f, 0.2f, 0.2f});
            prototype->modelModule->modelMount->set_localPosition(Vector3{0.0f, 2.5f, 0.0f});
            prototype->modelModule->SaveMountRest();
            morphSubject = Copy(slime, 0, Vector3{-18.0f, 3.0f, 0.0f});
            sizeSubject = Copy(slime, 0, Vector3{-42.0f, 3.0f, 0.0f});
            morphSteps = NewList<int32_t>();
            return;
        }
        if (frame == 212)
        {
            SlimeMorphModule* m = morphSubject->morphModule;
            const float first = m->RequestMorph(polygonKind, 0.05f);
            const float second = m->RequestMorph(manager->FindKind(1), 1.0f);
            SlimeMorphModule* own = copies.At(4)->morphModule;
            const float same = own->RequestMorph(manager->FindKind(copies.At(4)->kind), 0.05f);
            ProbeLine("logic morph first %.2f second %.2f kept %d own %.2f none %d circles %d", first, second, m->pendingKind == polygonKind ? 1 : 0,
                      same, own->pendingKind ? 0 : 1, Count2D(morphSubject, false));
            sizeMountAt = polygonKind->prototype->modelModule->modelMount->get_localPosition();
            sizeSubject->morphModule->Apply(polygonKind);
            return;
        }
        if (frame == 215)
        {
            // Drawn for a few frames in the larger kind: the skin rests at the
            // prototype's size, the model is held at its size, and the
            // mount rests where the prototype's stood at the morph.
            SlimeMonster* p = polygonKind->prototype;
            SlimeRenderer* r = VelmoEngine::Generic::GetComponent<SlimeRenderer>(static_cast<VelmoEngine::Component*>(sizeSubject));
            Vector3 mountOff = sizeSubject->modelModule->mountRestPosition - sizeMountAt;
            ProbeLine("logic morph size skin %.2f of %.2f model %.2f of %.2f mount off %.4f", r->restScale.x,
                      Transform::Of(p->morphModule->bodyMesh)->get_localScale().x, Transform::Of(sizeSubject->morphModule->decoration)->get_localScale().x,
                      Transform::Of(p->morphModule->decoration)->get_localScale().x, mountOff.get_magnitude());
        }
        SlimeMorphModule* m = morphSubject ? morphSubject->morphModule : nullptr;
        if (!m || frame < 213 || m->morphDelay >= 0.0f || morphSteps.Count() >= 10)
            return;
        // The last morph played its sound with the step before this one.
        morphSteps.Add(SlimeMorphModule::morphSoundStep);
        if (morphSteps.Count() == 1)
        {
            auto* mine = VelmoEngine::Generic::As<VelmoEngine::PolygonCollider2D>(morphSubject->mainCollider);
            XentraArray* theirs = static_cast<VelmoEngine::PolygonCollider2D*>(polygonKind->prototype->mainCollider)->get_points();
            ProbeLine("logic morph to polygon kind %d polygons %d circles %d points %d of %d", morphSubject->kind, Count2D(morphSubject, true),
                      Count2D(morphSubject, false), mine && mine->get_points() ? static_cast<int32_t>(mine->get_points()->GetLength()) : -1,
                      theirs ? static_cast<int32_t>(theirs->GetLength()) : -1);
        }
        if (morphSteps.Count() == 2)
            ProbeLine("logic morph back kind %d polygons %d circles %d circle now %d", morphSubject->kind, Count2D(morphSubject, true),
                      Count2D(morphSubject, false), VelmoEngine::Generic::As<VelmoEngine::CircleCollider2D>(morphSubject->mainCollider) ? 1 : 0);
        if (morphSteps.Count() == 10)
        {
            std::string steps;
            for (int32_t i = 0; i < morphSteps.Count(); ++i)
                steps += " " + std::to_string(morphSteps.At(i));
            ProbeLine("logic morph steps%s", steps.c_str());
            return;
        }
        m->RequestMorph(morphSteps.Count() % 2 == 1 ? home : polygonKind, 0.001f);
    }

    // A tug of war: a slime held long holds a dragged ball that is pulled
    // to 1.2 of its hold distance (a tug, nothing counted toward a tear),
    // let go of for a moment (the tug stays as it was), then held again
    // and pulled to 2: after more than half a second the ball is torn
    // off, and the next held frame ends the tug.
    SlimeMonster* tugHolder = nullptr;
    Toy* tugBall = nullptr;
    TouchDragController* tugFinger = nullptr;
    bool tugTorn = false;
    void PlaceTugBall(float ratio)
    {
        Tentacle* arm = tugHolder->tentacles.At(0);
        const Vector3 root = Transform::Of(arm)->get_position();
        Transform::Of(tugBall)->set_position(root + Vector3{-1.0f, 0.0f, 0.0f} * (arm->holdDistance * ratio));
    }
    void ProbeTug(SlimeManager* manager, SlimeMonster* slime, float now)
    {
        manager->lastActivityTime = now;
        if (frame == 250)
        {
            tugHolder = Copy(slime, 0, Vector3{-24.0f, 3.0f, 0.0f});
            VelmoEngine::GameObject* ball = VelmoEngine::GameObject::Find(xentra_string_new("Blue Ball"));
            auto* go = static_cast<VelmoEngine::GameObject*>(VelmoEngine::Object::Instantiate(ball));
            tugBall = VelmoEngine::Generic::GetComponent<Toy>(go);
            Transform::Of(tugBall)->set_position(Vector3{-23.0f, 3.0f, 0.0f});
            tugBall->body->set_isKinematic(true);
            return;
        }
        if (!tugHolder || !tugBall)
            return;
        SlimeTouchModule* touch = tugHolder->touchModule;
        TugRecord* rec = tugHolder->tugRecord;
        if (frame == 252)
        {
            tugHolder->GrabToy(tugBall);
            tugBall->isDragged = true;
            tugFinger = Finger(Transform::Of(tugHolder)->get_position(), now - 1.0f);
            touch->AddTouch(tugFinger);
        }
        if (frame >= 252 && frame < 257)
            PlaceTugBall(1.2f);
        if (frame == 256)
            ProbeLine("logic tug pulled active %d timer %.2f amount %.2f pull %.2f", rec->tugActive ? 1 : 0, tugHolder->tugTimer, rec->tugAmount,
                      rec->tugPull);
        if (frame == 257)
            ListClear(touch->touches);
        if (frame >= 257)
            PlaceTugBall(2.0f);
        if (frame == 260)
        {
            ProbeLine("logic tug let go active %d timer %.2f pull %.2f toy %d", rec->tugActive ? 1 : 0, tugHolder->tugTimer, rec->tugPull,
                      rec->tugToy == tugBall ? 1 : 0);
            touch->AddTouch(tugFinger);
        }
        if (frame > 260 && !tugTorn && tugBall->holdJoints.Count() == 0)
        {
            tugTorn = true;
            ProbeLine("logic tug torn after %.2f over half %d amount over 1 %d active %d lists %d/%d/%d", tugHolder->tugTimer,
                      tugHolder->tugTimer > tugHolder->tearTime ? 1 : 0, rec->tugAmount > 1.0f ? 1 : 0, rec->tugActive ? 1 : 0,
                      tugBall->holdJoints.Count(), tugBall->holdingSlimes.Count(), tugBall->holdingTentacles.Count());
            return;
        }
        if (tugTorn && tugFinger)
        {
            ProbeLine("logic tug ended active %d toy %d amount %.2f", rec->tugActive ? 1 : 0, rec->tugToy ? 1 : 0, rec->tugAmount);
            ListClear(touch->touches);
            tugBall->isDragged = false;
            tugFinger = nullptr;
        }
    }

    // The room's tentacle factory: its prepared template waits disabled
    // at y -42, a new arm is made at y -666, and each kind's material
    // carries its prototype's colour; a kind without one gets none.
    static void ProbeTentacleFactory(ToyRoomContent* room, SlimeManager* manager)
    {
        TentacleFactory* factory = room->tentacleFactory;
        SlimeKind* kind = manager->FindKind(1);
        if (!factory || !kind)
            return;
        auto* arm = VelmoEngine::Generic::CastTo<Tentacle>(factory->CreateTentacle());
        const float armY = Transform::Of(arm)->get_position().y;
        VelmoEngine::Object::Destroy(arm->get_gameObject());
        VelmoEngine::Material* material = factory->GetKindMaterial(1);
        const VelmoEngine::Color want = kind->prototype->colourA;
        const VelmoEngine::Color got = material ? material->get_color() : VelmoEngine::Color{};
        ProbeLine("logic factory template y %.1f active %d arm y %.1f kind 1 colour %d unknown %d", Transform::Of(factory->templateTentacle)->get_position().y,
                  factory->templateTentacle->get_gameObject()->get_activeSelf() ? 1 : 0, armY,
                  material && got.r == want.r && got.g == want.g && got.b == want.b ? 1 : 0, factory->GetKindMaterial(99) ? 0 : 1);
    }

    // A slime's voice: a one-shot within 0.1 s of the last is dropped,
    // one later plays; its pan is -0.4 at the screen's left edge and 0.4
    // at its right.
    void ProbeVoice(float now)
    {
        SlimeMonster* s = copies.At(4);
        SlimeVoiceModule* v = s->voiceModule;
        ToyRoomAudioSet* sounds = ToyRoomSounds();
        VelmoEngine::Camera* camera = v ? v->camera : nullptr;
        if (!v || !sounds || !camera)
            return;
        v->lastOneShotTime = now - 0.05f;
        v->PlayOnce(sounds->morphSound, 1.0f, 0.0f);
        const bool dropped = v->lastOneShotTime == now - 0.05f;
        v->lastOneShotTime = now - 0.11f;
        v->PlayOnce(sounds->morphSound, 1.0f, 0.0f);
        const bool played = v->lastOneShotTime == now;
        Transform* at = Transform::Of(s);
        const float depth = camera->WorldToScreenPoint(at->get_position()).z;
        float pans[2];
        for (int32_t i = 0; i < 2; ++i)
        {
            at->set_position(camera->ViewportToWorldPoint(Vector3{static_cast<float>(i), 0.5f, depth}));
            v->panFrame = -1;
            v->UpdatePan();
            pans[i] = v->pan;
        }
        ProbeLine("logic voice within 0.1 dropped %d later played %d pan left %.2f right %.2f", dropped ? 1 : 0, played ? 1 : 0, pans[0], pans[1]);
    }

    // A sticky slime stuck at a point below it: stopped, anchored there
    // with the impact curve's force for its speed; pulled sideways past
    // the release distance it comes loose with the release impulse along
    // the direction it stuck in (straight up), not along the pull.
    static void ProbeStick(SlimeMonster* slime)
    {
        SlimeMonster* s = Copy(slime, 1, Vector3{-30.0f, 3.0f, 0.0f});
        SlimeStickModule* m = s->stickModule;
        VelmoEngine::Rigidbody2D* body = s->body;
        body->set_isKinematic(false);
        body->set_gravityScale(0.0f);
        body->set_velocity(VelmoEngine::Vector2{3.0f, 4.0f});
        const Vector3 p = Transform::Of(s)->get_position();
        const VelmoEngine::Vector2 point{p.x, p.y - 0.3f};
        m->StickAt(point, 5.0f);
        const VelmoEngine::Vector2 anchor = m->GetAnchor();
        VelmoEngine::Vector2 stopped = body->get_velocity();
        ProbeLine("logic stick stuck %d joint %d anchor off %.4f speed %.2f force at curve %d direction %.2f %.2f", m->IsStuck() ? 1 : 0,
                  s->stickJoint->get_enabled() ? 1 : 0, (anchor - point).get_magnitude(), stopped.get_magnitude(),
                  m->initialForce == CurveEvaluate(m->impactForceCurve, 5.0f) ? 1 : 0, m->releaseDirection.x, m->releaseDirection.y);
        Transform::Of(s)->set_position(Vector3{point.x + 1.2f, point.y, p.z});
        m->Step();
        const VelmoEngine::Vector2 push = body->get_velocity() * body->get_mass();
        ProbeLine("logic stick released stuck %d joint %d impulse %.2f %.2f", m->IsStuck() ? 1 : 0, s->stickJoint->get_enabled() ? 1 : 0, push.x, push.y);
        body->set_velocity(VelmoEngine::Vector2{0.0f, 0.0f});
        body->set_isKinematic(true);
    }

    // What a slime reaches for: a dragged block 1.4 away beats a plain
    // ball 0.1 away; of two dragged toys the farther one wins.
    SlimeMonster* reacher = nullptr;
    Toy* nearBall = nullptr;
    Toy* farBlock = nullptr;
    static Toy* ToyCopy(const char* name, Vector3 at)
    {
        VelmoEngine::GameObject* source = VelmoEngine::GameObject::Find(xentra_string_new(name));
        auto* go = static_cast<VelmoEngine::GameObject*>(VelmoEngine::Object::Instantiate(source));
        Toy* toy = VelmoEngine::Generic::GetComponent<Toy>(go);
        Transform::Of(toy)->set_position(at);
        toy->body->set_isKinematic(true);
        return toy;
    }
    void ProbeReachChoice(SlimeManager* manager, SlimeMonster* slime, float now)
    {
        manager->lastActivityTime = now;
        if (frame == 330)
        {
            reacher = Copy(slime, 0, Vector3{-36.0f, 3.0f, 0.0f});
            nearBall = ToyCopy("Blue Ball", Vector3{-36.1f, 3.0f, 0.0f});
            farBlock = ToyCopy("Red Block", Vector3{-37.4f, 3.0f, 0.0f});
            farBlock->isDragged = true;
            return;
        }
        if (!reacher)
            return;
        if (frame == 334)
        {
            const int32_t chose = reacher->targetToy == farBlock ? 1 : reacher->targetToy == nearBall ? 2 : 0;
            nearBall->isDragged = true;
            Transform::Of(nearBall)->set_position(Vector3{-34.7f, 3.0f, 0.0f});
            Transform::Of(farBlock)->set_position(Vector3{-36.4f, 3.0f, 0.0f});
            ProbeLine("logic reach dragged far over plain near %d", chose);
        }
        if (frame == 338)
        {
            ProbeLine("logic reach of two dragged the farther %d", reacher->targetToy == nearBall ? 1 : reacher->targetToy == farBlock ? 2 : 0);
            nearBall->isDragged = farBlock->isDragged = false;
            Transform::Of(reacher)->set_position(Vector3{-50.0f, 3.0f, 0.0f});
        }
    }

    // The wait before a touched object holds the eyes grows with its
    // distance in x and y only: a ball straight in front of the slime but
    // 5.5 nearer the camera is taken after 0.4 s, as one beside it would
    // be (through its depth it would wait 0.4 + 5.5 / 6 s).
    void ProbeGazeInterest(float now)
    {
        if (!reacher || !nearBall)
            return;
        SlimeGazeModule* gaze = reacher->gazeModule;
        const Vector3 own = Transform::Of(reacher)->get_position();
        Transform* ball = Transform::Of(nearBall);
        const Vector3 ballWas = ball->get_position();
        ball->set_position(own + Vector3{0.0f, 0.0f, 5.5f});
        gaze->tugTarget = gaze->hoverTarget = gaze->interestTarget = nullptr;
        gaze->tapPending = gaze->tapActive = false;
        gaze->finger = nullptr;
        gaze->fingerEnd = now - 100.0f;
        gaze->attentionDelay = 0.0f;
        gaze->interestCandidate = ball;
        gaze->candidateTime = now - 1.0f;
        Transform* draggedWas = DragHandler2D::draggedNow;
        DragHandler2D::draggedNow = ball;
        Vector3 point{};
        gaze->FindTarget(&point);
        DragHandler2D::draggedNow = draggedWas;
        ProbeLine("logic gaze interest in front taken %d", gaze->interestTarget == ball ? 1 : 0);
        gaze->interestTarget = gaze->interestCandidate = nullptr;
        ball->set_position(ballWas);
    }

    // The lid let go wide open (80 degrees, idle) stays "wide open" below
    // 70 until it falls under 8.4 (25 frames later); then a dispense
    // throws a toy out.
    bool wideBelow70 = false;
    bool seenBelow70 = false;
    float clearedAt = -1.0f;
    void ProbeLidAndLaunch()
    {
        ToyRecycler* r = RoomToyRecycler();
        if (!r)
            return;
        RecyclerLidModule* lid = r->lid;
        if (frame == 101)
        {
            lid->state = RecyclerLidModule::kIdle;
            lid->angle = 80.0f;
            wideBelow70 = seenBelow70 = false;
            clearedAt = -1.0f;
            return;
        }
        if (!seenBelow70 && lid->angle < 70.0f)
        {
            seenBelow70 = true;
            wideBelow70 = lid->isWideOpen;
        }
        if (clearedAt < 0.0f && !lid->isWideOpen)
            clearedAt = lid->angle;
        if (frame == 135)
        {
            Toy* toy = r->Dispense();
            const VelmoEngine::Vector2 v = toy ? toy->body->get_velocity() : VelmoEngine::Vector2{};
            ProbeLine("machine lid wide below 70 %d cleared at %.1f launch vx %.1f vy %.1f spin %.0f landing %d", wideBelow70 ? 1 : 0, clearedAt, v.x, v.y,
                      toy ? toy->body->get_angularVelocity() : 0.0f, r->launcher->landing.Count());
        }
    }

    // The room's arrangement kept and put back from code: a slime takes a
    // toy, the room is left (its snapshot taken), its things are scattered
    // (every free slime into the box, the machine's toys stored, a block
    // lifted away) and the layout is restored: everything stands where it
    // stood, the hold taken again, the box as full as before.
    static std::string Holds(SlimeMonster* s)
    {
        std::string holds;
        for (int32_t k = 0; s->tentacles && k < s->tentacles.Count(); ++k)
            if (Toy* held = s->tentacles.At(k)->GetHeldToy())
                holds += " " + std::string(xentra_string_to_utf8(held->get_name()).c_str());
        return holds.empty() ? " -" : holds;
    }

    static void ProbeSnapshot(ToyRoomContent* room)
    {
        const char* names[] = {"Red Block", "Yellow Block", "Slime 3", "Slime 5"};
        Transform* kept[4] = {};
        Vector3 was[4] = {};
        for (int32_t i = 0; i < 4; ++i)
        {
            VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new(names[i]));
            if (!go)
            {
                ProbeLine("logic snapshot no %s", names[i]);
                return;
            }
            kept[i] = Transform::Of(go->get_transform());
        }
        SlimeMonster* holder = VelmoEngine::Generic::GetComponent<SlimeMonster>(static_cast<VelmoEngine::Component*>(kept[2]));
        holder->GrabToy(VelmoEngine::Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(kept[1])));
        for (int32_t i = 0; i < 4; ++i)
            was[i] = kept[i]->get_position();
        ToyRecycler* machine = RoomToyRecycler();
        const int32_t boxed = room->creatureBox->Count();
        const int32_t loose = machine->ActiveCount();
        room->OnLeaveStarted();
        room->slimeManager->ReturnFreeSlimes();
        machine->StoreAll(false);
        kept[0]->set_position(was[0] + Vector3{0.0f, 3.0f, 0.0f});
        ProbeLine("logic snapshot scattered box %d machine loose %d holds%s", room->creatureBox->Count(), machine->ActiveCount(), Holds(holder).c_str());
        room->RestoreLayout();
        float off = 0.0f;
        for (int32_t i = 0; i < 4; ++i)
            off = std::max(off, (kept[i]->get_position() - was[i]).get_magnitude());
        ProbeLine("logic snapshot restored off %.4f box %d of %d machine loose %d of %d holds%s", off, room->creatureBox->Count(), boxed,
                  machine->ActiveCount(), loose, Holds(holder).c_str());
    }

    static int32_t Shown(SlimeMonster* s)
    {
        XentraArrayRef<VelmoEngine::Renderer*> renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(s);
        int32_t shown = 0;
        for (uint32_t r = 0; r < renderers.Length(); ++r)
            shown += renderers.Data()[r]->get_enabled() ? 1 : 0;
        return shown;
    }

    // The box's grab handles from code: a finger far off takes the nearest
    // free handle, every handle held leaves a fifth finger without one, a
    // lifted finger frees only its handle; of grabs in one moment the first
    // held in the handles' order leads.
    static void ProbeGrab(CreatureBox* box)
    {
        BoxGrabHandlesModule* grab = box->grabModule;
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        const auto finger = [&](Vector3 world) { return BeganFinger(camera, world); };
        const auto name = [](GrabHandle* h) { return h ? std::string(xentra_string_to_utf8(h->transform->get_name()).c_str()) : std::string("-"); };
        const Vector3 c = Transform::Of(box)->get_position();
        TouchRecord* far = finger(c + Vector3{-6.0f, 0.5f, 0.0f});
        TouchRecord* fingers[4] = {far, finger(c + Vector3{1.1f, 0.1f, 0.0f}), finger(c + Vector3{0.0f, 0.9f, 0.0f}),
                                   finger(c + Vector3{0.0f, -0.9f, 0.0f})};
        std::string order;
        for (TouchRecord* f : fingers)
        {
            grab->OnTouchBegan(f);
            GrabHandle* lead = grab->GetLeadHandle();
            order += " " + name(lead);
        }
        TouchRecord* fifth = finger(c);
        const bool none = grab->FindNearestFreeHandle(fifth) == nullptr;
        grab->OnTouchBegan(fifth);
        int32_t enabled = 0;
        for (uint32_t i = 0; i < grab->handles.Length(); ++i)
            enabled += grab->handles.Data()[i]->joint->get_enabled() ? 1 : 0;
        grab->OnTouchEnded(fingers[3]);
        int32_t held = 0;
        for (uint32_t i = 0; i < grab->handles.Length(); ++i)
            held += grab->handles.Data()[i]->IsHeld() ? 1 : 0;
        ProbeLine("box grab leads%s fifth none %d joints %d after lift held %d lead %s", order.c_str(), none ? 1 : 0, enabled, held,
                  name(grab->GetLeadHandle()).c_str());
        for (TouchRecord* f : fingers)
            grab->OnTouchEnded(f);
    }

    // The room's creature box driven from code: emptied, an empty take, a
    // slime added twice and removed once, a stay's placement and hidden
    // parts, the preset asked on entry only when set, the touch gate, the
    // flick's rules and the material's poke and swarm answer.
    void ProbeBox(ToyRoomContent* room, SlimeMonster* slime)
    {
        CreatureBox* box = room->creatureBox;
        LevelLinkBehaviour* link = room->Mechanism();
        if (!box || !link)
            return;
        // The modules in the order the box made them, and its listeners.
        const std::pair<BehaviourModule*, char> letters[] = {
            {box->touchModule, 't'},  {box->attentionModule, 'a'},      {box->grabModule, 'g'},
            {box->materialModule, 'm'}, {box->gazeModule, 'z'},         {box->stretchHandlesModule, 's'},
            {box->followersModule, 'f'}, {box->animatorModule, 'n'},    {box->lookReachModule, 'l'}};
        const auto spell = [&](auto& list) {
            std::string order;
            for (int32_t i = 0; i < list.Count(); ++i)
                for (const auto& [m, c] : letters)
                    if (m && static_cast<BehaviourModule*>(list.At(i)) == m)
                        order += c;
            return order;
        };
        ProbeLine("box modules %s listeners %s", spell(box->modules).c_str(), spell(box->listeners).c_str());
        const int32_t was = box->Count();
        SlimeMonster* first = box->TakeFirst();
        SlimeMonster* second = box->TakeFirst();
        SlimeMonster* none = box->TakeFirst();
        ProbeLine("box take %d %s %s none %d shown %d of first back", was, xentra_string_to_utf8(first->get_name()).c_str(),
                  xentra_string_to_utf8(second->get_name()).c_str(), none ? 0 : 1, Shown(first));
        SlimeMonster* a = Copy(slime, 0, Vector3{-9.0f, 8.0f, 0.0f});
        a->body->set_isKinematic(false);
        const int32_t shownOut = Shown(a);
        box->Add(a);
        box->Add(a);
        const int32_t twice = box->Count();
        box->Remove(a);
        const Vector3 centre = Transform::Of(box)->get_position();
        const Vector3 p = Transform::Of(a)->get_position();
        ProbeLine("box twice %d after remove %d same %d placed %.2f z %.2f simulated %d hidden %d pending %d", twice, box->Count(),
                  box->Count() == 1 && box->contents.At(0) == a ? 1 : 0, std::hypot(p.x - centre.x, p.y - centre.y), p.z - centre.z,
                  a->body->get_simulated() ? 1 : 0, shownOut - Shown(a), a->morphModule->pendingKind ? 1 : 0);
        box->RemoveAt(0);
        box->addPresetId = 2;
        box->Add(a);
        SlimeKind* asked = a->morphModule->pendingKind;
        ProbeLine("box preset asked %d kind %d", asked ? 1 : 0, asked ? asked->prototype->kind : -1);
        a->morphModule->pendingKind = nullptr;
        box->addPresetId = 0;
        box->RemoveAt(0);
        box->Add(first);
        box->Add(second);
        // The gate: shut away at the reference stop.
        const int32_t current = link->currentIndex;
        link->currentIndex = link->GetReferenceIndex();
        box->OnUpdateHook();
        const int32_t shut = box->touchEnabled ? 1 : 0;
        link->currentIndex = current;
        box->OnUpdateHook();
        // Flicks: a vertical swipe fires (and sends the mechanism on), so
        // does a fast upward move that is no swipe; a horizontal swipe and
        // a slow move do not.
        TouchRecord* t = TouchRecord::New();
        t->startTime = VelmoEngine::Time::get_time();
        t->startPosition = t->previousPosition = VelmoEngine::Vector2{500.0f, 300.0f};
        t->position = VelmoEngine::Vector2{500.0f, 400.0f};
        const bool vertical = BoxTouchModule::CheckFlick(t);
        const int32_t target = link->GetTargetIndex();
        t->previousPosition = VelmoEngine::Vector2{400.0f, 300.0f};
        t->position = VelmoEngine::Vector2{600.0f, 300.0f};
        const bool horizontal = BoxTouchModule::CheckFlick(t);
        t->previousPosition = VelmoEngine::Vector2{500.0f, 300.0f};
        t->position = VelmoEngine::Vector2{500.0f, 310.0f};
        const bool fast = BoxTouchModule::CheckFlick(t);
        t->position = VelmoEngine::Vector2{500.0f, 302.0f};
        const bool slow = BoxTouchModule::CheckFlick(t);
        ProbeLine("box gate shut %d open %d flick vertical %d target %d horizontal %d fast %d slow %d", shut, box->touchEnabled ? 1 : 0, vertical ? 1 : 0,
                  target, horizontal ? 1 : 0, fast ? 1 : 0, slow ? 1 : 0);
        // The skin: a poke while a pulse runs moves only the target; the
        // swarm may move while the mechanism stands, or travels to a stop
        // other than 0.
        BoxMaterialModule* skin = box->materialModule;
        skin->pulseTime = -1.0f;
        skin->Poke(centre.x + 0.5f, centre.y, centre.z);
        const Vector3 jumped = skin->chasePoint;
        skin->Poke(centre.x - 0.5f, centre.y, centre.z);
        const int32_t toTwo = skin->IsActive() ? 1 : 0;
        link->targetIndex = 0;
        const int32_t toZero = skin->IsActive() ? 1 : 0;
        link->targetIndex = link->currentIndex;
        const int32_t standing = skin->IsActive() ? 1 : 0;
        link->targetIndex = target;
        const int32_t entries = skin->swapEntries.Count();
        skin->RestoreSwaps(slime);
        ProbeGrab(box);
        ProbeAttention(box);
        ProbeLine("box poke jump %.2f stays %.2f target %.2f active to 2 %d to 0 %d standing %d entries %d after stranger %d shown %d",
                  jumped.x - centre.x, skin->chasePoint.x - centre.x, skin->targetPoint.x - centre.x, toTwo, toZero, standing, entries,
                  skin->swapEntries.Count(), Shown(slime));
    }

    // The attention module: one follower per boxed slime; the level by the
    // two timers (clamped, below zero counting as none); a touched side is
    // active alone; two followers at one point steer to a finite velocity;
    // one past the outer radius is put back on the circle and slides on at
    // its speed. Everything is put back afterwards.
    static void ProbeAttention(CreatureBox* box)
    {
        CreatureAttentionModule* a = box->attentionModule;
        if (!a || a->followers.Count() != 2)
        {
            ProbeLine("box attention followers %d", a ? a->followers.Count() : -1);
            return;
        }
        CreatureFollower* f = a->followers.At(0);
        CreatureFollower* g = a->followers.At(1);
        const int32_t same = f->body == box->contents.At(0) && g->body == box->contents.At(1) ? 1 : 0;
        std::string levels;
        for (const auto& [ta, tb] : {std::pair{-3.0f, 0.0f}, {2.5f, -1.0f}, {0.0f, 10.0f}})
        {
            a->sideATimer = ta;
            a->sideBTimer = tb;
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", a->GetAttentionLevel());
            levels += text;
        }
        a->sideATimer = a->sideBTimer = -1.0f;
        a->ReportTouchedSide(true);
        const int32_t onA = (a->IsSideAActive() ? 10 : 0) + (a->IsSideBActive() ? 1 : 0);
        a->ReportTouchedSide(false);
        const int32_t onB = (a->IsSideAActive() ? 10 : 0) + (a->IsSideBActive() ? 1 : 0);
        a->sideATouched = a->sideBTouched = false;
        const Vector3 fp = f->position, gp = g->position, fv = f->velocity, gv = g->velocity;
        const Vector3 ft = Transform::Of(f->bodyTransform)->get_position(), gt = Transform::Of(g->bodyTransform)->get_position();
        const Vector3 centre = Transform::Of(box)->get_position();
        f->position = g->position = centre + Vector3{1.0f, 0.0f, 0.0f};
        f->velocity = Vector3{};
        f->Steer();
        const int32_t finite = std::isfinite(f->velocity.x) && std::isfinite(f->velocity.y) ? 1 : 0;
        f->position = centre + Vector3{4.0f, 0.0f, 0.0f};
        f->velocity = Vector3{0.0f, 2.0f, 0.0f};
        f->Move();
        const float radius = std::hypot(f->position.x - centre.x, f->position.y - centre.y);
        const float speed = std::hypot(f->velocity.x, f->velocity.y);
        const float along = f->velocity.y;
        f->position = fp;
        g->position = gp;
        f->velocity = fv;
        g->velocity = gv;
        f->bodyTransform->set_position(ft);
        g->bodyTransform->set_position(gt);
        ProbeLine("box attention followers 2 same %d levels%s touched a %02d b %02d same spot finite %d circle %.2f speed %.2f up %d", same,
                  levels.c_str(), onA, onB, finite, radius, speed, along > 0.0f ? 1 : 0);
    }

    int32_t ShadowsOf(SlimeMonster* slime)
    {
        DropShadowManager* shadows = SingletonGetInstance<DropShadowManager>();
        int32_t n = 0;
        for (int32_t i = 0; shadows && i < shadows->active.Count(); ++i)
        {
            DropShadow* d = shadows->active.At(i);
            if (d && d->target == slime->get_gameObject() && d->shadowObject && d->shadowObject->get_activeSelf())
                ++n;
        }
        return n;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ToyRoomContent* room = ToyRoomView();
        if (!room || ++frame < 90)
            return;
        VelmoEngine::GameObject* go = VelmoEngine::GameObject::Find(xentra_string_new("Slime"));
        SlimeMonster* slime = go ? VelmoEngine::Generic::GetComponent<SlimeMonster>(go) : nullptr;
        SlimeManager* manager = room->slimeManager;
        if (!slime || !manager)
            return;
        const float now = VelmoEngine::Time::get_time();
        if (frame == 90)
        {
            copies = NewList<SlimeMonster*>();
            const int32_t kinds[] = {0, 0, 3, 2, 0};
            for (int32_t i = 0; i < 5; ++i)
                copies.Add(Copy(slime, kinds[i], Vector3{-9.0f - 1.5f * static_cast<float>(i), 3.0f, 0.0f}));
            ProbeLine("logic pitch %d %d %d %d %d %d clusters %d", slime->pitchOffset, copies.At(0)->pitchOffset, copies.At(1)->pitchOffset,
                      copies.At(2)->pitchOffset, copies.At(3)->pitchOffset, copies.At(4)->pitchOffset, manager->clusters.Count());
            SlimeCluster* a = copies.At(0)->cluster;
            ProbeLine("logic merge self %d none %d alone %d", manager->MergeClusters(a, a) == a ? 1 : 0, manager->MergeClusters(a, nullptr) == a ? 1 : 0,
                      a->IsLeaderOrAlone(copies.At(0)) ? 1 : 0);
            // A running vacuum is never reached for, a resting one is; a kind
            // no prototype has is none; the room counts as active for
            // under 2 s after its last touch.
            VacuumToy* vacuum = Required(room->vacuumA);
            const bool wasOn = vacuum->isOn;
            vacuum->isOn = true;
            const bool onUsable = manager->CanUseSlime(vacuum->toy), onReached = slime->CanReach(vacuum->toy);
            vacuum->isOn = false;
            const bool offUsable = manager->CanUseSlime(vacuum->toy), offReached = slime->CanReach(vacuum->toy);
            vacuum->isOn = wasOn;
            const float lastActivity = manager->lastActivityTime;
            manager->lastActivityTime = now - 1.9f;
            const bool recent = manager->WasActiveRecently();
            manager->lastActivityTime = now - 2.0f;
            const bool stale = manager->WasActiveRecently();
            manager->lastActivityTime = lastActivity;
            ProbeLine("logic beat music %d on %d value %.2f", manager->IsMusicPlaying() ? 1 : 0, manager->IsOnBeat() ? 1 : 0, manager->GetBeatValue());
            ProbeLine("logic vacuum on usable %d reached %d off usable %d reached %d | kind 99 %d | active 1.9 s on %d 2 s on %d", onUsable ? 1 : 0,
                      onReached ? 1 : 0, offUsable ? 1 : 0, offReached ? 1 : 0, manager->FindKind(99) ? 1 : 0, recent ? 1 : 0, stale ? 1 : 0);
            // The toy of a collider is kept by its instance id: asked again,
            // the kept answer comes back (also a kept null) and no entry is
            // added. The copy made this frame is asked of for the first time.
            {
                ToyTuning* tuning = Required(room->toyTuning);
                SlimeMonster* fresh = copies.At(4);
                auto entries = [tuning] { return tuning->toyBySlime ? tuning->toyBySlime->get_Count() : -100; };
                const int32_t before = entries();
                const bool own = tuning->GetToyOfSlime(fresh->mainCollider) == fresh->ownToy;
                const bool none = !tuning->GetToyOfSlime(room->touchBehaviour);
                const int32_t first = entries() - before;
                const bool again = tuning->GetToyOfSlime(fresh->mainCollider) == fresh->ownToy && !tuning->GetToyOfSlime(room->touchBehaviour);
                ProbeLine("logic toy cache own %d none %d added %d again %d added %d", own ? 1 : 0, none ? 1 : 0, first, again ? 1 : 0,
                          entries() - before - first);
            }
            // Two slimes of kind 1, the second higher and 0.3 to its left;
            // the second without gravity.
            SlimeMonster* first = copies.At(0);
            SlimeMonster* second = copies.At(1);
            first->kind = second->kind = 1;
            Transform::Of(second)->set_position(Vector3{-9.3f, 4.0f, 0.0f});
            second->body->set_gravityScale(0.0f);
            first->GrabToy(second->ownToy);
            Toy* held = second->ownToy;
            ProbeLine("logic grab together %d members %d lists %d/%d/%d arms %d free %d", first->cluster == second->cluster ? 1 : 0,
                      first->cluster->slimes.Count(), held->holdJoints.Count(), held->holdingSlimes.Count(), held->holdingTentacles.Count(),
                      first->tentacles.Count(), first->freeTentacle && !first->freeTentacle->isHolding ? 1 : 0);
        }
        if (frame == 92)
        {
            SlimeMonster* first = copies.At(0);
            SlimeMonster* second = copies.At(1);
            SlimeCluster* c = first->cluster;
            ProbeLine("logic leader second %d mass %.2f", c->leaderId == second->GetInstanceID() ? 1 : 0, c->totalMass);
            // The pair's cluster with the first slime listed twice, rebuilt:
            // the pair and the first slime alone, each member and its mass
            // once; then the pair's cluster is put back for the split below.
            ListAdd(c->slimes, first);
            const int32_t clustersBefore = manager->clusters.Count();
            manager->RebuildCluster(c);
            SlimeCluster* pair = second->cluster;
            SlimeCluster* alone = first->cluster;
            ProbeLine("logic rebuild twice listed clusters %+d members %d %d mass %.2f %.2f places %d %d", manager->clusters.Count() - clustersBefore,
                      pair->slimes.Count(), alone->slimes.Count(), pair->totalMass, alone->totalMass, first->rebuildPlace, second->rebuildPlace);
            // Joining sets the cluster on each member's own toy and on each
            // toy its arms hold, member by member in the fill's order: the
            // first slime's later place fills last, so the toy it holds (the
            // second's own) ends in the first's cluster.
            ProbeLine("logic rebuild toys own %d %d second %d", first->ownToy->cluster == alone ? 1 : 0, second->ownToy->cluster == alone ? 1 : 0,
                      second->cluster == pair ? 1 : 0);
            // The pair listed 20 times over (more members and arms than a
            // rebuild keeps on the stack): the pair, then each later place
            // alone; the last places' clusters are the slimes' and their
            // toys', the mass counted once a place.
            {
                SlimeCluster* many = SlimeCluster::New();
                for (int32_t i = 0; i < 20; ++i)
                {
                    ListAdd(many->slimes, first);
                    ListAdd(many->slimes, second);
                }
                const int32_t kept = manager->clusters.Count();
                manager->RebuildCluster(many);
                const int32_t made = manager->clusters.Count() - kept;
                float massSum = 0.0f;
                for (int32_t i = kept; i < manager->clusters.Count(); ++i)
                    massSum += manager->clusters.At(i)->totalMass;
                SlimeCluster* last = manager->clusters.At(manager->clusters.Count() - 1);
                SlimeCluster* beforeLast = manager->clusters.At(manager->clusters.Count() - 2);
                ProbeLine("logic rebuild forty places made %d first %d second %d toys %d %d mass %.2f places %d %d", made,
                          first->cluster == beforeLast ? 1 : 0, second->cluster == last ? 1 : 0, first->ownToy->cluster == beforeLast ? 1 : 0,
                          second->ownToy->cluster == last ? 1 : 0, massSum, first->rebuildPlace, second->rebuildPlace);
                while (manager->clusters.Count() > kept)
                    ListRemoveAt(manager->clusters, manager->clusters.Count() - 1);
                second->SetCluster(pair);
                first->SetCluster(alone);
            }
            // A missing arm raises, in a rebuild and in SetCluster, as the
            // managed call on it would.
            {
                SlimeMonster* s3 = copies.At(2);
                SlimeCluster* k3 = s3->cluster;
                SlimeCluster* lone = SlimeCluster::New();
                ListAdd(lone->slimes, s3);
                const int32_t kept = manager->clusters.Count();
                ListAdd(s3->tentacles, static_cast<Tentacle*>(nullptr));
                XentraException* rebuildRaised = CatchManaged([&] { manager->RebuildCluster(lone); });
                XentraException* setRaised = CatchManaged([&] { s3->SetCluster(k3); });
                ListRemoveAt(s3->tentacles, s3->tentacles.Count() - 1);
                while (manager->clusters.Count() > kept)
                    ListRemoveAt(manager->clusters, manager->clusters.Count() - 1);
                s3->SetCluster(k3);
                ProbeLine("logic rebuild missing arm raised %d %d places %d", rebuildRaised ? 1 : 0, setRaised ? 1 : 0, s3->rebuildPlace);
            }
            // A rebuild that raises (a member without its own toy) leaves
            // no slime marked as met; what it made is taken back.
            {
                SlimeMonster* s3 = copies.At(2);
                SlimeMonster* s4 = copies.At(3);
                SlimeCluster* k3 = s3->cluster;
                SlimeCluster* k4 = s4->cluster;
                SlimeCluster* both = SlimeCluster::New();
                ListAdd(both->slimes, s3);
                ListAdd(both->slimes, s4);
                const int32_t kept = manager->clusters.Count();
                Toy* own = s4->ownToy;
                s4->ownToy = nullptr;
                XentraException* raised = CatchManaged([&] { manager->RebuildCluster(both); });
                s4->ownToy = own;
                const int32_t made = manager->clusters.Count() - kept;
                while (manager->clusters.Count() > kept)
                    ListRemoveAt(manager->clusters, manager->clusters.Count() - 1);
                s3->SetCluster(k3);
                s4->SetCluster(k4);
                ProbeLine("logic rebuild raised %d made %d places %d %d", raised ? 1 : 0, made, s3->rebuildPlace, s4->rebuildPlace);
            }
            // A hold list grown past the room it was made with: the rebuild
            // reads its grown items, where the fifth holder (the third
            // slime's arm on the fourth's own toy) links the two slimes.
            {
                SlimeMonster* s3 = copies.At(2);
                SlimeMonster* s4 = copies.At(3);
                SlimeCluster* k3 = s3->cluster;
                SlimeCluster* k4 = s4->cluster;
                XentraListRef<Tentacle*> holders = s4->ownToy->holdingTentacles;
                const int32_t held = holders.Count();
                while (holders.Count() < Toy::kHoldListRoom)
                    ListAdd(holders, static_cast<Tentacle*>(nullptr));
                ListAdd(holders, s3->tentacles.At(0));
                // The fourth first: the walk from it meets the third through
                // that hold (the third's arm holds nothing of the fourth's).
                SlimeCluster* both = SlimeCluster::New();
                ListAdd(both->slimes, s4);
                ListAdd(both->slimes, s3);
                const int32_t kept = manager->clusters.Count();
                manager->RebuildCluster(both);
                const int32_t made = manager->clusters.Count() - kept;
                const bool together = s3->cluster == s4->cluster;
                while (holders.Count() > held)
                    ListRemoveAt(holders, holders.Count() - 1);
                while (manager->clusters.Count() > kept)
                    ListRemoveAt(manager->clusters, manager->clusters.Count() - 1);
                s3->SetCluster(k3);
                s4->SetCluster(k4);
                ProbeLine("logic rebuild grown holds made %d together %d", made, together ? 1 : 0);
            }
            // A cluster made empty has the room its first add gives, in its
            // own block: four members sit there, a fifth and sixth grow the
            // list out of it with every member kept in order and found; a
            // rebuild of four read from that place splits them as the holds
            // say, each slime in the cluster it joined, the old one gone.
            {
                SlimeCluster* fresh = SlimeCluster::New();
                const XentraList* raw = fresh->slimes.Get();
                const int32_t room = static_cast<int32_t>(raw->items->GetLength());
                const bool inPlace = raw->items == raw->FirstItemsPlace();
                SlimeCluster* kept[4];
                for (int32_t i = 0; i < 4; ++i)
                {
                    kept[i] = copies.At(i)->cluster;
                    ListAdd(fresh->slimes, copies.At(i));
                }
                const bool stillInPlace = fresh->slimes.Get()->items == raw->FirstItemsPlace();
                const int32_t before = manager->clusters.Count();
                manager->RebuildCluster(fresh);
                int32_t members = 0, joined = 0;
                for (int32_t i = before; i < manager->clusters.Count(); ++i)
                    members += manager->clusters.At(i)->slimes.Count();
                for (int32_t i = 0; i < 4; ++i)
                    joined += copies.At(i)->cluster->Contains(copies.At(i)) && copies.At(i)->cluster != fresh ? 1 : 0;
                const int32_t made = manager->clusters.Count() - before;
                while (manager->clusters.Count() > before)
                    ListRemoveAt(manager->clusters, manager->clusters.Count() - 1);
                // Put back as the blocks above do: the second before the
                // first, whose arm holds the second's own toy.
                for (int32_t i : {1, 0, 2, 3})
                    copies.At(i)->SetCluster(kept[i]);
                SlimeCluster* grown = SlimeCluster::New();
                for (int32_t i = 0; i < 6; ++i)
                    ListAdd(grown->slimes, copies.At(i % 5));
                int32_t order = 0;
                for (int32_t i = 0; i < grown->slimes.Count(); ++i)
                    order += grown->slimes.At(i) == copies.At(i % 5) ? 1 : 0;
                int32_t found = 0;
                for (int32_t i = 0; i < 5; ++i)
                    found += grown->Contains(copies.At(i)) ? 1 : 0;
                ProbeLine("logic new cluster room %d in place %d %d rebuilt made %d members %d joined %d gone %d grown %d out %d order %d found %d",
                          room, inPlace ? 1 : 0, stillInPlace ? 1 : 0, made, members, joined, ListIndexOf(manager->clusters, fresh) < 0 ? 1 : 0,
                          grown->slimes.Count(), grown->slimes.Get()->items != grown->slimes.Get()->FirstItemsPlace() ? 1 : 0, order, found);
            }
            ListRemove(manager->clusters, alone);
            first->SetCluster(pair);
            second->ownToy->RemoveHold(first, first->tentacles.At(0), false);
            ProbeLine("logic split apart %d members %d %d lists %d/%d/%d cooldown %.2f", first->cluster != second->cluster ? 1 : 0,
                      first->cluster->slimes.Count(), second->cluster->slimes.Count(), second->ownToy->holdJoints.Count(),
                      second->ownToy->holdingSlimes.Count(), second->ownToy->holdingTentacles.Count(), second->ownToy->breakCooldown);
        }
        if (frame == 93)
        {
            // A double lift: two single-finger lifts in one moment.
            SlimeMonster* s3 = copies.At(2);
            SlimeMonster* s4 = copies.At(3);
            s3->GrabToy(s4->ownToy);
            SlimeTouchModule* t = s3->touchModule;
            TouchDragController* f1 = Finger(Transform::Of(s3)->get_position(), now);
            t->AddTouch(f1);
            const int32_t heldLong = t->IsHeldLong() ? 1 : 0;
            t->RemoveTouch(f1);
            const int32_t before = s4->ownToy->holdJoints.Count();
            TouchDragController* f2 = Finger(Transform::Of(s3)->get_position(), now);
            t->AddTouch(f2);
            t->RemoveTouch(f2);
            ProbeLine("logic taps held long %d held %d after %d taps %d", heldLong, before, s4->ownToy->holdJoints.Count(), t->tapCount);
            // The centre of three fingers, and the fingers' points.
            const Vector3 o = Transform::Of(s3)->get_position();
            TouchDragController* a = Finger(o + Vector3{-1.0f, 0.0f, 0.0f}, now);
            TouchDragController* b = Finger(o + Vector3{1.0f, 0.0f, 0.0f}, now);
            TouchDragController* c = Finger(o + Vector3{0.0f, 1.0f, 0.0f}, now);
            t->AddTouch(a);
            t->AddTouch(b);
            t->AddTouch(c);
            const Vector3 pa = t->GetTouchPoint(a->touch), pb = t->GetTouchPoint(b->touch), pc = t->GetTouchPoint(c->touch);
            const Vector3 centre = t->GetTouchCentre();
            const Vector3 want = ((pa + pb) * 0.5f + pc) * 0.5f;
            ProbeLine("logic centre off %.4f pinched %d", (centre - want).get_magnitude(), t->IsPinched() ? 1 : 0);
            ListClear(t->touches);
        }
        if (frame == 94)
        {
            // A fling: of two fingers 1 apart, the one lifted is 0.5 from
            // their centre; a close lift only drops that finger.
            SlimeMonster* s5 = copies.At(4);
            s5->body->set_isKinematic(false);
            s5->body->set_gravityScale(0.0f);
            s5->body->set_velocity(VelmoEngine::Vector2{0.0f, 0.0f});
            SlimeTouchModule* t = s5->touchModule;
            const Vector3 o = Transform::Of(s5)->get_position();
            TouchDragController* left = Finger(o + Vector3{-0.5f, 0.0f, 0.0f}, now);
            TouchDragController* right = Finger(o + Vector3{0.5f, 0.0f, 0.0f}, now);
            t->AddTouch(left);
            t->AddTouch(right);
            t->RemoveTouch(right);
            const VelmoEngine::Vector2 v = s5->body->get_velocity();
            ProbeLine("logic fling touches %d impulse %.1f %.1f", t->touches.Count(), v.x * s5->body->get_mass(), v.y * s5->body->get_mass());
            TouchDragController* near1 = Finger(o + Vector3{-0.05f, 0.0f, 0.0f}, now - 1.0f);
            TouchDragController* near2 = Finger(o + Vector3{0.05f, 0.0f, 0.0f}, now - 1.0f);
            t->AddTouch(near1);
            t->AddTouch(near2);
            t->RemoveTouch(near2);
            ProbeLine("logic close lift touches %d first kept %d held long %d", t->touches.Count(),
                      t->touches.Count() == 1 && t->touches.At(0) == near1->touch ? 1 : 0, t->IsHeldLong() ? 1 : 0);
            ListClear(t->touches);
        }
        if (frame == 95)
        {
            SlimeMonster* s = copies.At(0);
            const int32_t before = ShadowsOf(s);
            s->Stow();
            s->TakeOut();
            ProbeLine("logic box shadows before %d after %d", before, ShadowsOf(s));
            s->UpdateHeld(Vector3{-9.0f, 6.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f});
            ProbeLine("logic suck first time %.3f sucked %d", s->suctionRecord->suctionTime, s->skinModule->isSucked ? 1 : 0);
        }
        if (frame == 96)
        {
            SlimeMonster* s = copies.At(0);
            // The suction's end ran in the step: the vacuum let go after one
            // frame held at time 0, so no end and the time stays.
            s->UpdateHeld(Vector3{-9.0f, 6.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f});
            ProbeLine("logic suck second time %.4f amount %.4f duration %.2f", s->suctionRecord->suctionTime, s->suctionRecord->suctionAmount,
                      s->suctionDuration);
        }
        // The vacuum keeps holding it: its character plays the suction,
        // its body flattens with its face's expression, and when the
        // suction ends it greets.
        if (frame > 96 && frame < 200 && copies.At(0)->suctionRecord->suctionTime >= 0.0f)
            copies.At(0)->UpdateHeld(Vector3{-9.0f, 6.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f});
        if (frame == 100)
            ProbeMachine();
        if (frame >= 101 && frame <= 135)
            ProbeLidAndLaunch();
        if (frame == 137)
            ProbeBox(room, slime);
        if (frame == 205)
            ProbeSnapshot(room);
        if (frame >= 210 && frame <= 240)
            ProbeMorph(manager, slime);
        if (frame >= 250 && frame <= 320)
            ProbeTug(manager, slime, now);
        if (frame == 322)
            ProbeTentacleFactory(room, manager);
        if (frame == 324)
            ProbeVoice(now);
        if (frame == 326)
            ProbeStick(slime);
        if (frame >= 330 && frame <= 340)
            ProbeReachChoice(manager, slime, now);
        if (frame == 342)
            ProbeGazeInterest(now);
        if (frame == 140)
        {
            SlimeMonster* s = copies.At(0);
            SlimeRenderer* r = VelmoEngine::Generic::GetComponent<SlimeRenderer>(static_cast<VelmoEngine::Component*>(s));
            const Vector3 body = r->body->get_localScale();
            ProbeLine("logic suck frame %d model %d sucking %d expression %.2f shape %.2f %.2f body %.2f %.2f", frame, s->modelModule->state,
                      s->modelModule->sucking ? 1 : 0, r->expression, r->shape.x, r->shape.y, body.x / r->restScale.x, body.y / r->restScale.y);
        }
    }
};
// The vacuums' rules, driven from code on the room's two vacuums once they
// hang still (no input): the hose bulges' progress by curve value in both
// directions, their reversal and the refused fourth; the obstacle factor;
// the particle rates by power and hold; the blow pass's stream angle,
// height factor and effectors; the power ramp's steps; and a toy's pull
// alone and in a pass that catches a slime first.
class VacuumLogicProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;
    int32_t boxedBefore = 0;
    int32_t pullStage = 0;
    int32_t pullSlimeAt = -1;
    int32_t pullToyAt = -1;
    float pullAlone = 0.0f;
    float pullGravity = 1.0f;
    bool pullCaught = false;
    Vector3 pullSlimeHome{};

    static float Rate(VelmoEngine::ParticleSystem* system) { return system->get_emission().get_rateOverTime().get_constant(); }

    void Bulges(VacuumHoseModule* hose)
    {
        std::string text;
        for (bool fromNozzle : {true, false})
        {
            HoseBulge* b = hose->AddBulge(fromNozzle, 1.0f, 0.0f);
            for (float x : {0.0f, 0.25f, 0.5f, 0.99f, 1.0f})
            {
                b->SetProgress(x);
                char buf[32];
                std::snprintf(buf, sizeof buf, " %d:%.2f", b->index, b->progress);
                text += buf;
            }
            text += " |";
        }
        HoseBulge* third = hose->AddBulge(true, 0.5f, 2.0f);
        const bool refused = hose->AddBulge(true, 0.5f, 2.0f) == nullptr;
        third->Reverse();
        ProbeLine("vacuum logic bulges%s refused %d count %d reversed %d %d %d speed %.0f progress %.0f", text.c_str(), refused ? 1 : 0,
                  hose->BulgeCount(), third->startIndex, third->endIndex, third->direction, third->speed, third->progress);
        ListClear(hose->bulges);
    }

    void Particles(VacuumToy* v)
    {
        VacuumParticleModule* p = v->particleModule;
        v->power = -0.5f;
        p->UpdateParticles();
        ProbeLine("vacuum logic blowing half suck %.2f blow %.2f %.2f playing %d %d", Rate(p->suckParticles), Rate(p->blowParticles),
                  Rate(p->blowParticles2), p->suckPlaying ? 1 : 0, p->blowPlaying ? 1 : 0);
        v->power = 0.0f;
        v->heldHandler = v->dissolveModule;
        p->UpdateParticles();
        ProbeLine("vacuum logic holding still suck %.2f blow %.2f playing %d %d", Rate(p->suckParticles), Rate(p->blowParticles),
                  p->suckPlaying ? 1 : 0, p->blowPlaying ? 1 : 0);
        v->heldHandler = nullptr;
        p->UpdateParticles();
        ProbeLine("vacuum logic idle suck %.2f blow %.2f playing %d %d", Rate(p->suckParticles), Rate(p->blowParticles), p->suckPlaying ? 1 : 0,
                  p->blowPlaying ? 1 : 0);
    }

    void Blow(VacuumToy* v)
    {
        v->power = -1.0f;
        v->BlowPass();
        const Vector3 P = v->nozzle->get_position();
        const Vector3 F = v->nozzle->get_forward();
        ProbeLine("vacuum logic blow angle off %.4f height off %.4f effectors %d", v->GetStreamAngle() - (90.0f + 28.64789f * F.x),
                  v->GetHeightFactor() - (1.0f - VelmoEngine::Mathf::Clamp01(P.y / 6.0f)), v->AreEffectorsActive() ? 1 : 0);
        v->power = 0.0f;
    }

    void Ramp(VacuumToy* v)
    {
        const float dt = VelmoEngine::Time::get_deltaTime();
        v->currentMode = 1;
        v->power = 0.0f;
        v->RampPower();
        const float up = v->power / dt;
        v->currentMode = 2;
        v->power = 0.0f;
        v->RampPower();
        const float down = v->power / dt;
        v->currentMode = 0;
        v->power = 0.5f;
        v->RampPower();
        const float coast = (0.5f - v->power) / dt;
        v->power = -0.01f;
        v->RampPower();
        ProbeLine("vacuum logic ramp per second up %.2f down %.2f coast %.2f from below %.2f obstacles %.3f %.3f %.3f %.3f", up, down, coast,
                  v->power, VacuumToy::ObstacleFactor(0), VacuumToy::ObstacleFactor(1), VacuumToy::ObstacleFactor(2),
                  VacuumToy::ObstacleFactor(3));
        v->power = 0.0f;
    }

    // The nozzle's drag is a 2D spring drag: another kind of handler is
    // refused with the cast error, its own grab offset left alone.
    void WrongHandler(VacuumToy* v)
    {
        SpringDrag3D* other = SpringDrag3D::New();
        other->grabOffset = Vector3{1.0f, 2.0f, 3.0f};
        XentraException* e = CatchManaged([&] { v->OnGrabbed(other); });
        const bool cast = e && std::string(xentra_object_get_class(e)->GetName()) == "InvalidCastException";
        ProbeLine("vacuum logic other handler refused %d offset %.0f %.0f %.0f", cast ? 1 : 0, other->grabOffset.x, other->grabOffset.y,
                  other->grabOffset.z);
        v->touchHeld = false;
        v->isOn = false;
        v->currentMode = 0;
        v->ejectOnce = false;
    }

    // Puts the body's centre just inside the nozzle's grab distance.
    static void AtNozzle(VacuumToy* v, Toy* t)
    {
        const Vector3 P = v->nozzle->get_position();
        const Vector3 F = v->nozzle->get_forward();
        VelmoEngine::Collider2D* c = t->colliders.Data()[0];
        const float ext = c->get_bounds().get_extents().get_magnitude();
        const Vector3 at = P + F * (ext + 0.05f);
        t->body->set_velocity(VelmoEngine::Vector2{0.0f, 0.0f});
        VelmoEngine::Transform::Of(t)->set_position(Vector3{at.x, at.y, 0.0f});
    }

    static Toy* PlainToy(ToyRoomContent* room)
    {
        XentraListRef<Toy*>& toys = Required(static_cast<ToyRecycler*>(room->toyRecycler))->active;
        for (int32_t i = 0; i < toys.Count(); ++i)
            if (!toys.At(i)->slime && toys.At(i)->colliders && toys.At(i)->colliders.Length() > 0)
                return toys.At(i);
        return nullptr;
    }

    static VelmoEngine::Renderer* FirstRenderer(Toy* t)
    {
        XentraArrayRef<VelmoEngine::Renderer*> all = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(t->get_gameObject());
        return all.Length() > 0 ? all.Data()[0] : nullptr;
    }

    static std::string ShaderOf(VelmoEngine::Renderer* r)
    {
        return std::string(xentra_string_to_utf8(r->get_sharedMaterial()->get_shader()->get_name()).c_str());
    }

    // A plain toy at the running nozzle is pulled, never caught, where a
    // slime there is caught. A toy caught all the same (by a direct grab)
    // gets the dissolve material, is drawn toward the nozzle and, switched
    // off by the dissolve, comes back out of the nozzle in its own colour.
    void Catch(ToyRoomContent* room, VacuumToy* v)
    {
        Toy* plain = PlainToy(room);
        SlimeMonster* slime = Required(room->slimeManager)->activeSlimes.At(0);
        Toy* slimeToy = VelmoEngine::Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(slime));
        const Vector3 toyHome = VelmoEngine::Transform::Of(plain)->get_position();
        const Vector3 slimeHome = VelmoEngine::Transform::Of(slime)->get_position();
        v->isOn = true;
        v->power = 1.0f;
        AtNozzle(v, plain);
        v->SuctionPass();
        const bool toyHeld = v->IsHolding();
        VelmoEngine::Transform::Of(plain)->set_position(toyHome);
        // Coasting (off, the power still up) it pulls but catches nothing.
        v->isOn = false;
        AtNozzle(v, slimeToy);
        v->SuctionPass();
        const bool coastHeld = v->IsHolding();
        v->isOn = true;
        AtNozzle(v, slimeToy);
        v->SuctionPass();
        const bool slimeHeld = v->IsHolding() && v->held == slimeToy->colliders.Data()[0];
        // Let go while it reels the slime in: the slime is dropped with its
        // body and colliders back.
        v->currentMode = 1;
        v->OnReleased(nullptr);
        VelmoEngine::Collider2D* slimeCollider = slimeToy->colliders.Data()[0];
        const bool dropped = !v->IsHolding() && slimeCollider->get_enabled() && slimeToy->body->get_simulated() && !slimeToy->body->get_isKinematic();
        v->isOn = true;
        v->power = 1.0f;
        VelmoEngine::Transform::Of(slime)->set_position(slimeHome);
        const std::string before = ShaderOf(FirstRenderer(plain));
        boxedBefore = Required(room->creatureBox)->contents.Count();
        v->Grab(plain->colliders.Data()[0]);
        ProbeLine("vacuum logic catch toy held %d slime held %d coasting held %d let go dropped %d | dissolve swapped %d %s to %s", toyHeld ? 1 : 0,
                  slimeHeld ? 1 : 0, coastHeld ? 1 : 0, dropped ? 1 : 0, v->dissolveModule->swapped.Count(), before.c_str(),
                  ShaderOf(FirstRenderer(plain)).c_str());
    }

    void Pulled(VacuumToy* v)
    {
        // The vector was written at the last step, before the clock moved on.
        SwappedRenderer* record = v->dissolveModule->swapped.At(0);
        // A vector property reads back through the colour getter.
        const VelmoEngine::Color pull = record->replacement->GetColorID(v->dissolveModule->pullPropertyId);
        const Vector3 world = VelmoEngine::Transform::Of(record->renderer)->TransformPoint(Vector3{pull.r, pull.g, pull.b});
        const Vector3 centre = VelmoEngine::Transform::Of(record->renderer)->get_position();
        ProbeLine("vacuum logic dissolve pulled %.2f of %.2f strength %d", (world - centre).get_magnitude(),
                  CurveEvaluate(v->dissolveModule->reachCurve, v->dissolveModule->time - VelmoEngine::Time::get_deltaTime()), pull.a >= 0.5f && pull.a <= 1.0f ? 1 : 0);
    }

    void GivenBack(ToyRoomContent* room, VacuumToy* v)
    {
        Toy* plain = PlainToy(room);
        ProbeLine("vacuum logic given back held %d active %d simulated %d collider %d boxed %d swapped %d shader %s", v->IsHolding() ? 1 : 0,
                  plain->get_gameObject()->get_activeSelf() ? 1 : 0, plain->body->get_simulated() ? 1 : 0,
                  plain->colliders.Data()[0]->get_enabled() ? 1 : 0, Required(room->creatureBox)->contents.Count() - boxedBefore,
                  v->dissolveModule->swapped.Count(), ShaderOf(FirstRenderer(plain)).c_str());
        v->isOn = false;
        v->power = 0.0f;
    }

    // The plain toy at rest without gravity, at one spot in the stream
    // beside its axis; one suction pass at full power, then the power off
    // so that only that pass pulls it.
    void PullOnce(VacuumToy* v, Toy* plain)
    {
        const Vector3 P = v->nozzle->get_position();
        const Vector3 F = v->nozzle->get_forward();
        const Vector3 side = Vector3{-F.y, F.x, 0.0f}.get_normalized();
        const Vector3 at = P + F * 2.0f + side * 0.8f;
        plain->body->set_gravityScale(0.0f);
        plain->body->set_velocity(VelmoEngine::Vector2{0.0f, 0.0f});
        plain->body->set_angularVelocity(0.0f);
        VelmoEngine::Transform::Of(plain)->set_position(Vector3{at.x, at.y, 0.0f});
        v->isOn = true;
        v->power = 1.0f;
        v->SuctionPass();
        v->power = 0.0f;
        v->isOn = false;
    }

    // The pull on a toy read from its speed after the first physics step
    // past the pass: alone, then in a pass that catches a slime at the
    // nozzle first, which holds it to the hold factor.
    void Pulls(ToyRoomContent* room, VacuumToy* v)
    {
        Toy* plain = PlainToy(room);
        const float speed = plain->body->get_velocity().get_magnitude();
        if (pullStage == 0)
        {
            pullGravity = plain->body->get_gravityScale();
            PullOnce(v, plain);
            pullStage = 1;
            return;
        }
        if (speed == 0.0f || pullStage > 2)
            return;
        if (pullStage == 1)
        {
            pullAlone = speed;
            SlimeMonster* slime = Required(room->slimeManager)->activeSlimes.At(0);
            Toy* slimeToy = VelmoEngine::Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(slime));
            pullSlimeHome = VelmoEngine::Transform::Of(slime)->get_position();
            AtNozzle(v, slimeToy);
            PullOnce(v, plain);
            pullCaught = v->IsHolding() && v->held == slimeToy->colliders.Data()[0];
            for (int32_t i = 0; i < 8; ++i)
            {
                if (v->hits.Data()[i] == slimeToy->colliders.Data()[0] && pullSlimeAt < 0)
                    pullSlimeAt = i;
                if (v->hits.Data()[i] == plain->colliders.Data()[0] && pullToyAt < 0)
                    pullToyAt = i;
            }
            pullStage = 2;
            return;
        }
        v->Release(false);
        SlimeMonster* slime = Required(room->slimeManager)->activeSlimes.At(0);
        VelmoEngine::Transform::Of(slime)->set_position(pullSlimeHome);
        plain->body->set_gravityScale(pullGravity);
        ProbeLine("vacuum logic pull beside a catch %.2f of alone, hold factor %.2f, caught %d, slime before toy %d", speed / pullAlone,
                  v->holdFactor, pullCaught ? 1 : 0, pullSlimeAt >= 0 && pullSlimeAt < pullToyAt ? 1 : 0);
        pullStage = 3;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ToyRoomContent* room = ToyRoomView();
        if (room && frame >= 152)
            Pulls(room, Required(room->vacuumA));
        if (room && frame == 70)
            Catch(room, Required(room->vacuumA));
        if (room && frame == 100)
            Pulled(room->vacuumA);
        if (room && frame == 150)
            GivenBack(room, room->vacuumA);
        if (!room || ++frame != 60)
            return;
        Bulges(Required(room->vacuumA)->hoseModule);
        Particles(Required(room->vacuumB));
        Blow(room->vacuumB);
        Ramp(room->vacuumA);
        WrongHandler(room->vacuumB);
    }
};
} // namespace

void RegisterToyRoomSceneProbe(XentraImage* image)
{
    XentraClassBuilder<VacuumLogicProbe, ModularBehaviour>(image, "GameTests", "VacuumLogicProbe")
        .Field("frame", &VacuumLogicProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("boxedBefore", &VacuumLogicProbe::boxedBefore, kXentraFieldPrivate | kXentraFieldNotSerialized);
    XentraClassBuilder<CarouselFadeProbe, ModularBehaviour>(image, "GameTests", "CarouselFadeProbe")
        .Field("frame", &CarouselFadeProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("reported", &CarouselFadeProbe::reported, kXentraFieldPrivate | kXentraFieldNotSerialized);
    XentraClassBuilder<ToyFeelProbe, ModularBehaviour>(image, "GameTests", "ToyFeelProbe")
        .Field("frame", &ToyFeelProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("plays", &ToyFeelProbe::plays, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("freedAt", &ToyFeelProbe::freedAt, kXentraFieldPrivate | kXentraFieldNotSerialized);
    XentraClassBuilder<SlimeLogicProbe, ModularBehaviour>(image, "GameTests", "SlimeLogicProbe")
        .Field("frame", &SlimeLogicProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("copies", &SlimeLogicProbe::copies, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("wideBelow70", &SlimeLogicProbe::wideBelow70, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("seenBelow70", &SlimeLogicProbe::seenBelow70, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("clearedAt", &SlimeLogicProbe::clearedAt, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("morphSubject", &SlimeLogicProbe::morphSubject, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("polygonKind", &SlimeLogicProbe::polygonKind, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("morphSteps", &SlimeLogicProbe::morphSteps, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("tugHolder", &SlimeLogicProbe::tugHolder, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("tugBall", &SlimeLogicProbe::tugBall, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("tugFinger", &SlimeLogicProbe::tugFinger, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("tugTorn", &SlimeLogicProbe::tugTorn, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("reacher", &SlimeLogicProbe::reacher, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("nearBall", &SlimeLogicProbe::nearBall, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("farBlock", &SlimeLogicProbe::farBlock, kXentraFieldPrivate | kXentraFieldNotSerialized);
    XentraClassBuilder<ToyRoomSceneProbe, ModularBehaviour>(image, "GameTests", "ToyRoomSceneProbe")
        .Field("frame", &ToyRoomSceneProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("rocketPhase", &ToyRoomSceneProbe::rocketPhase, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("neighbours", &ToyRoomSceneProbe::neighbours, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace GameTests

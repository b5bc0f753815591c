// A probe of the activity room's stacking containers, placed in the room's
// scene. At 3 s it throws the containers out (the area's release, as the
// contraption's fill step does) and lets them take touches; at 4.5 s it
// throws them again to one fixed place, where the input script drags the
// biggest away and drops it back onto the pile; at 8 s it holds the jet
// over the raised container and plays it until 10 s; at 11 s it fills them
// all. Every frame it reports each container (place, parked, fill count,
// fullness, fill colour), the area's all-full answer and the jet courier's
// trail value; once, where the fixed pile stands on screen. It also reports
// the small figure and the focus prop, and moves the focus anchor up at
// 9.5 s.
#include <cmath>
#include <string>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/ColourCourier.h"
#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/ActivityRoom/TouchFocusBehaviours.h"
#include "Managed/Game/Helpers/FocusAndLook.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;

using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
const float kReleaseTime = 2.5f;
const float kPileTime = 3.5f;
const float kJetTime = 6.4f;
const float kJetEndTime = 8.4f;
const float kFillTime = 9.0f;
const float kAnchorTime = 9.5f;
// The fixed pile, in front of the creatures between two of the tray's items.
const Vector3 kPile = {1.0f, -1.3f, 4.5f};
} // namespace

class StackingItemProbe : public ModularBehaviour
{
public:
    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ActivityRoomContent* content = ActivityRoomContentGet();
        if (!content || !content->stackingArea || !content->stackingArea->entries)
            return;
        StackingItemArea* area = content->stackingArea;
        const float now = VelmoEngine::Time::get_time();
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        if (step == 0 && now >= kReleaseTime)
        {
            area->ReleaseAll();
            area->SetEnabled(true);
            ProbeLine("stack released f %d", frame);
            step = 1;
        }
        else if (step == 1 && now >= kPileTime)
        {
            for (int32_t i = 0; i < area->entries.Count(); ++i)
                if (StackingItem* item = area->entries.At(i)->item)
                    item->Launch(kPile);
            VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
            const Vector3 screen = camera->WorldToScreenPoint(kPile + Vector3{0.0f, 0.45f, 0.0f});
            const Vector3 aside = camera->WorldToScreenPoint(kPile + Vector3{-1.5f, 0.45f, 0.0f});
            ProbeLine("stack pile f %d screen %.0f %.0f aside %.0f %.0f", frame, screen.x, VelmoEngine::Screen::get_height() - screen.y,
                      aside.x, VelmoEngine::Screen::get_height() - aside.y);
            step = 2;
        }
        else if (step == 2 && now >= kJetTime)
        {
            StartJet(area);
            step = 3;
        }
        else if (step == 3 && now >= kJetEndTime)
        {
            jet->StopAll();
            step = 4;
        }
        else if (step == 4 && now >= kFillTime)
        {
            area->FillAll();
            ProbeLine("stack filled f %d", frame);
            step = 5;
        }
        Report(area, frame, now);
        ReportCourier(area, frame, now);
        ReportProps(frame, now);
    }

    // The jet's courier: the trail material's height value (the courier's,
    // its rest and what the renderer's trail material holds) and the top of
    // the container the jet pours into.
    void ReportCourier(StackingItemArea* area, int32_t frame, float now)
    {
        ParticleColorCourier* courier = VelmoEngine::Generic::FindObjectOfType<ParticleColorCourier>();
        StackingItem* first = area->entries.At(0) ? area->entries.At(0)->item : nullptr;
        if (!courier || !courier->trailMaterial || !first)
            return;
        auto* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystemRenderer>(static_cast<VelmoEngine::Component*>(courier));
        VelmoEngine::Material* trail = renderer ? renderer->get_trailMaterial() : nullptr;
        ProbeLine("stack courier f %d t %.4f value %.4f rest %.4f material %.4f own %d top %.4f", frame, now, courier->value, courier->restValue,
                  trail ? trail->GetFloatID(courier->propertyId) : -1.0f, trail == courier->trailMaterial ? 1 : 0, first->GetTop().y);
    }

    // The small figure (its busy time, pause, look weight and which clips
    // play) and the focus prop with its anchor; once, the figure's place
    // on screen. Late in the run the anchor moves and the prop follows.
    void ReportProps(int32_t frame, float now)
    {
        TouchAnimationPlayer* figure = VelmoEngine::Generic::FindObjectOfType<TouchAnimationPlayer>();
        FocusOnRootAnchor* prop = VelmoEngine::Generic::FindObjectOfType<FocusOnRootAnchor>();
        if (!figure || !prop)
            return;
        if (!figurePlaced)
        {
            VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
            const Vector3 screen = camera->WorldToScreenPoint(Transform::Of(figure)->get_position() + Vector3{0.0f, 0.6f, 0.0f});
            ProbeLine("stack figure at %.0f %.0f", screen.x, VelmoEngine::Screen::get_height() - screen.y);
            figurePlaced = true;
        }
        if (now >= kAnchorTime && !anchorMoved)
        {
            prop->anchor->set_position(prop->anchor->get_position() + Vector3{0.0f, 2.0f, 0.0f});
            anchorMoved = true;
        }
        VelmoEngine::Animation* animation = figure->touchAnimation;
        const Vector3 p = Transform::Of(prop)->get_position(), a = prop->anchor->get_position();
        ProbeLine("stack props f %d t %.4f busy %.4f pause %.4f weight %.4f clips %d %d %d %d prop %.4f %.4f %.4f anchor %.4f %.4f %.4f", frame,
                  now, figure->busyUntil, figure->pauseTimer, figure->lookAt ? figure->lookAt->weight : -1.0f,
                  animation->IsPlaying(figure->reactionClip->get_name()) ? 1 : 0, animation->IsPlaying(figure->firstReturnClip->get_name()) ? 1 : 0,
                  animation->IsPlaying(figure->secondReturnClip->get_name()) ? 1 : 0,
                  figure->layerAnimation->IsPlaying(figure->layerClip->get_name()) ? 1 : 0, p.x, p.y, p.z, a.x, a.y, a.z);
    }

    // The jet over the first container, pointing down into it.
    void StartJet(StackingItemArea* area)
    {
        ParticleColorCourier* courier = VelmoEngine::Generic::FindObjectOfType<ParticleColorCourier>();
        jet = courier->particleSystem;
        StackingItem* first = area->entries.At(0)->item;
        Transform* t = Transform::Of(jet);
        const Vector3 at = Transform::Of(first)->get_position();
        t->set_position(Vector3{at.x, first->GetTop().y + 1.5f, at.z});
        t->set_forward(Vector3{0.0f, -1.0f, 0.0f});
        jet->PlayAll();
        ProbeLine("stack jet at %.3f %.3f %.3f", t->get_position().x, t->get_position().y, t->get_position().z);
    }

    void Report(StackingItemArea* area, int32_t frame, float now)
    {
        char head[64];
        snprintf(head, sizeof head, "stack f %d t %.4f", frame, now);
        std::string text = head;
        for (int32_t i = 0; i < area->entries.Count(); ++i)
        {
            StackingItem* item = area->entries.At(i)->item;
            if (!item)
                continue;
            const Vector3 p = Transform::Of(item)->get_position();
            const VelmoEngine::Color c = item->fill->material ? item->fill->material->get_color() : VelmoEngine::Color{};
            char part[200];
            snprintf(part, sizeof part, " item %d %.4f %.4f %.4f %d %d %.4f %.3f %.3f %.3f %d %.4f", i, p.x, p.y, p.z, item->IsParked() ? 1 : 0,
                     item->fill->count, item->fill->fullness, c.r, c.g, c.b, item->IsDragged() ? 1 : 0, item->radius);
            text += part;
        }
        text += area->AllFull() ? " full 1" : " full 0";
        ProbeLine("%s", text.c_str());
    }

    int32_t step = 0;
    VelmoEngine::ParticleSystem* jet = nullptr;
    bool figurePlaced = false;
    bool anchorMoved = false;
};

void RegisterStackingItemProbes(XentraImage* image)
{
    XentraClassBuilder<StackingItemProbe, ModularBehaviour>(image, "GameTests", "StackingItemProbe")
        .Field("step", &StackingItemProbe::step, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("jet", &StackingItemProbe::jet, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("figurePlaced", &StackingItemProbe::figurePlaced, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("anchorMoved", &StackingItemProbe::anchorMoved, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace GameTests

// Probes of the target-touch pieces in the first room: a challenge target in
// front of the camera, driven by a handler that holds touches the way the
// level door button does.
#include <string>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/TargetTouch/ChallengeTarget.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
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

class ChallengeTargetProbe : public ModularBehaviour
{
public:
    ChallengeTarget* target = nullptr;
    TouchRecord* held = nullptr;
    std::string heard;
    float lastTime = 0.0f;
    float grownAt = -1.0f;

    void Note(const char* what) { heard += what; }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        Transform* camera = Transform::Of(TouchInputCamera());
        VelmoEngine::GameObject* go = NewProbeObject("Target", false);
        Transform* t = Transform::Of(go->get_transform());
        t->set_position(camera->get_position() + camera->get_forward() * 5.0f);
        t->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
        VelmoEngine::Generic::AddComponent<VelmoEngine::BoxCollider>(go);
        target = VelmoEngine::Generic::AddComponent<ChallengeTarget>(go);
        go->SetActive(true);
        target->Appear();
        ProbeLine("target appeared scale %.2f collider %d", t->get_localScale().x, target->targetCollider->get_enabled() ? 1 : 0);
        TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), 2147483646);
    }

    void OnTouches(XentraList*)
    {
        if (!held)
        {
            TouchRecord* touch = TouchInputFindTouch(TouchRecord::kBegan, false);
            if (!touch)
                return;
            if (!target->IsTouchOnTarget(touch, 1, nullptr))
            {
                Note(" miss");
                return;
            }
            touch->claimed = true;
            held = touch;
            target->TakeTouch(touch);
            target->BeginHold(0, true);
            Note(" begin");
            return;
        }
        const bool inside = target->IsTouchOnTarget(held, 0, nullptr);
        if (held->phase != TouchRecord::kEnded)
        {
            target->UpdateHold(inside);
            return;
        }
        if (inside)
        {
            target->CompleteHold(0);
            Note(" complete");
        }
        else
        {
            target->CancelHold(0);
            Note(" cancel");
        }
        target->ClearTouch();
        held = nullptr;
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!target)
            return;
        const float now = VelmoEngine::Time::get_time();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        const float scale = Transform::Of(target)->get_localScale().x;
        if (grownAt < 0.0f && scale >= 1.0f)
            grownAt = now;
        if (at(3.55f))
            ProbeLine("target pressed scale %.2f holding %d touch %d", scale, target->IsHolding() ? 1 : 0, target->GetCurrentTouch() ? 1 : 0);
        if (at(4.5f))
        {
            ProbeLine("target grown %s heard%s result %d", grownAt > 0.0f && grownAt < 3.5f ? "early" : "late", heard.c_str(),
                      target->GetLastResult());
            target->SetBeatPhase(0.0f);
        }
        if (at(4.55f))
            ProbeLine("target beat scale %.2f", scale);
        lastTime = now;
    }
};

void RegisterTargetTouchProbes(XentraImage* image)
{
    XentraClassBuilder<ChallengeTargetProbe, ModularBehaviour>(image, "GameTests", "ChallengeTargetProbe")
        .Field("target", &ChallengeTargetProbe::target, kXentraFieldPrivate)
        .Field("held", &ChallengeTargetProbe::held, kXentraFieldPrivate)
        .Method("OnTouches", &ChallengeTargetProbe::OnTouches);
}
} // namespace GameTests

// Probes of the rail levels' behaviours in the first room: a rail along x in
// front of the camera with the rail camera riding it (its start-up steps
// run by the probe, since the first room's content is no rail level), and
// a door that a tap enters and a drag hands to the rail camera.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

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

VelmoEngine::GameObject* NewObject(const char* name, bool active)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    go->SetActive(active);
    return go;
}
} // namespace

class RailCameraProbe : public ModularBehaviour
{
public:
    RailCamera* view = nullptr;
    float lastTime = 0.0f;
    float startParameter = 0.0f;

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // The walk: one straight curve along x, 3 units in front of the camera.
        Transform* camera = Transform::Of(TouchInputCamera());
        const Vector3 ahead = camera->get_position() + camera->get_forward() * 3.0f;
        VelmoEngine::GameObject* railObject = NewObject("Walk", true);
        VelmoEngine::GameObject* pathObject = NewObject("Walk Path", true);
        Transform::Of(pathObject->get_transform())->SetParent(Transform::Of(railObject->get_transform()), false);
        BezierPath* path = VelmoEngine::Generic::AddComponent<BezierPath>(pathObject);
        path->ResetPath();
        for (int i = 0; i < 4; ++i)
            path->points.At(i) = ahead + Vector3{-6.0f + 4.0f * static_cast<float>(i), 0.0f, 0.0f};
        Rail* rail = VelmoEngine::Generic::AddComponent<Rail>(railObject);
        rail->speedAxis = 1;
        rail->CacheParts();
        rail->Prepare();
        RailManager* manager = VelmoEngine::Generic::AddComponent<RailManager>(NewObject("Rails", true));
        manager->CollectRails();

        // The rig starts at the walk's first third; its components stay
        // inactive so that the probe runs their steps.
        VelmoEngine::GameObject* rigObject = NewObject("Rig", false);
        Transform* rig = Transform::Of(rigObject->get_transform());
        rig->set_position(ahead + Vector3{-2.0f, 0.0f, 0.0f});
        view = VelmoEngine::Generic::AddComponent<RailCamera>(rigObject);
        view->rig = rig;
        view->followRate = 10.0f;
        const float speedKeys[2][2] = {{0.0f, 0.2f}, {1.0f, 1.0f}};
        view->speedCurve = NewFlatCurve(speedKeys, 2);
        view->CacheServices();
        TouchInputAddHandler(TouchHandlerDelegate::Create(view, "HandleTouches"), TouchPriority::Entry(3));
        view->railInfo.position = rig->get_position();
        view->railInfo.rotation = rig->get_rotation();
        view->railInfo.transition = -1.0f;
        // As the rail level's content says: the rig turns to face along the
        // walk, so a drag's depth component runs along it.
        view->railInfo.forwardDepth = true;
        view->Calibrate(TouchInputCamera());

        // A speed curve ending at 0 gives its value at 0, not NaN.
        const float endsAtZero[1][2] = {{0.0f, 0.5f}};
        Probe("rail factor at an end time of 0: %.2f; drive per pixel %s", RailCamera::TravelFactor(NewFlatCurve(endsAtZero, 1), 3.0f),
              view->drivePerPixel > 0.0f ? "positive" : "none");
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        if (!view)
            return;
        view->UpdateCamera();
        const float now = VelmoEngine::Time::get_time();
        const float t = view->GetPathPosition();
        auto at = [&](float when) { return lastTime < when && now >= when; };
        if (at(3.45f))
        {
            startParameter = t;
            Probe("rail before %.3f touches %d", t, static_cast<int>(view->touches.Count()));
        }
        if (at(3.95f))
            Probe("rail dragging %s speed %s", t > startParameter + 0.01f ? "rises" : (t < startParameter - 0.01f ? "falls" : "stays"), view->GetSpeed() > 0.0f ? "up" : "zero");
        if (at(4.05f))
            Probe("rail reversed speed %.3f fling %.1f", view->GetSpeed(), view->fling.get_magnitude());
        if (at(5.0f))
            Probe("rail after touches %d fling %s", static_cast<int>(view->touches.Count()), view->fling.get_magnitude() <= 30.0f ? "capped" : "over");
        lastTime = now;
    }
};

void RegisterCorridorProbes(XentraImage* image)
{
    XentraClassBuilder<RailCameraProbe, ModularBehaviour>(image, "GameTests", "RailCameraProbe")
        .Field("view", &RailCameraProbe::view, kXentraFieldPrivate);
}
} // namespace GameTests

// A probe of the route room's cars, placed in the room's own scene. At 3 s
// it takes 29 more cars out of the pool (31 out: the first in the list,
// held in its dispenser, survives); then the red car is taken out of its
// box as a finger takes it and let go, so when its box brings out the next
// car (the 32nd) the free red car crashes to make room. It reports the
// pool's counts, the crash effect's start colour, how far each box's car
// hangs from its place once the box has closed, and whether a crash asked
// for a car not in use does anything.
#include <algorithm>
#include <vector>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/RouteRoom/CarDispenser.h"
#include "Managed/Game/RouteRoom/PathCars.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

class RouteCarsProbe : public ModularBehaviour
{
public:
    PathCar* red = nullptr;
    float redHeight = 0.0f;
    int crashesSeen = 0;
    bool closingSeen = false;
    int framesClosed = 0;

    static CarDispenser* Box(int32_t id)
    {
        XentraArrayRef<CarDispenser*> all = VelmoEngine::Generic::FindObjectsOfType<CarDispenser>();
        for (uint32_t i = 0; all && i < all.Length(); ++i)
            if (all.At(static_cast<int32_t>(i))->templateId == id)
                return all.At(static_cast<int32_t>(i));
        return nullptr;
    }

    static void ReportHang(const char* label, CarDispenser* box)
    {
        const Vector3 place = box->door->TransformPoint(box->templateLocalPosition);
        const Vector3 at = Transform::Of(box->offeredCar)->get_position();
        ProbeLine("hang %s box %d state %d off %.3f", label, box->templateId, box->dispenserState, Vector3::Distance(place, at));
    }

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        PathCarManager* manager = SingletonGetInstance<PathCarManager>();
        CarDispenser* first = Box(1);
        CarDispenser* second = Box(2);
        if (!Object::op_Implicit(manager) || !first || !second || !first->offeredCar)
            return;
        const int frame = VelmoEngine::Time::get_frameCount();
        if (frame == 150)
        {
            ReportHang("start", first);
            ReportHang("start", second);
            // A crash asked for a car not in use does nothing.
            PathCar* idle = manager->carPool->Get();
            manager->carPool->Release(idle);
            const int before = manager->crashCount;
            manager->PlayCrash(idle);
            ProbeLine("idle crash in use %d crashes %d", idle->inUse ? 1 : 0, manager->crashCount - before);
        }
        if (frame == 180)
        {
            for (int i = 0; i < 29; ++i)
                manager->SpawnCar(first->templateCar);
            ProbeLine("cars 31st out %d first busy %d crashes %d", manager->CarsOut(), first->offeredCar->IsBusy() ? 1 : 0, manager->crashCount);
        }
        if (frame == 200)
        {
            // Taken out of its box as a finger takes it, then let go.
            red = first->offeredCar;
            red->OnGrabbed();
            red->OnDropped();
            redHeight = Transform::Of(red)->get_position().y;
            ProbeLine("red let go busy %d box state %d", red->IsBusy() ? 1 : 0, first->dispenserState);
        }
        if (frame == 225 && red)
            ProbeLine("red fell %.3f", redHeight - Transform::Of(red)->get_position().y);
        if (manager->crashCount != crashesSeen && red)
        {
            crashesSeen = manager->crashCount;
            VelmoEngine::ParticleSystem::MinMaxGradient colour = manager->crashEffect->get_main().get_startColor();
            const VelmoEngine::Color c = colour.get_color();
            ProbeLine("crash %d out %d red in use %d active %d colour %.2f %.2f %.2f", crashesSeen, manager->CarsOut(), red->inUse ? 1 : 0,
                      red->get_gameObject()->get_activeSelf() ? 1 : 0, c.r, c.g, c.b);
        }
        // Once its box has closed on the next car, a few frames on.
        if (red && first->dispenserState == 2)
            closingSeen = true;
        if (closingSeen && first->dispenserState == 0 && ++framesClosed == 10)
            ReportHang("closed", first);
    }
};

void RegisterRouteCarProbes(XentraImage* image)
{
    XentraClassBuilder<RouteCarsProbe, ModularBehaviour>(image, "GameTests", "RouteCarsProbe");
}
} // namespace GameTests

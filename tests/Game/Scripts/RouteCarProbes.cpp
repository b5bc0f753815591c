// A probe of the route room's cars, placed in the room's own scene. At 3 s
// it takes 29 more cars out of the pool (31 out: the first in the list,
// held in its dispenser, survives); then the red car is taken out of its
// box as a finger takes it and let go, so when its box brings out the next
// car (the 32nd) the free red car crashes to make room. It reports the
// pool's counts, the crash effect's start colour, how far each box's car
// hangs from its place once the box has closed, whether a crash asked for
// a car not in use does anything, and the managed bytes a spawn and return
// through the pool allocates once warmed up.
#include <algorithm>
#include <cmath>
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
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

#include <gc/gc.h>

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
    bool lidSeen = false;
    std::vector<PathCar*> drops;
    size_t spawnBytes = 0;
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

    // A spawn as a box makes one, shown away from the room, and its return
    // (with its shadow given back at once).
    static void SpawnAndReturn(PathCarManager* manager, PathCar* from)
    {
        PathCar* car = manager->SpawnCar(from);
        Transform::Of(car)->SetPositionAndRotation(Vector3{0.0f, -50.0f, 0.0f}, VelmoEngine::Quaternion::identityQuaternion);
        car->get_gameObject()->SetActive(true);
        car->OnSpawned();
        DropShadow::LetGo(car->dropShadow, false);
        manager->carPool->Release(car);
    }

    // Spins of 1 from the waiting box: each adds 1 to 3 about the car's
    // forward axis, backwards about one time in four.
    static void ReportSpins(CarDispenser* box)
    {
        VelmoEngine::Rigidbody* body = box->offeredCar->carBody;
        int inRange = 0, backwards = 0;
        const int spins = 40;
        for (int i = 0; i < spins; ++i)
        {
            body->set_angularVelocity(Vector3{0.0f, 0.0f, 0.0f});
            box->SpinRandom(1.0f);
            const float along = Vector3::Dot(body->get_angularVelocity(), Transform::Of(body)->get_forward());
            const float size = std::fabs(along);
            inRange += size >= 1.0f && size <= 3.0f && std::fabs(body->get_angularVelocity().get_magnitude() - size) < 1e-4f;
            backwards += along < 0.0f;
        }
        body->set_angularVelocity(Vector3{0.0f, 0.0f, 0.0f});
        ProbeLine("spins %d in range %d backwards %d state %d", spins, inRange, backwards, box->dispenserState);
    }

    // Two free cars dropped flat onto the floor without gravity, at 3.1 and
    // at 2.9 units a second.
    void DropOnTheFloor(PathCarManager* manager, PathCar* from)
    {
        const float speeds[2] = {3.1f, 2.9f};
        for (int i = 0; i < 2; ++i)
        {
            PathCar* car = manager->SpawnCar(from);
            Transform::Of(car)->SetPositionAndRotation(Vector3{i == 0 ? 2.0f : -2.0f, 0.3f, 0.0f}, VelmoEngine::Quaternion::identityQuaternion);
            car->get_gameObject()->SetActive(true);
            car->OnSpawned();
            car->carBody->set_useGravity(false);
            car->carBody->set_velocity(Vector3{0.0f, -speeds[i], 0.0f});
            drops.push_back(car);
        }
    }

    // One cycle a frame, as a room spawns: the shadows given back go home to
    // their pool in the shadows' late update. The bytes are counted around
    // the cycles alone.
    void SpawnCycleOfFrame(PathCarManager* manager, PathCar* from, int frame)
    {
        const size_t before = GC_get_total_bytes();
        SpawnAndReturn(manager, from);
        if (frame >= 80)
            spawnBytes += GC_get_total_bytes() - before;
        if (frame == 119)
            ProbeLine("spawn bytes %zu over 40 cycles, %d out", spawnBytes, manager->CarsOut());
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
        if (frame >= 60 && frame < 120)
            SpawnCycleOfFrame(manager, first->templateCar, frame);
        if (frame == 130)
            ReportSpins(first);
        if (frame == 140)
            DropOnTheFloor(manager, first->templateCar);
        if (frame == 170)
            for (PathCar* dropped : drops)
                if (dropped->inUse)
                {
                    ProbeLine("dropped at x %.1f still out", Transform::Of(dropped)->get_position().x);
                    manager->carPool->Release(dropped);
                }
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
            crashesSeen = manager->crashCount;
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
        // The lid halfway through the door's opening.
        if (red && first->dispenserState == 1 && !lidSeen && first->stateTimer >= first->doorDuration * 0.5f)
        {
            lidSeen = true;
            const Vector3 lifted = first->lid->get_localPosition() - first->lidRestPosition;
            ProbeLine("lid half open dy %.3f dz %.3f", lifted.y, lifted.z);
        }
        // The door fully open as the box brings out the next car.
        if (red && first->dispenserState == 2 && !closingSeen)
        {
            const Vector3 moved = first->door->get_localPosition() - first->doorRestPosition;
            ProbeLine("door open dx %.3f dy %.3f dz %.3f angle %.2f", moved.x, moved.y, moved.z,
                      VelmoEngine::Quaternion::Angle(first->doorRestRotation, first->door->get_localRotation()));
            // Spins are taken only while the box waits.
            VelmoEngine::Rigidbody* body = first->offeredCar->carBody;
            body->set_angularVelocity(Vector3{0.0f, 0.0f, 0.0f});
            first->SpinRandom(1.0f);
            ProbeLine("spin while closing %.3f", body->get_angularVelocity().get_magnitude());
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

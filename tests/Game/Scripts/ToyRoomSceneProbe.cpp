// A probe placed in the toy room's own scene: the 2D world the room set
// as it began, then every 60 frames where each toy under "Toys" is, where
// the camera is, and which stop the room's mechanism is at.
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/VelmoEngine/Camera.h"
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
class ToyRoomSceneProbe : public ModularBehaviour
{
public:
    int32_t frame = 0;

    void OnUpdateHook() override
    {
        ModularBehaviour::OnUpdateHook();
        ToyRoomContent* room = ToyRoomView();
        if (!room)
            return;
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
                ProbeLine("frame %d toy %s %.2f %.2f", frame, xentra_string_to_utf8(toy->get_name()).c_str(), p.x, p.y);
            }
        }
        LevelLinkBehaviour* mechanism = room->Mechanism();
        VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
        ProbeLine("frame %d camera %.2f mechanism %d time %.2f", frame, camera ? Transform::Of(camera->get_transform())->get_position().x : 0.0f,
                  mechanism ? mechanism->GetCurrentIndex() : -1, VelmoEngine::Time::get_time());
    }
};
} // namespace

void RegisterToyRoomSceneProbe(XentraImage* image)
{
    XentraClassBuilder<ToyRoomSceneProbe, ModularBehaviour>(image, "GameTests", "ToyRoomSceneProbe")
        .Field("frame", &ToyRoomSceneProbe::frame, kXentraFieldPrivate | kXentraFieldNotSerialized);
}
} // namespace GameTests

/*
 * Moves an object along a sine path about the place it had in Start, and turns it. Update works
 * the position out afresh from the origin and the elapsed time, so a position set elsewhere is
 * overwritten on the next frame, while the turn is added to whatever rotation the object has.
 */
#include "Managed/Samples/RoomScripts.h"

#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Samples
{
void RoomMover::Start()
{
    if (VelmoEngine::Transform* transform = VelmoEngine::Transform::Of(this))
        m_Origin = transform->get_position();
}

void RoomMover::Update()
{
    VelmoEngine::Transform* transform = VelmoEngine::Transform::Of(this);
    if (!transform)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    m_Elapsed += dt;
    // A sine sweep: the object passes its origin fastest and eases at the ends.
    const float phase = period > 0.0f ? m_Elapsed * (2.0f * VelmoEngine::Mathf::PI / period) : 0.0f;
    // With the defaults the offset is 2 at 1 s, 0 at 2 s and -2 at 3 s. `axis` is not normalized,
    // so its length scales `range`; a period of 0 or less keeps the object at its origin.
    transform->set_position(m_Origin + axis * (range * VelmoEngine::Mathf::Sin(phase)));
    if (spinSpeed != 0.0f)
        transform->Rotate(VelmoEngine::Vector3{0.0f, spinSpeed * dt, 0.0f}, VelmoEngine::Space::World);
}

void RegisterRoomScripts(XentraImage* image)
{
    XentraClassBuilder<RoomMover, VelmoEngine::MonoBehaviour>(image, "", "RoomMover")
        .Field("axis", &RoomMover::axis)
        .Field("range", &RoomMover::range)
        .Field("period", &RoomMover::period)
        .Field("spinSpeed", &RoomMover::spinSpeed)
        .Field("m_Origin", &RoomMover::m_Origin, kXentraFieldPrivate)
        .Field("m_Elapsed", &RoomMover::m_Elapsed, kXentraFieldPrivate)
        .Method("Start", &RoomMover::Start)
        .Method("Update", &RoomMover::Update);
}
} // namespace Samples

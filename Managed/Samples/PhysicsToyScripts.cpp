/*
 * Takes a box through a hold, a release and a series of shrinking bounces, logging what it meets.
 * FixedUpdate runs the timeline: it adds up the held time, turns gravity on once, then counts
 * steps for the two height reports. OnCollisionEnter makes the bounces by adding upward velocity,
 * and Update casts the ray on a timer of its own, released or not. Without a live `body` the
 * timeline, the ray and the bounces stop, while contacts are still logged.
 */
#include "Managed/Samples/PhysicsToyScripts.h"

#include <string>

#include "Managed/Samples/SampleText.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{

void PhysicsToy::Log(const char* text) { VelmoEngine::Debug::LogContext(xentra_string_new(text), this); }

void PhysicsToy::FixedUpdate()
{
    if (!VelmoEngine::Object::op_Implicit(body))
        return;
    if (!m_Released)
    {
        m_Held += VelmoEngine::Time::get_fixedDeltaTime();
        // The release falls on the first step where the sum reaches holdTime: at 0.02 s a step,
        // 0.6 s takes about 30 steps. That step then runs on and is step 0 of the count.
        if (m_Held < holdTime)
            return;
        m_Released = true;
        body->set_useGravity(true);
        Log("PhysicsToy: the toy is let go");
    }
    // Tested before the count goes up, so a value of 0 logs in the release step itself and 25 logs
    // 25 steps later.
    if (m_Steps == reportStep || m_Steps == restStep)
        Log(("PhysicsToy: after " + std::to_string(m_Steps) + " fixed steps the toy is at height " + Fixed(body->get_position().y, 3)).c_str());
    ++m_Steps;
}

void PhysicsToy::Update()
{
    m_SinceRay += VelmoEngine::Time::get_deltaTime();
    if (m_SinceRay < 1.0f || !VelmoEngine::Object::op_Implicit(body))
        return;
    // Taking off one second instead of clearing keeps the remainder, so the casts stay at one a
    // second on average: 1.02 leaves 0.02.
    m_SinceRay -= 1.0f;
    // Past the toy's own layer, and through trigger volumes.
    const int32_t ownLayer = 1 << get_gameObject()->get_layer();
    VelmoEngine::RaycastHit hit = {};
    const VelmoEngine::Vector3 down = {0.0f, -1.0f, 0.0f};
    // The mask clears the toy's own bit from the default layers; for layer 8 that bit is 256.
    if (VelmoEngine::Physics::Raycast(body->get_position(), down, &hit, 100.0f, VelmoEngine::Physics::kDefaultRaycastLayers & ~ownLayer,
                                      VelmoEngine::QueryTriggerInteraction::Ignore))
        Log(("PhysicsToy: the ray down hits " + NameOrNothing(hit.get_collider()) + " " + Fixed(hit.get_distance(), 3) + " below").c_str());
    else
        Log("PhysicsToy: the ray down hits nothing");
}

void PhysicsToy::OnCollisionEnter(VelmoEngine::Collision* collision)
{
    if (!collision)
        return;
    Log(("PhysicsToy: OnCollisionEnter with " + NameOrNothing(collision->get_collider()) + " at relative velocity " +
         VectorText(collision->get_relativeVelocity()))
            .c_str());
    // The contact is logged before this test, so landings after the last bounce still show. The
    // test on `bounces` also keeps zero out of the division below.
    if (m_Bounced >= bounces || bounces <= 0 || !VelmoEngine::Object::op_Implicit(body))
        return;
    // With bounceSpeed 3 and bounces 3 the landings get 3, 2 and 1; m_Bounced goes up afterwards,
    // so the first bounce has full strength.
    const float speed = bounceSpeed * static_cast<float>(bounces - m_Bounced) / static_cast<float>(bounces);
    ++m_Bounced;
    body->AddForce(VelmoEngine::Vector3{0.0f, speed, 0.0f}, VelmoEngine::ForceMode::VelocityChange);
}

void PhysicsToy::OnTriggerEnter(VelmoEngine::Collider* other) { Log(("PhysicsToy: OnTriggerEnter " + NameOrNothing(other)).c_str()); }

void PhysicsToy::OnTriggerExit(VelmoEngine::Collider* other) { Log(("PhysicsToy: OnTriggerExit " + NameOrNothing(other)).c_str()); }

void RegisterPhysicsToyScripts(XentraImage* image)
{
    // The toy's messages take the physics module's classes: bind them first.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.PhysicsModule.dll");
    XentraClassBuilder<PhysicsToy, VelmoEngine::MonoBehaviour>(image, "", "PhysicsToy")
        .Field("body", &PhysicsToy::body)
        .Field("holdTime", &PhysicsToy::holdTime)
        .Field("bounceSpeed", &PhysicsToy::bounceSpeed)
        .Field("bounces", &PhysicsToy::bounces)
        .Field("reportStep", &PhysicsToy::reportStep)
        .Field("restStep", &PhysicsToy::restStep)
        .Field("m_Held", &PhysicsToy::m_Held, kXentraFieldPrivate)
        .Field("m_Released", &PhysicsToy::m_Released, kXentraFieldPrivate)
        .Field("m_Steps", &PhysicsToy::m_Steps, kXentraFieldPrivate)
        .Field("m_Bounced", &PhysicsToy::m_Bounced, kXentraFieldPrivate)
        .Field("m_SinceRay", &PhysicsToy::m_SinceRay, kXentraFieldPrivate)
        .Method("FixedUpdate", &PhysicsToy::FixedUpdate)
        .Method("Update", &PhysicsToy::Update)
        .Method("OnCollisionEnter", &PhysicsToy::OnCollisionEnter)
        .Method("OnTriggerEnter", &PhysicsToy::OnTriggerEnter)
        .Method("OnTriggerExit", &PhysicsToy::OnTriggerExit);
}
} // namespace Samples

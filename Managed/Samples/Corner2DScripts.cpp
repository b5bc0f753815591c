/*
 * Logs what happens to 2D physics bodies: contacts and triggers as the engine reports them, and,
 * on an instance with topBox set, a periodic summary. Update gathers the time and builds that
 * summary from a downward ray and the positions of the linked bodies. The collision and trigger
 * methods need neither the timer nor the links, so they work on any body.
 */
#include "Managed/Samples/Corner2DScripts.h"

#include <string>

#include "Managed/Samples/SampleText.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{

void Corner2DWatcher::Log(const char* text) { VelmoEngine::Debug::LogContext(xentra_string_new(text), this); }

void Corner2DWatcher::Update()
{
    // Instances without a top box stop here and don't gather time either.
    if (!VelmoEngine::Object::op_Implicit(topBox))
        return;
    m_SinceRay += VelmoEngine::Time::get_deltaTime();
    if (m_SinceRay < 1.0f)
        return;
    // Subtracting keeps the remainder, so the reports don't drift: 1.03 s leaves 0.03 s. After a
    // very long frame the missed reports follow one per update.
    m_SinceRay -= 1.0f;
    VelmoEngine::RaycastHit2D hit = VelmoEngine::Physics2D::Raycast(rayOrigin, VelmoEngine::Vector2{0.0f, -1.0f});
    std::string line = "Corner2D: the ray down hits ";
    // A ray that meets nothing returns a hit without a collider, so the point is read only after
    // this test.
    if (VelmoEngine::Object::op_Implicit(hit.get_collider()))
        line += NameOrNothing(hit.get_collider()) + " at " + VectorText(hit.get_point());
    else
        line += "nothing";
    line += "; the top box is at " + VectorText(topBox->get_position());
    if (VelmoEngine::Object::op_Implicit(plank))
    {
        auto* transform = static_cast<VelmoEngine::Transform*>(plank->get_gameObject()->get_transform());
        // Euler angles run from 0 to 360, so a plank tilted by -5 degrees is logged as 355.
        line += "; the plank is at " + Fixed(transform->get_eulerAngles().z, 2) + " degrees";
    }
    Log(line.c_str());
}

void Corner2DWatcher::OnCollisionEnter2D(VelmoEngine::Collision2D* collision)
{
    if (!collision)
        return;
    Log(("Corner2D: " + NameOrNothing(get_gameObject()) + " OnCollisionEnter2D with " + NameOrNothing(collision->get_collider()) +
         " at relative velocity " + VectorText(collision->get_relativeVelocity()))
            .c_str());
}

void Corner2DWatcher::OnTriggerEnter2D(VelmoEngine::Collider2D* other)
{
    Log(("Corner2D: " + NameOrNothing(get_gameObject()) + " OnTriggerEnter2D " + NameOrNothing(other)).c_str());
}

void RegisterCorner2DScripts(XentraImage* image)
{
    // The messages take the 2D physics module's classes: bind them first.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.Physics2DModule.dll");
    // The engine finds the message methods by these names, so they must keep its exact spelling.
    XentraClassBuilder<Corner2DWatcher, VelmoEngine::MonoBehaviour>(image, "", "Corner2DWatcher")
        .Field("topBox", &Corner2DWatcher::topBox)
        .Field("plank", &Corner2DWatcher::plank)
        .Field("rayOrigin", &Corner2DWatcher::rayOrigin)
        .Field("m_SinceRay", &Corner2DWatcher::m_SinceRay, kXentraFieldPrivate)
        .Method("Update", &Corner2DWatcher::Update)
        .Method("OnCollisionEnter2D", &Corner2DWatcher::OnCollisionEnter2D)
        .Method("OnTriggerEnter2D", &Corner2DWatcher::OnTriggerEnter2D);
}
} // namespace Samples

#include "Managed/Samples/Corner2DScripts.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
std::string NameOf(VelmoEngine::Object* object)
{
    if (!VelmoEngine::Object::op_Implicit(object))
        return "nothing";
    XentraString* name = object->get_name();
    return name ? xentra_string_to_utf8(name).c_str() : "";
}

std::string VectorText(const VelmoEngine::Vector2& v)
{
    char text[64];
    snprintf(text, sizeof(text), "(%.2f, %.2f)", v.x, v.y);
    return text;
}

std::string Number(float value)
{
    char text[32];
    snprintf(text, sizeof(text), "%.2f", value);
    return text;
}
} // namespace

void Corner2DWatcher::Log(const char* text) { VelmoEngine::Debug::LogContext(xentra_string_new(text), this); }

void Corner2DWatcher::Update()
{
    if (!VelmoEngine::Object::op_Implicit(topBox))
        return;
    m_SinceRay += VelmoEngine::Time::get_deltaTime();
    if (m_SinceRay < 1.0f)
        return;
    m_SinceRay -= 1.0f;
    VelmoEngine::RaycastHit2D hit = VelmoEngine::Physics2D::Raycast(rayOrigin, VelmoEngine::Vector2{0.0f, -1.0f});
    std::string line = "Corner2D: the ray down hits ";
    if (VelmoEngine::Object::op_Implicit(hit.get_collider()))
        line += NameOf(hit.get_collider()) + " at " + VectorText(hit.get_point());
    else
        line += "nothing";
    line += "; the top box is at " + VectorText(topBox->get_position());
    if (VelmoEngine::Object::op_Implicit(plank))
    {
        auto* transform = static_cast<VelmoEngine::Transform*>(plank->get_gameObject()->get_transform());
        line += "; the plank is at " + Number(transform->get_eulerAngles().z) + " degrees";
    }
    Log(line.c_str());
}

void Corner2DWatcher::OnCollisionEnter2D(VelmoEngine::Collision2D* collision)
{
    if (!collision)
        return;
    Log(("Corner2D: " + NameOf(get_gameObject()) + " OnCollisionEnter2D with " + NameOf(collision->get_collider()) +
         " at relative velocity " + VectorText(collision->get_relativeVelocity()))
            .c_str());
}

void Corner2DWatcher::OnTriggerEnter2D(VelmoEngine::Collider2D* other)
{
    Log(("Corner2D: " + NameOf(get_gameObject()) + " OnTriggerEnter2D " + NameOf(other)).c_str());
}

void RegisterCorner2DScripts(XentraImage* image)
{
    // The messages take the 2D physics module's classes: bind them first.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.Physics2DModule.dll");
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

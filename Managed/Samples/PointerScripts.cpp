/*
 * Logs pointer messages, turns touches into an event and cycles a material's colour. MouseTarget
 * counts the repeating drag and over messages in two counters that the press and enter handlers
 * reset, so the first of a run is logged and the total follows at its end. TapRelay polls the
 * touches in Update and invokes its event. Tint acts when one of its methods is called and
 * remembers which colour comes next.
 */
#include "Managed/Samples/PointerScripts.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
std::string PointerText(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : ""; }
} // namespace

// A negative count, the default in the header, leaves the number out. A real count of 0 is still
// printed, so a press without drags ends in "(0)".
void MouseTarget::Log(const char* message, int32_t count)
{
    char text[160];
    if (count >= 0)
        std::snprintf(text, sizeof(text), "MouseTarget: %s %s (%d), frame %d", PointerText(get_gameObject()->get_name()).c_str(), message, count,
                      VelmoEngine::Time::get_frameCount());
    else
        std::snprintf(text, sizeof(text), "MouseTarget: %s %s, frame %d", PointerText(get_gameObject()->get_name()).c_str(), message,
                      VelmoEngine::Time::get_frameCount());
    VelmoEngine::Debug::Log(text, this);
}

void MouseTarget::OnMouseDown()
{
    m_Drags = 0;
    Log("OnMouseDown");
}

void MouseTarget::OnMouseDrag()
{
    // The old value is compared and the count goes up either way: three drag messages log one line
    // here and "(3)" on release.
    if (m_Drags++ == 0)
        Log("OnMouseDrag");
}

void MouseTarget::OnMouseUpAsButton() { Log("OnMouseUpAsButton"); }
void MouseTarget::OnMouseUp() { Log("OnMouseUp after drags", m_Drags); }

void MouseTarget::OnMouseEnter()
{
    m_Overs = 0;
    Log("OnMouseEnter");
}

void MouseTarget::OnMouseOver()
{
    // Counts in the same way as OnMouseDrag, from the reset in OnMouseEnter.
    if (m_Overs++ == 0)
        Log("OnMouseOver");
}

void MouseTarget::OnMouseExit() { Log("OnMouseExit after overs", m_Overs); }

// The event exists before the stored listeners are read into it.
void TapRelay::Construct() { onTap = VelmoEngine::Events::VelmoEvent::New(); }

void TapRelay::Update()
{
    XentraArrayRef<VelmoEngine::Touch> touches = VelmoEngine::Input::get_touches();
    for (uint32_t i = 0; i < touches.Length(); ++i)
    {
        // Each touch that began is handled by itself, so two fingers landing in the same frame
        // invoke the event twice.
        if (touches.Data()[i].get_phase() != VelmoEngine::TouchPhase::Began)
            continue;
        char text[96];
        std::snprintf(text, sizeof(text), "TapRelay: tap, frame %d", VelmoEngine::Time::get_frameCount());
        VelmoEngine::Debug::Log(text, this);
        if (onTap)
            onTap->Invoke();
    }
}

void Tint::Say(XentraString* text) { VelmoEngine::Debug::Log(("Tint: " + PointerText(text)).c_str(), this); }

void Tint::NextColour()
{
    VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    // An empty array would make the modulo below divide by zero.
    if (!VelmoEngine::Object::op_Implicit(renderer) || colours.Length() == 0)
        return;
    // The index is reduced here as well as below, so it stays in range even if `colours` has
    // become shorter since m_Next was stored. With three colours the calls take 0, 1, 2, then 0
    // again.
    VelmoEngine::Color colour = colours.Data()[m_Next % colours.Length()];
    m_Next = (m_Next + 1) % static_cast<int32_t>(colours.Length());
    renderer->get_material()->set_color(colour);
    VelmoEngine::Debug::Log(("Tint: material colour " + PointerText(colour.ToString())).c_str(), this);
}

void RegisterPointerScripts(XentraImage* image)
{
    XentraClassBuilder<MouseTarget, VelmoEngine::MonoBehaviour>(image, "", "MouseTarget")
        .Field("m_Drags", &MouseTarget::m_Drags, kXentraFieldPrivate)
        .Field("m_Overs", &MouseTarget::m_Overs, kXentraFieldPrivate)
        .Method("OnMouseDown", &MouseTarget::OnMouseDown)
        .Method("OnMouseDrag", &MouseTarget::OnMouseDrag)
        .Method("OnMouseUpAsButton", &MouseTarget::OnMouseUpAsButton)
        .Method("OnMouseUp", &MouseTarget::OnMouseUp)
        .Method("OnMouseEnter", &MouseTarget::OnMouseEnter)
        .Method("OnMouseOver", &MouseTarget::OnMouseOver)
        .Method("OnMouseExit", &MouseTarget::OnMouseExit);
    XentraClassBuilder<TapRelay, VelmoEngine::MonoBehaviour>(image, "", "TapRelay")
        .Field("onTap", &TapRelay::onTap)
        .Constructor(&TapRelay::Construct)
        .Method("Update", &TapRelay::Update);
    XentraClassBuilder<Tint, VelmoEngine::MonoBehaviour>(image, "", "Tint")
        .Field("colours", &Tint::colours)
        .Field("m_Next", &Tint::m_Next, kXentraFieldPrivate)
        .Method("Say", &Tint::Say)
        .Method("NextColour", &Tint::NextColour);
}
} // namespace Samples

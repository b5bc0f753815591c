/*
 * Draws an immediate-mode panel of two or three text lines and logs presses and releases. OnGUI
 * does everything in one pass: it makes the style if there is none yet, records the current event,
 * then lays the lines out from the top down. The event is recorded before drawing, so its text
 * already shows in the pass that received it.
 */
#include "Managed/Samples/GuiScripts.h"

#include <cstdio>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
XentraString* GuiPanel::extraLine = nullptr;

namespace
{
const VelmoEngine::Color kLabelColour = {1.0f, 0.85f, 0.2f, 1.0f};
const float kLineHeight = 22.0f;
} // namespace

void GuiPanel::OnGUI()
{
    if (m_Style == nullptr)
    {
        m_Style = VelmoEngine::GUIStyle::New();
        m_Style->get_normal()->set_textColor(kLabelColour);
        m_Style->set_alignment(VelmoEngine::TextAnchor::MiddleLeft);
    }
    VelmoEngine::Event* e = VelmoEngine::Event::get_current();
    // -1 stands for no current event and matches neither type tested below.
    const int32_t type = e ? e->get_type() : -1;
    if (type == 0 || type == 1)
    {
        m_LastEvent = e->ToString();
        char text[200];
        // An event text too long for the buffer is cut off rather than written past its end.
        std::snprintf(text, sizeof(text), "GuiPanel: %s, frame %d", xentra_string_to_utf8(m_LastEvent).c_str(),
                      VelmoEngine::Time::get_frameCount());
        VelmoEngine::Debug::Log(text, this);
    }
    VelmoEngine::GUI::set_color({1.0f, 1.0f, 1.0f, 1.0f});
    // With a line height of 22 the lines start at 8, 30 and 52; the optional one comes last, so
    // leaving it out shifts nothing.
    float y = 8.0f;
    VelmoEngine::GUI::Label({10.0f, y, 300.0f, kLineHeight}, xentra_string_new("Velmo GUI panel"), m_Style);
    y += kLineHeight;
    VelmoEngine::GUI::Label({10.0f, y, 300.0f, kLineHeight}, m_LastEvent ? m_LastEvent : xentra_string_new("No GUI event yet"), m_Style);
    y += kLineHeight;
    if (extraLine && extraLine->GetLength() > 0)
        VelmoEngine::GUI::Label({10.0f, y, 300.0f, kLineHeight}, extraLine, m_Style);
}

void RegisterGuiScripts(XentraImage* image)
{
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.IMGUIModule.dll");
    XentraClassBuilder<GuiPanel, VelmoEngine::MonoBehaviour>(image, "", "GuiPanel")
        .Field("m_Style", &GuiPanel::m_Style, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_LastEvent", &GuiPanel::m_LastEvent, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .StaticField("extraLine", &GuiPanel::extraLine)
        .Method("OnGUI", &GuiPanel::OnGUI, kXentraMethodPrivate);
}
} // namespace Samples

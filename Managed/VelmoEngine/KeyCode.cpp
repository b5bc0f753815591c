/*
 * Publishes the key enum to managed code as a class of the given image, pairing each managed name
 * with its C++ enumerator.
 */
#include "Managed/VelmoEngine/KeyCode.h"

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
void RegisterKeyCodeClass(XentraImage* image)
{
    // A second registration for the same image finds the class already there and returns before
    // the builder can add it again.
    if (xentra_class_from_name(image, "VelmoEngine", "KeyCode"))
        return;
    // The numbers live in the header alone; a new enumerator has no managed name until it gets a
    // line here. Digits and function keys are named at their ends only: 48 and 57, 282 and 293. A
    // value between them, such as 50, has no name in this table.
    XentraClassBuilder<KeyCode>(image, "VelmoEngine", "KeyCode")
        .Value("None", KeyCode::None)
        .Value("Backspace", KeyCode::Backspace)
        .Value("Tab", KeyCode::Tab)
        .Value("Clear", KeyCode::Clear)
        .Value("Return", KeyCode::Return)
        .Value("Pause", KeyCode::Pause)
        .Value("Escape", KeyCode::Escape)
        .Value("Space", KeyCode::Space)
        .Value("Alpha0", KeyCode::Alpha0)
        .Value("Alpha9", KeyCode::Alpha9)
        .Value("A", KeyCode::A)
        .Value("C", KeyCode::C)
        .Value("V", KeyCode::V)
        .Value("X", KeyCode::X)
        .Value("Z", KeyCode::Z)
        .Value("Delete", KeyCode::Delete)
        .Value("KeypadEnter", KeyCode::KeypadEnter)
        .Value("UpArrow", KeyCode::UpArrow)
        .Value("DownArrow", KeyCode::DownArrow)
        .Value("RightArrow", KeyCode::RightArrow)
        .Value("LeftArrow", KeyCode::LeftArrow)
        .Value("Insert", KeyCode::Insert)
        .Value("Home", KeyCode::Home)
        .Value("End", KeyCode::End)
        .Value("PageUp", KeyCode::PageUp)
        .Value("PageDown", KeyCode::PageDown)
        .Value("F1", KeyCode::F1)
        .Value("F12", KeyCode::F12)
        .Value("RightShift", KeyCode::RightShift)
        .Value("LeftShift", KeyCode::LeftShift)
        .Value("RightControl", KeyCode::RightControl)
        .Value("LeftControl", KeyCode::LeftControl)
        .Value("RightAlt", KeyCode::RightAlt)
        .Value("LeftAlt", KeyCode::LeftAlt)
        .Value("Mouse0", KeyCode::Mouse0)
        .Value("Mouse1", KeyCode::Mouse1)
        .Value("Mouse2", KeyCode::Mouse2);
}
} // namespace VelmoEngine

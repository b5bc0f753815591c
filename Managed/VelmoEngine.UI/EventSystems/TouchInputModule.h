#pragma once
// The older touch-only input module: touches as the standalone module
// processes them, and one touch faked from the left mouse button where the
// input source reports no touch support. No navigation, submit, cancel,
// update-selected or scroll events.

#include "Managed/VelmoEngine.UI/EventSystems/PointerInputModule.h"

namespace VelmoEngine
{
namespace EventSystems
{
class TouchInputModule : public PointerInputModule
{
public:
    Vector2 m_LastMousePosition = {0, 0};
    Vector2 m_MousePosition = {0, 0};
    bool m_ForceModuleActive = false;

    bool get_allowActivationOnStandalone() { return m_ForceModuleActive; }
    void set_allowActivationOnStandalone(bool value) { m_ForceModuleActive = value; }
    bool get_forceModuleActive() { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void Process() override;
    void DeactivateModule() override { ClearSelection(); }
    XentraString* ToString();

private:
    bool UseFakeInput();
    void FakeTouches();
};

void RegisterTouchInputModuleClass(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine

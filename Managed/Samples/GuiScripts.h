#pragma once
// The sample's immediate-mode GUI panel, in the assembly "SampleScripts.dll".
//
// GuiPanel draws labels at the top left in a style of its own (normal text
// colour and alignment) under GUI.color, and logs the GUI event of each
// press and release the player's input gives it. One line shows `extraLine`,
// a text another script may set (the fetched text); it is left out while
// null or empty.

#include <cstdint>

#include "Managed/VelmoEngine/GUIStyleApi.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace Samples
{
class GuiPanel : public VelmoEngine::MonoBehaviour
{
public:
    // Any script may set it; the panel shows it from its next pass on.
    static XentraString* extraLine;

    // Not serialized: the style, made on the first pass, and the last event.
    VelmoEngine::GUIStyle* m_Style = nullptr;
    XentraString* m_LastEvent = nullptr;

    void OnGUI();
};

void RegisterGuiScripts(XentraImage* image);
} // namespace Samples

#pragma once
// The sample's UI panel, in the assembly "SampleScripts.dll". UIPanel fills
// the panel its `panel` field names (a rect transform under a canvas with a
// scaler and a raycaster, whose vertical layout group stacks what is added)
// with the UI library's controls, its texts in `font`: a title with an outline, a button, a
// toggle, a slider, a three-option dropdown, an input field, a scroll view of
// a coloured image grid in a rect-masked viewport and a radial fill that it
// turns an eighth every half second. Each control's event is logged with its
// value ("UI: button clicked", "UI: toggle on", "UI: slider 0.73",
// "UI: dropdown 2", "UI: end edit 'hello'").

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;

namespace VelmoEngine
{
class Font;
class RectTransform;
class Sprite;
} // namespace VelmoEngine

namespace Samples
{
class UIPanel : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::RectTransform* panel = nullptr;
    // The panel's texts' font and the radial fill's sprite.
    VelmoEngine::Font* font = nullptr;
    VelmoEngine::Sprite* fillSprite = nullptr;

    void Start();
    void Update();

    static void Clicked();
    static void Toggled(bool on);
    static void SliderMoved(float value);
    static void DropdownPicked(int32_t index);
    static void EditEnded(XentraString* text);

    // Not serialized: the radial fill (a UI image) and the eighths shown.
    VelmoEngine::Component* m_Radial = nullptr;
    int32_t m_Eighths = -1;
};

void RegisterUIPanelScripts(XentraImage* image);
} // namespace Samples

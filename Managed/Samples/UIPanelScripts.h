#pragma once
// The sample's UI panel, in the assembly "SampleScripts.dll". UIPanel fills
// the panel its `panel` field names (a rect transform under a canvas with a
// scaler and a raycaster, whose vertical layout group stacks what is added)
// with the UI library's controls, its texts in `font`: a title with an outline, a button, a
// toggle, a slider, a three-option dropdown, an input field, a scroll view of
// a coloured image grid in a rect-masked viewport and a radial fill that it
// turns an eighth every half second. Each control's event is logged with its
// value ("UI: button clicked", "UI: toggle on", "UI: slider 0.73",
// "UI: dropdown 2", "UI: end edit 'hello'"). It also watches the frames in
// which the panel does not change (no touch for a quarter of a second, no
// control moving, open or focused, no fill step) and, after 30 of them,
// logs what they cost: "UI: 30 idle frames: 0 GC bytes, 0 graphics rebuilt".

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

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
    static void Scrolled(VelmoEngine::Vector2 position);
    static void DropdownPicked(int32_t index);
    static void EditEnded(XentraString* text);

    // Not serialized: the radial fill (a UI image) and the eighths shown.
    VelmoEngine::Component* m_Radial = nullptr;
    int32_t m_Eighths = -1;
    // Not serialized: the controls whose motion, list or focus change the
    // panel, and the idle-frame count.
    VelmoEngine::Component* m_Scroll = nullptr;
    VelmoEngine::Component* m_Dropdown = nullptr;
    VelmoEngine::Component* m_Field = nullptr;
    struct IdleCount
    {
        int32_t framesSinceStart = 0;
        float lastActivity = -1.0f; // unscaled time
        bool spanQuiet = false;     // the span since the last Update
        int64_t gcUsed = 0;
        int64_t rebuilt = 0;
        int32_t frames = 0;
        int64_t gcBytes = 0;
        int64_t graphicsRebuilt = 0;
        bool reported = false;
    } m_Idle;

private:
    bool PanelIsMoving();
    void CountIdleFrame(bool steppedFill);
};

void RegisterUIPanelScripts(XentraImage* image);
} // namespace Samples

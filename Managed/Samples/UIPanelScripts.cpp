/*
 * Builds a column of UI controls in code, logs their events and measures what the panel costs
 * while nothing changes. UIPanel::Start creates each control, hooks its event to a static handler
 * through Listener and keeps the few controls Update needs later. Update steps the radial fill and
 * then lets CountIdleFrame judge the frame. The static handlers have no panel instance, so they
 * report activity through the file-wide s_EventSinceUpdate, which CountIdleFrame reads and clears
 * once per Update.
 */
#include "Managed/Samples/UIPanelScripts.h"

#include <cstdio>
#include <string>

#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"
#include "Managed/VelmoEngine.UI/UI/Controls/DefaultControls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Controls/ScrollRect.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Slider.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/GridLayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutFitters.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
using namespace VelmoEngine;
using namespace VelmoEngine::UI;

XentraString* Str(const char* s) { return xentra_string_new(s); }

RectTransform* RectOf(GameObject* go) { return static_cast<RectTransform*>(go->get_transform()); }

// Returns the child, so that a control can be created, parented and kept in one expression.
GameObject* Under(GameObject* child, RectTransform* parent)
{
    static_cast<Transform*>(child->get_transform())->SetParent(parent, false);
    return child;
}

void SetSize(GameObject* go, float width, float height) { RectOf(go)->set_sizeDelta(Vector2{width, height}); }

// A graphic's canvas renderer comes first.
template<class T>
T* AddGraphic(GameObject* go)
{
    // A renderer already on the object is reused, so a second graphic helper call does not add
    // another.
    if (!VelmoEngine::Object::op_Implicit(Generic::GetComponent<CanvasRenderer>(go)))
        Generic::AddComponent<CanvasRenderer>(go);
    return Generic::AddComponent<T>(go);
}

template<class Callback>
Callback* Listener(const char* method, int arguments)
{
    // The target is null because the handlers are static. The method is looked up by name and
    // argument count among those RegisterUIPanelScripts declares, so renaming a handler or
    // changing its parameters means changing the string and count here and the registration too.
    return static_cast<Callback*>(
        xentra_delegate_new(XentraClassOf<Callback>::Get(), nullptr, XentraClassOf<UIPanel>::Get()->FindMethod(method, arguments)));
}

void Log(const std::string& text) { Debug::Log(text.c_str()); }

GameObject* MakeTitle(DefaultControls::Resources resources)
{
    GameObject* title = DefaultControls::CreateText(resources);
    title->set_name(Str("Title"));
    SetSize(title, 180, 30);
    Text* text = Generic::GetComponent<Text>(title);
    text->set_text(Str("Velmo UI"));
    text->set_fontSize(20);
    text->set_alignment(TextAnchor::MiddleCenter);
    text->set_color(Color{1, 1, 1, 1});
    Outline* outline = Generic::AddComponent<Outline>(title);
    outline->set_effectColor(Color{0, 0, 0, 1});
    outline->set_effectDistance(Vector2{1.5f, -1.5f});
    return title;
}

// A scroll view of twelve coloured cells, two rows, wider than its
// rect-masked viewport, so it scrolls sideways.
GameObject* MakeColourGrid()
{
    // Twelve cells in two rows make six columns: 6 * 30 + 5 * 4 = 200 wide and 2 * 30 + 4 = 64
    // high. The viewport, 4 smaller on each side, is 152 by 72 at this root size, so 48 units are
    // left to scroll sideways and none up or down.
    GameObject* root = DefaultControls::CreateUIElementRoot(Str("Colour Grid"), Vector2{160, 80});
    AddGraphic<Image>(root)->set_color(Color{0.15f, 0.15f, 0.2f, 1});
    GameObject* viewport = DefaultControls::CreateUIObject(Str("Viewport"), root);
    RectTransform* viewportRect = RectOf(viewport);
    viewportRect->set_anchorMin(Vector2{0, 0});
    viewportRect->set_anchorMax(Vector2{1, 1});
    viewportRect->set_sizeDelta(Vector2{-8, -8});
    viewportRect->set_pivot(Vector2{0, 1});
    viewportRect->set_anchoredPosition(Vector2{4, -4});
    Generic::AddComponent<RectMask2D>(viewport);
    GameObject* content = DefaultControls::CreateUIObject(Str("Content"), viewport);
    RectTransform* contentRect = RectOf(content);
    // Anchors and pivot all sit at the top left corner, so when the fitter widens the content it
    // grows to the right and the first column stays in view.
    contentRect->set_anchorMin(Vector2{0, 1});
    contentRect->set_anchorMax(Vector2{0, 1});
    contentRect->set_pivot(Vector2{0, 1});
    contentRect->set_anchoredPosition(Vector2{0, 0});
    GridLayoutGroup* grid = Generic::AddComponent<GridLayoutGroup>(content);
    grid->set_cellSize(Vector2{30, 30});
    grid->set_spacing(Vector2{4, 4});
    grid->set_constraint(GridLayoutGroup::Constraint::FixedRowCount);
    grid->set_constraintCount(2);
    // The fitter takes the content's size from the grid's preferred size, so no width is written
    // here and a change in the number of cells needs no other edit than the loop and its colours.
    ContentSizeFitter* fitter = Generic::AddComponent<ContentSizeFitter>(content);
    fitter->set_horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->set_verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    // Twelve colours round the wheel, so a sideways scroll shows new ones;
    // none is the yellow or magenta of the room's glitter and wake beside
    // the panel.
    static const Color kCells[12] = {{0.9f, 0.1f, 0.1f, 1}, {1, 0.5f, 0, 1},      {0.5f, 1, 0, 1},     {0, 0.8f, 0.2f, 1},
                                     {0, 0.8f, 0.7f, 1},    {0, 0.9f, 1, 1},      {0.2f, 0.5f, 1, 1},  {0.1f, 0.1f, 0.9f, 1},
                                     {0.6f, 0.2f, 1, 1},    {1, 0.4f, 0.7f, 1},   {0.6f, 0.4f, 0.2f, 1}, {0.9f, 0.9f, 0.9f, 1}};
    for (int i = 0; i < 12; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Cell %d", i);
        GameObject* cell = DefaultControls::CreateUIObject(Str(name), content);
        AddGraphic<Image>(cell)->set_color(kCells[i]);
    }
    // The scroll view goes on the root, where Start looks it up with GetComponent, and is given
    // the content and viewport built above.
    ScrollRect* scroll = Generic::AddComponent<ScrollRect>(root);
    scroll->set_content(contentRect);
    scroll->set_viewport(viewportRect);
    scroll->set_horizontal(true);
    scroll->set_vertical(false);
    return root;
}

GameObject* MakeRadial(Sprite* sprite, Component*& radial)
{
    GameObject* root = DefaultControls::CreateUIElementRoot(Str("Radial Fill"), Vector2{50, 50});
    Image* image = AddGraphic<Image>(root);
    image->set_sprite(sprite);
    image->set_color(Color{0.2f, 0.8f, 0.9f, 1});
    image->set_type(Image::Type::Filled);
    image->set_fillMethod(Image::FillMethod::Radial360);
    // The fill starts empty, and the image is handed out through `radial` so that Update can step
    // it without searching for it.
    image->set_fillAmount(0);
    radial = image;
    return root;
}

// The last slider text that was logged, shared by all panels since the handler is static; Start
// clears it so a new panel logs its first value.
std::string s_LastSlider;
// A control reported an event since the last Update.
bool s_EventSinceUpdate = false;

// Frames after the panel is built that are not counted: the first canvas
// passes lay it out and draw it.
const int32_t kIdleWarmUpFrames = 30;
// A touch's tints and fades run for a tenth of a second after it.
const float kIdleSettleSeconds = 0.25f;
// The report is logged once this many quiet spans are summed; they need not follow one another.
const int32_t kIdleFramesReported = 30;
} // namespace

void UIPanel::Start()
{
    // Leaving early here or below keeps m_Radial null, which in turn makes every Update return at
    // once.
    if (!VelmoEngine::Object::op_Implicit(panel))
    {
        Debug::LogError("UIPanel: no panel to fill");
        return;
    }
    // A runtime without the UI library (a host that declares only the
    // engine's assemblies) has no controls to build.
    if (!xentra_assembly_is_declared("VelmoEngine.UI.dll"))
    {
        Debug::LogError("UIPanel: the UI library (VelmoEngine.UI.dll) is not loaded");
        return;
    }
    DefaultControls::Resources resources{};
    Under(MakeTitle(resources), panel);

    GameObject* button = Under(DefaultControls::CreateButton(resources), panel);
    Generic::GetComponentInChildren<Text>(button)->set_text(Str("Press"));
    Generic::GetComponent<Button>(button)->get_onClick()->AddListener(Listener<Events::EventCallback>("Clicked", 0));

    GameObject* toggle = Under(DefaultControls::CreateToggle(resources), panel);
    Text* label = Generic::GetComponentInChildren<Text>(toggle);
    label->set_text(Str("Sound"));
    label->set_color(Color{0.9f, 0.9f, 0.95f, 1});
    Toggle* t = Generic::GetComponent<Toggle>(toggle);
    // A dark tick on the white box.
    if (VelmoEngine::Object::op_Implicit(t->graphic))
        t->graphic->set_color(Color{0.1f, 0.5f, 0.2f, 1});
    // The toggle is set before its listener is added, so building the panel does not log "UI:
    // toggle off".
    t->set_isOn(false);
    t->onValueChanged->AddListener(Listener<Events::EventCallbackT<bool>>("Toggled", 1));

    GameObject* sliderGo = Under(DefaultControls::CreateSlider(resources), panel);
    Slider* slider = Generic::GetComponent<Slider>(sliderGo);
    Generic::GetComponent<Image>(slider->get_fillRect()->get_gameObject())->set_color(Color{1, 0.55f, 0.1f, 1});
    slider->get_onValueChanged()->AddListener(Listener<Events::EventCallbackT<float>>("SliderMoved", 1));

    GameObject* dropdownGo = Under(DefaultControls::CreateDropdown(resources), panel);
    Dropdown* dropdown = Generic::GetComponent<Dropdown>(dropdownGo);
    // The new dropdown's options are cleared first, so the list holds just the three names and the
    // logged index 0 means "Red", 2 means "Blue".
    dropdown->ClearOptions();
    XentraListRef<XentraString*> names{xentra_list_new(XentraClassOf<XentraListRef<XentraString*>>::Get(), 0)};
    for (const char* option : {"Red", "Green", "Blue"})
        names.Add(Str(option));
    dropdown->AddOptionsText(names);
    dropdown->get_onValueChanged()->AddListener(Listener<Events::EventCallbackT<int32_t>>("DropdownPicked", 1));

    GameObject* fieldGo = Under(DefaultControls::CreateInputField(resources), panel);
    InputField* field = Generic::GetComponent<InputField>(fieldGo);
    field->get_onEndEdit()->AddListener(Listener<Events::EventCallbackT<XentraString*>>("EditEnded", 1));

    GameObject* grid = Under(MakeColourGrid(), panel);
    ScrollRect* scroll = Generic::GetComponent<ScrollRect>(grid);
    scroll->get_onValueChanged()->AddListener(Listener<Events::EventCallbackT<Vector2>>("Scrolled", 1));
    // Kept as plain Component pointers; PanelIsMoving casts them back with static_cast, so each
    // must go on holding exactly the control type stored here.
    m_Scroll = scroll;
    m_Dropdown = dropdown;
    m_Field = field;
    Under(MakeRadial(fillSprite, m_Radial), panel);
    // Every text of the panel, the dropdown's inactive item template too.
    if (VelmoEngine::Object::op_Implicit(font))
    {
        XentraArrayRef<Text*> texts = Generic::GetComponentsInChildren<Text>(panel, true);
        for (uint32_t i = 0; i < texts.Length(); ++i)
            texts.At(static_cast<int32_t>(i))->set_font(font);
    }
    // The file-wide state and the counters start afresh, so events raised while the controls were
    // being built do not count as activity.
    s_LastSlider.clear();
    s_EventSinceUpdate = false;
    m_Idle = IdleCount{};
    Log("UI: panel ready");
}

// The fill runs through nine values, 0 to 8 eighths, over 4.5 seconds. At 2.3 seconds, 2.3 * 2 =
// 4.6 is cut to 4 and the fill is 0.5; at 4.5 seconds 9 % 9 = 0 empties it again. m_Eighths starts
// at -1, so the first Update always sets the fill.
void UIPanel::Update()
{
    if (!m_Radial)
        return;
    // An eighth more every half second: between the steps the panel stays
    // as it is, so those frames rebuild nothing.
    const int32_t eighths = static_cast<int32_t>(Time::get_timeSinceLevelLoad() * 2.0f) % 9;
    const bool step = eighths != m_Eighths;
    if (step)
    {
        m_Eighths = eighths;
        static_cast<Image*>(m_Radial)->set_fillAmount(static_cast<float>(eighths) / 8.0f);
    }
    CountIdleFrame(step);
}

bool UIPanel::PanelIsMoving()
{
    // The flag covers controls that changed and reported it since the last Update, even if no
    // finger is down any more.
    if (Input::get_touchCount() > 0 || s_EventSinceUpdate)
        return true;
    // Inertia keeps the content moving after the finger has lifted, so the velocity is asked for
    // as well.
    if (m_Scroll && static_cast<ScrollRect*>(m_Scroll)->get_velocity() != Vector2{0, 0})
        return true;
    // The inner m_Dropdown is tested with op_Implicit, so a list object that has been destroyed
    // does not count as open.
    if (m_Dropdown && VelmoEngine::Object::op_Implicit(static_cast<Dropdown*>(m_Dropdown)->m_Dropdown))
        return true;
    return m_Field && static_cast<InputField*>(m_Field)->get_isFocused();
}

// Each Update closes the span since the one before: a whole frame, its
// canvas pass included. A span counts when the panel was settled at its
// start and nothing moved during it; its GC growth and rebuilt graphics
// are summed. Nothing here allocates, except the one report.
void UIPanel::CountIdleFrame(bool steppedFill)
{
    IdleCount& idle = m_Idle;
    // Both totals are read before anything else is done, so they close the old span and, saved
    // below, open the next one without a gap.
    const int64_t used = xentra_gc_get_used_size();
    const int64_t rebuilt = CanvasUpdateRegistry::GraphicsRebuiltCount();
    const float now = Time::get_unscaledTime();
    const bool moving = PanelIsMoving();
    // Cleared only after PanelIsMoving has read it; the other way round, events between two
    // Updates would be lost.
    s_EventSinceUpdate = false;
    if (moving)
        idle.lastActivity = now;
    // spanQuiet was decided by the previous Update, `moving` by this one: a touch that lands
    // during the span drops that span from the sums.
    if (idle.spanQuiet && !moving)
    {
        ++idle.frames;
        // A collection inside the span shrinks the heap: no growth there.
        idle.gcBytes += used > idle.gcUsed ? used - idle.gcUsed : 0;
        idle.graphicsRebuilt += rebuilt - idle.rebuilt;
    }
    // Saved on every call, counted or not, so a busy span's growth is never charged to the quiet
    // span after it.
    idle.gcUsed = used;
    idle.rebuilt = rebuilt;
    ++idle.framesSinceStart;
    // The warm-up makes the 31st Update the first that can open a quiet span, and the 32nd the
    // first that can count one. After activity at 10.0 seconds, spans opened at 10.2 are still
    // refused and those at 10.3 are accepted. A fill step refuses only the span that draws it,
    // since it does not touch lastActivity; a negative lastActivity means there has been no
    // activity yet.
    idle.spanQuiet = !moving && !steppedFill && idle.framesSinceStart > kIdleWarmUpFrames &&
                     (idle.lastActivity < 0.0f || now - idle.lastActivity >= kIdleSettleSeconds);
    // The sums go on after the report, but `reported` keeps it to one per Start.
    if (idle.reported || idle.frames < kIdleFramesReported)
        return;
    idle.reported = true;
    idle.spanQuiet = false; // the report's own strings
    Log("UI: " + std::to_string(idle.frames) + " idle frames: " + std::to_string(idle.gcBytes) + " GC bytes, " +
        std::to_string(idle.graphicsRebuilt) + " graphics rebuilt");
}

void UIPanel::Clicked()
{
    s_EventSinceUpdate = true;
    Log("UI: button clicked");
}

void UIPanel::Toggled(bool on)
{
    s_EventSinceUpdate = true;
    Log(on ? "UI: toggle on" : "UI: toggle off");
}

void UIPanel::SliderMoved(float value)
{
    // Set before the early return below, so a drag too small to change the shown text still counts
    // as activity.
    s_EventSinceUpdate = true;
    char text[32];
    std::snprintf(text, sizeof(text), "UI: slider %.2f", value);
    // A drag moves the value every frame: each shown value once.
    if (s_LastSlider == text)
        return;
    // Only the last text is compared: 0.731 then 0.734 logs "0.73" once, but going to 0.74 and
    // back logs it again.
    s_LastSlider = text;
    Log(text);
}

// The content moved (a drag, inertia or the spring back): not logged.
void UIPanel::Scrolled(Vector2) { s_EventSinceUpdate = true; }

void UIPanel::DropdownPicked(int32_t index)
{
    s_EventSinceUpdate = true;
    Log("UI: dropdown " + std::to_string(index));
}

void UIPanel::EditEnded(XentraString* text)
{
    s_EventSinceUpdate = true;
    Log("UI: end edit '" + std::string(xentra_string_to_utf8(text).c_str()) + "'");
}

void RegisterUIPanelScripts(XentraImage* image)
{
    // The three public fields are the settings; those Start fills in are marked not serialized.
    // The handlers are registered because Listener finds them here by name.
    XentraClassBuilder<UIPanel, VelmoEngine::MonoBehaviour>(image, "", "UIPanel")
        .Field("panel", &UIPanel::panel)
        .Field("font", &UIPanel::font)
        .Field("fillSprite", &UIPanel::fillSprite)
        .Field("m_Radial", &UIPanel::m_Radial, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_Eighths", &UIPanel::m_Eighths, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_Scroll", &UIPanel::m_Scroll, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_Dropdown", &UIPanel::m_Dropdown, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_Field", &UIPanel::m_Field, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &UIPanel::Start)
        .Method("Update", &UIPanel::Update)
        .Method("Clicked", &UIPanel::Clicked)
        .Method("Toggled", &UIPanel::Toggled)
        .Method("SliderMoved", &UIPanel::SliderMoved)
        .Method("Scrolled", &UIPanel::Scrolled)
        .Method("DropdownPicked", &UIPanel::DropdownPicked)
        .Method("EditEnded", &UIPanel::EditEnded);
}
} // namespace Samples

// The scripts' immediate-mode GUI over the native module: events, shared
// contents, the in-pass check and the default skin of every pass, styles and
// skins, the layout's measure and placement, the exit test, window calls and
// the GUI target attribute.

#include <gtest/gtest.h>

#include <cstring>

#include "Managed/VelmoEngine/GUILayout.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraReflectionMethods.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/UI/HeadlessFrame.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "tests/IMGUI/scripting/GUISkinStandIn.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace imgui_scripting_tests
{

using VelmoEngine::Event;
using VelmoEngine::GUI;
using VelmoEngine::GUISkin;
using VelmoEngine::GUIUtility;
using VelmoEngine::GUILayoutItem;
using VelmoEngine::GUILayoutContainer;
using VelmoEngine::GUILayoutScrollContainer;
using VelmoEngine::GUILayoutUtility;
using VelmoEngine::GUILayoutConstraint;
using VelmoEngine::GUITargetAttribute;
using VelmoEngine::GUIExitException;
using VelmoEngine::KeyCode;
using VelmoEngine::GUILayoutRound;
using VelmoEngine::RectOffsetMembers;

namespace
{
// The default skin the native side hands out (GUISkinStandIn.h).
GUISkin*& s_DefaultSkin = TestDefaultSkin();
// Both records are filled by static script methods called through delegates, and set-up resets
// them for each test.
int s_SkinChanges = 0;
std::vector<int32_t> s_WindowCalls;

// Holds the methods that the tests reach through the managed runtime: two static ones as delegate
// targets, and two GUI methods for the attribute lookup, one without a target mask and one with
// it.
class GUITestScripts : public XentraObject
{
public:
    static void Window(int32_t id) { s_WindowCalls.push_back(id); }
    static void SkinChanged() { ++s_SkinChanges; }
    void OnGUI() {}
    virtual void OnTargetedGUI() {}
};

// Overrides the targeted method and is registered without an attribute, so a mask found through
// this class must come from the base method.
class DerivedGUITestScripts : public GUITestScripts
{
public:
    void OnTargetedGUI() override {}
};

// Exists to show that the exit test wants the exact class: an instance of this subclass is not
// taken for a GUI exit.
class DerivedExit : public GUIExitException
{
};

XentraImage* s_Image = nullptr;

void RegisterGUITest(XentraImage* image)
{
    XentraImage* gui = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.IMGUIModule.dll"));
    XentraClass* target = xentra_class_from_name(gui, "VelmoEngine", "GUITargetAttribute");
    GUITargetAttribute* mask = static_cast<GUITargetAttribute*>(xentra_object_new(target));
    // With one bit per display, 6 is binary 110: displays 1 and 2, but not display 0.
    mask->targetMask = 6;
    XentraClassBuilder<GUITestScripts, XentraObject>(image, "GUITest", "Scripts")
        .Method("Window", &GUITestScripts::Window)
        .Method("SkinChanged", &GUITestScripts::SkinChanged)
        .Method("OnGUI", &GUITestScripts::OnGUI, kXentraMethodPrivate)
        .Method("OnTargetedGUI", &GUITestScripts::OnTargetedGUI, kXentraMethodPublic | kXentraMethodVirtual)
        .MethodAttribute(target, mask);
    XentraClassBuilder<DerivedGUITestScripts, GUITestScripts>(image, "GUITest", "DerivedScripts")
        .Method("OnTargetedGUI", &DerivedGUITestScripts::OnTargetedGUI, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<DerivedExit, GUIExitException>(image, "GUITest", "DerivedExit");
}

class IMGUIScriptingTest : public BindingsObjectModelTest
{
protected:
    void SetUp() override
    {
        StartBindingsRuntime();
        // The call registration, the assembly and its image are set up once for the process;
        // everything that follows this block is renewed for each test.
        static bool once = [] {
            InstallTestDefaultSkin();
            xentra_declare_assembly("GUITest.dll", &RegisterGUITest);
            s_Image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "GUITest.dll"));
            return true;
        }();
        (void)once;
        BindingsObjectModelTest::SetUp();
        StartGUIStates();
        s_DefaultSkin = xentra_new<GUISkin>();
        // These statics survive from one test to the next. A skin left current would belong to an
        // earlier test, and a leftover count would spoil the checks on the handler.
        GUISkin::current = nullptr;
        s_SkinChanges = 0;
        s_WindowCalls.clear();
        // Gives display 0 a current event, which needs the GUI states started above. Current()
        // dereferences that event's native pointer, so this has to succeed before a test uses it.
        ASSERT_EQ("", Raise([] { Event::Internal_MakeMasterEventCurrent(0); }).klass);
    }
    void TearDown() override
    {
        // The handler is a static reference to a delegate made by one test; dropping it keeps
        // later skin changes from calling it.
        GUISkin::s_SkinChanged = nullptr;
        StopGUIStates();
        BindingsObjectModelTest::TearDown();
    }

    // These three helpers give the tests the native side of what scripts see: the state of display
    // 0, and the input record behind a managed event. Writing to the record changes what the
    // event's getters report.
    static DisplayGUIState& State() { return *GetDisplayGUIState(0); }
    static InputEventRecord& Native(Event* e) { return *static_cast<InputEventRecord*>(e->m_Ptr); }
    static InputEventRecord& Current() { return Native(Event::get_current()); }

    // A behaviour's pass: the native side raises the depth around the calls.
    static Raised Pass(int32_t eventType, int32_t layout, const std::function<void()>& body)
    {
        // Opens and closes the pass outside the guarded call. If the body raises, EndGUI is
        // skipped but EndPass still runs, so the next pass starts at the right depth. The result
        // holds the class of the exception, or an empty name. 4242 is the id under which the
        // layout record is kept.
        Current().rawType = eventType;
        State().BeginPass(nullptr);
        const Raised r = Raise([&] {
            GUIUtility::BeginGUI(0, 4242, layout);
            body();
            GUIUtility::EndGUI(layout);
        });
        State().EndPass();
        return r;
    }

    static XentraDelegate* StaticDelegate(XentraClass* delegateClass, const char* method)
    {
        XentraClass* scripts = xentra_class_from_name(s_Image, "GUITest", "Scripts");
        // Chooses the parameter count by the first letter: "Window" takes the id, while
        // "SkinChanged" takes nothing. A new method name has to fit this rule or the lookup asks
        // for the wrong count.
        return xentra_delegate_new(delegateClass, nullptr, scripts->FindMethod(method, method[0] == 'W' ? 1 : 0));
    }
};
} // namespace

TEST_F(IMGUIScriptingTest, EventTypesEqualityHashAndText)
{
    Event* a = nullptr;
    Event* b = nullptr;
    ASSERT_EQ("", Raise([&] {
        a = Event::New(0);
        b = Event::New(0);
    }).klass);
    // A mouse press outside the clip area is ignored while its stored type stays.
    InputEventRecord& master = Current();
    master.rawType = 0;
    master.mousePosition = Vector2f(50, 50);
    State().clipStack.Begin(master);
    // The clip area covers 0 to 10 on both axes, so a pointer at (50, 50) is outside it. The
    // filtered type then reads 11, while the raw type must still be the 0 stored above.
    Vector2f scroll(0, 0);
    State().clipStack.Push(master, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0));
    EXPECT_EQ(11, Event::get_current()->get_type());
    EXPECT_EQ(0, Event::get_current()->get_rawType());
    // Empties the stack, which was left with a begun event and one pushed area, before the rest of
    // the test reuses the state.
    State().clipStack.Clear();

    // Each row fills the two events and tells whether they should be equal. Rows that expect false
    // differ from a matching pair in one respect, so a failure points at the field that was not
    // compared.
    struct Case
    {
        int32_t typeA, typeB, modsA, modsB;
        uint16_t keyA, keyB;
        Vector2f posA, posB;
        bool equal;
    } cases[] = {
        {4, 4, 1, 33, 65, 65, {}, {}, true},          // modifiers differ only in bit 5
        {4, 4, 1, 3, 65, 65, {}, {}, false},
        {4, 4, 0, 0, 65, 66, {}, {}, false},
        {4, 5, 0, 0, 65, 65, {}, {}, false},
        {3, 3, 0, 0, 0, 0, {1, 2}, {1.000001f, 2}, true}, // mouse positions 1e-6 apart
        {3, 3, 0, 0, 0, 0, {1, 2}, {1.1f, 2}, false},
        {8, 8, 0, 0, 0, 0, {}, {}, false},             // layout events are never equal
    };
    for (const Case& c : cases)
    {
        Native(a).rawType = c.typeA;
        Native(b).rawType = c.typeB;
        Native(a).modifiers = c.modsA;
        Native(b).modifiers = c.modsB;
        Native(a).keyCode = c.keyA;
        Native(b).keyCode = c.keyB;
        Native(a).mousePosition = c.posA;
        Native(b).mousePosition = c.posB;
        EXPECT_EQ(c.equal, a->Equals(b)) << c.typeA << " " << c.modsB << " " << c.keyB;
        // An event equals itself even in the layout row, where two separate events with the same
        // contents do not: identity counts before type.
        EXPECT_TRUE(a->Equals(a));
    }
    EXPECT_FALSE(a->Equals(nullptr));

    // Key hashes use the low 16 bits of the key code, times 37, with the modifiers.
    Native(a).rawType = 4;
    Native(a).keyCode = 13;
    Native(a).modifiers = 2;
    // Multiplication binds tighter than the bitwise or: 13 * 37 is 481, and 481 | 2 gives 483.
    EXPECT_EQ(13 * 37 | 2, a->GetHashCode());
    EXPECT_TRUE(a->get_isKey());
    EXPECT_EQ(KeyCode::Return, a->get_keyCode());
    Native(a).rawType = 8;
    // A layout event is not a key event, so the key code 13 still stored in the record must not
    // enter the hash: 37 | 2 is 39.
    EXPECT_EQ(37 | 2, a->GetHashCode());

    Native(a).rawType = 4;
    Native(a).character = 'x';
    EXPECT_NE(std::string::npos, std::string(xentra_string_to_utf8(a->ToString()).c_str()).find("character 120"));
    Native(a).rawType = 13;
    Native(a).SetCommandName("Copy");
    EXPECT_NE(std::string::npos, std::string(xentra_string_to_utf8(a->ToString()).c_str()).find("\"Copy\""));

    // PopEvent hands out the queued records in order; on an empty queue it
    // answers false and leaves the event as it was.
    ASSERT_NE(nullptr, GetGUIEventQueue());
    GUIEventQueue& queue = *GetGUIEventQueue();
    queue.Clear();
    // Recognisable values, different from those queued below, so that a failed pop which overwrote
    // the event would be noticed.
    Native(a).rawType = 4;
    Native(a).keyCode = 13;
    EXPECT_FALSE(Event::PopEvent(a));
    EXPECT_EQ(4, Native(a).rawType);
    EXPECT_EQ(13, Native(a).keyCode);
    // Two records that differ only in key code: the order in which 97 and 98 come back proves that
    // the queue is first in, first out.
    for (const uint16_t key : {uint16_t(97), uint16_t(98)})
    {
        InputEventRecord queued(0);
        queued.rawType = 5;
        queued.keyCode = key;
        queue.Push(queued);
    }
    for (const uint16_t key : {uint16_t(97), uint16_t(98)})
    {
        ASSERT_TRUE(Event::PopEvent(a));
        EXPECT_EQ(5, Native(a).rawType);
        EXPECT_EQ(key, Native(a).keyCode);
    }
    EXPECT_FALSE(Event::PopEvent(a));
    EXPECT_EQ(0, queue.Count());
}

TEST_F(IMGUIScriptingTest, LabelsNeedAPassAndEveryPassStartsWithTheDefaultSkin)
{
    // No pass is open here, so the label and the skin getter must both refuse. The same label call
    // succeeds below, inside a pass.
    const Raised outside = Raise([] { GUI::Label({0, 0, 10, 10}, xentra_string_new("x"), VelmoEngine::GUIStyle::get_none()); });
    EXPECT_EQ("System.ArgumentException", outside.klass);
    EXPECT_EQ("System.ArgumentException", Raise([] { GUI::get_skin(); }).klass);

    XentraClass* handler = XentraClassOf<GUISkin::SkinChangedHandler>::Get();
    ASSERT_NE(nullptr, handler);
    // Installed before the pass, so the change made while the pass begins is counted too.
    GUISkin::s_SkinChanged = static_cast<GUISkin::SkinChangedHandler*>(StaticDelegate(handler, "SkinChanged"));
    GUISkin* other = xentra_new<GUISkin>();
    VelmoEngine::GUIContent* shared = nullptr;
    EXPECT_EQ("", Pass(7, 0, [&] {
        EXPECT_EQ(s_DefaultSkin, GUI::get_skin());
        EXPECT_EQ(s_DefaultSkin, GUISkin::current);
        // A skin without its native object does not exist: the default stands in.
        GUI::set_skin(other);
        EXPECT_EQ(s_DefaultSkin, GUI::get_skin());
        shared = VelmoEngine::GUIContent::Temp(xentra_string_new("a"));
        // Both calls return the same object, so a caller must not keep a temporary content: the
        // next request for one reuses it.
        EXPECT_EQ(shared, VelmoEngine::GUIContent::Temp(xentra_string_new("b")));
        GUI::Label({0, 0, 10, 10}, xentra_string_new("label"), VelmoEngine::GUIStyle::get_none());
    }).klass);
    // Counted over the whole pass, which begins with the default skin and then has set_skin called
    // once. The getter calls in between must not add to it.
    EXPECT_EQ(2, s_SkinChanges);
    EXPECT_EQ(nullptr, shared->m_Text); // cleared at the end of the pass
    EXPECT_EQ(0, State().changed);
    // Here the pass is open, so the failure comes from the missing style and not from the check
    // for a pass; the different exception class shows which one it was.
    EXPECT_EQ("System.NullReferenceException", Pass(7, 0, [] { GUI::Label({0, 0, 1, 1}, xentra_string_new("x"), nullptr); }).klass);
}

TEST_F(IMGUIScriptingTest, StylesWrapTheirNativeRecordAndSkinsStartWithOneCustomStyle)
{
    VelmoEngine::GUIStyle* style = nullptr;
    ASSERT_EQ("", Raise([&] { style = VelmoEngine::GUIStyle::New(); }).klass);
    VelmoEngine::GUIStyleState* normal = style->get_normal();
    // The state wrapper is made once and kept, so repeated reads give scripts the same object.
    EXPECT_EQ(normal, style->get_normal());
    normal->set_textColor({1, 0.5f, 0, 1});
    ::GUIStyle& native = *static_cast<::GUIStyle*>(style->m_Ptr);
    // The wrapper holds no colour of its own: the value set through it is found in the style's
    // native record.
    EXPECT_EQ(ColorRGBAf(1, 0.5f, 0, 1), native.m_States[0].m_TextColor);
    style->set_alignment(VelmoEngine::TextAnchor::MiddleCenter);
    EXPECT_EQ(4, native.m_Alignment);
    // Checked in the other direction: values written natively are read back through the wrappers.
    // Margin and padding get different numbers so that a mix-up of the two offsets would show.
    native.m_Offsets[kGUIOffsetMargin].left = 7;
    native.m_Offsets[kGUIOffsetPadding].left = 3;
    EXPECT_EQ(7, RectOffsetMembers::get_left(style->get_margin()));
    EXPECT_EQ(3, RectOffsetMembers::get_left(style->get_padding()));

    EXPECT_EQ(VelmoEngine::GUIStyle::get_none(), VelmoEngine::GUIStyle::get_none());
    EXPECT_TRUE(VelmoEngine::GUIStyle::get_none()->get_stretchWidth());
    EXPECT_FALSE(VelmoEngine::GUIStyle::get_none()->get_stretchHeight());
    EXPECT_EQ(0.0f, VelmoEngine::GUIStyle::get_none()->get_fixedWidth());

    // A skin without a font hands the native side none (which then draws
    // with the built-in font).
    SetGUIDefaultFont(99);
    // The 99 set beforehand is a marker. Making a skin without a font current has to overwrite it
    // with 0, not leave the previous font in force.
    s_DefaultSkin->MakeCurrent();
    EXPECT_EQ(0, GetGUIDefaultFont());
    EXPECT_EQ(s_DefaultSkin, GUISkin::current);

    GUISkin* skin = xentra_new<GUISkin>();
    Raise([&] { skin->Ctor(); });
    ASSERT_TRUE(static_cast<bool>(skin->m_CustomStyles));
    // The array has one element and that element is null, so code walking the custom styles must
    // expect null entries.
    EXPECT_EQ(1u, skin->m_CustomStyles.Length());
    EXPECT_EQ(nullptr, skin->m_CustomStyles.Data()[0]);
    EXPECT_EQ(-1.0f, skin->m_Settings->m_CaretBlinkRate);
}

TEST_F(IMGUIScriptingTest, ContainersMeasureAndPlaceAlongAndAcrossTheirAxis)
{
    // The body runs inside Raise, so a managed exception in the layout code is reported by its
    // class name in the comparison.
    ASSERT_EQ("", Raise([] {
        auto item = [](float min, float max) {
            GUILayoutItem* i = xentra_new<GUILayoutItem>();
            i->CtorWith(min, max, 10, 10, nullptr);
            // Stretch is cleared so that an item takes surplus width only where a test gives it a
            // weight.
            i->stretchWidth = 0;
            return i;
        };
        GUILayoutContainer* row = GUILayoutContainer::New();
        row->isVertical = false;
        row->spacing = 4;
        GUILayoutItem* a = item(10, 10);
        GUILayoutItem* b = item(20, 40);
        row->Add(a);
        row->Add(b);
        row->MeasureWidth();
        // The spacing of 4 is counted once between the two items: 10 + 20 + 4 is 34 at the least
        // and 10 + 40 + 4 is 54 at the most.
        EXPECT_EQ(34.0f, row->m_ChildMinWidth);
        EXPECT_EQ(54.0f, row->m_ChildMaxWidth);
        // The row offers 60, more than the 54 the items can use, and neither stretches. Both get
        // their maximum, the second starts at 10 + 4, and the last 6 stay unused.
        row->PlaceHorizontally(0, 60);
        EXPECT_EQ(0.0f, a->rect.x);
        EXPECT_EQ(10.0f, a->rect.width);
        EXPECT_EQ(14.0f, b->rect.x);
        EXPECT_EQ(40.0f, b->rect.width);

        // A spacing item adds no spacing when measured.
        GUILayoutContainer* gap = GUILayoutContainer::New();
        gap->isVertical = false;
        gap->spacing = 4;
        GUILayoutItem* space = xentra_new<GUILayoutItem>();
        space->CtorWith(10, 10, 0, 0, GUILayoutUtility::get_spaceStyle());
        gap->Add(space);
        gap->MeasureWidth();
        // Matches a sum in which each ordinary item brings one spacing and one is taken off at the
        // end. The spacing item brings none but the deduction stays, so 10 - 4 leaves 6.
        EXPECT_EQ(6.0f, gap->minWidth);

        // Stretch shares the width above the maxima by weight.
        GUILayoutContainer* stretch = GUILayoutContainer::New();
        stretch->isVertical = false;
        GUILayoutItem* one = item(10, 10);
        GUILayoutItem* two = item(10, 10);
        one->stretchWidth = 1;
        two->stretchWidth = 2;
        stretch->Add(one);
        stretch->Add(two);
        stretch->MeasureWidth();
        // The maxima take 20 of the 50. The remaining 30 are split 1 to 2, so the items grow by 10
        // and 20 to widths of 20 and 30.
        stretch->PlaceHorizontally(0, 50);
        EXPECT_EQ(20.0f, one->rect.width);
        EXPECT_EQ(30.0f, two->rect.width);
        EXPECT_EQ(20.0f, two->rect.x);

        // An empty container measures to its style's padding and places only itself.
        GUILayoutContainer* empty = GUILayoutContainer::New();
        empty->MeasureHeight();
        EXPECT_EQ(0.0f, empty->minHeight);
        // The arguments are a position and a size, not two edges: the container ends up at 5 with
        // a height of 7.
        empty->PlaceVertically(5, 7);
        EXPECT_EQ(5.0f, empty->rect.y);
        EXPECT_EQ(7.0f, empty->rect.height);

        // Content wider than 32 gives a scroll area a minimum of 32.
        GUILayoutScrollContainer* scroll = GUILayoutScrollContainer::New();
        scroll->Add(item(100, 100));
        scroll->MeasureWidth();
        // The reduced minimum lets the area shrink and scroll, while calcMinWidth keeps the 100
        // its content really needs.
        EXPECT_EQ(32.0f, scroll->minWidth);
        EXPECT_EQ(100.0f, scroll->calcMinWidth);

        // A MaxWidth constraint clears stretch; MinWidth never does.
        GUILayoutItem* constrained = item(0, 0);
        constrained->stretchWidth = 1;
        // One array with a single slot serves all three constraints; each step replaces the
        // element before applying it again.
        XentraArrayRef<GUILayoutConstraint*> options;
        options.array = xentra_array_new(XentraClassOf<GUILayoutConstraint>::Get(), 1);
        float big = 500;
        // The first argument picks the kind of constraint: 2 is the minimum width and 3 the
        // maximum. The value is boxed as a single, the type the constraint is read back as.
        options.Data()[0] = GUILayoutConstraint::New(2, xentra_value_box(xentra_core_classes().single, &big));
        constrained->ApplyConstraints(options);
        EXPECT_EQ(1, constrained->stretchWidth);
        options.Data()[0] = GUILayoutConstraint::New(3, xentra_value_box(xentra_core_classes().single, &big));
        constrained->ApplyConstraints(options);
        EXPECT_EQ(0, constrained->stretchWidth);
        // A size with an int value is an invalid cast.
        int32_t wrong = 5;
        // Unboxing does not convert between number types, so a boxed int32 fails even though 5
        // would be a valid width.
        options.Data()[0] = GUILayoutConstraint::New(0, xentra_value_box(xentra_core_classes().int32, &wrong));
        EXPECT_EQ("System.InvalidCastException", Raise([&] { constrained->ApplyConstraints(options); }).klass);
    }).klass);
    // Halves go to the even neighbour: 2.5 becomes 2 but 3.5 becomes 4. Rounding halves away from
    // zero would give 3 and -3 for the first and last case.
    EXPECT_EQ(2.0f, GUILayoutRound(2.5f));
    EXPECT_EQ(4.0f, GUILayoutRound(3.5f));
    EXPECT_EQ(-2.0f, GUILayoutRound(-2.5f));
}

TEST_F(IMGUIScriptingTest, TheTextDumpNamesTheStyleThenTheTypeAndIndentsTheItems)
{
    ASSERT_EQ("", Raise([] {
        // Maps a null managed string to an empty one, so a missing text fails a comparison without
        // being dereferenced.
        auto Text = [](XentraString* s) { return std::string(s ? xentra_string_to_utf8(s).c_str() : ""); };
        GUILayoutContainer* column = GUILayoutContainer::New();
        GUILayoutItem* item = xentra_new<GUILayoutItem>();
        item->CtorWith(10, 20, 5, 5, nullptr);
        item->stretchWidth = item->stretchHeight = 0;
        column->Add(item);
        // The item was built with a null style, yet its line starts with the name of the "none"
        // style, which stands in for it.
        const std::string style = Text(VelmoEngine::GUIStyle::get_none()->get_name());
        const std::string line = style + " GUILayoutItem x [0, 0] y [0, 0] width 10..20 height 5..5";
        EXPECT_EQ(line, Text(item->ToString()));
        const std::string dump = Text(column->ToString());
        EXPECT_EQ(0u, dump.find(style + " GUILayoutContainer x [0, 0]")) << dump;
        // The item's line has to stand alone, with a line break on both sides and four spaces in
        // front, and be the same text the item gives by itself.
        EXPECT_NE(std::string::npos, dump.find("\n    " + line + "\n")) << dump;
        // rfind gives the start of the last match. Comparing it with the size minus the length of
        // the closing words proves that the dump ends there, with no trailing line break.
        EXPECT_EQ(dump.size() - std::strlen("end GUILayoutContainer"), dump.rfind("end GUILayoutContainer")) << dump;
    }).klass);
}

TEST_F(IMGUIScriptingTest, RecordsAreKeptPerIdAndReplacedOnlyByLayoutPasses)
{
    GUILayoutContainer* built = nullptr;
    // Type 8 with layout 1 builds a new tree for id 4242. The repaint, type 7, must find that same
    // tree, because it draws with the places the layout pass worked out; the next layout pass
    // replaces it.
    EXPECT_EQ("", Pass(8, 1, [&] { built = GUILayoutUtility::current->topLevel; }).klass);
    GUILayoutContainer* again = nullptr;
    EXPECT_EQ("", Pass(7, 1, [&] { again = GUILayoutUtility::current->topLevel; }).klass);
    EXPECT_EQ(built, again);
    EXPECT_EQ("", Pass(8, 1, [&] { again = GUILayoutUtility::current->topLevel; }).klass);
    EXPECT_NE(built, again);
    // A window record of the same id is another record.
    ASSERT_EQ("", Raise([&] { EXPECT_NE(GUILayoutUtility::SelectRecord(4242, true)->topLevel, again); }).klass);
}

TEST_F(IMGUIScriptingTest, LayoutRunsPlaceTopLevelsOnTheScreenAndWindowsFromTheirRectangles)
{
    // The screen size is shared by the whole process, so the old one is kept here and put back at
    // the end.
    const int keptWidth = GetScreenManager().GetWidth(), keptHeight = GetScreenManager().GetHeight();
    GetScreenManager().SetScreenSize(200, 100);
    auto fill = [](GUILayoutContainer* c, float minWidth, float maxWidth, float height) {
        GUILayoutItem* i = xentra_new<GUILayoutItem>();
        i->CtorWith(minWidth, maxWidth, height, height, nullptr);
        c->Add(i);
    };
    // A behaviour's tree: at the origin, no wider or taller than its content or the screen.
    GUILayoutContainer* top = nullptr;
    // Nothing is placed while the body runs: it only adds an item. The tree is laid out as the
    // pass ends, which is why the rectangle is read after Pass returns.
    EXPECT_EQ("", Pass(8, 1, [&] {
        top = GUILayoutUtility::current->topLevel;
        fill(top, 50, 50, 30);
    }).klass);
    ASSERT_NE(nullptr, top);
    EXPECT_TRUE(top->rect.x == 0 && top->rect.y == 0 && top->rect.width == 50 && top->rect.height == 30);
    // Content of 500 by 300 exceeds the screen on both axes, so the top level is held to 200 by
    // 100.
    EXPECT_EQ("", Pass(8, 1, [&] {
        top = GUILayoutUtility::current->topLevel;
        fill(top, 500, 500, 300);
    }).klass);
    EXPECT_TRUE(top->rect.width == 200 && top->rect.height == 100);
    // The full-screen run takes the whole screen whatever the content asks.
    EXPECT_EQ("", Pass(8, 2, [&] {
        top = GUILayoutUtility::current->topLevel;
        fill(top, 50, 50, 30);
    }).klass);
    EXPECT_TRUE(top->rect.x == 0 && top->rect.y == 0 && top->rect.width == 200 && top->rect.height == 100);

    // A window's top level: its window's rectangle clamped to what it measured, and the window moved there.
    GUIWindowList list;
    GUIWindow* window = new GUIWindow();
    window->id = 7;
    // The rectangle is wrong in both directions for content 40 to 80 wide and 10 high: the width
    // of 300 has to come down to 80 and the height of 5 has to go up to 10.
    window->rect = Rectf(10, 20, 300, 5);
    list.windows.push_back(window);
    State().windowList = &list;
    // Layout mode 0, because a window does not rely on the end of the behaviour's pass: it begins
    // its own record and runs Layout itself.
    EXPECT_EQ("", Pass(8, 0, [&] {
        GUILayoutUtility::BeginWindow(7, VelmoEngine::GUIStyle::get_none(), XentraArrayRef<GUILayoutConstraint*>());
        top = GUILayoutUtility::current->topLevel;
        // Set by hand, since the test calls the layout functions directly; it makes the run take
        // position and size from the window with the same id.
        top->isWindow = true;
        fill(top, 40, 80, 10);
        GUILayoutUtility::Layout();
    }).klass);
    // The list is a local variable and the display's state outlives it, so the pointer is taken
    // back before the function ends.
    State().windowList = nullptr;
    EXPECT_TRUE(top->rect.x == 10 && top->rect.y == 20 && top->rect.width == 80 && top->rect.height == 10);
    EXPECT_TRUE(window->rect == Rectf(10, 20, 80, 10));
    EXPECT_EQ(1, window->moved);

    // A free container keeps its place; the limits set before the measure bound its measured maximum.
    GUILayoutContainer* area = nullptr;
    EXPECT_EQ("", Pass(8, 1, [&] {
        // Its content could grow to 90, but the maximum of 60 set beforehand wins. The area is
        // added to the record's window container, not to the top level, and keeps its own position
        // of (5, 6).
        area = GUILayoutContainer::New();
        area->rect = {5, 6, 0, 0};
        area->minWidth = 10;
        area->maxWidth = 60;
        fill(area, 20, 90, 5);
        GUILayoutUtility::current->windows->Add(area);
    }).klass);
    EXPECT_TRUE(area->rect.x == 5 && area->rect.y == 6 && area->rect.width == 60);
    GetScreenManager().SetScreenSize(keptWidth, keptHeight);
}

TEST_F(IMGUIScriptingTest, WindowsRunTheirFunctionWithTheirSkinAndALayout)
{
    XentraClass* callback = XentraClassOf<GUI::WindowCallback>::Get();
    ASSERT_NE(nullptr, callback);
    // A nested class is written with a slash after the class that encloses it.
    EXPECT_STREQ("VelmoEngine.GUI/WindowCallback", callback->GetFullName().c_str());
    GUI::WindowCallback* window = static_cast<GUI::WindowCallback*>(StaticDelegate(callback, "Window"));
    VelmoEngine::GUIContent* none = nullptr;
    EXPECT_EQ("", Pass(8, 1, [&] {
        VelmoEngine::GUIStyle* style = VelmoEngine::GUIStyle::New();
        GUI::CallWindowDelegate(window, 7, 0, nullptr, 0, 100, 50, style);
        // The window has its own record, stored under the window's id and apart from the
        // behaviour's 4242, so its contents are laid out independently.
        GUILayoutContainer* top = GUILayoutUtility::SelectRecord(7, true)->topLevel;
        EXPECT_EQ(7, top->windowID);
        EXPECT_EQ(style, top->m_Style);
        EXPECT_FALSE(top->m_WidthOptionGiven); // forceRect 0: no size constraints
        // The same call with forceRect 1 hands the 100 by 50 on as size options, and the record of
        // window 8 shows that a width was given.
        GUI::CallWindowDelegate(window, 8, 0, nullptr, 1, 100, 50, style);
        EXPECT_TRUE(GUILayoutUtility::SelectRecord(8, true)->topLevel->m_WidthOptionGiven);
        none = VelmoEngine::GUIContent::none;
    }).klass);
    EXPECT_EQ((std::vector<int32_t>{7, 8}), s_WindowCalls);
    // The pass itself is valid, so the exception can only come from the missing function, and it
    // has to reach the caller.
    EXPECT_EQ("System.NullReferenceException", Pass(7, 1, [&] { GUI::CallWindowDelegate(nullptr, 9, 0, nullptr, 0, 0, 0, nullptr); }).klass);
}

TEST_F(IMGUIScriptingTest, ExitExceptionsAndTargetMasks)
{
    XentraClass* wrapper = xentra_target_invocation_exception_class();
    ASSERT_NE(nullptr, wrapper);
    XentraException* exit = static_cast<XentraException*>(xentra_object_new(XentraClassOf<GUIExitException>::Get()));
    XentraException* inner = static_cast<XentraException*>(xentra_object_new(wrapper));
    XentraException* outer = static_cast<XentraException*>(xentra_object_new(wrapper));
    // Builds a chain of two invocation wrappers around the exit. Such wrappers appear when a
    // method is called through reflection, so the test for an exit has to look through any number
    // of them, not just one.
    inner->inner = exit;
    outer->inner = inner;
    EXPECT_TRUE(GUIUtility::EndGUIFromException(outer));
    EXPECT_FALSE(GUIUtility::IsGUIExit(nullptr));
    XentraException* derived = static_cast<XentraException*>(xentra_object_new(xentra_class_from_name(s_Image, "GUITest", "DerivedExit")));
    EXPECT_FALSE(GUIUtility::IsGUIExit(derived));
    EXPECT_FALSE(GUIUtility::ProcessEvent(1, nullptr));
    GUIUtility::TakeCapture();

    auto mask = [](const char* klass, const char* method) {
        XentraReflectionType* type = xentra_class_get_type_object(xentra_class_from_name(s_Image, "GUITest", klass));
        return GUITargetAttribute::GetGUITargetAttrValue(type, xentra_string_new(method));
    };
    // A method that does not exist and one without the attribute give the same answer, -1, so the
    // caller cannot tell them apart.
    EXPECT_EQ(-1, mask("Scripts", "Missing"));
    EXPECT_EQ(-1, mask("Scripts", "OnGUI")); // private, but without the attribute
    EXPECT_EQ(6, mask("Scripts", "OnTargetedGUI"));
    EXPECT_EQ(6, mask("DerivedScripts", "OnTargetedGUI")); // inherited from the overridden method
}

TEST_F(IMGUIScriptingTest, TheNativeModuleFindsEveryEntryItCalls)
{
    IMGUIModuleScriptingClasses* classes = GetIMGUIModuleScriptingClasses();
    ASSERT_NE(nullptr, classes);
    // The entries have different types, so they are cast to one pointer type and checked in a
    // single loop. A null among them means that a managed class or method was not found under the
    // name the native side uses.
    for (const void* entry : {(const void*)classes->event_Internal_MakeMasterEventCurrent, (const void*)classes->gui_CallWindowDelegate,
                              (const void*)classes->guiSkin, (const void*)classes->guiStyle,
                              (const void*)classes->guiTargetAttribute_GetGUITargetAttrValue,
                              (const void*)classes->guiUtility_EndContainerGUIFromException, (const void*)classes->guiUtility_EndGUIFromException,
                              (const void*)classes->guiUtility_ProcessEvent, (const void*)classes->guiUtility_BeginGUI,
                              (const void*)classes->guiUtility_EndGUI, (const void*)classes->guiUtility_RemoveCapture,
                              (const void*)classes->guiUtility_TakeCapture})
        EXPECT_NE(nullptr, entry);
}

namespace
{
// The frame is only slightly larger than the label, whose rectangle runs from (4, 4) to (60, 28),
// leaving a border of 4 pixels in which nothing may be drawn.
const int kWidth = 64;
const int kHeight = 32;

// The labels of a script style drawn by the native module on the headless
// device, with a dynamic font of its own.
class IMGUILabelPixelTest : public IMGUIScriptingTest
{
protected:
    // Lists the native classes that the set-up and the drawing create objects of; they are needed
    // before the first Make of such an object.
    void RegisterClasses() override
    {
        ::Behaviour::RegisterClass();
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        Mesh::RegisterClass();
        RegisterTextureClasses();
        TextRendering::RegisterFontClass();
        TimeManager::RegisterClass();
    }
    void SetUp() override
    {
        // Comes before everything else, so a skipped test has set up nothing but the frame.
        // TearDown still runs after a skip and recognises this case by the missing device.
        if (!m_Frame.Start(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        IMGUIScriptingTest::SetUp();
        GetScreenManager().SetScreenSize(kWidth, kHeight);
        // The program constructor and the factory are installed before the shaders below are made.
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        // Answers with the frame's size for every display, so that GUI points and frame pixels
        // coincide.
        SetGUITargetSizeFunction([](int, float& w, float& h) {
            w = kWidth;
            h = kHeight;
        });
        ScriptMapper* mapper = Make<ScriptMapper>();
        // The label's shaders are found by name through the registered mapper, so it becomes the
        // game manager before they are added.
        SetGameManager(kScriptMapper, mapper);
        const std::vector<BuiltinProperty> props = {{"_MainTex", kShaderPropertyTypeTexture, kTexDim2D},
                                                    {"_Color", kShaderPropertyTypeColor, 0}};
        // Blended as their descriptions blend, so a glyph shows its shape.
        mapper->AddShader(MakeBuiltinShader("Hidden/Internal-GUITextureClip", "guiclip.glsl", {}, props, {}, false, false, 15, nullptr, true),
                          core::string("Hidden/Internal-GUITextureClip"));
        mapper->AddShader(MakeBuiltinShader("Hidden/Internal-GUITextureClipText", "guiclip.glsl", {"TEXT"}, props, {}, false, false, 15, nullptr, true),
                          core::string("Hidden/Internal-GUITextureClipText"));
        // Drops the resources that style drawing kept from an earlier test; they would refer to
        // shaders of a mapper that is gone.
        ForgetGUIStyleResources();
        m_Time = Make<TimeManager>();
        SetGameManager(kTimeManager, m_Time);
        TextRendering::TextRenderingModuleInitialize();
        // Made last, after the text module and the time manager are running.
        m_Font = MakeFont();
    }
    void TearDown() override
    {
        // Done before anything is taken down, while the frame still holds the picture of a failed
        // test.
        m_Frame.KeepIfFailed(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (m_Frame.device == nullptr)
            return;
        TextRendering::TextRenderingModuleCleanup();
        SetGameManager(kTimeManager, nullptr);
        ForgetGUIStyleResources();
        SetGUITargetSizeFunction(nullptr);
        SetGfxDevice(m_Frame.device);
        SetRealGfxDevice(m_Frame.device);
        IMGUIScriptingTest::TearDown();
        // Set a second time because the base tear-down runs in between; the frame is then stopped
        // with its own device current.
        SetGfxDevice(m_Frame.device);
        SetRealGfxDevice(m_Frame.device);
        m_Frame.Stop();
    }

    TextRendering::Font* MakeFont()
    {
        TextRendering::Font* font = Make<TextRendering::Font>();
        font->Reset();
        font->SetName("Label Font");
        font->SetFontSize(20);
        TextRendering::FontCore& core = font->GetCore();
        core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", std::ios::binary);
        // The extra parentheses around the first iterator keep the compiler from reading the line
        // as a function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        core.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        core.m_FontNames.push_back(core::string("Liberation Sans"));
        Texture2D* texture = Make<Texture2D>();
        texture->Reset();
        texture->InitTexture(256, 256, 1, 0, 1, -1, 0);
        // The texture that receives the glyphs is attached before AwakeAfterLoad completes the
        // font.
        font->SetTexture(texture);
        font->AwakeAfterLoad(kDidLoadFromDisk);
        return font;
    }

    // One repaint pass of a behaviour drawing the label.
    void RepaintLabel(VelmoEngine::GUIStyle* style, const char* text)
    {
        m_Frame.Begin(0, 0, 0);
        InputEventRecord& event = Current();
        // A repaint before the clip stack begins, as the dispatcher makes it:
        // only a repaint's begin loads the GUI's projection.
        event.rawType = kGUIEventRepaint;
        event.mousePosition = Vector2f(-100, -100);
        // The clip stack is begun and ended around the pass, outside Pass itself, as that helper
        // handles the depth only. The pixels are read back once both are closed.
        State().clipStack.Begin(event);
        EXPECT_EQ("", Pass(7, 0, [&] { GUI::Label({4, 4, 56, 24}, xentra_string_new(text), style); }).klass);
        State().clipStack.End(event);
        m_Frame.ReadBack();
    }
    // Pixels (GUI coordinates, y down) whose colour leans to the channel,
    // at least `least` in it.
    int CountLeaning(int channel, int x0, int y0, int x1, int y1, int least = 100)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                // Rows of the frame count from the bottom and GUI rows from the top, so GUI row 0
                // is read from row 31.
                const FramePixel p = m_Frame.At(x, kHeight - 1 - y);
                const int v[3] = {p.r, p.g, p.b};
                // The remainder picks the other two channels for any choice: for blue, 2, they are
                // 0 and 1. Both must stay below 40, so white or mixed colours are not counted.
                if (v[channel] >= least && v[(channel + 1) % 3] < 40 && v[(channel + 2) % 3] < 40)
                    ++n;
            }
        return n;
    }

    HeadlessFrame m_Frame;
    TimeManager* m_Time = nullptr;
    TextRendering::Font* m_Font = nullptr;
};
} // namespace

TEST_F(IMGUILabelPixelTest, ALabelDrawsInItsStylesNormalTextColour)
{
    VelmoEngine::GUIStyle* style = nullptr;
    ASSERT_EQ("", Raise([&] { style = VelmoEngine::GUIStyle::New(); }).klass);
    // The font is set on the native record by instance id, while the colour goes through the
    // managed wrapper; the label has to pick up both.
    static_cast<::GUIStyle*>(style->m_Ptr)->m_Font = m_Font->GetInstanceID();
    style->get_normal()->set_textColor({1, 0, 0, 1});
    // The first repaint draws: it makes the GUI's clip resources on the way.
    RepaintLabel(style, "HI");
    // The threshold of 100 admits the blended edges of the strokes, while the later count with 250
    // takes only their cores. The upper bound is 256, half the area of two 16 by 16 boxes, which
    // filled glyph boxes would exceed.
    const int red = CountLeaning(0, 4, 4, 60, 28);
    EXPECT_GT(red, 10) << "red glyphs inside the label";
    EXPECT_GT(CountLeaning(0, 4, 4, 60, 28, 250), 10) << "the strokes' cores in the full colour";
    EXPECT_EQ(0, CountLeaning(0, 0, 0, kWidth, 3) + CountLeaning(0, 0, 29, kWidth, kHeight)) << "nothing above or below it";
    // The strokes of H and I, not the glyph boxes filled.
    EXPECT_LT(red, 2 * 16 * 16 / 2);

    // The same wrapper changes the native style the next label draws with.
    style->get_normal()->set_textColor({0, 1, 0, 1});
    RepaintLabel(style, "HI");
    // No red may remain anywhere in the frame, which shows that the second picture starts afresh
    // and that no glyph is drawn in the old colour.
    EXPECT_EQ(0, CountLeaning(0, 0, 0, kWidth, kHeight));
    EXPECT_GT(CountLeaning(1, 4, 4, 60, 28), 10);
}

}  // namespace imgui_scripting_tests

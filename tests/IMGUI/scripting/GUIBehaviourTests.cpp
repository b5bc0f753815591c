// The GUI pass over script behaviours: the module's dispatcher calls each
// behaviour's OnGUI on the displays its class targets, a raised exception
// ends only that behaviour's pass, and windows run their managed functions
// through GUI.CallWindowDelegate back to front, one that raises undone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "tests/IMGUI/scripting/GUISkinStandIn.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace gui_behaviour_tests
{

namespace VE = VelmoEngine;

namespace
{
std::vector<std::string> s_Journal;
std::vector<int32_t> s_Declared; // the windows the owner declares in each layout pass

// The journal is keyed by the name of the game object, not by the script class, so two behaviours
// of one class can be told apart.
std::string Name(VE::Component* c) { return xentra_string_to_utf8(c->get_gameObject()->get_name()).c_str(); }

class Painter : public VE::MonoBehaviour
{
public:
    // Writes the name and the raw event type, so a single dispatch leaves lines such as "zero:8"
    // for its layout pass and "zero:0" for the mouse down itself.
    void OnGUI() { s_Journal.push_back(Name(this) + ":" + std::to_string(VE::Event::get_current()->get_rawType())); }
};

// Adds no code of its own: it differs from Painter by the target attribute attached when it is
// registered, which moves it from display 0 to display 1.
class DisplayOnePainter : public Painter
{
};

class Thrower : public VE::MonoBehaviour
{
public:
    void OnGUI()
    {
        // The line is written before the raise because nothing after it runs; the tests count
        // these lines to learn how often the pass was entered.
        s_Journal.push_back(Name(this) + ":throws");
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "painted badly"));
    }
};

// Leaves its pass the way GUI code ends one early: by the GUI's exit
// exception.
class Exiter : public VE::MonoBehaviour
{
public:
    void OnGUI()
    {
        s_Journal.push_back(Name(this) + ":exits");
        xentra_raise_exception(static_cast<XentraException*>(xentra_object_new(XentraClassOf<VE::GUIExitException>::Get())));
    }
};

// Declares the windows in each layout pass, as a window call would.
class WindowOwner : public VE::MonoBehaviour
{
public:
    // Static, so the window's delegate needs no target object. It writes its line before window 3
    // raises, which lets the journal show that the failing window was reached in its turn.
    static void Body(int32_t id)
    {
        s_Journal.push_back("window " + std::to_string(id) + ":" + std::to_string(VE::Event::get_current()->get_rawType()));
        if (id == 3)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "window 3 fails"));
    }
    void OnGUI();
};

// Two focusable controls of its own, `first` and `first + 1`, declared
// through the GUI's calls in every pass; the repaint notes the one that has
// keyboard focus. A key 'g' takes the focus to its second control, and 'z'
// declares a control with id 0.
class FocusRow : public VE::MonoBehaviour
{
public:
    int32_t first = 0;
    void OnGUI()
    {
        VE::Event* e = VE::Event::get_current();
        // Both rows react to the same key event, so when two are present the one that runs last
        // decides the focus.
        if (e->get_rawType() == 4 && e->get_character() == 'g')
            VE::GUIUtility::set_keyboardControl(first + 1);
        if (e->get_rawType() == 4 && e->get_character() == 'z')
            VE::GUIUtility::AddFocusableControl(0);
        // The declaration stands first in the condition on purpose. With the repaint test in
        // front, short-circuiting would skip the call in the layout and key passes, and the
        // controls would be declared in repaints only.
        for (int32_t id : {first, first + 1})
            if (VE::GUIUtility::AddFocusableControl(id) && e->get_rawType() == kGUIEventRepaint)
                s_Journal.push_back(Name(this) + " focus " + std::to_string(id) + " of " + std::to_string(VE::GUIUtility::get_keyboardControl()));
    }
};

XentraImage* s_Image = nullptr;

void WindowOwner::OnGUI()
{
    DisplayGUIState& S = *GetDisplayGUIState(0);
    // Windows are set up in the layout pass alone; the event pass that follows in the same
    // dispatch finds the function and style already in place.
    if (S.currentEvent->rawType != kGUIEventLayout || S.windowList == nullptr)
        return;
    XentraClass* owner = xentra_class_from_name(s_Image, "GUIBehaviourTest", "WindowOwner");
    for (int32_t id : s_Declared)
        if (GUIWindow* w = S.windowList->FindWindow(id))
        {
            w->used = 1;
            // Each handle is released before it takes a new object, so a further layout pass does
            // not leave the earlier reference held.
            w->function.Release();
            // The null target goes with a static method, and the 1 is the parameter count by which
            // Body is looked up.
            w->function.AcquireStrong(xentra_delegate_new(XentraClassOf<VE::GUI::WindowCallback>::Get(), nullptr, owner->FindMethod("Body", 1)));
            w->style.Release();
            w->style.AcquireStrong(VE::GUIStyle::New());
        }
}

void RegisterBehaviourTestClasses(XentraImage* image)
{
    XentraImage* gui = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.IMGUIModule.dll"));
    XentraClass* target = xentra_class_from_name(gui, "VelmoEngine", "GUITargetAttribute");
    auto* displayOne = static_cast<VE::GUITargetAttribute*>(xentra_object_new(target));
    // The mask has one bit per display: 2 is 1 << 1, which selects display 1 and leaves out
    // display 0.
    displayOne->targetMask = 2;
    XentraClassBuilder<Painter, VE::MonoBehaviour>(image, "GUIBehaviourTest", "Painter").Method("OnGUI", &Painter::OnGUI, kXentraMethodPrivate);
    // OnGUI is registered again for the derived class because the attribute belongs to this method
    // entry; Painter's own entry stays without one.
    XentraClassBuilder<DisplayOnePainter, Painter>(image, "GUIBehaviourTest", "DisplayOnePainter")
        .Method("OnGUI", &DisplayOnePainter::OnGUI, kXentraMethodPrivate)
        .MethodAttribute(target, displayOne);
    XentraClassBuilder<Thrower, VE::MonoBehaviour>(image, "GUIBehaviourTest", "Thrower").Method("OnGUI", &Thrower::OnGUI, kXentraMethodPrivate);
    XentraClassBuilder<Exiter, VE::MonoBehaviour>(image, "GUIBehaviourTest", "Exiter").Method("OnGUI", &Exiter::OnGUI, kXentraMethodPrivate);
    XentraClassBuilder<FocusRow, VE::MonoBehaviour>(image, "GUIBehaviourTest", "FocusRow")
        .Field("first", &FocusRow::first)
        .Method("OnGUI", &FocusRow::OnGUI, kXentraMethodPrivate);
    XentraClassBuilder<WindowOwner, VE::MonoBehaviour>(image, "GUIBehaviourTest", "WindowOwner")
        .Method("OnGUI", &WindowOwner::OnGUI, kXentraMethodPrivate)
        .Method("Body", &WindowOwner::Body);
}

class GUIBehaviourTest : public BindingsScriptedObjectTest
{
protected:
    void SetUp() override
    {
        StartBindingsRuntime();
        static const bool declared = [] {
            InstallTestDefaultSkin();
            xentra_declare_assembly("GUIBehaviourTest.dll", &RegisterBehaviourTestClasses);
            return true;
        }();
        (void)declared;
        BindingsScriptedObjectTest::SetUp();
        LogCapture::Begin();
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.IMGUIModule.dll", "GUIBehaviourTest.dll"});
        s_Image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "GUIBehaviourTest.dll"));
        TestDefaultSkin() = xentra_new<VE::GUISkin>();
        IMGUIModuleStart();
        // Unhandled managed exceptions end the process, as in the player:
        // the GUI catches its own.
        ASSERT_TRUE(xentra_get_unhandled_exception_abort());
        // The event queue and both vectors outlive a test, so what an earlier one left there is
        // removed before any behaviour is added.
        GetGUIEventQueue()->Clear();
        s_Journal.clear();
        s_Declared.clear();
    }
    void TearDown() override
    {
        IMGUIModuleStop();
        LogCapture::End();
        BindingsScriptedObjectTest::TearDown();
    }
    // Returns the native behaviour. A test that needs the script object's own fields goes through
    // GetInstance() and casts to the class it named here.
    MonoBehaviour* AddBehaviour(const char* name, const char* className)
    {
        GameObject* go = NewNode(name);
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        behaviour->SetScriptByClass(xentra_class_from_name(s_Image, "GUIBehaviourTest", className));
        go->AddComponent(behaviour);
        return behaviour;
    }
    void Dispatch(int32_t type, int32_t display = 0)
    {
        InputEventRecord e(display);
        e.rawType = type;
        // Lies outside every window these tests declare, so the pointer's position does not single
        // out a window.
        e.mousePosition = Vector2f(-100, -100);
        GetGUIDispatcher()->DispatchEvent(e, true);
    }
};
} // namespace

TEST_F(GUIBehaviourTest, EachBehavioursOnGUIRunsOnTheDisplaysItsClassTargets)
{
    AddBehaviour("zero", "Painter");
    AddBehaviour("one", "DisplayOnePainter");
    // On display 0 only "zero" runs, because a class without the attribute draws there; on display
    // 1 only "one" runs. Each journal is compared whole, so a behaviour running on the wrong
    // display would show up as an extra line.
    Dispatch(kGUIEventMouseDown, 0);
    EXPECT_EQ(s_Journal, (std::vector<std::string>{"zero:8", "zero:0"})) << "a layout pass, then the event";
    s_Journal.clear();
    Dispatch(kGUIEventMouseDown, 1);
    EXPECT_EQ(s_Journal, (std::vector<std::string>{"one:8", "one:0"}));
}

TEST_F(GUIBehaviourTest, AnExceptionInOnGUIEndsOnlyThatBehavioursPass)
{
    AddBehaviour("first", "Painter");
    AddBehaviour("bad", "Thrower");
    AddBehaviour("last", "Painter");
    Dispatch(kGUIEventRepaint, 0);
    // The number of raises is counted, not assumed, because a dispatch holds a layout pass as well
    // as the event. The same number is then expected in the log.
    int thrown = 0;
    for (const std::string& line : s_Journal)
        thrown += line == "bad:throws" ? 1 : 0;
    EXPECT_GE(thrown, 1);
    EXPECT_NE(std::find(s_Journal.begin(), s_Journal.end(), "first:7"), s_Journal.end());
    EXPECT_NE(std::find(s_Journal.begin(), s_Journal.end(), "last:7"), s_Journal.end()) << "the passes after it still run";
    int logged = 0;
    for (const CapturedLog& entry : LogCapture::Entries())
        logged += entry.message.find("painted badly") != std::string::npos ? 1 : 0;
    EXPECT_EQ(thrown, logged) << "each raise is logged once, and the run goes on";
    // The clip stack came back balanced: a second repaint logs nothing new about it.
    LogCapture::Entries().clear();
    s_Journal.clear();
    Dispatch(kGUIEventRepaint, 0);
    for (const CapturedLog& entry : LogCapture::Entries())
        EXPECT_NE(std::string::npos, entry.message.find("painted badly")) << entry.message;
}

TEST_F(GUIBehaviourTest, TheGUIsExitExceptionEndsAPassQuietly)
{
    AddBehaviour("early", "Exiter");
    AddBehaviour("after", "Painter");
    // Set-up may have logged something, so the list is emptied here and holds only what the
    // dispatch adds.
    LogCapture::Entries().clear();
    Dispatch(kGUIEventRepaint, 0);
    // The order shows the two rounds: every behaviour has its layout pass first, then every
    // behaviour gets the repaint. The exit ends "early" in both rounds without keeping "after"
    // from its turn.
    EXPECT_EQ(s_Journal, (std::vector<std::string>{"early:exits", "after:8", "early:exits", "after:7"}));
    EXPECT_TRUE(LogCapture::Entries().empty()) << LogCapture::Entries().front().message;
    EXPECT_EQ(0, GetDisplayGUIState(0)->guiDepth) << "the pass is ended";
}

TEST_F(GUIBehaviourTest, WindowsRunTheirManagedFunctionsBackToFrontAndOneThatRaisesIsUndone)
{
    GUIWindowList* list = new GUIWindowList();
    // The list is attached to the display's persistent record, and WindowOwner finds it during the
    // pass as the windowList of display 0.
    GetGUIDispatcher()->GetPersistentRecord(0).windowList = list;
    // The ids are deliberately out of order so that depth and id disagree: windows 1, 3 and 2 get
    // depths 0, 1 and 2. Drawing back to front therefore runs 2, 3, 1, which sorting by id could
    // not produce.
    for (int32_t id : {1, 3, 2})
    {
        GUIWindow* w = new GUIWindow();
        w->id = id;
        w->rect = Rectf(10.0f * id, 10, 40, 30);
        w->depth = static_cast<int32_t>(list->windows.size());
        list->windows.push_back(w);
        s_Declared.push_back(id);
    }
    AddBehaviour("owner", "WindowOwner");
    Dispatch(kGUIEventRepaint, 0);
    // The layout pass lays each window out front to back, then the repaint
    // draws them back to front; window 3 raises in both and is undone.
    std::vector<std::string> repaint;
    // Keeps the lines that end in the repaint's type, 7; the layout pass writes the same windows
    // with 8.
    for (const std::string& line : s_Journal)
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ":7") == 0)
            repaint.push_back(line);
    EXPECT_EQ(repaint, (std::vector<std::string>{"window 2:7", "window 3:7", "window 1:7"}));
    EXPECT_TRUE(LogCapture::Contains("window 3 fails"));
    EXPECT_EQ(3u, list->windows.size()) << "a window that raised stays declared";
    for (const GUIWindow* w : list->windows)
        EXPECT_FALSE(w->function.HasTarget()) << "references go after the event";
}

TEST_F(GUIBehaviourTest, TabAndShiftTabMoveKeyboardFocusAmongAScriptsOwnControls)
{
    // Two behaviours declare two controls each (11, 12 and 21, 22): Tab
    // walks them in order and wraps, Shift+Tab (with character 9 or 25)
    // walks back, and the script's own repaint sees which control has the
    // focus. A script may take the focus itself.
    static_cast<FocusRow*>(AddBehaviour("left", "FocusRow")->GetInstance())->first = 11;
    static_cast<FocusRow*>(AddBehaviour("right", "FocusRow")->GetInstance())->first = 21;
    struct Step
    {
        uint16_t character;
        int32_t modifiers;
        const char* focused;
    } steps[] = {{9, 0, "left focus 11 of 11"},   {9, 0, "left focus 12 of 12"},   {9, 0, "right focus 21 of 21"},
                 {9, 0, "right focus 22 of 22"},  {9, 0, "left focus 11 of 11"},   {9, 1, "right focus 22 of 22"},
                 {25, 1, "right focus 21 of 21"}, {9, 1, "left focus 12 of 12"},   {25, 1, "left focus 11 of 11"},
                 {'g', 0, "right focus 22 of 22"}, {9, 0, "left focus 11 of 11"}};
    // Each step starts from the focus the previous one left. With modifier 1 a Tab goes back, so
    // from 11 it wraps to 22. On 'g' the left row takes 12 and the right row then takes 22; the
    // next Tab wraps to 11.
    for (const Step& step : steps)
    {
        InputEventRecord key(0);
        key.rawType = 4; // key down
        key.character = step.character;
        key.modifiers = step.modifiers;
        key.mousePosition = Vector2f(-100, -100);
        GetGUIDispatcher()->DispatchEvent(key, true);
        // Cleared between the key and the repaint so that the comparison sees one repaint alone.
        // Exactly one line is expected, which also proves that no second control believes it has
        // the focus.
        s_Journal.clear();
        GetGUIDispatcher()->RepaintDisplay(0);
        EXPECT_EQ(s_Journal, std::vector<std::string>{step.focused}) << step.character << "/" << step.modifiers;
    }
    // An unused mouse down takes the focus away.
    Dispatch(kGUIEventMouseDown, 0);
    s_Journal.clear();
    GetGUIDispatcher()->RepaintDisplay(0);
    EXPECT_TRUE(s_Journal.empty()) << s_Journal.front();
    // Control id 0 stands for no focus, which is why a focusable control may not use it.
    EXPECT_EQ(0, GetGUIDispatcher()->GetPersistentRecord(0).keyboardControl);
}

TEST_F(GUIBehaviourTest, FocusableControlsNeedAPassAndAnIdAboveZero)
{
    EXPECT_EQ("System.ArgumentException", Raise([] { VE::GUIUtility::AddFocusableControl(5); }).klass) << "outside a pass";
    EXPECT_EQ("System.ArgumentException", Raise([] { VE::GUIUtility::get_keyboardControl(); }).klass);
    static_cast<FocusRow*>(AddBehaviour("left", "FocusRow")->GetInstance())->first = 11;
    InputEventRecord key(0);
    key.rawType = 4;
    key.character = 'z';
    key.mousePosition = Vector2f(-100, -100);
    // The raise happens inside OnGUI, so it does not reach the test as an exception: the GUI
    // catches it and the message is looked for in the log.
    GetGUIDispatcher()->DispatchEvent(key, true);
    EXPECT_TRUE(LogCapture::Contains("A focusable control's id must be above 0"));
    EXPECT_EQ(0, GetDisplayGUIState(0)->guiDepth) << "the pass that raised is ended";
}

}  // namespace gui_behaviour_tests

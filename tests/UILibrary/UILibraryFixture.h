#pragma once
// The UI library in the test process: the engine's scripting API and the
// UI assembly over the object model, a script manager that knows them and
// the tests' own assembly "UILibraryTests.dll", game objects with rect
// transforms, and components of managed classes added to them. Test classes
// write what they see into a journal.

#include <functional>
#include <string>
#include <vector>

#include "tests/ScriptingBindings/BindingsTestSupport.h"

class TimeManager;
class XentraClass;
class XentraImage;

namespace VelmoEngine
{
class Component;
class GameObject;
class RectTransform;
} // namespace VelmoEngine

std::vector<std::string>& UIJournal();

class UILibraryTest : public BindingsScriptedObjectTest
{
public:
    // The tests' own classes, registered once into "UILibraryTests.dll".
    static void AddTestClasses(void (*registerFn)(XentraImage* image));

protected:
    void RegisterClasses() override;
    void AfterTypesIndexed() override;
    void SetUp() override;
    void TearDown() override;

    static XentraClass* UIClass(const char* nameSpace, const char* name);
    static XentraClass* TestClass(const char* name);

    // An active game object with a rect transform, under the parent if given.
    VelmoEngine::GameObject* NewUIObject(const char* name, VelmoEngine::GameObject* parent = nullptr);
    VelmoEngine::RectTransform* RectOf(VelmoEngine::GameObject* object);
    // A component of the managed class added to the object (Awake and
    // OnEnable delivered as the engine does).
    VelmoEngine::Component* AddScript(VelmoEngine::GameObject* object, XentraClass* klass);
    // Runs the body as managed code; fails the test when it raises.
    static void Managed(const std::function<void()>& body);
    static int CountLogged(const std::string& fragment);
    // The time manager's next frame, the virtual clock moved on by the
    // seconds (nothing for 0 or less).
    void AdvanceTime(double seconds);
    // The clock's step between advances; only AdvanceTime moves time.
    static constexpr double kIdleClockStep = 0.02;

    TimeManager* m_Time = nullptr;
};

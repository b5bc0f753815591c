#pragma once
// A small world for script hosting: the object model with its behaviour
// managers, the time manager on a virtual clock, the delayed-call manager and
// a MonoManager reading two assemblies:
//   "VelmoEngine.CoreModule.dll"  the engine's managed classes, plus the
//                                 helpers the engine calls by name
//   "TestScripts.dll"             script behaviours written for the tests
// Scripts write what they see into a journal ("<object>:<event>").

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"
#include "tests/Support/LogCapture.h"

class GameObject;
class MonoBehaviour;
class MonoManager;
class TimeManager;
class DelayedCallManager;

std::vector<std::string>& Journal();
// The journal entries that start with the prefix, in order.
std::vector<std::string> JournalOf(const std::string& prefix);

// The routine a script method returns next (held through a GC handle).
void SetNextRoutine(ScriptingObjectPtr routine);
// A test enumerator that yields the given values in order and journals
// "r<id>:<step>" at each MoveNext and "r<id>:end" when it finishes.
ScriptingObjectPtr MakeRoutine(int id, std::initializer_list<ScriptingObjectPtr> yields);
ScriptingObjectPtr NewWaitForSeconds(float seconds);
ScriptingObjectPtr NewEngineObject(const char* className);
// A conditional wait that keeps waiting while the flag is set.
ScriptingObjectPtr NewWaitWhileFlag();
extern bool g_WaitFlag;
// A static callback of one object parameter: "Completed", "Raise" or "Work".
XentraDelegate* NewTestCallback(const char* method);
// Messages the recorder script answers.
class MessageIdentifier;
extern MessageIdentifier kTestPing;
extern MessageIdentifier kTestPingEnabled;
// How often SetupCoroutine.InvokeMember ran.
extern int g_InvokeMemberCalls;
// What the "Wrecker" script destroys at once, once, when it gets the named
// message ("Awake", "OnEnable", "OnDisable"): its own game object for target
// 0, itself for -1, else the object of that instance id.
struct WreckPlan
{
    std::string event;
    int32_t target = 0;
    // Through the checked destruction of the scripts' DestroyImmediate.
    bool checked = false;
    // Hide flags the script gives the target just before, unless -1.
    int hideFlags = -1;
    // Adds a script-less behaviour to its game object instead, and keeps
    // its instance id here.
    bool addComponent = false;
    int32_t added = 0;
};
extern WreckPlan g_Wreck;
// What the "UpdateActor" script does after it journals its Update: the
// action set for its game object's name, if any (cleared by the fixture).
extern std::map<std::string, std::function<void()>> g_UpdateActions;

class ScriptHostingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject* NewGameObject(const char* name, bool active = true, GameObject* parent = nullptr);
    // A behaviour of the script class added to the game object.
    MonoBehaviour* AddScript(GameObject& gameObject, const char* className);
    // One player-loop frame: time, start-up delayed calls, fixed steps with
    // their delayed calls, updates, frame delayed calls, late updates and the
    // end-of-frame calls.
    void Frame();
    void Frames(int count);

    static ScriptingClassPtr ScriptClass(const char* name);
    static ScriptingClassPtr EngineClass(const char* name);
    bool Logged(const std::string& text) const;
    int CountLogs(const std::string& text) const;
    // What was logged since SetUp, with each entry's context object.
    const std::vector<CapturedLog>& Logs() const;

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    MonoManager* m_Manager = nullptr;
};

// The script host with every engine internal call registered (once per
// process): for tests that run the engine's bound functions.
class BoundScriptHostingTest : public ScriptHostingTest
{
protected:
    void SetUp() override;
};

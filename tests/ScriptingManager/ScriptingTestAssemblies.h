#pragma once
// Assemblies for the scripting manager's tests:
//   "VelmoEngine.dll"             the unhandled-exception catcher
//   "VelmoEngine.CoreModule.dll"  Object, Component, Behaviour, MonoBehaviour,
//                                 ScriptableObject, Texture, RenderTexture and the
//                                 start-up helpers (synchronization context,
//                                 stack-trace utility, default execution order)
//   "Game.dll"                    script classes
// and a native object model with a MonoManager reading those assemblies.

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"
#include "tests/Support/LogCapture.h"

class MonoManager;

struct ScriptingTestCounters
{
    int synchronizationContext = 0;
    int uncaughtCatcher = 0;
    int classLibraryInit = 0;
    std::string projectFolder;
};
ScriptingTestCounters& GetScriptingTestCounters();

// Object model, pseudo types and the manager awakened with the assembly list
// {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "", "Missing.dll", "Game.dll"};
// the log is captured from Start to Stop.
class ScriptingManagerFixture
{
public:
    void Start();
    void Stop();
    MonoManager& Manager() { return *m_Manager; }

    std::vector<CapturedLog>& Logs() { return LogCapture::Entries(); }
    // Entries whose message is exactly the text.
    int CountLogs(const std::string& message) const;

    static ScriptingClassPtr GameClass(const char* name);
    static ScriptingClassPtr CoreClass(const char* name);

private:
    MonoManager* m_Manager = nullptr;
};

#include "tests/Game/GameRuntime.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
std::function<void()> s_Call;

void RunCall() { s_Call(); }

class GameTestCallHost : public XentraObject
{
};

void RegisterHost(XentraImage* image)
{
    XentraClassBuilder<GameTestCallHost, XentraObject>(image, "GameTests", "CallHost").Method("Run", &RunCall);
}
} // namespace

void StartGameRuntime()
{
    static bool started = [] {
        xentra_set_unhandled_exception_abort(false);
        xentra_domain_get();
        // The engine's internal calls: the log, for one, answers through them.
        RegisterAllInternalCalls();
        DeclareVelmoEngineAssembly();
        DeclareVelmoEngineUIAssembly();
        DeclareGameScriptsAssembly();
        xentra_declare_assembly("GameTestsInProcess.dll", &RegisterHost);
        XentraDomain* domain = xentra_domain_get();
        // Every engine module and the UI library before the game, as the
        // player opens them: a game member whose type one of them registers
        // (an animation state, an audio clip, a button) is reported and
        // left untyped when it comes after the game.
        for (int i = 0; i < kVelmoEngineAssemblyCount; ++i)
            xentra_domain_assembly_open(domain, kVelmoEngineAssemblyNames[i]);
        xentra_domain_assembly_open(domain, "VelmoEngine.UI");
        xentra_domain_assembly_open(domain, "VelmoGame");
        xentra_domain_assembly_open(domain, "GameTestsInProcess");
        return true;
    }();
    (void)started;
}

namespace
{
XentraException* Raised(const std::function<void()>& call)
{
    StartGameRuntime();
    s_Call = call;
    XentraException* raised = nullptr;
    xentra_runtime_invoke(XentraClassBinding<GameTestCallHost>::klass->FindMethod("Run", 0), nullptr, nullptr, &raised);
    s_Call = nullptr;
    return raised;
}
} // namespace

std::string RaisedBy(const std::function<void()>& call)
{
    XentraException* raised = Raised(call);
    return raised ? raised->GetClass()->GetName() : "";
}

std::string RaisedText(const std::function<void()>& call) { return Game::ExceptionText(Raised(call)); }

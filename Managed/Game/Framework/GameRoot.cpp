#include "Managed/Game/Framework/GameRoot.h"

#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Runtime/Utilities/Word.h"

namespace Game
{
bool GameRootDeferredStartRoutine::MoveNext()
{
    if (step == 0)
    {
        step = 1;
        current = nullptr; // none: resumed on the next frame
        return true;
    }
    if (step == 1)
    {
        step = -1;
        root->DeferredStart();
    }
    return false;
}

bool GameRootFrameRoutine::MoveNext()
{
    // The first resume is the start itself; every later one is the end of
    // a frame.
    if (!first && frame && VelmoEngine::Object::op_Implicit(root))
        frame(root);
    first = false;
    return VelmoEngine::Object::op_Implicit(root);
}

namespace GameRootSteps
{
void OnEngineInit(ModularBehaviour* root)
{
    BehaviourRegistry::SetRoot(root);
    root->Initialize();
    if (VelmoEngine::Application::get_isPlaying())
        root->Begin();
}

void Initialize(ModularBehaviour* root)
{
    root->cachedTransform = VelmoEngine::Transform::Of(root);
    root->modules = NewList<BehaviourModule*>();
    root->OnInitHook();
}

void OnEngineStart(ModularBehaviour* root, GameRootFrameRoutine::FrameFn frame3)
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    GameRootDeferredStartRoutine* deferred = xentra_new<GameRootDeferredStartRoutine>();
    GameRootFrameRoutine* frames = xentra_new<GameRootFrameRoutine>();
    VelmoEngine::WaitForEndOfFrame* wait = xentra_new<VelmoEngine::WaitForEndOfFrame>();
    if (!deferred || !frames || !wait)
        xentra_raise_out_of_memory();
    deferred->root = root;
    frames->root = root;
    frames->wait = wait;
    frames->frame = frame3;
    root->StartCoroutine(deferred);
    root->StartCoroutine(frames);
}

namespace
{
const char* const kStepNames[] = {"DeferredStart", "ManagedUpdate", "ManagedUpdate2", "ManagedUpdate3"};

// A step that raised ends for that behaviour alone: the error is logged with
// the behaviour and the step, and the walk goes on.
void LogStepFailure(ModularBehaviour* b, int step, XentraException* e)
{
    XentraString* name = VelmoEngine::Object::op_Implicit(b) ? b->get_name() : nullptr;
    const core::string text = FormatString("%s of %s (%s) raised %s", kStepNames[step], name ? xentra_string_to_utf8(name).c_str() : "a destroyed behaviour",
                                           b->GetClass()->GetName(), e ? e->GetClass()->GetFullName().c_str() : "an exception");
    VelmoEngine::Debug::LogError(text.c_str(), VelmoEngine::Object::op_Implicit(b) ? b : nullptr);
    if (e)
        VelmoEngine::Debug::LogExceptionContext(e, VelmoEngine::Object::op_Implicit(b) ? b : nullptr);
}
} // namespace

namespace
{
// The walk is each behaviour's invoker for the step: it catches what the
// step raises, so one failing behaviour does not stop the others. One walk
// per step, so that each call is the step's own virtual call.
template<void (ModularBehaviour::*Step)()>
void WalkRegistryWith(int step)
{
    for (int32_t i = 0; i < BehaviourRegistry::Count(); ++i)
    {
        ModularBehaviour* b = BehaviourRegistry::At(i);
        try
        {
            (b->*Step)();
        }
        catch (XentraManagedException& raised)
        {
            LogStepFailure(b, step, raised.Take());
        }
    }
}
} // namespace

void WalkRegistry(int step)
{
    switch (step)
    {
    case 0: WalkRegistryWith<&ModularBehaviour::DeferredStart>(step); break;
    case 1: WalkRegistryWith<&ModularBehaviour::ManagedUpdate>(step); break;
    case 2: WalkRegistryWith<&ModularBehaviour::ManagedUpdate2>(step); break;
    default: WalkRegistryWith<&ModularBehaviour::ManagedUpdate3>(3); break;
    }
}
} // namespace GameRootSteps

void RegisterGameRootClasses(XentraImage* image)
{
    XentraClassBuilder<GameRootDeferredStartRoutine, XentraIEnumerator>(image, "", "GameRootDeferredStartRoutine")
        .Field("root", &GameRootDeferredStartRoutine::root, kXentraFieldPrivate)
        .Field("current", &GameRootDeferredStartRoutine::current, kXentraFieldPrivate)
        .Field("step", &GameRootDeferredStartRoutine::step, kXentraFieldPrivate);
    XentraClassBuilder<GameRootFrameRoutine, XentraIEnumerator>(image, "", "GameRootFrameRoutine")
        .Field("root", &GameRootFrameRoutine::root, kXentraFieldPrivate)
        .Field("wait", &GameRootFrameRoutine::wait, kXentraFieldPrivate);
}
} // namespace Game

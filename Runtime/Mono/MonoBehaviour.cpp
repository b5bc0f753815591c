#include "Runtime/Mono/MonoBehaviour.h"

#include <cstring>

#include "Modules/Audio/Public/IAudio.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BehaviourCallGeneration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CallByName.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Utilities/Word.h"

namespace
{
MonoBehaviourCameraHooks s_CameraHooks;
ScriptCollisionMaker s_CollisionMaker = nullptr;
ScriptCollisionMaker s_Collision2DMaker = nullptr;
}

TypeRecord MonoBehaviour::s_TypeRecord;

namespace
{
// The player always runs in play mode.
const bool kIsWorldPlaying = true;

// The passes a delayed start runs in: fixed steps, frames and the start-up
// frame, whichever comes first.
const int kDelayedStartFlags = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;

void LogBehaviourAt(const char* message, int mode, int32_t instanceID, int line)
{
    LogMessage(message, 0, "", line, mode, instanceID, 0, nullptr);
}

bool IsGameObjectActive(const GameObject* gameObject) { return gameObject && gameObject->IsActive(); }
}

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_DidStart(false),
      m_Methods(nullptr),
      m_UpdateNode(this),
      m_FixedUpdateNode(this),
      m_LateUpdateNode(this),
      m_ScriptCache(nullptr),
      m_DidAwake(false),
      m_InDestroy(false),
      m_GUINode(&m_GUIClient),
      m_RenderObjectNode(this),
      m_GUIState(nullptr),
      m_GUIClient(*this),
      guiClassFlag(1),
      guiLayoutFlag(true)
{
    m_ActiveCoroutines.MakeEmptyHead();
}

MonoBehaviour::~MonoBehaviour()
{
    delete m_GUIState;
    m_GUIState = nullptr;
    m_ActiveCoroutines.next = nullptr;
    m_ActiveCoroutines.previous = nullptr;
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    // Coroutines still listed (a behaviour destroyed without being
    // deactivated first) must not keep pointing at this behaviour.
    StopAllCoroutines(*this);
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    if (IAudio* audio = GetIAudio())
        audio->DestroyCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
    if (m_ScriptCache)
    {
        ReleaseMonoScriptCache(m_ScriptCache);
        m_ScriptCache = nullptr;
        SetMethods(nullptr);
    }
    Super::CleanupBeforeDestroy();
}

// ---- instance and methods --------------------------------------------------

ScriptingMethodPtr MonoBehaviour::GetMethod(int slot) const
{
    return m_Methods ? m_ScriptCache->GetMethod(slot) : nullptr;
}

ScriptingClassPtr MonoBehaviour::GetScriptClass() const { return m_ScriptCache ? m_ScriptCache->klass : nullptr; }

int32_t MonoBehaviour::GetScriptTypeOrMinusOne() const { return m_ScriptCache ? m_ScriptCache->scriptType : -1; }

bool MonoBehaviour::InvokeMethod(ScriptingMethodPtr method)
{
    return ScriptingInvocation::InvokeWithoutArguments(method, GetInstance(), GetInstanceID());
}

void MonoBehaviour::InvokeSlot(int slot)
{
    if (ScriptingMethodPtr method = GetMethod(slot))
        InvokeMethod(method);
}

// ---- names -----------------------------------------------------------------

const char* MonoBehaviour::GetName() const
{
    if (GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name ? name : "";
}

namespace
{
// The script asset of the id when it is a live MonoScript, looked up under
// the registry lock and never loaded.
MonoScript* FindLiveMonoScript(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    LockObjectRegistry();
    MonoScript* script = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(instanceID, true));
    UnlockObjectRegistry();
    return script;
}
}

core::string MonoBehaviour::GetScriptClassNameForMessages() const
{
    if (MonoScript* script = FindLiveMonoScript(m_Script.GetInstanceID()))
        return script->GetScriptClassName();
    if (ScriptingClassPtr klass = GetScriptClass())
        return ScriptingClassGetName(klass);
    return core::string();
}

core::string MonoBehaviour::GetScriptFullName() const
{
    if (MonoScript* script = FindLiveMonoScript(m_Script.GetInstanceID()))
        return script->GetFullClassName();
    if (ScriptingClassPtr klass = GetScriptClass())
    {
        const char* nameSpace = ScriptingClassGetNamespace(klass);
        if (nameSpace && *nameSpace)
            return core::string(nameSpace) + "." + ScriptingClassGetName(klass);
        return ScriptingClassGetName(klass);
    }
    return core::string();
}

// ---- binding a script ------------------------------------------------------

void MonoBehaviour::WarnMissingScript() const
{
    if (!kIsWorldPlaying || (m_ScriptCache && m_ScriptCache->klass))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    core::string text = FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                     gameObject ? gameObject->GetName() : "<null>");
    LogBehaviourAt(text.c_str(), kLogModeWarning, GetInstanceID(), 1758);
}

bool MonoBehaviour::CanUseScript(int32_t scriptInstanceID) const
{
    MonoScript* script = dynamic_pptr_cast<MonoScript>(DereferenceInstanceID(scriptInstanceID));
    if (!script)
        return true;
    const int32_t type = script->GetScriptType();
    if (GetGameObjectPtr())
        return type != ScriptTypeScriptableObject;
    if (m_Script.GetInstanceID() == 0)
        return true;
    if (GetScriptTypeOrMinusOne() == ScriptTypeScriptableObject)
        return type != ScriptTypeMonoBehaviour;
    return type != ScriptTypeScriptableObject;
}

bool MonoBehaviour::SetScript(int32_t scriptInstanceID, ScriptingObjectPtr existing)
{
    if (m_Script.GetInstanceID() == scriptInstanceID)
    {
        // A scriptable object's script bound when this behaviour was
        // produced, before its game object was read: refused now, as the
        // read would have refused it.
        const MonoScript* bound = m_Script.Dereference();
        if (!GetGameObjectPtr() || !bound || bound->GetScriptType() != ScriptTypeScriptableObject)
        {
            const ObjectLifetimeWatch binding(this);
            WarnMissingScript();
            return binding.IsAlive();
        }
        m_Script.SetInstanceID(0);
    }
    if (CanUseScript(scriptInstanceID))
        m_Script.SetInstanceID(scriptInstanceID);
    else
    {
        // The refused script drops its own cache; its class resolves again
        // only when the script is initialised again.
        if (MonoScript* refused = dynamic_pptr_cast<MonoScript>(DereferenceInstanceID(scriptInstanceID)))
            refused->ReleaseScriptCache();
        m_Script.SetInstanceID(0);
    }
    MonoScript* script = m_Script.Dereference();
    return RebuildMonoInstance(script ? script->GetScriptClass() : nullptr, existing);
}

void MonoBehaviour::SetScriptByClass(ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    if (!klass)
    {
        WarnMissingScript();
        return;
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    MonoScript* script = manager ? FindMonoScriptForClass(manager->GetScripts(), klass) : nullptr;
    if (script)
    {
        const int32_t type = script->GetScriptType();
        if (type == ScriptTypeAbstract)
        {
            LogBehaviourAt(FormatString("Can not create instance of abstract class '%s'.", ScriptingClassGetName(klass)).c_str(), kLogModeError, 0,
                  1606);
            return;
        }
        if (type != ScriptTypeMonoBehaviour && type != ScriptTypeScriptableObject)
        {
            LogBehaviourAt(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                               ScriptingClassGetName(klass))
                      .c_str(),
                  kLogModeError, 0, 1614);
            return;
        }
        SetScript(script->GetInstanceID(), existing);
        return;
    }
    RebuildMonoInstance(klass, existing);
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    if (source.m_Script.Dereference())
        SetScript(source.m_Script.GetInstanceID());
    else
        SetScriptByClass(source.GetScriptClass());
}

bool MonoBehaviour::SetScriptWhenProduced(int32_t scriptInstanceID, MonoScript* script)
{
    // Only a live script of a behaviour or scriptable object class: it is
    // registered, so binding loads nothing. A behaviour's script passes the
    // check the read makes with or without a game object; a scriptable
    // object's only without one, which SetScript checks again once the read
    // has the game object. Binding now gives the instance to the script
    // fields of objects read before this one (a forward reference in a
    // file). Anything else is bound when the data is read.
    if (!script || m_Script.GetInstanceID() != 0 || FindLiveMonoScript(scriptInstanceID) != script || !script->GetScriptClass())
        return true;
    const int32_t type = script->GetScriptType();
    if (type != ScriptTypeMonoBehaviour && type != ScriptTypeScriptableObject)
        return true;
    m_Script.SetInstanceID(scriptInstanceID);
    return RebuildMonoInstance(script->GetScriptClass(), nullptr);
}

void MonoBehaviour::ReleaseMonoInstance()
{
    if (GetInstance())
        SetCachedScriptingObject(nullptr);
    SetMethods(nullptr);
    if (m_ScriptCache)
    {
        ReleaseMonoScriptCache(m_ScriptCache);
        m_ScriptCache = nullptr;
        ScriptClassChanged();
    }
}

// The game object's query answers name this behaviour by its script class.
void MonoBehaviour::ScriptClassChanged()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->ComponentsChanged();
}

bool MonoBehaviour::RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    // Leaving the managers runs the old script's OnDisable, building a
    // class's cache logs the script's faulty methods, the constructor is
    // script code and the warnings below are logged: each may end in a
    // destruction of this behaviour, which then has nothing left to bind.
    const ObjectLifetimeWatch binding(this);
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
    {
        // It leaves as the membership rule has it, the flag cleared first
        // (coroutines kept): an OnDisable that disables the behaviour or
        // deactivates its game object then finds it out already and is not
        // called again.
        Super::Deactivate(0);
        if (!binding.IsAlive())
            return false;
    }
    ReleaseMonoInstance();

    MonoScriptCache* cache = nullptr;
    if (MonoScript* script = m_Script.Dereference())
        cache = AcquireAndRetainMonoScriptCache(script->GetScriptClass(), script->IsEditorScript(), this, script->GetExecutionOrder());
    else
        cache = AcquireAndRetainMonoScriptCache(klass, false, this, 0);
    if (!binding.IsAlive())
    {
        if (cache)
            ReleaseMonoScriptCache(cache);
        return false;
    }
    m_ScriptCache = cache;
    ScriptClassChanged();

    const int32_t type = GetScriptTypeOrMinusOne();
    if (kIsWorldPlaying && !IsValidScriptType(type))
    {
        LogBehaviourAt(GetScriptTypeErrorMessage(type, GetScriptFullName().c_str()).c_str(), kLogModeWarning, GetInstanceID(), 1515);
        if (!binding.IsAlive())
            return false;
    }

    if (IsValidScriptType(type))
    {
        SetMethods(m_ScriptCache->methods.data());
        if (existing)
            AttachManagedWrapper(existing, *this);
        else
        {
            const int32_t id = GetInstanceID();
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr instance = ScriptingObjectNewWrapperAndConstruct(m_ScriptCache->klass, *this, &exception);
            if (exception)
                LogManagedException(exception, id, nullptr, true);
            // A constructor that destroyed this behaviour (or its game
            // object) shows on the instance, whose native pointer the
            // destruction clears; without an instance the watch tells, and
            // it counts a behaviour still being loaded as alive.
            if (instance ? !IsWrapperAlive(instance) : !binding.IsAlive())
                return false;
            if (!instance && kIsWorldPlaying)
            {
                LogBehaviourAt(FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullName().c_str()).c_str(),
                      kLogModeWarning, GetInstanceID(), 1551);
                if (!binding.IsAlive())
                    return false;
            }
        }
    }
    // Back in through the membership rule: the old script's OnDisable may
    // have disabled the behaviour or deactivated its game object. One that
    // joined again from inside that OnDisable joins with the new script.
    if (!wasAdded)
        return true;
    if (IsAddedToManager())
        AddToManager();
    else
        UpdateEnabledState(IsGameObjectActive(GetGameObjectPtr()));
    return binding.IsAlive();
}

// ---- life cycle ------------------------------------------------------------

void MonoBehaviour::CallAwake()
{
    ScriptingObjectPtr instance = GetInstance();
    m_DidAwake = true;
    InvokeSlot(kInternalAwake);
    if (!IsWrapperAlive(instance))
        return;
    if (ScriptingMethodPtr awake = GetMethod(kAwake))
    {
        const bool raised = !InvokeMethod(awake);
        if (raised && IsWrapperAlive(instance))
            SetEnabled(false);
    }
}

void MonoBehaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject)
        gameObject->UpdateSupportedMessages();
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
    {
        Super::AwakeAfterLoad(mode);
        return;
    }
    const bool active = IsGameObjectActive(gameObject);
    if ((mode & 16) && active && GetMethod(kDidApplyAnimationProperties))
    {
        InvokeSlot(kDidApplyAnimationProperties);
        if (!IsWrapperAlive(instance))
            return;
    }
    if (GetEnabled() && active)
    {
        Super::AwakeAfterLoad(mode);
        return;
    }
    const bool scriptable = GetScriptTypeOrMinusOne() == ScriptTypeScriptableObject;
    if (!m_DidAwake && (scriptable || active))
    {
        CallAwake();
        if (!IsWrapperAlive(instance))
            return;
        if (scriptable)
        {
            InvokeSlot(kAddToManager);
            if (!IsWrapperAlive(instance))
                return;
        }
    }
    Super::AwakeAfterLoad(mode);
}

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
        return;
    const int32_t id = GetInstanceID();
    if (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain))
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CallDelayed(&MonoBehaviour::DelayedStart, id, nullptr, nullptr, kDelayedStartFlags, -10.0f, 0.0f);

    const int order = m_ScriptCache ? m_ScriptCache->executionOrder.load() : 0;
    if (GetMethod(kUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kRenderObject) && s_CameraHooks.addRenderObject)
    {
        m_RenderObjectNode.RemoveFromList();
        s_CameraHooks.addRenderObject(m_RenderObjectNode);
    }
    if (GetMethod(kGUI))
    {
        if (IIMGUI* gui = GetIIMGUI())
        {
            guiClassFlag = gui->GetGUITargetDisplays(m_ScriptCache ? m_ScriptCache->klass : nullptr);
            gui->RegisterBehaviour(m_GUINode);
        }
        else
            ConsolePrint("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }

    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsWrapperAlive(instance) || !GetEnabled())
            return;
    }
    if (GetMethod(kAddToManager))
    {
        if (IsGameObjectActive(GetGameObjectPtr()))
            InvokeSlot(kAddToManager);
        if (!IsWrapperAlive(instance) || !GetEnabled())
            return;
    }
    AddImageFilterToCamera();
    SetCustomFilterBypass(false);
}

void MonoBehaviour::AddImageFilterToCamera()
{
    ScriptingMethodPtr renderImage = GetMethod(kRenderImageFilter);
    if (renderImage == nullptr || s_CameraHooks.addImageFilter == nullptr)
        return;
    const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    const bool toLDR = classes && classes->imageEffectTransformsToLDR &&
                       ScriptingMethodHasAttribute(renderImage, classes->imageEffectTransformsToLDR);
    int kind = 1;
    if (classes && classes->imageEffectOpaque && ScriptingMethodHasAttribute(renderImage, classes->imageEffectOpaque))
        kind = 0;
    else if (classes && classes->imageEffectAfterScale && ScriptingMethodHasAttribute(renderImage, classes->imageEffectAfterScale))
        kind = 2;
    s_CameraHooks.addImageFilter(*this, toLDR, kind);
}

void MonoBehaviour::RemoveFromManager()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    if (s_CameraHooks.removeImageFilter)
        s_CameraHooks.removeImageFilter(*this);
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
        return;
    if (IsWrapperAlive(instance) && m_DidAwake)
        InvokeSlot(kRemoveFromManager);
    if (IsWrapperAlive(instance) && m_DidAwake)
        InvokeSlot(kRemoveFromManagerInternal);
    // Every way out of the managers clears the membership flag before it
    // calls this: a flag set again here means that OnDisable enabled the
    // behaviour again, and the start its re-joining scheduled stays.
    if (IsWrapperAlive(instance))
        SetCustomFilterBypass(true);
    if (!IsWrapperAlive(instance) || IsAddedToManager())
        return;
    if (GetMethod(kCoroutineStart) || GetMethod(kCoroutineMain))
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStart, nullptr, nullptr);
}

AudioKit::DSP* MonoBehaviour::GetOrCreateCustomFilterDSP()
{
    IAudio* audio = GetIAudio();
    if (!audio)
        return nullptr;
    if (!m_AudioCustomFilter && GetMethod(kAudioFilterRead) && IsGameObjectActive(GetGameObjectPtr()))
        m_AudioCustomFilter = audio->CreateCustomFilter(this);
    return m_AudioCustomFilter ? audio->GetOrCreateCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

AudioKit::DSP* MonoBehaviour::GetCustomFilterDSP() const
{
    IAudio* audio = GetIAudio();
    return audio && m_AudioCustomFilter ? audio->GetCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

void MonoBehaviour::SetCustomFilterBypass(bool bypass)
{
    if (AudioKit::DSP* dsp = GetCustomFilterDSP())
        GetIAudio()->SetCustomFilterBypass(dsp, bypass);
}

void MonoBehaviour::CallStart()
{
    ScriptingObjectPtr instance = GetInstance();
    m_DidStart = true;
    if (ScriptingMethodPtr main = GetMethod(kCoroutineMain))
        InvokeMethodOrCoroutineChecked(*this, main, nullptr);
    if (!IsWrapperAlive(instance))
        return;
    if (ScriptingMethodPtr start = GetMethod(kCoroutineStart))
        InvokeMethodOrCoroutineChecked(*this, start, nullptr);
}

int MonoBehaviour::DelayedStart(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->ForceStart();
    return 1;
}

// The whole sequence of Update, FixedUpdate and LateUpdate: no instance:
// nothing; the forced start; then, when the instance is alive, the method
// slot is set and the game object is active, the invocation.
__attribute__((noinline)) void MonoBehaviour::CallUpdateSlotInFull(int slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
        return;
    if (!m_DidStart)
    {
        CallStart();
        // The start may have destroyed the behaviour, or replaced or
        // released the instance.
        if (!IsWrapperAlive(instance))
            return;
        instance = GetInstance();
        if (!instance)
            return;
    }
    // Read after the start, which may have changed the script.
    const ScriptingMethodPtr* methods = m_Methods;
    ScriptingMethodPtr method = methods ? methods[slot] : nullptr;
    if (!method || !IsWrapperAlive(instance) || !IsGameObjectActive(GetGameObjectPtr()))
        return;
    ScriptingInvocation::InvokeWithoutArguments(method, instance, GetInstanceID());
}

// Inlined into each of the three updates, which the walk of a behaviour
// manager calls once per member and frame. Every frame after the first of a
// behaviour whose instance a strong handle holds has no start to force and
// reads the instance from the handle; anything else takes the whole
// sequence. The checks are the same, with the active query first: it may
// compute and cache the hierarchy's state but runs no script, so the checks
// after it read what they would have read before it, and only the
// behaviour itself is kept across it. The invocation ends the update, so
// nothing is kept across it.
inline __attribute__((always_inline)) void MonoBehaviour::CallUpdateSlot(int slot)
{
    const ScriptingGCHandle& handle = GetCachedScriptingObjectHandle();
    if (__builtin_expect(handle.kind != ScriptingGCHandle::kStrong || !m_DidStart, 0))
        return CallUpdateSlotInFull(slot);
    if (!handle.object || !IsGameObjectActive(GetGameObjectPtr()))
        return;
    ScriptingObjectPtr instance = handle.object;
    const ScriptingMethodPtr* methods = m_Methods;
    ScriptingMethodPtr method = methods ? methods[slot] : nullptr;
    if (!method || !IsWrapperAlive(instance))
        return;
    // The log context is read before the call, which may destroy this behaviour.
    const int32_t id = GetInstanceID();
    // Until something the checks above read changes, the manager makes the
    // same call itself (CallScriptUpdates), with the wrapper's test.
    UpdateNodeOfSlot(slot).SetDirectCall(instance, method, id);
    ScriptingInvocation::InvokeWithoutArguments(method, instance, id);
}

BehaviourUpdateNode& MonoBehaviour::UpdateNodeOfSlot(int slot)
{
    if (slot == kFixedUpdate)
        return m_FixedUpdateNode;
    return slot == kLateUpdate ? m_LateUpdateNode : m_UpdateNode;
}

void MonoBehaviour::SetMethods(const ScriptingMethodPtr* methods)
{
    m_Methods = methods;
    StepBehaviourCallGeneration();
}

namespace
{
// The managers' own calls of script behaviours' updates, made in place of
// the behaviours' Update, FixedUpdate or LateUpdate for as long as what
// each gave stays true: the rest of their fast step, one member after
// another with no call between them but the script's. An entry's method is
// never null: CallUpdateSlot gives a direct call only after testing it and
// the instance's wrapper, and a wrapper let go steps the generation
// (Object::SetCachedScriptingObject), which ends the run before the next
// member.
void CallScriptUpdates(BehaviourDirectRun& run)
{
    ScriptingInvocation::Run calls;
    RunBehaviourDirectCalls(run, [&calls](const BehaviourUpdateQueue::Entry& entry) {
        calls.InvokeWithoutArguments(static_cast<ScriptingMethodPtr>(entry.method), static_cast<ScriptingObjectPtr>(entry.target),
                                     entry.logContext);
    });
}
}

void MonoBehaviour::Update() { CallUpdateSlot(kUpdate); }

void MonoBehaviour::CallOnRenderObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
        return;
    ForceStart();
    if (IsWrapperAlive(instance) && GetMethod(kRenderObject) && IsGameObjectActive(GetGameObjectPtr()))
        InvokeSlot(kRenderObject);
}

void MonoBehaviour::CallOnRenderImage(Object* source, Object* destination)
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !IsWrapperAlive(instance))
        return;
    ForceStart();
    ScriptingMethodPtr method = GetMethod(kRenderImageFilter);
    if (!method || !IsWrapperAlive(instance))
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.logContext = GetInstanceID();
    invocation.AddObject(source ? GetOrCreateManagedWrapper(source) : nullptr);
    invocation.AddObject(destination ? GetOrCreateManagedWrapper(destination) : nullptr);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void SetMonoBehaviourCameraHooks(const MonoBehaviourCameraHooks& hooks)
{
    s_CameraHooks = hooks;
}

void SetScriptCollisionMaker(ScriptCollisionMaker maker) { s_CollisionMaker = maker; }
void SetScriptCollision2DMaker(ScriptCollisionMaker maker) { s_Collision2DMaker = maker; }

void MonoBehaviour::FixedUpdate() { CallUpdateSlot(kFixedUpdate); }

void MonoBehaviour::LateUpdate() { CallUpdateSlot(kLateUpdate); }

void MonoBehaviour::Deactivate(int deactivateOperation)
{
    StopAllCoroutines(*this);
    Super::Deactivate(deactivateOperation);
}

void MonoBehaviour::WillBeDestroyed()
{
    if (m_InDestroy)
    {
        LogBehaviourAt("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", kLogModeError,
              GetInstanceID(), 245);
        return;
    }
    m_InDestroy = true;
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !m_DidAwake)
        return;
    if (GetScriptTypeOrMinusOne() == ScriptTypeScriptableObject)
    {
        InvokeSlot(kRemoveFromManager);
        if (IsWrapperAlive(instance))
            InvokeSlot(kRemoveFromManagerInternal);
    }
    if (IsWrapperAlive(instance))
        InvokeSlot(kOnDestroy);
}

void MonoBehaviour::ResetFromScript()
{
    if (kIsWorldPlaying || !GetInstance())
        return;
    CallMethodByName(*this, "Reset");
}

bool MonoBehaviour::CallScriptableObjectDisable()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance && GetScriptTypeOrMinusOne() == ScriptTypeScriptableObject)
    {
        InvokeSlot(kRemoveFromManager);
        if (IsWrapperAlive(instance))
            InvokeSlot(kRemoveFromManagerInternal);
    }
    return IsWrapperAlive(instance);
}

ScriptingObjectPtr MonoBehaviour::GetRequiredComponents(ScriptingClassPtr klass)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->attributeHelperEngine_GetRequiredComponents;
    if (!method || !klass)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)));
    invocation.logContext = GetInstanceID();
    return invocation.Invoke();
}

void MonoBehaviour::ResetAndAwake(MonoBehaviour& behaviour, bool awake)
{
    behaviour.Reset();
    behaviour.ResetFromScript();
    if (awake)
        behaviour.AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
}

// ---- messages --------------------------------------------------------------

int MonoBehaviour::GetSupportedMessages()
{
    if (!GetInstance() || !m_ScriptCache)
        return 0;
    int mask = 0;
    for (MessageIdentifier* message : GetMessageIdentifiers())
    {
        const int wanted = MessageIdentifier::kSendToScripts | MessageIdentifier::kTrackedMessage;
        if ((message->options & wanted) == wanted && m_ScriptCache->GetMessageMethod(message->messageIndex))
            mask |= 1 << (message->messageIndex % 32);
    }
    return mask;
}

namespace
{
// The managed argument of a message, or false when the call is refused.
bool MessageArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, const MessageData& data, ScriptingObjectPtr& argument)
{
    argument = nullptr;
    if (!data.type)
        return true;
    const char* typeName = data.type->className;
    if (strcmp(typeName, "int") == 0)
    {
        int32_t value = static_cast<int32_t>(data.data);
        argument = xentra_value_box(xentra_core_classes().int32, &value);
    }
    else if (strcmp(typeName, "float") == 0)
    {
        float value;
        const int32_t bits = static_cast<int32_t>(data.data);
        memcpy(&value, &bits, sizeof(value));
        argument = xentra_value_box(xentra_core_classes().single, &value);
    }
    else if (strcmp(typeName, "bool") == 0)
    {
        bool value = data.data != 0;
        argument = xentra_value_box(xentra_core_classes().boolean, &value);
    }
    else if (strcmp(typeName, "Collision") == 0)
    {
        // The 3D physics module makes the script object from its record.
        argument = s_CollisionMaker && data.data ? s_CollisionMaker(reinterpret_cast<const void*>(data.data)) : nullptr;
    }
    else if (strcmp(typeName, "Collision2D") == 0)
    {
        // The 2D physics module makes the script object from its record.
        argument = s_Collision2DMaker && data.data ? s_Collision2DMaker(reinterpret_cast<const void*>(data.data)) : nullptr;
    }
    else if (strcmp(typeName, "MonoObject") == 0)
    {
        argument = reinterpret_cast<ScriptingObjectPtr>(data.data);
        ScriptingTypePtr parameter = ScriptingMethodGetParameterType(method, 0);
        ScriptingClassPtr expected = parameter ? ScriptingClassFromType(parameter) : nullptr;
        ScriptingClassPtr given = argument ? ScriptingObjectGetClass(argument) : nullptr;
        if (expected && given && !ScriptingClassIsSubclassOf(given, expected))
        {
            LogBehaviourAt(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.", ScriptingMethodGetName(method),
                               ScriptingClassGetName(expected), ScriptingClassGetName(given))
                      .c_str(),
                  kLogModeError, behaviour.GetInstanceID(), 1160);
            return false;
        }
    }
    else
        argument = GetOrCreateManagedWrapper(reinterpret_cast<Object*>(data.data));
    return true;
}
}

void MonoBehaviour::HandleScriptMessage(void* receiver, int messageIndex, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    if (!behaviour.GetInstance())
        return;
    ScriptingMethodPtr method = behaviour.GetMethod(kMessageSlotsStart + messageIndex);
    if (!method)
        return;
    const MessageIdentifier* message = GetMessageHandler().GetIdentifier(messageIndex);
    if (message && (message->options & MessageIdentifier::kDontSendToDisabled) && !behaviour.GetEnabled())
        return;
    ScriptingObjectPtr argument = nullptr;
    if (!MessageArgument(behaviour, method, data, argument))
        return;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingInvocation invocation(instance, method);
    invocation.logContext = behaviour.GetInstanceID();
    invocation.logException = true;
    if (ScriptingMethodGetParameterCount(method) == 1)
        invocation.AddObject(argument);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception, true);
    if (result && !exception && IsWrapperAlive(instance))
        StartCoroutineFromResult(behaviour, method, result);
}

bool MonoBehaviour::CanHandleScriptMessage(void* receiver, int messageIndex, MessageData&)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    return behaviour.GetInstance() && behaviour.GetMethod(kMessageSlotsStart + messageIndex);
}

// ---- transfer --------------------------------------------------------------

// False when binding the script read destroyed this behaviour.
template<class TransferFunction>
bool MonoBehaviour::TransferNativePart(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        // Read into a copy: SetScript compares against the current script.
        PPtr<MonoScript> script = m_Script;
        transfer.Transfer(script, "m_Script", kNoTransferFlags);
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Align();
        if (transfer.IsReading() || (transfer.IsReadingPPtr() && script != m_Script))
            return SetScript(script.GetInstanceID());
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script", kNoTransferFlags);
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
        transfer.Align();
    }
    return true;
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // The script's constructor, run when the script read is bound, may
    // destroy this behaviour or its game object: no script fields then.
    if (!TransferNativePart(transfer))
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance && m_ScriptCache)
        TransferScriptObject(transfer, instance, m_ScriptCache->klass, &m_ScriptCache->scriptCommandCache);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour);

// ---- animated enabled flag -------------------------------------------------

namespace
{
MonoBehaviourPropertyBinding* s_PropertyBinding = nullptr;

// The animation module's view of the binding: its curves reach the bound
// behaviour through SetEnabled, so that enabling and disabling by a curve
// runs OnEnable and OnDisable and joins or leaves the update lists.
class MonoBehaviourAnimationBinding : public IAnimationPropertyBinding
{
public:
    explicit MonoBehaviourAnimationBinding(const MonoBehaviourPropertyBinding& binding) : m_Binding(binding) {}

    float GetFloatValue(const AnimationBoundCurve& bind) const override
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(bind.targetObject);
        return behaviour ? m_Binding.GetFloatValue(*behaviour) : 0.0f;
    }
    void SetFloatValue(const AnimationBoundCurve& bind, float value) const override
    {
        if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(bind.targetObject))
            m_Binding.SetFloatValue(*behaviour, value);
    }
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return m_Binding.GetPPtrValue(); }
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding&) const override
    {
        return m_Binding.GenerateBinding(attributePath, (referenceCurveFlags & 1) != 0);
    }
    const TypeRecord* GetValueType(const AnimationGenericBinding&) const override { return m_Binding.GetValueType(); }
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return m_Binding.GetBindingName(); }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return m_Binding.GetSerializedName(); }

private:
    const MonoBehaviourPropertyBinding& m_Binding;
};

MonoBehaviourAnimationBinding* s_AnimationBinding = nullptr;

void RegisterAnimationBinding()
{
    IRectTransformAnimationServices* animation = GetRectTransformAnimationServices();
    if (!animation || !s_PropertyBinding || s_AnimationBinding)
        return;
    s_AnimationBinding = VELMO_NEW(MonoBehaviourAnimationBinding, kMemScriptManager, *s_PropertyBinding);
    animation->RegisterAnimationBinding(TypeOf<MonoBehaviour>(), MonoBehaviourPropertyBinding::kBindingKind, s_AnimationBinding);
}

void UnregisterAnimationBinding()
{
    if (!s_AnimationBinding)
        return;
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(TypeOf<MonoBehaviour>(), MonoBehaviourPropertyBinding::kBindingKind);
    VELMO_DELETE(s_AnimationBinding, kMemScriptManager);
    s_AnimationBinding = nullptr;
}
} // namespace

float MonoBehaviourPropertyBinding::GetFloatValue(MonoBehaviour& behaviour) const { return behaviour.GetEnabled() ? 1.0f : 0.0f; }

void MonoBehaviourPropertyBinding::SetFloatValue(MonoBehaviour& behaviour, float value) const
{
    behaviour.SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const
{
    return !isObjectReferenceCurve && attribute && strcmp(attribute, "m_Enabled") == 0;
}

const TypeRecord* MonoBehaviourPropertyBinding::GetValueType() const { return GetPseudoType(kPseudoTypeBool); }

const MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding() { return s_PropertyBinding; }

// ---- registration ----------------------------------------------------------

void MonoBehaviour::InitializeClass()
{
    // Kept for the animation module, which registers it under its binding
    // kind when the module is part of the build.
    if (!s_PropertyBinding)
        s_PropertyBinding = VELMO_NEW(MonoBehaviourPropertyBinding, kMemScriptManager);
    RegisterAnimationBinding();
    SetBehaviourDirectRun(&CallScriptUpdates);
    GetMessageHandler().SetDefaultCallbacks(TypeOf<MonoBehaviour>(), &MonoBehaviour::HandleScriptMessage,
                                            &MonoBehaviour::CanHandleScriptMessage);
    TypeTreeReader::RegisterRenamedField("GUISkin", "customStyles", "m_CustomStyles");
    TypeTreeReader::RegisterRenamedField("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
}

void MonoBehaviour::CleanupClass()
{
    SetBehaviourDirectRun(nullptr);
    UnregisterAnimationBinding();
    if (s_PropertyBinding)
        VELMO_DELETE(s_PropertyBinding, kMemScriptManager);
    s_PropertyBinding = nullptr;
}

void MonoBehaviour::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<MonoBehaviour>("MonoBehaviour", "", 114, 0);
    desc.postInitCallback = &MonoBehaviour::InitializeClass;
    desc.cleanupCallback = &MonoBehaviour::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterMonoBehaviourClass() { MonoBehaviour::RegisterClass(); }

namespace
{
bool BindProducedBehaviour(Object& object, SInt32 scriptInstanceID, Object* script)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object);
    return !behaviour || behaviour->SetScriptWhenProduced(scriptInstanceID, dynamic_pptr_cast<MonoScript>(script));
}

SInt32 WrittenBehaviourScript(Object& object)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object);
    return behaviour ? behaviour->GetScriptInstanceID() : 0;
}

// The class of the live script a behaviour's script reference names; never
// loads the script.
core::string LiveScriptClassName(Object& object)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object);
    MonoScript* script = behaviour ? FindLiveMonoScript(behaviour->GetScriptInstanceID()) : nullptr;
    return script ? script->GetScriptClassName() : core::string();
}
} // namespace

void InstallMonoBehaviourPersistenceHandlers()
{
    PersistentManager::SetProducedScriptReferenceHandler(&BindProducedBehaviour);
    PersistentManager::SetWrittenScriptReferenceHandler(&WrittenBehaviourScript);
    SetScriptBehaviourClassNameFunction(&LiveScriptClassName);
}

bool MonoBehaviour::DoGUI(int layoutType, int skinMode, int displayIndex)
{
    ScriptingMethodPtr method = GetMethod(kGUI);
    IIMGUI* gui = GetIIMGUI();
    if (!GetInstance() || method == nullptr || gui == nullptr)
        return false;
    ForceStart();
    if (!IsInstanceAlive())
        return false;
    return gui->CallBehaviourGUI(displayIndex, GetGUIState(), layoutType, skinMode, method, GetInstanceID());
}

GUIObjectState& MonoBehaviour::GetGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = new GUIObjectState();
    return *m_GUIState;
}

int32_t MonoBehaviourGUIClient::GetGUIDisplayMask() const
{
    return owner.guiClassFlag;
}

bool MonoBehaviourGUIClient::UsesGUILayout() const
{
    return owner.guiLayoutFlag;
}

int32_t MonoBehaviourGUIClient::GetGUIInstanceID() const
{
    return owner.GetInstanceID();
}

GUIObjectState& MonoBehaviourGUIClient::GetGUIState()
{
    return owner.GetGUIState();
}

bool MonoBehaviourGUIClient::DoGUI(int layoutType, int skinMode, int displayIndex)
{
    return owner.DoGUI(layoutType, skinMode, displayIndex);
}

#pragma once
// The native component that hosts one managed script object. It binds a
// behaviour to its script class through the class's script cache, creates
// the managed instance and holds it through the object's GC handle, and turns
// the engine's life cycle (load, joining the behaviour managers, per-frame
// updates, disabling, destruction, messages) into calls of the script's
// message methods. Script objects without a game object (scriptable objects,
// script type 1) use the same class.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/String.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/IMGUIInterface.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoScript;
struct MonoScriptCache;
class AudioCustomFilter;
namespace AudioKit
{
class DSP;
}

class MonoBehaviour;

// A behaviour's side of its GUI registration (kept apart from the behaviour
// so that the per-frame fields keep their place at its start).
class MonoBehaviourGUIClient : public IGUIBehaviour
{
public:
    explicit MonoBehaviourGUIClient(MonoBehaviour& behaviour) : owner(behaviour) {}
    int32_t GetGUIDisplayMask() const override;
    bool UsesGUILayout() const override;
    int32_t GetGUIInstanceID() const override;
    GUIObjectState& GetGUIState() override;
    bool DoGUI(int layoutType, int skinMode, int displayIndex) override;

    MonoBehaviour& owner;
};

class MonoBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    bool HasScriptCreatedWrapper() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasPerInstanceTypeTree() const override { return true; }
    int GetSupportedMessages() override;
    void WillBeDestroyed() override;
    bool IsInOwnDestruction() const override { return m_InDestroy; }
    void Deactivate(int deactivateOperation) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Calls the script's "Reset" by name outside play mode; never in play
    // mode (the player always plays).
    void ResetFromScript();

    // Binding. SetScript answers false when script code it ran (the old
    // script's OnDisable, the new script's constructor) destroyed this
    // behaviour, which the caller must then no longer use.
    bool SetScript(int32_t scriptInstanceID, ScriptingObjectPtr existing = nullptr);
    void SetScriptByClass(ScriptingClassPtr klass, ScriptingObjectPtr existing = nullptr);
    void CopyScriptFrom(const MonoBehaviour& source);
    // Loading: the behaviour was just produced, before its data is read,
    // from a file that names its script. Binds it at once when the script
    // asset is live and resolved, so that script fields read before this
    // behaviour's own data find its script class. False when the script's
    // constructor destroyed the behaviour.
    bool SetScriptWhenProduced(int32_t scriptInstanceID, MonoScript* script);
    int32_t GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    ScriptingClassPtr GetScriptClass() const;
    int32_t GetScriptTypeOrMinusOne() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    core::string GetScriptClassNameForMessages() const;
    core::string GetScriptFullName() const;

    // The managed instance, or null. The strong handle keeps the pointer, so
    // the per-frame paths read it without asking the runtime.
    ScriptingObjectPtr GetInstance() const
    {
        const ScriptingGCHandle& handle = GetCachedScriptingObjectHandle();
        return handle.kind == ScriptingGCHandle::kStrong ? handle.object : GetCachedScriptingObject();
    }
    // The instance still refers to this behaviour: the wrapper's native
    // pointer (its first field, at byte 16) is set.
    bool IsInstanceAlive() const { return IsWrapperAlive(GetInstance()); }
    // The same for an instance taken before a script call, which may have
    // destroyed the behaviour: the instance is managed memory and outlives
    // it, and its native pointer is cleared when the behaviour goes.
    static bool IsWrapperAlive(ScriptingObjectPtr instance)
    {
        return instance && *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(instance) + 16) != nullptr;
    }
    // The method of a slot of the method table, or null.
    ScriptingMethodPtr GetMethod(int slot) const;
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }

    bool CallScriptableObjectDisable();
    ScriptingObjectPtr GetRequiredComponents(ScriptingClassPtr klass);
    // Reset, reset from script, then with the flag the wake-up with mode 4.
    static void ResetAndAwake(MonoBehaviour& behaviour, bool awake);

    // Invokes the method on the instance without arguments, exceptions
    // logged against this behaviour. False when it raised.
    bool InvokeMethod(ScriptingMethodPtr method);
    // The GUI module's call of "OnGUI" for the current event (0 without an
    // instance or an "OnGUI"); the state is made on first request.
    bool DoGUI(int layoutType, int skinMode, int displayIndex);
    GUIObjectState& GetGUIState();

    // Runs "Main" and "Start" once, before the first update of any kind.
    void ForceStart()
    {
        if (!m_DidStart)
            CallStart();
    }
    static int DelayedStart(Object* object, void* userData);
    // For the camera registry's "OnRenderObject" list: starts the behaviour
    // when needed, then calls the script's "OnRenderObject" on an active
    // game object.
    void CallOnRenderObject();
    // The image-filter call of "OnRenderImage": unless the instance is gone,
    // the forced start, then the script's method with the managed wrappers
    // of the two textures (null: the back buffer).
    void CallOnRenderImage(Object* source, Object* destination);
    // Hands the script's "OnRenderImage" to the camera on its game object
    // (nothing without the method or a camera).
    void AddImageFilterToCamera();
    BehaviourListNode& GetRenderObjectNode() { return m_RenderObjectNode; }

    // The script's audio filter ("OnAudioFilterRead"), kept by the audio
    // module. Get-or-create makes the filter only with an audio module, the
    // method and an active game object; get-existing gives null without one.
    AudioKit::DSP* GetOrCreateCustomFilterDSP();
    AudioKit::DSP* GetCustomFilterDSP() const;
    AudioCustomFilter* GetCustomFilter() const { return m_AudioCustomFilter; }
    void SetCustomFilterBypass(bool bypass);

    // The active coroutines, oldest at the back.
    CoroutineListNode& GetActiveCoroutines() { return m_ActiveCoroutines; }

    // The message dispatch of the class and its query.
    static void HandleScriptMessage(void* receiver, int messageIndex, struct MessageData& data);
    static bool CanHandleScriptMessage(void* receiver, int messageIndex, struct MessageData& data);

    static void InitializeClass();
    static void CleanupClass();

private:
    template<class TransferFunction>
    bool TransferNativePart(TransferFunction& transfer);
    bool RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr existing);
    void ScriptClassChanged();
    void ReleaseMonoInstance();
    bool CanUseScript(int32_t scriptInstanceID) const;
    void WarnMissingScript() const;
    void CallAwake();
    void CallStart();
    void InvokeSlot(int slot);
    // The shared step of Update, FixedUpdate and LateUpdate, and its whole
    // sequence, which it falls back on.
    void CallUpdateSlot(int slot);
    void CallUpdateSlotInFull(int slot);
    BehaviourUpdateNode& UpdateNodeOfSlot(int slot);
    // Every change of the method table passes here.
    void SetMethods(const ScriptingMethodPtr* methods);

    // What the per-frame calls read comes first: the start flag and the
    // method table share the object's first 64 bytes with the header, the
    // handle of the instance and the game object, and the update node
    // follows right after. (In steady frames the managers call the script
    // method themselves, from what the update gave them, and read none of
    // the behaviour.)
    bool m_DidStart;
    const ScriptingMethodPtr* m_Methods;
    BehaviourUpdateNode m_UpdateNode;
    BehaviourUpdateNode m_FixedUpdateNode;
    BehaviourUpdateNode m_LateUpdateNode;
    MonoScriptCache* m_ScriptCache;
    bool m_DidAwake;
    bool m_InDestroy;
    PPtr<MonoScript> m_Script;
    core::string m_Name;
    CoroutineListNode m_ActiveCoroutines;
    GUIBehaviourNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    // Made on the GUI module's first request, freed with the behaviour.
    GUIObjectState* m_GUIState;
    MonoBehaviourGUIClient m_GUIClient;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;

public:
    int32_t guiClassFlag;
    bool guiLayoutFlag;
};

// Makes a behaviour's "m_Enabled" animatable: the animation module keeps one
// binding for the MonoBehaviour type (binding kind 24) and calls these
// operations in this order.
class MonoBehaviourPropertyBinding
{
public:
    enum { kBindingKind = 24 };

    virtual ~MonoBehaviourPropertyBinding() {}
    // 1.0 when the bound behaviour is enabled, else 0.0.
    virtual float GetFloatValue(MonoBehaviour& behaviour) const;
    // Enables above 0.001 or below -0.001, disables otherwise.
    virtual void SetFloatValue(MonoBehaviour& behaviour, float value) const;
    virtual const MonoBehaviourPropertyBinding* GetBinding() const { return this; }
    virtual int GetPPtrValue() const { return 0; }
    // Only "m_Enabled", and only for curves that are not object references.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const;
    // The "bool" pseudo type.
    virtual const TypeRecord* GetValueType() const;
    virtual const char* GetBindingName() const { return ""; }
    virtual const char* GetSerializedName() const { return ""; }
};

// The binding the animation module registers for the MonoBehaviour type;
// made by the class's post-init step, freed by its clean-up.
const MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding();

// The class registration (factory, message callbacks, renamed fields).
void RegisterMonoBehaviourClass();
// The persistent manager's script handlers: files are written with each
// behaviour's script, and behaviours produced from them are bound to it.
void InstallMonoBehaviourPersistenceHandlers();

// What the camera module does for behaviours with render methods, installed
// by it (null: nothing): link a node into the camera registry's
// "OnRenderObject" list, and add or remove the behaviour's image filter
// with the camera on its game object (kind 0 opaque, 1 final, 2 after the
// upscale).
struct MonoBehaviourCameraHooks
{
    void (*addRenderObject)(BehaviourListNode& node) = nullptr;
    void (*addImageFilter)(MonoBehaviour& behaviour, bool transformsToLDR, int kind) = nullptr;
    void (*removeImageFilter)(MonoBehaviour& behaviour) = nullptr;
};
void SetMonoBehaviourCameraHooks(const MonoBehaviourCameraHooks& hooks);

// The maker of the script Collision a 3D collision message carries, from the
// message's native record; installed by the physics module (null: the
// argument is null).
typedef ScriptingObjectPtr (*ScriptCollisionMaker)(const void* record);
void SetScriptCollisionMaker(ScriptCollisionMaker maker);
// The 2D physics module's maker of the Collision2D argument.
void SetScriptCollision2DMaker(ScriptCollisionMaker maker);

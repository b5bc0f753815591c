/*
 * Sets up scripting for reading script fields and answers lookups by class.
 * StartScriptFieldRuntime runs the whole sequence, ending in StartScripting, which fills s_Target;
 * the target accessors return null or 0 until then. Command caches live in one map for the rest of
 * the run.
 */
#include "fuzz/FuzzScripts.h"

#include <map>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/IMGUIInterface.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"
#include "tests/ScriptSerialization/ScriptFieldAssembly.h"
#include "tests/ScriptSerialization/ScriptFieldValues.h"

TypeRecord FuzzFieldTarget::s_TypeRecord;

void FuzzFieldTarget::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FuzzFieldTarget>("FuzzFieldTarget", "", kFuzzFieldTargetClassID, 0));
}

namespace fuzzscripts
{
// An input picks its class by position in this list, so reordering or inserting names changes what
// existing inputs select.
const char* const kScriptClasses[] = { "Mix",      "Shapes",    "Cells",         "Wrapped",   "RefList",  "Visibility",
                                       "Deep",     "Callbacks", "CallbackLeaf",  "HoldsReceiver", "NewLayout", "OldLayout",
                                       "Packed",   "TransformRef", "Styled", "Skin" };
const int kScriptClassCount = sizeof(kScriptClasses) / sizeof(kScriptClasses[0]);

namespace
{
bool IsScriptImage(ScriptingImagePtr image) { return image == sf::ScriptImage(); }

// The map is a local static, built on the first call.
std::map<ScriptingClassPtr, ScriptCommandCache*>& Caches()
{
    static std::map<ScriptingClassPtr, ScriptCommandCache*> s_Caches;
    return s_Caches;
}

FuzzFieldTarget* s_Target = nullptr;

// The GUI module as the command tables ask for it: its style class, so that
// style fields and arrays get their row in every stream.
class FuzzStyleModule : public IIMGUI
{
public:
    bool CallBehaviourGUI(int, GUIObjectState&, int, int, ScriptingMethodPtr, int32_t) override { return false; }
    void RegisterBehaviour(GUIBehaviourNode&) override {}
    ScriptingClassPtr GetGUIStyleClass() override { return FindScriptingClass(sf::kCoreAssembly, "VelmoEngine", "GUIStyle"); }
    int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
};
// Static because SetIIMGUI is handed its address, which has to stay valid after StartScripting
// returns.
FuzzStyleModule s_StyleModule;
} // namespace

void RegisterScriptFieldClasses() { FuzzFieldTarget::RegisterClass(); }

void StartScripting()
{
    InstallScriptingObjectHooks();
    RegisterBuiltinConverters();
    GetCoreModuleScriptingClasses();
    SetScriptAssemblyImageTest(&IsScriptImage);
    // Set ahead of the command tables, which ask this module for the style class.
    SetIIMGUI(&s_StyleModule);
    InitTransferCommandTables();

    s_Target = static_cast<FuzzFieldTarget*>(
        Object::Produce(TypeOf<FuzzFieldTarget>(), TypeOf<FuzzFieldTarget>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Gives the target its managed wrapper, which TargetWrapper later reads back from the object's
    // cached scripting object.
    ScriptingObjectNewWrapper(FindScriptingClass(sf::kCoreAssembly, "VelmoEngine", "Transform"), *s_Target);
}

void DeclareAssemblies()
{
    sf::DeclareScriptFieldAssemblies();
    // A managed exception from a script callback is logged, not fatal.
    xentra_set_unhandled_exception_abort(false);
}

// The assemblies are declared before the runtime starts, and classes are registered before indices
// are assigned, since indexing covers the types known at that point.
void StartScriptFieldRuntime()
{
    DeclareAssemblies();
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterScriptFieldClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    StartScripting();
}

// Any byte is valid: with 16 classes, selector 18 wraps to 2 and gives "Cells".
ScriptingClassPtr ScriptClassAt(uint8_t selector) { return sf::ScriptClass(kScriptClasses[selector % kScriptClassCount]); }

// A class seen for the first time gets a null entry. Map elements do not move when others are
// inserted, so the returned pointer stays usable.
ScriptCommandCache** CacheOf(ScriptingClassPtr klass) { return &Caches()[klass]; }

ScriptingObjectPtr TargetWrapper() { return s_Target ? s_Target->GetCachedScriptingObject() : nullptr; }

int32_t TargetInstanceID() { return s_Target ? s_Target->GetInstanceID() : 0; }

// The cache is chosen by the object's own class, so the tree is built with the same cache other
// callers get from CacheOf.
void BuildScriptTree(ScriptingObjectPtr object, TypeTree& tree)
{
    ::BuildScriptTree(object, CacheOf(ScriptingObjectGetClass(object)), tree);
}
} // namespace fuzzscripts

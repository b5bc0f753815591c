#include "tests/ScriptingManager/ScriptingTestAssemblies.h"

#include <cstring>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
// ---- VelmoEngine.dll ----
class EngineObject : public XentraObject
{
};

class UncaughtCatcher : public XentraObject
{
public:
    static void RegisterUECatcher() { ++GetScriptingTestCounters().uncaughtCatcher; }
};

// ---- VelmoEngine.CoreModule.dll ----
class Component : public EngineObject
{
};
class Behaviour : public Component
{
};
class MonoBehaviour : public Behaviour
{
};
class ScriptableObject : public EngineObject
{
};
class Texture : public EngineObject
{
};
class RenderTexture : public Texture
{
};

class SynchronizationContext : public XentraObject
{
public:
    static void InitializeSynchronizationContext() { ++GetScriptingTestCounters().synchronizationContext; }
};

class ClassLibraryInitializer : public XentraObject
{
public:
    static void Init() { ++GetScriptingTestCounters().classLibraryInit; }
};

class StackTraceUtility : public XentraObject
{
public:
    static void SetProjectFolder(XentraString* folder) { GetScriptingTestCounters().projectFolder = xentra_string_to_utf8(folder).c_str(); }
};

class AttributeHelperEngine : public XentraObject
{
public:
    // Classes named "Ordered" default to 42.
    static int32_t GetDefaultExecutionOrderFor(XentraObject* type)
    {
        XentraClass* klass = type ? xentra_type_object_get_class(type) : nullptr;
        return klass && strcmp(klass->GetName(), "Ordered") == 0 ? 42 : 0;
    }
};

// ---- Game.dll ----
class Player : public MonoBehaviour
{
public:
    void Update() {}
    XentraIEnumerator* Start() { return nullptr; }
    XentraIEnumerator* Main() { return nullptr; }
    void OnTriggerEnter(Component*) {}
    void OnCollisionEnter(XentraObject*) {}
    void OnTestPause(int32_t) {}
    void OnParticleTrigger(int32_t) {}
    void OnJointBreak(float, float) {}
    void OnTestTexture(Texture*) {}
};
class Redeclares : public Player
{
public:
    void Update() {}
};
class Inherits : public Player
{
};
class StaticUpdate : public MonoBehaviour
{
public:
    static void Update() {}
};
class BadMethods : public MonoBehaviour
{
public:
    void Update(int32_t) {}
    XentraIEnumerator* LateUpdate() { return nullptr; }
    void OnRenderImage(RenderTexture*, Texture*) {}
    void OnAudioFilterRead(XentraObject*, int32_t) {}
};
// Hears of each single scene load with the loaded scene's build index.
class LevelListener : public MonoBehaviour
{
public:
    void OnLevelWasLoaded(int32_t) {}
};
class ImageEffect : public MonoBehaviour
{
public:
    void OnRenderImage(RenderTexture*, RenderTexture*) {}
};
class AbstractScript : public MonoBehaviour
{
public:
    void Update() {}
};
class GenericScript : public MonoBehaviour
{
};
class PlainClass : public XentraObject
{
public:
    void Update() {}
};
class Settings : public ScriptableObject
{
};
// A behaviour of the same name in the assembly's unnamed namespace.
class PlainSettings : public MonoBehaviour
{
};
class Ordered : public MonoBehaviour
{
};
class Outer : public XentraObject
{
};
class IThing : public XentraObject
{
};
class Inner : public MonoBehaviour
{
};

void RegisterEngine(XentraImage* image)
{
    XentraClassBuilder<EngineObject, XentraObject>(image, "VelmoEngine", "Object");
    XentraClassBuilder<UncaughtCatcher, XentraObject>(image, "VelmoEngine", "UnhandledExceptionHandler")
        .Method("RegisterUECatcher", &UncaughtCatcher::RegisterUECatcher);
}

void RegisterCoreModule(XentraImage* image)
{
    XentraClassBuilder<Component, EngineObject>(image, "VelmoEngine", "Component");
    XentraClassBuilder<Behaviour, Component>(image, "VelmoEngine", "Behaviour");
    XentraClassBuilder<MonoBehaviour, Behaviour>(image, "VelmoEngine", "MonoBehaviour");
    XentraClassBuilder<ScriptableObject, EngineObject>(image, "VelmoEngine", "ScriptableObject");
    XentraClassBuilder<Texture, EngineObject>(image, "VelmoEngine", "Texture");
    XentraClassBuilder<RenderTexture, Texture>(image, "VelmoEngine", "RenderTexture");
    XentraClassBuilder<SynchronizationContext, XentraObject>(image, "VelmoEngine", "VelmoSynchronizationContext")
        .Method("InitializeSynchronizationContext", &SynchronizationContext::InitializeSynchronizationContext);
    XentraClassBuilder<ClassLibraryInitializer, XentraObject>(image, "VelmoEngine", "ClassLibraryInitializer")
        .Method("Init", &ClassLibraryInitializer::Init);
    XentraClassBuilder<StackTraceUtility, XentraObject>(image, "VelmoEngine", "StackTraceUtility")
        .Method("SetProjectFolder", &StackTraceUtility::SetProjectFolder);
    XentraClassBuilder<AttributeHelperEngine, XentraObject>(image, "VelmoEngine", "AttributeHelperEngine")
        .Method("GetDefaultExecutionOrderFor", &AttributeHelperEngine::GetDefaultExecutionOrderFor);
}

void RegisterGame(XentraImage* image)
{
    XentraClassBuilder<Player, MonoBehaviour>(image, "", "Player")
        .Method("Update", &Player::Update)
        .Method("Start", &Player::Start)
        .Method("Main", &Player::Main)
        .Method("OnTriggerEnter", &Player::OnTriggerEnter)
        .Method("OnCollisionEnter", &Player::OnCollisionEnter)
        .Method("OnTestPause", &Player::OnTestPause)
        .Method("OnParticleTrigger", &Player::OnParticleTrigger)
        .Method("OnJointBreak", &Player::OnJointBreak)
        .Method("OnTestTexture", &Player::OnTestTexture);
    XentraClassBuilder<Redeclares, Player>(image, "Game", "Redeclares").Method("Update", &Redeclares::Update);
    XentraClassBuilder<Inherits, Player>(image, "Game", "Inherits");
    XentraClassBuilder<StaticUpdate, MonoBehaviour>(image, "Game", "StaticUpdate").Method("Update", &StaticUpdate::Update);
    XentraClassBuilder<BadMethods, MonoBehaviour>(image, "Game", "BadMethods")
        .Method("Update", &BadMethods::Update)
        .Method("LateUpdate", &BadMethods::LateUpdate)
        .Method("OnRenderImage", &BadMethods::OnRenderImage)
        .Method("OnAudioFilterRead", &BadMethods::OnAudioFilterRead);
    XentraClassBuilder<ImageEffect, MonoBehaviour>(image, "Game", "ImageEffect").Method("OnRenderImage", &ImageEffect::OnRenderImage);
    XentraClassBuilder<LevelListener, MonoBehaviour>(image, "Game", "LevelListener").Method("OnLevelWasLoaded", &LevelListener::OnLevelWasLoaded);
    XentraClassBuilder<AbstractScript, MonoBehaviour>(image, "Game", "AbstractScript", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Method("Update", &AbstractScript::Update);
    XentraClass* generic = XentraClassBuilder<GenericScript, MonoBehaviour>(image, "Game", "GenericScript`1");
    generic->SetGenericDefinition(nullptr);
    XentraClassBuilder<PlainClass, XentraObject>(image, "Game", "PlainClass").Method("Update", &PlainClass::Update);
    XentraClassBuilder<Settings, ScriptableObject>(image, "Game", "Settings");
    XentraClassBuilder<PlainSettings, MonoBehaviour>(image, "", "Settings");
    XentraClassBuilder<Ordered, MonoBehaviour>(image, "Game", "Ordered");
    XentraClassBuilder<IThing, XentraObject>(image, "Game", "IThing", kXentraTypeAttrPublic | kXentraTypeAttrInterface);
    XentraClass* outer = XentraClassBuilder<Outer, XentraObject>(image, "Game", "Outer");
    XentraClassBuilder<Inner, MonoBehaviour>(image, "Game", "Inner").NestedIn(outer);
}

void DeclareAssemblies()
{
    static bool declared = [] {
        xentra_domain_get();
        xentra_declare_assembly("VelmoEngine.dll", &RegisterEngine);
        xentra_declare_assembly("VelmoEngine.CoreModule.dll", &RegisterCoreModule);
        xentra_declare_assembly("Game.dll", &RegisterGame);
        // The core module derives from the engine assembly's Object.
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
        return true;
    }();
    (void)declared;
}

TypeRecord s_Collider;
} // namespace

ScriptingTestCounters& GetScriptingTestCounters()
{
    static ScriptingTestCounters counters;
    return counters;
}

void ScriptingManagerFixture::Start()
{
    DeclareAssemblies();
    GetScriptingTestCounters() = ScriptingTestCounters();
    LogCapture::Begin(); // entries also come from the tests' second thread

    ExecuteInitializations();
    InitializeObjectRegistry();
    RegisterGameObjectClasses();
    TypeRegistrationDesc collider = {};
    collider.init = TypeRecord{TypeOf<Velmo::Component>(), nullptr, "Collider", "", "Physics", 56, 8, kInvalidTypeIndex, 0, true, false, false,
                               false, nullptr, 0};
    collider.type = &s_Collider;
    GetTypeRegistry().RegisterType(collider);
    NamedObject::RegisterClass();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    RegisterGameManagerClasses();
    MonoManager::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();

    m_Manager = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "", "Missing.dll", "Game.dll"})
        names.push_back(core::string(name));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.resize_initialized(names.size(), 0);
    m_Manager->SetAssemblies(names, types);
    m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void ScriptingManagerFixture::Stop()
{
    if (m_Manager)
        DestroyObject(m_Manager);
    m_Manager = nullptr;
    ExecuteCleanup();
    LogCapture::End();
}

int ScriptingManagerFixture::CountLogs(const std::string& message) const
{
    int count = 0;
    for (const CapturedLog& log : LogCapture::Entries())
        count += log.message == message ? 1 : 0;
    return count;
}

ScriptingClassPtr ScriptingManagerFixture::GameClass(const char* name)
{
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "Game.dll"));
    ScriptingClassPtr klass = xentra_class_from_name(image, "Game", name);
    return klass ? klass : xentra_class_from_name(image, "", name);
}

ScriptingClassPtr ScriptingManagerFixture::CoreClass(const char* name)
{
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll"));
    return xentra_class_from_name(image, "VelmoEngine", name);
}

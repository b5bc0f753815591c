/*
 * Brings up the engine's object model, its managed runtime and a test graphics device once per
 * process, then builds, runs and clears UI scenes on top of them. Start has to come before the
 * other calls, apart from AddHostClasses, because they look up assemblies it declares and produce
 * objects of types it registers. Native code enters the managed side through one registered static
 * method, which reads the body to run from a file-wide pointer. Objects made here are owned by the
 * engine's object system, and DestroyScene finds them again by type.
 */
#include "tests/UILibrary/Host/UIHost.h"

#include <cstdarg>
#include <cstdlib>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/GfxDevice/TestGfxDevice.h"

namespace uihost
{
namespace
{
// Borrowed from the caller of RunManaged and set only while that call lasts. One slot serves every
// call, so calls must not overlap between threads.
const std::function<void()>* s_Body = nullptr;

class HostCaller : public XentraObject
{
public:
    // Static and without parameters, which is why RunManaged can invoke it with a null object and
    // null arguments.
    static void Run() { (*s_Body)(); }
};

// Stays null when the caller has no classes of its own.
void (*s_HostClasses)(XentraImage*) = nullptr;

void RegisterHostAssembly(XentraImage* image)
{
    XentraClassBuilder<HostCaller, XentraObject>(image, "UIHost", "Caller").Method("Run", &HostCaller::Run);
    if (s_HostClasses)
        s_HostClasses(image);
}

XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }

void RegisterUIHostClasses()
{
    UI::RectTransform::RegisterClass();
    InputManager::RegisterClass();
    RegisterCameraModuleClasses();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    ::Mesh::RegisterClass();
    RegisterTextureClasses();
    RegisterSpriteClasses();
    TextRendering::RegisterFontClass();
    UI::RegisterUIClasses();
}

// Instantiate binds a copied behaviour's script as the copy is made, as the
// player's start-up does.
void BindCopiedScript(::Object& copy, ::Object& source)
{
    // The hook is handed plain objects, so a pair in which either is not a MonoBehaviour is left
    // alone.
    MonoBehaviour* to = dynamic_pptr_cast<MonoBehaviour>(&copy);
    MonoBehaviour* from = dynamic_pptr_cast<MonoBehaviour>(&source);
    if (to && from)
        to->CopyScriptFrom(*from);
}

bool QuietConsole(int, const char*, va_list) { return false; }

// Produces a manager and puts it in its slot. The cast is unchecked, so T names both the type
// produced and the type returned.
template<class T>
T* MakeManager(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemManager, kCreateObjectDefault));
    SetGameManager(slot, manager);
    return manager;
}
} // namespace

// Holds a single callback: a second call replaces the first instead of adding to it.
void AddHostClasses(void (*registerFn)(XentraImage* image)) { s_HostClasses = registerFn; }

void Start(int width, int height)
{
    // A function-local static runs its initialiser once, so later calls to Start skip all of this
    // and reach only the screen size.
    static const bool started = [] {
        SetMainThreadID();
        xentra_domain_get();
        DeclareVelmoEngineAssembly();
        DeclareVelmoEngineUIAssembly();
        xentra_declare_assembly("UIHost.dll", &RegisterHostAssembly);
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll");
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.UI.dll");
        // A managed exception from a component is logged, not fatal.
        xentra_set_unhandled_exception_abort(false);
        // Only the variable's presence counts, not its value: UIHOST_VERBOSE=0 also leaves the
        // console hook out.
        if (!std::getenv("UIHOST_VERBOSE"))
            SetConsoleHook(&QuietConsole);
        StartScriptHostEngine(&RegisterUIHostClasses);
        RegisterAllInternalCalls();
        RegisterRenderingInternalCalls();
        TextRendering::RegisterTextRenderingInternalCalls();
        CreateManagedAttributeManager();

        // Static because both setters below are given its address and the device has to outlive
        // this block.
        static TestGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
        CreateGlobalPassContext();
        // The virtual clock: the library's timings repeat exactly.
        ResetStartupClock();
        SetVirtualClockStep(0.02);
        MakeManager<TimeManager>(kTimeManager);
        MakeManager<InputManager>(kInputManager);
        // The count passed on the next line must equal the number of names here.
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.UI.dll", "UIHost.dll"};
        CreateScriptHostMonoManager(assemblies, 4);
        SetCloneScriptFunction(&BindCopiedScript);
        return true;
    }();
    (void)started;
    // Outside the one-time block, so a repeated Start can still change the screen size.
    GetScreenManager().SetScreenSize(width, height);
}

XentraClass* UIClass(const char* nameSpace, const char* name)
{
    return xentra_class_from_name(ImageOf("VelmoEngine.UI.dll"), nameSpace, name);
}

GameObject* NewUIObject(const char* name, GameObject* parent)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    UI::RectTransform* t = static_cast<UI::RectTransform*>(
        Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    go->AddComponent(t);
    // Without a parent the object stays a root, which is what DestroyScene looks for.
    if (parent)
        t->SetParent(static_cast<Transform*>(parent->QueryTransform()));
    // Activated last, when the object already has its transform and its place in the hierarchy.
    go->Activate();
    return go;
}

MonoBehaviour* AddScript(GameObject& object, XentraClass* klass)
{
    auto* behaviour = static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The class is set before the behaviour is attached, so the object never receives a behaviour
    // without a script.
    behaviour->SetScriptByClass(klass);
    object.AddComponent(behaviour);
    return behaviour;
}

XentraException* RunManaged(const std::function<void()>& body)
{
    // Looked up on the first call and kept, so Start must have declared the host assembly by then.
    static const XentraMethod* run = xentra_class_from_name(ImageOf("UIHost.dll"), "UIHost", "Caller")->FindMethod("Run", 0);
    s_Body = &body;
    XentraException* exception = nullptr;
    xentra_runtime_invoke(run, nullptr, nullptr, &exception);
    s_Body = nullptr;
    return exception;
}

void CanvasFrame()
{
    // The returned exception is dropped, so the canvases are still placed and updated after a
    // rebuild that threw.
    RunManaged([] { VelmoEngine::Canvas::SendWillRenderCanvases(); });
    UI::PlaceScreenSpaceCanvases();
    UI::UpdateCanvases();
    if (UI::CanvasManager* manager = UI::GetCanvasManager())
        for (UI::Canvas* canvas : manager->GetCanvases())
            UI::WaitForCanvasGeometry(*canvas);
}

void DestroyScene()
{
    // IDs are gathered instead of pointers because destroying a root also destroys children that
    // come later in the list. Each ID is looked up again at its turn, and one whose object has
    // gone is skipped.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int32_t id : ids)
        if (GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)))
        {
            Transform* transform = dynamic_pptr_cast<Transform>(go->QueryTransform());
            if (!transform || !transform->GetParent())
                DestroyObjectImmediate(go);
        }
    // The library keeps shared meshes and materials in class-wide fields:
    // they must see their objects go.
    for (const TypeRecord* type : {TypeOf<::Mesh>(), TypeOf<Material>(), TypeOf<Texture>()})
    {
        // Gathered afresh for each type, after the game objects and the earlier types have been
        // destroyed, so the list holds no pointer to something those steps removed.
        dynamic_array<Object*> assets(kMemTempAlloc);
        FindObjectsOfType(type, assets);
        for (Object* asset : assets)
            DestroyObjectImmediate(asset);
    }
}
} // namespace uihost

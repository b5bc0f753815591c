#include "tests/UILibrary/UILibraryFixture.h"

#include <cstdlib>

#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "tests/Support/TestObjects.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
std::vector<void (*)(XentraImage*)>& TestRegistrars()
{
    static std::vector<void (*)(XentraImage*)> s_Registrars;
    return s_Registrars;
}

void RegisterTestAssembly(XentraImage* image)
{
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.UI.dll");
    for (auto registrar : TestRegistrars())
        registrar(image);
}

XentraImage* ImageOf(const char* assembly) { return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), assembly)); }
} // namespace

std::vector<std::string>& UIJournal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

void UILibraryTest::AddTestClasses(void (*registerFn)(XentraImage* image)) { TestRegistrars().push_back(registerFn); }

void UILibraryTest::RegisterClasses()
{
    BindingsScriptedObjectTest::RegisterClasses();
    UI::RectTransform::RegisterClass();
    TimeManager::RegisterClass();
    InputManager::RegisterClass();
    // The canvas classes and what they need, in every test: hooks that the
    // camera and canvas modules install stay for the process, so every test
    // runs with the same classes.
    RegisterCameraModuleClasses();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    ::Mesh::RegisterClass();
    RegisterTextureClasses();
    RegisterSpriteClasses();
    // Only the fixture fonts are known to fontconfig (set before it starts).
    setenv("FONTCONFIG_FILE", VELMO_TEXT_FIXTURES "/fonts.conf", 1);
    TextRendering::RegisterFontClass();
    UI::RegisterUIClasses();
}

namespace
{
// The player binds a copied behaviour's script as the copy is made (its
// start-up installs this hook), so Instantiate keeps the copies' script
// references; the tests do the same.
void BindCopiedScript(::Object& copy, ::Object& source)
{
    MonoBehaviour* to = dynamic_pptr_cast<MonoBehaviour>(&copy);
    MonoBehaviour* from = dynamic_pptr_cast<MonoBehaviour>(&source);
    if (to && from)
        to->CopyScriptFrom(*from);
}
} // namespace

// The engine's own messages (a canvas hearing its hierarchy change, a
// renderer its canvas) reach components as in the player: the message
// indices are given once the types are indexed, the class table is built
// after the classes' init callbacks have registered their handlers.
void UILibraryTest::AfterTypesIndexed()
{
    BindingsScriptedObjectTest::AfterTypesIndexed();
    GetMessageHandler().SetBaseType(TypeOf<::Object>());
}

void UILibraryTest::SetUp()
{
    static const bool declared = [] {
        StartBindingsRuntime();
        RegisterRenderingInternalCalls();
        TextRendering::RegisterTextRenderingInternalCalls();
        // The physics raycasters find their queries in these.
        VelmoEngine::DeclarePhysicsModuleAssembly();
        VelmoEngine::DeclarePhysics2DModuleAssembly();
        DeclareVelmoEngineUIAssembly();
        xentra_declare_assembly("UILibraryTests.dll", &RegisterTestAssembly);
        return true;
    }();
    (void)declared;
    BindingsScriptedObjectTest::SetUp();
    GetMessageHandler().Initialize();
    // Adding a script asks its class for the components it requires.
    CreateManagedAttributeManager();
    // The virtual clock for the whole test: time moves only when a test
    // advances it, so runs repeat exactly however slow the machine is.
    ResetStartupClock();
    SetVirtualClockStep(kIdleClockStep);
    m_Time = MakeGameManager<TimeManager>(kTimeManager);
    MakeGameManager<InputManager>(kInputManager);
    WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.UI.dll", "UILibraryTests.dll"});
    SetCloneScriptFunction(&BindCopiedScript);
    UIJournal().clear();
    ClearCapturedLogs();
}

void UILibraryTest::TearDown()
{
    // Root objects go with their hierarchies and their components hear
    // OnDisable, so class-wide lists (event systems, raycasters) let go.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<::GameObject>(), ids);
    for (int32_t id : ids)
        if (::GameObject* go = dynamic_pptr_cast<::GameObject>(::Object::IDToPointer(id)))
        {
            Transform* transform = dynamic_pptr_cast<Transform>(go->QueryTransform());
            if (!transform || !transform->GetParent())
                DestroyObjectImmediate(go);
        }
    // Meshes, materials and textures too: the library keeps shared ones in
    // class-wide fields for the run, and they must see their objects go.
    for (const TypeRecord* type : {TypeOf<::Mesh>(), TypeOf<Material>(), TypeOf<Texture>()})
    {
        dynamic_array<::Object*> assets(kMemTempAlloc);
        FindObjectsOfType(type, assets);
        for (::Object* asset : assets)
            DestroyObjectImmediate(asset);
    }
    SetCloneScriptFunction(nullptr);
    DestroyManagedAttributeManager();
    SetVirtualClockStep(0.0);
    ResetStartupClock();
    BindingsScriptedObjectTest::TearDown();
}

void UILibraryTest::AdvanceTime(double seconds)
{
    if (!(seconds > 0.0))
        return;
    SetVirtualClockStep(seconds);
    m_Time->Update();
    SetVirtualClockStep(kIdleClockStep);
}

XentraClass* UILibraryTest::UIClass(const char* nameSpace, const char* name)
{
    return xentra_class_from_name(ImageOf("VelmoEngine.UI.dll"), nameSpace, name);
}

XentraClass* UILibraryTest::TestClass(const char* name) { return xentra_class_from_name(ImageOf("UILibraryTests.dll"), "UITests", name); }

VelmoEngine::GameObject* UILibraryTest::NewUIObject(const char* name, VelmoEngine::GameObject* parent)
{
    ::GameObject* go = Make<::GameObject>();
    go->SetName(name);
    UI::RectTransform* t = Make<UI::RectTransform>();
    t->Reset();
    go->AddComponent(t);
    if (parent)
        t->SetParent(static_cast<Transform*>(static_cast<::GameObject*>(parent->m_NativeObject)->QueryTransform()));
    go->Activate();
    return static_cast<VelmoEngine::GameObject*>(GetOrCreateManagedWrapper(go));
}

VelmoEngine::RectTransform* UILibraryTest::RectOf(VelmoEngine::GameObject* object)
{
    ::GameObject* go = static_cast<::GameObject*>(object->m_NativeObject);
    return static_cast<VelmoEngine::RectTransform*>(GetOrCreateManagedWrapper(go->QueryTransform()));
}

VelmoEngine::Component* UILibraryTest::AddScript(VelmoEngine::GameObject* object, XentraClass* klass)
{
    auto* behaviour = Make<::MonoBehaviour>();
    behaviour->SetScriptByClass(klass);
    static_cast<::GameObject*>(object->m_NativeObject)->AddComponent(behaviour);
    return static_cast<VelmoEngine::Component*>(GetOrCreateManagedWrapper(behaviour));
}

void UILibraryTest::Managed(const std::function<void()>& body)
{
    XentraException* raised = RunAsInternalCall(body);
    EXPECT_EQ(raised, nullptr) << ExceptionClassName(raised) << ": " << ExceptionMessage(raised);
}

int UILibraryTest::CountLogged(const std::string& fragment) { return LogCapture::Count(fragment.c_str()); }

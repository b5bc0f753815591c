#include "tests/SceneManager/SceneFixture.h"

#include <cstdlib>
#include <filesystem>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Support/TestObjects.h"

TypeRecord SceneProbe::s_TypeRecord;
TypeRecord DestroyOnDeactivate::s_TypeRecord;

#define DEFINE_RULE_TEST_COMPONENT(ClassName, Name, ID, Flags) \
    TypeRecord ClassName::s_TypeRecord; \
    void ClassName::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<ClassName>(Name, "", ID, Flags)); }
DEFINE_RULE_TEST_COMPONENT(RuleRenderer, "Renderer", 25, kTypeIsAbstract)
DEFINE_RULE_TEST_COMPONENT(RuleMeshRenderer, "MeshRenderer", 23, 0)
DEFINE_RULE_TEST_COMPONENT(RuleSpriteRenderer, "SpriteRenderer", 212, 0)
DEFINE_RULE_TEST_COMPONENT(RuleBoxCollider, "BoxCollider", 65, 0)
DEFINE_RULE_TEST_COMPONENT(RuleRigidbody, "Rigidbody", 54, 0)
DEFINE_RULE_TEST_COMPONENT(RuleJoint, "Joint", 57, 0)

void DestroyOnDeactivate::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<DestroyOnDeactivate>("DestroyOnDeactivate", "", 1115, 0));
}

void DestroyOnDeactivate::Deactivate(int)
{
    if (target)
        destroyed = DestroyObjectImmediate(Object::IDToPointer(target));
}

void SceneProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<SceneProbe>("SceneProbe", "", 1114, 0));
}

std::vector<std::string>& SceneJournal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

namespace
{
void RecordLevelLoaded(void* receiver, int, MessageData& data)
{
    SceneProbe* probe = static_cast<SceneProbe*>(receiver);
    SceneJournal().push_back(std::string(probe->GetGameObject().GetName()) + ":OnLevelWasLoaded:" + std::to_string(data.data));
}

void CaptureLog(const LogEntry& entry, LogType, bool)
{
    SceneLogs().push_back(entry.message ? entry.message : "");
}

bool Silence(int, const char*, va_list)
{
    return false;
}
ConsoleHook s_PreviousHook = nullptr;

template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void WriteLevel(const core::string& path, const char* rootName, const char* childName)
{
    GameObject* go = Make<GameObject>();
    go->SetName(rootName);
    Transform* t = Make<Transform>();
    go->AddComponent(t);
    go->AddComponent(Make<SceneProbe>());
    std::vector<PersistentWriteEntry> entries = { { go, 1 }, { t, 2 }, { go->GetComponentPtrAtIndex(1), 3 } };
    GameObject* child = nullptr;
    if (childName)
    {
        child = Make<GameObject>();
        child->SetName(childName);
        Transform* ct = Make<Transform>();
        child->AddComponent(ct);
        ct->SetParent(t);
        entries.push_back({ child, 4 });
        entries.push_back({ ct, 5 });
    }
    go->SetActive(true);
    ASSERT_TRUE(GetPersistentManager()->WriteFile(path, entries.data(), entries.size(), SerializedFileWriteOptions()));
}
}

std::vector<std::string>& SceneLogs()
{
    static std::vector<std::string> s_SceneLogs;
    return s_SceneLogs;
}

void SceneTest::SetUp()
{
    SceneJournal().clear();
    SceneLogs().clear();
    GetEngineCallbacks().logMessage.Register(&CaptureLog);
    s_PreviousHook = GetConsoleHook();
    SetConsoleHook(&Silence);
    CreateFileSystem();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    BuildSettings::RegisterClass();
    NamedObject::RegisterClass();
    PreloadData::RegisterClass();
    SceneProbe::RegisterClass();
    DestroyOnDeactivate::RegisterClass();
    RuleRenderer::RegisterClass();
    RuleMeshRenderer::RegisterClass();
    RuleSpriteRenderer::RegisterClass();
    RuleBoxCollider::RegisterClass();
    RuleRigidbody::RegisterClass();
    RuleJoint::RegisterClass();
    RuntimeInitializeOnLoadManager::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetMessageHandler().SetMessageCallback(TypeOf<SceneProbe>(), kLevelWasLoaded, &RecordLevelLoaded, nullptr);
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    CreatePathNamePersistentManager();

    char pattern[] = "/tmp/velmo-scenes-XXXXXX";
    m_Dir = mkdtemp(pattern);
    WriteLevel(m_Dir + "/level0", "A", "A-child");
    WriteLevel(m_Dir + "/level1", "B", nullptr);
    {
        PreloadData* list = Make<PreloadData>();
        PreloadData* asset = Make<PreloadData>();
        asset->SetName("Listed");
        list->m_Assets.push_back(PPtr<Object>(asset->GetInstanceID()));
        list->m_Dependencies.push_back(core::string("bundle"));
        std::vector<PersistentWriteEntry> entries = { { list, 1 }, { asset, 2 } };
        ASSERT_TRUE(GetPersistentManager()->WriteFile(m_Dir + "/sharedassets7.assets", entries.data(), entries.size(), SerializedFileWriteOptions()));
    }
    // A fresh run: nothing loaded, a new manager.
    DestroyAllObjects();
    DestroyPathNamePersistentManager();
    CreatePathNamePersistentManager();

    m_Build = Make<BuildSettings>();
    m_Build->scenes.push_back(core::string("Assets/A.velmo"));
    m_Build->scenes.push_back(core::string("Assets/B.velmo"));
    m_Build->AwakeAfterLoad(kDefaultAwakeFromLoad);
    m_Build->levels[0] = m_Dir + "/level0";
    m_Build->levels[1] = m_Dir + "/level1";
    SetGameManager(kBuildSettings, m_Build);
    SceneLogs().clear();
}

void SceneTest::TearDown()
{
    DestroyPreloadManager();
    for (int i = 0; i < kManagerCount; ++i)
        SetGameManager(i, nullptr);
    DestroyAllObjects();
    DestroyPathNamePersistentManager();
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
    DestroyFileSystem();
    std::error_code ignored;
    std::filesystem::remove_all(m_Dir.c_str(), ignored);
    SetConsoleHook(s_PreviousHook);
    GetEngineCallbacks().logMessage.Unregister(&CaptureLog);
}

GameObject* SceneTest::NewRoot(const char* name)
{
    GameObject* go = Make<GameObject>();
    go->SetName(name);
    go->AddComponent(Make<Transform>());
    go->AddComponent(Make<SceneProbe>());
    go->Activate();
    return go;
}

GameObject* SceneTest::NewChild(GameObject& parent, const char* name)
{
    GameObject* go = NewRoot(name);
    static_cast<Transform*>(go->QueryTransform())->SetParent(static_cast<Transform*>(parent.QueryTransform()));
    return go;
}

GameObject* SceneTest::FindGameObject(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* o : objects)
        if (strcmp(o->GetName(), name) == 0)
            return static_cast<GameObject*>(o);
    return nullptr;
}

bool SceneTest::Logged(const std::string& fragment) const
{
    for (const std::string& m : SceneLogs())
        if (m.find(fragment) != std::string::npos)
            return true;
    return false;
}

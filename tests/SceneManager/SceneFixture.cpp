/*
 * Builds the world that the scene tests run in. SetUp starts a test runtime with the probe classes
 * registered, writes small level and asset files into a temporary folder, then destroys every
 * object and replaces the persistent manager, so that tests load from disk. Build settings
 * pointing at the first two levels are installed last. While a test runs, probes append to the
 * scene journal and the asset wake list, which live in function statics and are emptied by the
 * next SetUp.
 */
#include "tests/SceneManager/SceneFixture.h"

#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

TypeRecord SceneProbe::s_TypeRecord;
TypeRecord DestroyOnDeactivate::s_TypeRecord;
TypeRecord DestroyListener::s_TypeRecord;

// The registered name is separate from the C++ class name, so RuleJoint, for instance, is known to
// the type registry as "Joint".
#define DEFINE_RULE_TEST_COMPONENT(ClassName, Name, ID, Flags) \
    TypeRecord ClassName::s_TypeRecord; \
    void ClassName::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<ClassName>(Name, "", ID, Flags)); }
DEFINE_RULE_TEST_COMPONENT(RuleRenderer, "Renderer", 25, kTypeIsAbstract)
DEFINE_RULE_TEST_COMPONENT(RuleMeshRenderer, "MeshRenderer", 23, 0)
DEFINE_RULE_TEST_COMPONENT(RuleSpriteRenderer, "SpriteRenderer", 212, 0)
DEFINE_RULE_TEST_COMPONENT(RuleBoxCollider, "BoxCollider", 65, 0)
DEFINE_RULE_TEST_COMPONENT(RuleRigidbody, "Rigidbody", 54, 0)
DEFINE_RULE_TEST_COMPONENT(RuleJoint, "Joint", 57, 0)
std::function<void(RuleRigidbody&)> RuleRigidbody::onAwake;

void DestroyOnDeactivate::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<DestroyOnDeactivate>("DestroyOnDeactivate", "", 1115, 0));
}

// A target of 0 means there is nothing to destroy. The result is kept in destroyed, so a test can
// tell whether the destruction was accepted in the middle of a deactivation.
void DestroyOnDeactivate::Deactivate(int)
{
    if (target)
        destroyed = DestroyObjectImmediate(Object::IDToPointer(target));
}

void DestroyListener::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<DestroyListener>("DestroyListener", "", 1116, 0));
}

void SceneProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<SceneProbe>("SceneProbe", "", 1114, 0));
}

TypeRecord LoadedMeshProbe::s_TypeRecord;
TypeRecord LoadedTextureProbe::s_TypeRecord;
// Tests set this before each loading step; a wake-up only copies it, so assets woken in the same
// step share a number.
int g_AssetWakeFrame = 0;

std::vector<AssetWake>& AssetWakes()
{
    static std::vector<AssetWake> s_Wakes;
    return s_Wakes;
}

namespace
{
void RecordAssetWake(const NamedObject& asset, AwakeFromLoadMode mode)
{
    AssetWakes().push_back({asset.GetName(), g_AssetWakeFrame, static_cast<int>(mode)});
    // Spins so that each wake-up uses up measurable time. With a 2 ms budget at most two assets
    // fit in a frame, so the seven assets of level2 need at least four frames.
    const uint64_t start = GetMonotonicTicks();
    while (GetMonotonicTicks() - start < 1000000)
    {
    }
}
}

void LoadedMeshProbe::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    RecordAssetWake(*this, mode);
}

void LoadedMeshProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<LoadedMeshProbe>("Mesh", "", 43, 0));
}

void LoadedTextureProbe::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    RecordAssetWake(*this, mode);
}

void LoadedTextureProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<LoadedTextureProbe>("Texture", "", 27, 0));
}

std::vector<std::string>& SceneJournal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

namespace
{
// The unchecked cast holds because SetUp registers this callback for SceneProbe alone. A probe on
// "B" receiving 1 records "B:OnLevelWasLoaded:1".
void RecordLevelLoaded(void* receiver, int, MessageData& data)
{
    SceneProbe* probe = static_cast<SceneProbe*>(receiver);
    SceneJournal().push_back(std::string(probe->GetGameObject().GetName()) + ":OnLevelWasLoaded:" + std::to_string(data.data));
}

// Creates the object through its type record instead of with new, so T's class must be registered
// before this is called.
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Local IDs are fixed by hand: root 1, its transform 2, its probe 3, and, when childName is not
// null, the child 4 and its transform 5. The objects stay alive after the write; SetUp destroys
// them later.
void WriteLevel(const core::string& path, const char* rootName, const char* childName)
{
    GameObject* go = Make<GameObject>();
    go->SetName(rootName);
    Transform* t = Make<Transform>();
    go->AddComponent(t);
    go->AddComponent(Make<SceneProbe>());
    // The transform was added first, so component index 1 is the probe.
    std::vector<PersistentWriteEntry> entries = { { go, 1 }, { t, 2 }, { go->GetComponentPtrAtIndex(1), 3 } };
    GameObject* child = nullptr;
    if (childName)
    {
        child = Make<GameObject>();
        child->SetName(childName);
        Transform* ct = Make<Transform>();
        child->AddComponent(ct);
        // Parented before the write, so that the file stores the hierarchy.
        ct->SetParent(t);
        entries.push_back({ child, 4 });
        entries.push_back({ ct, 5 });
    }
    go->SetActive(true);
    ASSERT_TRUE(GetPersistentManager()->WriteFile(path, entries.data(), entries.size(), SerializedFileWriteOptions()));
}

void WriteAssetLevel(const core::string& path)
{
    GameObject* go = Make<GameObject>();
    go->SetName("C");
    Transform* t = Make<Transform>();
    go->AddComponent(t);
    go->AddComponent(Make<SceneProbe>());
    std::vector<PersistentWriteEntry> entries = {{go, 1}, {t, 2}, {go->GetComponentPtrAtIndex(1), 3}};
    // The meshes get local IDs 4 to 9 and the texture gets 10. Tests expect wake-ups in this same
    // order, M0 to M5 and then T.
    for (int i = 0; i < 6; ++i)
    {
        LoadedMeshProbe* mesh = Make<LoadedMeshProbe>();
        mesh->SetName(("M" + std::to_string(i)).c_str());
        entries.push_back({mesh, static_cast<SInt64>(4 + i)});
    }
    LoadedTextureProbe* texture = Make<LoadedTextureProbe>();
    texture->SetName("T");
    entries.push_back({texture, 10});
    go->SetActive(true);
    ASSERT_TRUE(GetPersistentManager()->WriteFile(path, entries.data(), entries.size(), SerializedFileWriteOptions()));
}
}

void SceneTest::SetUp()
{
    // These lists outlive a single test, so entries from the previous one have to go first.
    SceneJournal().clear();
    AssetWakes().clear();
    g_AssetWakeFrame = 0;
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    TestRuntimeSetup setup;
    setup.persistence = true;
    setup.registerClasses = [] {
        BuildSettings::RegisterClass();
        NamedObject::RegisterClass();
        PreloadData::RegisterClass();
        SceneProbe::RegisterClass();
        DestroyOnDeactivate::RegisterClass();
        DestroyListener::RegisterClass();
        RuleRenderer::RegisterClass();
        RuleMeshRenderer::RegisterClass();
        RuleSpriteRenderer::RegisterClass();
        RuleBoxCollider::RegisterClass();
        RuleRigidbody::RegisterClass();
        RuleJoint::RegisterClass();
        RuntimeInitializeOnLoadManager::RegisterClass();
        LoadedMeshProbe::RegisterClass();
        LoadedTextureProbe::RegisterClass();
    };
    // Runs once the registered types are indexed, since the callback is attached to SceneProbe's
    // type.
    setup.afterTypesIndexed = [] {
        GetMessageHandler().SetMessageCallback(TypeOf<SceneProbe>(), kLevelWasLoaded, &RecordLevelLoaded, GetPseudoType(kPseudoTypeInt));
    };
    StartTestRuntime(setup);

    ASSERT_FALSE(m_Folder.path().empty());
    m_Dir = m_Folder.path().c_str();
    WriteLevel(m_Dir + "/level0", "A", "A-child");
    WriteLevel(m_Dir + "/level1", "B", nullptr);
    WriteAssetLevel(m_Dir + "/level2");
    {
        PreloadData* list = Make<PreloadData>();
        PreloadData* asset = Make<PreloadData>();
        asset->SetName("Listed");
        // The pointer is stored by runtime instance ID. As the asset is written to the same file,
        // a load resolves it to the object at local ID 2 there.
        list->m_Assets.push_back(PPtr<Object>(asset->GetInstanceID()));
        list->m_Dependencies.push_back(core::string("bundle"));
        std::vector<PersistentWriteEntry> entries = { { list, 1 }, { asset, 2 } };
        ASSERT_TRUE(GetPersistentManager()->WriteFile(m_Dir + "/sharedassets7.assets", entries.data(), entries.size(), SerializedFileWriteOptions()));
    }
    {
        // Objects only an asset bundle's preload table names, and a
        // shared-assets file with nothing at local ID 1.
        std::vector<PersistentWriteEntry> entries;
        for (const char* name : {"FromBundle1", "FromBundle2"})
        {
            PreloadData* object = Make<PreloadData>();
            object->SetName(name);
            // The size is read before the push, giving IDs 1 and then 2.
            entries.push_back({object, static_cast<SInt64>(entries.size() + 1)});
        }
        ASSERT_TRUE(GetPersistentManager()->WriteFile(m_Dir + "/bundled.assets", entries.data(), entries.size(), SerializedFileWriteOptions()));
        PreloadData* shared = Make<PreloadData>();
        shared->SetName("Shared");
        // The assignment drops the two bundled entries, so this file holds the shared object
        // alone.
        entries = {{shared, 2}};
        ASSERT_TRUE(GetPersistentManager()->WriteFile(m_Dir + "/sharedassets9.assets", entries.data(), entries.size(), SerializedFileWriteOptions()));
    }
    // A fresh run: nothing loaded, a new manager.
    DestroyAllObjects();
    DestroyPathNamePersistentManager();
    CreatePathNamePersistentManager();

    // Made after DestroyAllObjects, which would have taken the settings along with everything
    // else.
    m_Build = Make<BuildSettings>();
    m_Build->scenes.push_back(core::string("Assets/A.velmo"));
    m_Build->scenes.push_back(core::string("Assets/B.velmo"));
    m_Build->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // The level paths are replaced only after the wake-up, because indexing needs the array to
    // hold an entry for each scene already.
    m_Build->levels[0] = m_Dir + "/level0";
    m_Build->levels[1] = m_Dir + "/level1";
    SetGameManager(kBuildSettings, m_Build);
    // Drops whatever the setup logged, so that tests match only their own messages.
    LogCapture::Clear();
}

// The hook is static and may capture a test's locals, so it is cleared before the runtime stops.
// Log capture ends last and still covers the shutdown.
void SceneTest::TearDown()
{
    RuleRigidbody::onAwake = nullptr;
    StopTestRuntime();
    LogCapture::End();
}

// Components are attached before activation, the transform at index 0 and the probe at index 1;
// tests fetch the probe by that index.
GameObject* SceneTest::NewRoot(const char* name)
{
    GameObject* go = Make<GameObject>();
    go->SetName(name);
    go->AddComponent(Make<Transform>());
    go->AddComponent(Make<SceneProbe>());
    go->Activate();
    return go;
}

// The child starts as an active root and is moved under its parent afterwards, so it is briefly a
// root itself.
GameObject* SceneTest::NewChild(GameObject& parent, const char* name)
{
    GameObject* go = NewRoot(name);
    static_cast<Transform*>(go->QueryTransform())->SetParent(static_cast<Transform*>(parent.QueryTransform()));
    return go;
}

bool SceneTest::Logged(const std::string& fragment) const
{
    return LogCapture::Contains(fragment.c_str());
}

#include <cstring>
#include <string>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"
#include "tests/Support/TempFolder.h"

namespace
{
class MonoBehaviourTransferTest : public ScriptHostingTest
{
};

// The script's "level" field, read and written through its offset.
int32_t* LevelOf(MonoBehaviour& behaviour)
{
    XentraObject* instance = behaviour.GetInstance();
    const XentraField* field = xentra_object_get_class(instance)->GetFieldByName("level");
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(instance) + field->GetOffset());
}

// The native part (script reference and name) and then the script's own
// fields; reading binds the copy to the script it read.
TEST_F(MonoBehaviourTransferTest, BinaryRoundTripRebindsTheScript)
{
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "TestScripts.dll"));
    MonoScript* script = CreateMonoScriptForClass(xentra_class_from_name(image, "Tests", "Tuned"));
    ASSERT_NE(script, nullptr);
    MonoBehaviour* source = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->SetScript(script->GetInstanceID());
    source->SetName("settings");
    ASSERT_NE(source->GetInstance(), nullptr);
    *LevelOf(*source) = 7;

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));
    MonoBehaviour* copy = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    EXPECT_EQ(copy->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_STREQ(copy->GetName(), "settings");
    ASSERT_NE(copy->GetInstance(), nullptr);
    EXPECT_NE(copy->GetInstance(), source->GetInstance());
    EXPECT_EQ(*LevelOf(*copy), 7);

    // A truncated stream is refused without a crash.
    dynamic_array<UInt8> truncated(kMemTempAlloc);
    truncated.assign(data.begin(), data.begin() + data.size() / 2);
    MonoBehaviour* partial = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectFromMemory(*partial, truncated, kNoTransferInstructionFlags);
    DestroyObject(partial);
    DestroyObject(copy);
    DestroyObject(source);
}

// Binding the script that a read names runs the script's constructor, which
// may destroy the behaviour being read or its game object: the read ends
// there instead of going on with the freed behaviour.
TEST_F(MonoBehaviourTransferTest, ReadWhoseScriptConstructorDestroysTheBehaviourEndsThere)
{
    MonoScript* script = CreateMonoScriptForClass(ScriptClass("ConstructorWrecker"));
    ASSERT_NE(script->GetScriptClass(), nullptr);
    for (int32_t target : {-1, 0}) // the behaviour itself, its game object
    {
        SCOPED_TRACE(target);
        GameObject* go = NewGameObject("w");
        const int32_t goID = go->GetInstanceID();
        MonoBehaviour* source = AddScript(*go, "ConstructorWrecker");
        dynamic_array<UInt8> data(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));
        MonoBehaviour* copy = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponent(copy);
        const int32_t copyID = copy->GetInstanceID();
        g_Wreck.event = "ctor";
        g_Wreck.target = target;
        ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags);
        EXPECT_EQ(Object::IDToPointer(copyID), nullptr);
        EXPECT_EQ(Object::IDToPointer(goID) != nullptr, target == -1);
        if (Object* left = Object::IDToPointer(goID))
            DestroyObjectImmediate(left);
    }
}

// A behaviour being loaded is bound to a live script when it is produced,
// before it is registered: the binding tells whether the script's
// constructor destroyed it, also when the constructor destroyed another
// object instead.
TEST_F(MonoBehaviourTransferTest, BindingWhenProducedTellsWhetherTheBehaviourLives)
{
    MonoScript* script = CreateMonoScriptForClass(ScriptClass("ConstructorWrecker"));
    ASSERT_NE(script->GetScriptClass(), nullptr);
    for (bool itself : {false, true})
    {
        SCOPED_TRACE(itself);
        GameObject* other = NewGameObject("other");
        MonoBehaviour* loading = static_cast<MonoBehaviour*>(Object::Produce(
            TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), NewRuntimeInstanceID(), kMemBaseObject, kCreateObjectFromNonMainThread));
        ASSERT_EQ(Object::IDToPointer(loading->GetInstanceID()), nullptr);
        g_Wreck.event = "ctor";
        g_Wreck.target = itself ? -1 : other->GetInstanceID();
        const bool lives = loading->SetScriptWhenProduced(script->GetInstanceID(), script);
        EXPECT_EQ(lives, !itself);
        if (!lives)
            continue;
        EXPECT_NE(loading->GetInstance(), nullptr);
        DestroyObject(loading);
    }
}

// A scriptable object being loaded is bound to its live script when it is
// produced too, so that script fields read before its own data (a forward
// reference in a file) get its instance. Its game object is read after
// that: data that puts it on one has the script refused, as a read refuses
// a scriptable object's script there.
TEST_F(MonoBehaviourTransferTest, AScriptableObjectIsBoundWhenProducedAndRefusedOnAGameObject)
{
    MonoScript* script = CreateMonoScriptForClass(ScriptClass("Settings"));
    ASSERT_NE(script->GetScriptClass(), nullptr);
    ASSERT_EQ(script->GetScriptType(), ScriptTypeScriptableObject);
    for (bool onGameObject : {false, true})
    {
        SCOPED_TRACE(onGameObject);
        MonoBehaviour* loading = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(loading->SetScriptWhenProduced(script->GetInstanceID(), script));
        EXPECT_EQ(loading->GetScriptInstanceID(), script->GetInstanceID());
        EXPECT_NE(loading->GetInstance(), nullptr);
        GameObject* go = onGameObject ? NewGameObject("holder") : nullptr;
        if (go)
            go->AddComponent(loading);
        // The read names the same script.
        EXPECT_TRUE(loading->SetScript(script->GetInstanceID()));
        EXPECT_EQ(loading->GetScriptInstanceID(), onGameObject ? 0 : script->GetInstanceID());
        EXPECT_EQ(loading->GetInstance() != nullptr, !onGameObject);
        if (go)
            DestroyObjectImmediate(go);
        else
            DestroyObject(loading);
    }
}

// A log callback that destroys an object when an entry holding a text is
// logged, as a script's log handler may.
struct LogWreck
{
    std::string text;
    int32_t victim = 0;
    // The entry's context object instead of the victim (which is then any
    // non-zero id).
    bool context = false;
};
LogWreck s_LogWreck;

void DestroyOnLoggedText(const LogEntry& entry, LogType, bool)
{
    if (!s_LogWreck.victim || !entry.message || !strstr(entry.message, s_LogWreck.text.c_str()))
        return;
    Object* victim = Object::IDToPointer(s_LogWreck.context ? entry.instanceID : s_LogWreck.victim);
    s_LogWreck.victim = 0;
    DestroyImmediateChecked(victim);
}

// A script asset whose class the assemblies do not hold.
MonoScript* NewMissingScript()
{
    MonoScript* script = static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->Reset();
    script->Init(core::string(), core::string("Absent"), core::string("Tests"), core::string("TestScripts.dll"), false);
    script->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    return script;
}

// The warnings of a binding (a missing script, whether a running behaviour
// changes to it, a read names it or a read names the one already bound)
// reach the log callbacks, which may destroy the behaviour or its game
// object: the binding and the read end there.
TEST_F(MonoBehaviourTransferTest, LogCallbackThatDestroysWhileAScriptIsBoundEndsTheBinding)
{
    MonoScript* missing = NewMissingScript();
    ASSERT_EQ(missing->GetScriptClass(), nullptr);
    MonoScript* recorder = CreateMonoScriptForClass(ScriptClass("Recorder"));
    GetEngineCallbacks().logMessage.Register(&DestroyOnLoggedText);
    enum Way { kScriptChange, kReadNamingIt, kReadNamingTheBoundOne };
    for (Way way : {kScriptChange, kReadNamingIt, kReadNamingTheBoundOne})
        for (bool itself : {true, false})
        {
            SCOPED_TRACE(testing::Message() << way << " " << itself);
            GameObject* go = NewGameObject("w");
            const int32_t goID = go->GetInstanceID();
            MonoBehaviour* behaviour = AddScript(*go, "Recorder");
            const int32_t behaviourID = behaviour->GetInstanceID();
            dynamic_array<UInt8> data(kMemTempAlloc);
            if (way != kScriptChange)
            {
                behaviour->SetScript(missing->GetInstanceID());
                ASSERT_TRUE(WriteObjectToMemory(*behaviour, data, kNoTransferInstructionFlags));
                if (way == kReadNamingIt)
                    behaviour->SetScript(recorder->GetInstanceID());
            }
            s_LogWreck = {"is missing!", itself ? behaviourID : goID};
            if (way == kScriptChange)
                EXPECT_FALSE(behaviour->SetScript(missing->GetInstanceID()));
            else
                ReadObjectFromMemory(*behaviour, data, kNoTransferInstructionFlags);
            EXPECT_EQ(s_LogWreck.victim, 0);
            EXPECT_EQ(Object::IDToPointer(behaviourID), nullptr);
            EXPECT_EQ(Object::IDToPointer(goID) != nullptr, itself);
            if (Object* left = Object::IDToPointer(goID))
                DestroyObjectImmediate(left);
        }
    GetEngineCallbacks().logMessage.Unregister(&DestroyOnLoggedText);
}

// Building a class's cache logs each faulty method with the behaviour or the
// script asset being bound as context. A log callback that destroys that
// object at the first one leaves the rest of the build logging without it,
// and the binding ends: the behaviour is not bound, the script not answered.
TEST_F(MonoBehaviourTransferTest, LogCallbackThatDestroysWhileTheScriptCacheIsBuiltEndsTheBinding)
{
    GetEngineCallbacks().logMessage.Register(&DestroyOnLoggedText);
    for (bool behaviour : {true, false})
    {
        SCOPED_TRACE(behaviour);
        GetScriptingManager().GetScriptCaches().Clear();
        LogCapture::Clear();
        s_LogWreck = {"can not take parameters.", 1, true};
        if (behaviour)
        {
            MonoBehaviour* made = static_cast<MonoBehaviour*>(
                Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            const int32_t id = made->GetInstanceID();
            made->SetScriptByClass(ScriptClass("FaultyMethods"));
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        }
        else
            EXPECT_EQ(CreateMonoScriptForClass(ScriptClass("FaultyMethods")), nullptr);
        EXPECT_EQ(s_LogWreck.victim, 0);
        EXPECT_EQ(CountLogs("can not take parameters."), 2);
    }
    GetEngineCallbacks().logMessage.Unregister(&DestroyOnLoggedText);
}

// Gives a copied behaviour its source's script, as the engine's start-up
// installs it.
void CopyScriptOfSource(Object& copy, Object& source)
{
    MonoBehaviour* to = dynamic_pptr_cast<MonoBehaviour>(&copy);
    MonoBehaviour* from = dynamic_pptr_cast<MonoBehaviour>(&source);
    if (to && from)
        to->CopyScriptFrom(*from);
}

// A copy whose script constructor destroys it while it is produced counts
// as a copy that could not be made: the copied game object goes without it,
// and instantiating the behaviour itself gives back null and leaves nothing.
TEST_F(MonoBehaviourTransferTest, ACopyDestroyedByItsScriptConstructorIsLeftOut)
{
    SetCloneScriptFunction(&CopyScriptOfSource);
    GameObject* go = NewGameObject("w");
    NewGameObject("child", true, go);
    MonoBehaviour* source = AddScript(*go, "ConstructorWrecker");
    ASSERT_NE(source->GetInstance(), nullptr);

    g_Wreck = {"ctor", -1};
    GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObject(*go));
    EXPECT_TRUE(g_Wreck.event.empty());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponentCount(), 1); // its transform
    EXPECT_EQ(copy->QueryComponent<MonoBehaviour>(), nullptr);
    EXPECT_EQ(GetTransformFromObject(copy)->GetChildrenCount(), 1u);
    DestroyObjectImmediate(copy);

    const int32_t objects = GetLoadedObjectCount();
    g_Wreck = {"ctor", -1};
    EXPECT_EQ(InstantiateObjectAt(*source, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)), nullptr);
    EXPECT_TRUE(g_Wreck.event.empty());
    EXPECT_EQ(GetLoadedObjectCount(), objects);
    SetCloneScriptFunction(nullptr);
}

// The data copy of an instantiation runs the source's OnBeforeSerialize and
// the copy's OnAfterDeserialize, which may destroy the behaviour or its game
// object: a copy whose source went ends with null and no copies left, one
// that destroyed itself is not returned.
TEST_F(MonoBehaviourTransferTest, InstantiationSurvivesSerializationCallbacksThatDestroy)
{
    SetCloneScriptFunction(&CopyScriptOfSource);
    const struct
    {
        const char* event;
        int32_t target;
        bool ofBehaviour; // else of its game object
        bool returned;
        int32_t left; // of the game object, transform and behaviour made
    } cases[] = {
        {"OnBeforeSerialize", -1, false, true, 2},
        {"OnBeforeSerialize", 0, false, false, 0},
        {"OnBeforeSerialize", 0, true, false, 0},
        {"OnAfterDeserialize", -1, true, false, 3},
        {"OnAfterDeserialize", 0, false, false, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.event << " " << c.target << " " << c.ofBehaviour);
        const int32_t before = GetLoadedObjectCount();
        GameObject* go = NewGameObject("w");
        const int32_t goID = go->GetInstanceID();
        MonoBehaviour* source = AddScript(*go, "SerializationWrecker");
        *LevelOf(*source) = 5;
        g_Wreck = {c.event, c.target};
        Object* copy = c.ofBehaviour ? InstantiateObjectAt(*source, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)) : CloneObject(*go);
        EXPECT_TRUE(g_Wreck.event.empty());
        EXPECT_EQ(copy != nullptr, c.returned);
        if (copy)
            DestroyObjectImmediate(copy);
        EXPECT_EQ(GetLoadedObjectCount(), before + c.left);
        if (Object* left = Object::IDToPointer(goID))
            DestroyObjectImmediate(left);
    }
    SetCloneScriptFunction(nullptr);
}

// Reading a copy's data makes the serializable parts its script object
// lacks, whose constructors may destroy the copy's game object, or the
// source's game object that the copy's data names until it is remapped: the
// instantiation ends with null, and no copies are left.
TEST_F(MonoBehaviourTransferTest, APartsConstructorThatDestroysWhileACopyIsReadEndsTheCopy)
{
    SetCloneScriptFunction(&CopyScriptOfSource);
    const struct
    {
        int32_t target; // -1 the copy's game object, 0 the source's
        bool ofBehaviour; // else of its game object
        int32_t left; // of the game object, transform and behaviour made
    } cases[] = {
        {-1, false, 3},
        {-1, true, 3},
        {0, false, 0},
        {0, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.ofBehaviour);
        const int32_t before = GetLoadedObjectCount();
        GameObject* go = NewGameObject("w");
        const int32_t goID = go->GetInstanceID();
        MonoBehaviour* source = AddScript(*go, "PartHolder");
        // The source has its part; the copy's script object is made without.
        XentraObject* instance = source->GetInstance();
        const XentraField* part = xentra_object_get_class(instance)->GetFieldByName("part");
        *reinterpret_cast<XentraObject**>(reinterpret_cast<char*>(instance) + part->GetOffset()) = xentra_object_new(ScriptClass("WreckingPart"));
        g_Wreck = {"part", c.target};
        Object* copy = c.ofBehaviour ? InstantiateObjectAt(*source, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)) : CloneObject(*go);
        EXPECT_TRUE(g_Wreck.event.empty());
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(GetLoadedObjectCount(), before + c.left);
        if (Object* left = Object::IDToPointer(goID))
            DestroyObjectImmediate(left);
    }
    SetCloneScriptFunction(nullptr);
}

// A copy's script constructor that destroys other objects while the tree is
// copied (the source behaviour, its game object, a child, the parent copied
// under) ends the instantiation with null and no copies left; what is left
// of the source copies soundly afterwards.
TEST_F(MonoBehaviourTransferTest, ACopysScriptConstructorDestroyingTheSourceEndsTheCopy)
{
    SetCloneScriptFunction(&CopyScriptOfSource);
    enum Victim { kSourceBehaviour, kSourceObject, kChild };
    const struct
    {
        Victim victim;
        bool underChild; // copied under the source's child
        int32_t left;    // of the six objects made
    } cases[] = {
        {kSourceBehaviour, false, 5}, {kSourceObject, false, 0}, {kChild, false, 4}, {kSourceObject, true, 0}, {kChild, true, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.victim << " " << c.underChild);
        const int32_t before = GetLoadedObjectCount();
        GameObject* go = NewGameObject("w");
        GameObject* child = NewGameObject("child", true, go);
        MonoBehaviour* source = AddScript(*go, "ConstructorWrecker");
        AddScript(*go, "Recorder");
        const int32_t goID = go->GetInstanceID();
        g_Wreck = {"ctor", c.victim == kSourceBehaviour ? source->GetInstanceID() : c.victim == kSourceObject ? goID : child->GetInstanceID()};
        Object* copy = c.underChild ? CloneObjectWithParent(*go, *GetTransformFromObject(child), false) : CloneObject(*go);
        EXPECT_TRUE(g_Wreck.event.empty());
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(GetLoadedObjectCount(), before + c.left);
        if (GameObject* left = dynamic_pptr_cast<GameObject>(Object::IDToPointer(goID)))
        {
            GameObject* again = dynamic_pptr_cast<GameObject>(CloneObject(*left));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->GetComponentCount(), left->GetComponentCount());
            EXPECT_EQ(GetTransformFromObject(again)->GetChildrenCount(), GetTransformFromObject(left)->GetChildrenCount());
            DestroyObjectImmediate(again);
            DestroyObjectImmediate(left);
        }
        EXPECT_EQ(GetLoadedObjectCount(), before);
    }

    // A behaviour without a game object is copied alone.
    MonoBehaviour* alone = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    alone->SetScript(CreateMonoScriptForClass(ScriptClass("ConstructorWrecker"))->GetInstanceID());
    const int32_t before = GetLoadedObjectCount();
    g_Wreck = {"ctor", alone->GetInstanceID()};
    EXPECT_EQ(CloneObject(*alone), nullptr);
    EXPECT_TRUE(g_Wreck.event.empty());
    EXPECT_EQ(GetLoadedObjectCount(), before - 1);
    SetCloneScriptFunction(nullptr);
}

// Behaviours stored in files, with a persistent manager over a folder of the
// test's own.
class MonoBehaviourLoadTest : public ScriptHostingTest
{
protected:
    void SetUp() override
    {
        ScriptHostingTest::SetUp();
        CreateFileSystem();
        CreatePathNamePersistentManager();
    }
    void TearDown() override
    {
        DestroyPathNamePersistentManager();
        ScriptHostingTest::TearDown();
        DestroyFileSystem();
    }
    core::string PathOf(const char* name) const { return core::string((m_Folder / name).c_str()); }
    static bool Write(const core::string& path, std::initializer_list<PersistentWriteEntry> entries)
    {
        return GetPersistentManager()->WriteFile(path, entries.begin(), entries.size(), SerializedFileWriteOptions());
    }
    static SInt32 IDOf(const core::string& path, SInt64 pathID)
    {
        return GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(path, pathID);
    }
    // Forgets the live objects and the numbering of the files, as a new run.
    static void NewRun(std::initializer_list<Object*> objects)
    {
        for (Object* object : objects)
            DestroyObjectImmediate(object);
        DestroyPathNamePersistentManager();
        CreatePathNamePersistentManager();
    }

    // Stores a game object with a behaviour of the script in the file
    // "level<tag>", its script in "scripts<tag>", and loads the scripts in a
    // new run. Answers the level's path.
    core::string WriteLevel(const char* scriptClass, const std::string& tag)
    {
        const core::string scripts = PathOf(("scripts" + tag).c_str());
        const core::string level = PathOf(("level" + tag).c_str());
        MonoScript* script = CreateMonoScriptForClass(ScriptClass(scriptClass));
        GameObject* go = NewGameObject("w");
        MonoBehaviour* behaviour = AddScript(*go, scriptClass);
        if (std::string(scriptClass) == "SerializationWrecker")
            *LevelOf(*behaviour) = 5;
        EXPECT_TRUE(Write(scripts, {{script, 1}}));
        EXPECT_TRUE(Write(level, {{go, 1}, {go->QueryTransform(), 2}, {behaviour, 3}}));
        NewRun({go, script});
        EXPECT_TRUE(GetPersistentManager()->LoadWholeFile(scripts));
        LogCapture::Clear();
        return level;
    }

    TempFolder m_Folder{ "behaviour-load" };
};

// Script code that runs while a file is loaded (the script's constructor when
// the behaviour is made, OnAfterDeserialize when it is read) and destroys the
// behaviour or its game object through DestroyImmediate is refused with its
// reason until the loader has registered them; both load and wake as usual.
TEST_F(MonoBehaviourLoadTest, ScriptsCannotDestroyWhatTheLoaderIsMaking)
{
    const struct
    {
        const char* script;
        const char* event;
        int32_t target;
        bool wholeFile; // else the behaviour alone, by its id
        int hideFlags;  // given to the target first, unless -1
    } cases[] = {
        {"SerializationWrecker", "OnAfterDeserialize", -1, true, -1}, {"SerializationWrecker", "OnAfterDeserialize", 0, true, -1},
        {"SerializationWrecker", "OnAfterDeserialize", -1, false, -1}, {"SerializationWrecker", "OnAfterDeserialize", 0, false, -1},
        {"ConstructorWrecker", "ctor", -1, true, -1},
        {"SerializationWrecker", "OnAfterDeserialize", -1, true, 0}, {"SerializationWrecker", "OnAfterDeserialize", 0, true, 1},
        {"SerializationWrecker", "OnAfterDeserialize", -1, false, 2}, {"ConstructorWrecker", "ctor", -1, true, 0},
    };
    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.event << " " << c.target << " " << c.wholeFile << " " << c.hideFlags);
        const std::string tag = std::to_string(run++);
        const core::string level = WriteLevel(c.script, tag);
        g_Wreck = {c.event, c.target, true, c.hideFlags};
        if (c.wholeFile)
        {
            EXPECT_TRUE(GetPersistentManager()->LoadWholeFile(level));
        }
        MonoBehaviour* loaded = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(IDOf(level, 3)));
        EXPECT_TRUE(g_Wreck.event.empty());
        EXPECT_EQ(CountLogs("\" is not allowed at this time."), 1);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetInstance(), nullptr);
        GameObject* loadedObject = loaded->GetGameObjectPtr();
        ASSERT_EQ(loadedObject, Object::IDToPointer(IDOf(level, 1)));
        if (std::string(c.script) == "SerializationWrecker")
        {
            EXPECT_EQ(*LevelOf(*loaded), 5);
        }
        // The hide flags read back as the script set them.
        EXPECT_EQ(loaded->GetHideFlags(), c.hideFlags == -1 ? 0 : c.hideFlags);
        // Registered, it may go.
        EXPECT_TRUE(DestroyImmediateChecked(loadedObject));
        DestroyObjectImmediate(Object::IDToPointer(IDOf(PathOf(("scripts" + tag).c_str()), 1)));
    }
}

// A component that script code adds to a game object the loader is reading
// is the script's own: it does not take the loader's mark from the game
// object, and may be destroyed once loaded.
TEST_F(MonoBehaviourLoadTest, ComponentsAddedWhileAGameObjectIsReadMayBeDestroyed)
{
    const core::string level = WriteLevel("SerializationWrecker", "");
    g_Wreck = {"OnAfterDeserialize", 0, true};
    g_Wreck.addComponent = true;
    EXPECT_TRUE(GetPersistentManager()->LoadWholeFile(level));
    Object* added = Object::IDToPointer(g_Wreck.added);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetHideFlags(), 0);
    EXPECT_TRUE(DestroyImmediateChecked(added));
    EXPECT_EQ(CountLogs("\" is not allowed at this time."), 0);
}

// Reloading a live behaviour from its file runs its OnAfterDeserialize, which
// may destroy it or its game object: the reload then fails, with nothing
// left to wake.
TEST_F(MonoBehaviourLoadTest, ReloadThatDestroysTheObjectFails)
{
    for (int32_t target : {-1, 0})
    {
        SCOPED_TRACE(target);
        const std::string tag = target == -1 ? "itself" : "object";
        const core::string level = WriteLevel("SerializationWrecker", tag);
        EXPECT_TRUE(GetPersistentManager()->LoadWholeFile(level));
        MonoBehaviour* loaded = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(IDOf(level, 3)));
        ASSERT_NE(loaded, nullptr);
        g_Wreck = {"OnAfterDeserialize", target, true};
        EXPECT_FALSE(GetPersistentManager()->ReloadFromDisk(loaded));
        EXPECT_TRUE(g_Wreck.event.empty());
        EXPECT_EQ(FindLiveObject(IDOf(level, 3)), nullptr);
        EXPECT_EQ(FindLiveObject(IDOf(level, 1)) != nullptr, target == -1);
    }
}
} // namespace

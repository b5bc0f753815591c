/*
 * Runs the scripting manager through its wake-up, class and method lookups, native type mapping
 * and its stored form. The fixture is started before each test and stopped after it, so hook
 * counters and captured logs describe one start. Lookups are compared with classes fetched
 * straight from the fixture's assemblies, and the logs show what start-up or a lookup reported.
 * The storage test carries one set of scripts from memory bytes into a second manager, then
 * through the type tree and the remapper, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "tests/ScriptingManager/ScriptingTestAssemblies.h"

namespace
{
// A class looked up by assembly, namespace and name, and what the lookup
// finds (null for nothing).
struct ClassLookupCase
{
    // May be given with or without the .dll ending; the tables below use both forms.
    const char* assembly;
    const char* nameSpace;
    const char* className;
    ScriptingClassPtr expected;
};

class MonoManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Fixture.Start(); }
    void TearDown() override { m_Fixture.Stop(); }
    // Lives as long as one test object, and gives access to the manager, the captured logs and the
    // test classes.
    ScriptingManagerFixture m_Fixture;
};

TEST_F(MonoManagerTest, WakeUpOpensAssembliesAndRunsTheStartHooks)
{
    MonoManager& manager = m_Fixture.Manager();
    EXPECT_EQ(GetMonoManager(), &manager);
    EXPECT_EQ(GetScriptingManagerPtr(), &manager);

    const dynamic_array<ScriptingImagePtr>& images = manager.GetAssemblyImages();
    ASSERT_EQ(images.size(), 5u);
    // The empty name keeps a null image; the missing assembly does not stop
    // the one after it.
    EXPECT_NE(images[0], nullptr);
    EXPECT_NE(images[1], nullptr);
    EXPECT_EQ(images[2], nullptr);
    EXPECT_EQ(images[3], nullptr);
    EXPECT_NE(images[4], nullptr);
    // Slots keep their place even when an image is null, so Game.dll stays at index 4 behind two
    // null entries.
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(images[4]), 4u);
    // A null image is matched like any other value and gives the first null slot, index 2. The
    // core library image is not in the list, and 0xffffffff is the answer for not found.
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(nullptr), 2u);
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(ScriptingGetCorlibImage()), 0xffffffffu);

    ScriptingTestCounters& counters = GetScriptingTestCounters();
    EXPECT_EQ(counters.synchronizationContext, 1);
    EXPECT_EQ(counters.uncaughtCatcher, 1);
    EXPECT_EQ(counters.classLibraryInit, 1);
    core::string folder = GetCurrentDirectory();
    // The hook receives the folder with a closing slash, so "/work" becomes "/work/". An empty
    // folder stays empty instead of turning into the root.
    EXPECT_EQ(counters.projectFolder, std::string(folder.c_str()) + (folder.empty() ? "" : "/"));

    CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(common.systemObject, ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Object"));
    EXPECT_NE(common.int32, nullptr);
    EXPECT_NE(common.floatArray, nullptr);
    EXPECT_NE(common.iEnumerator_MoveNext, nullptr);
    // Missing core-library entries are logged once each and stay null.
    for (const CapturedLog& log : m_Fixture.Logs())
    {
        // Searching backwards from position 0 can match just at the start, which makes this a
        // prefix test.
        if (log.message.rfind("Unable to find corlib type ", 0) == 0)
        {
            EXPECT_EQ(m_Fixture.CountLogs(log.message), 1) << log.message;
        }
    }
    // Whether the core library has this class is left open. The log entry is required just when
    // the lookup came back null.
    if (!common.hashtable)
    {
        EXPECT_EQ(m_Fixture.CountLogs("Unable to find corlib type System.Collections.Hashtable"), 1);
    }
}

TEST_F(MonoManagerTest, FindClassByAssembly)
{
    MonoManager& manager = m_Fixture.Manager();
    ScriptingClassPtr player = ScriptingManagerFixture::GameClass("Player");
    ScriptingClassPtr monoBehaviour = ScriptingManagerFixture::CoreClass("MonoBehaviour");
    const ClassLookupCase cases[] = {
        {"mscorlib.dll", "System", "Int32", ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Int32")},
        {"Game.dll", "", "Player", player},
        {"Game", "", "Player", player},
        // The first listed assembly also reaches the module assemblies after it.
        {"VelmoEngine.dll", "VelmoEngine", "MonoBehaviour", monoBehaviour},
        {"VelmoEngine", "", "Player", player},
        // Other assemblies do not.
        {"VelmoEngine.CoreModule.dll", "", "Player", nullptr},
        {"Game.dll", "VelmoEngine", "MonoBehaviour", nullptr},
        {"Missing.dll", "", "Player", nullptr},
        {"mscorlib.dll", "", "Player", nullptr},
    };
    // The assembly and class are streamed so that a failing row can be told from the others.
    for (const ClassLookupCase& c : cases)
        EXPECT_EQ(manager.FindClass(c.assembly, c.nameSpace, c.className), c.expected) << c.assembly << " " << c.className;
    EXPECT_EQ(ScriptingClassFromAssembly("Game.dll", "", "Player"), player);
    // A slash separates a nested class from the one around it. The class found carries the short
    // name "Inner" and leads back to "Outer" through its declaring type.
    ScriptingClassPtr inner = manager.FindClass("Game.dll", "Game", "Outer/Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(inner), "Inner");
    EXPECT_EQ(ScriptingClassGetDeclaringType(inner), ScriptingManagerFixture::GameClass("Outer"));
    // The match ignores the folder and the ending of the second name when the first has no ending.
    // It does not work the other way round: the last check in this test has the ending on the
    // first name alone and fails.
    EXPECT_TRUE(AssemblyNameMatches("VelmoEngine", "Managed/VelmoEngine.dll"));
    // Invocations by name look classes up the same way.
    ScriptingInvocation invocation("VelmoEngine.dll", "VelmoEngine", "VelmoSynchronizationContext", "InitializeSynchronizationContext");
    ASSERT_NE(invocation.method, nullptr);
    invocation.Invoke();
    // Start-up had already run this hook once, so the explicit call brings the count to 2.
    EXPECT_EQ(GetScriptingTestCounters().synchronizationContext, 2);
    EXPECT_FALSE(AssemblyNameMatches("VelmoEngine.dll", "VelmoEngine"));
}

TEST_F(MonoManagerTest, EngineClassLookupsGoThroughTheAssemblyList)
{
    // The wake-up looked up engine classes of the modules "Physics" (the
    // fixture's Collider type, the Collision pair) and "Physics2D", whose
    // assemblies this build does not have: only the listed assembly that is
    // missing was reported.
    for (const CapturedLog& log : m_Fixture.Logs())
    {
        if (log.message.rfind("Unable to open assembly ", 0) == 0)
        {
            EXPECT_EQ(log.message, "Unable to open assembly Missing.dll");
        }
    }
    // The loop above would also pass with no such entry at all, so this count is what proves the
    // missing assembly was reported, and just once.
    EXPECT_EQ(m_Fixture.CountLogs("Unable to open assembly Missing.dll"), 1);

    ScriptingClassPtr player = ScriptingManagerFixture::GameClass("Player");
    const ClassLookupCase cases[] = {
        // Only the manager's lookup lets the first listed assembly reach the
        // classes of the assemblies after it.
        {"VelmoEngine.dll", "", "Player", player},
        {"VelmoEngine.CoreModule.dll", "", "Player", nullptr},
        {"Game", "", "Player", player},
        {"Game.dll", "Game", "Outer/Inner", ScriptingClassFromAssembly("Game.dll", "Game", "Outer/Inner")},
        {"Game.dll", "Game", "Outer/Missing", nullptr},
        {"Missing.dll", "", "Player", nullptr},
        {"VelmoEngine.PhysicsModule.dll", "VelmoEngine", "Collider", nullptr},
    };
    // Start-up has already logged the missing assembly. Clearing here makes the empty check at the
    // end speak for the lookups alone, which must stay silent even when they find nothing.
    LogCapture::Clear();
    for (const ClassLookupCase& c : cases)
        EXPECT_EQ(FindScriptingClass(c.assembly, c.nameSpace, c.className), c.expected) << c.assembly << " " << c.className;
    // The nested row takes its expected value from another lookup. If both returned null the row
    // would still pass, so the value is checked here.
    EXPECT_NE(cases[3].expected, nullptr);
    // The arguments are a class name and a module name. A module whose assembly is absent gives
    // null rather than an error.
    EXPECT_EQ(FindEngineClass("Component", "Core"), ScriptingManagerFixture::CoreClass("Component"));
    EXPECT_EQ(FindEngineClass("Collider", "Physics"), nullptr);
    EXPECT_EQ(FindEngineClass("Collision2D", "Physics2D"), nullptr);
    // The streamed message is evaluated just when the check fails, so indexing entry 0 does not
    // touch an empty list on success.
    EXPECT_TRUE(m_Fixture.Logs().empty()) << m_Fixture.Logs()[0].message;
}

namespace
{
// Managed test class whose constructor leaves a trace in the object: the counter tells how many
// times Construct ran on it.
class Counted : public XentraObject
{
public:
    int32_t constructed = 0;
    void Construct() { ++constructed; }
};
// Its Construct hides the base one without calling it, and raises before changing anything. A
// counter of 1 on such an object can therefore come just from the base constructor being run
// separately.
class Refuses : public Counted
{
public:
    void Construct() { xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, "no default")); }
};

XentraClass* ConstructorTestClass(const char* name)
{
    // The static initializer runs once per process, so the assembly is declared and opened a
    // single time however many tests ask for a class. The class lookup itself is repeated on each
    // call.
    static XentraImage* image = [] {
        xentra_declare_assembly("ConstructorTest.dll", [](XentraImage* target) {
            // Counted is registered before Refuses, which names it as its base. Each binds its own
            // Construct as the constructor.
            XentraClassBuilder<Counted, XentraObject>(target, "Tests", "Counted")
                .Field("constructed", &Counted::constructed)
                .Constructor(&Counted::Construct);
            XentraClassBuilder<Refuses, Counted>(target, "Tests", "Refuses").Constructor(&Refuses::Construct);
        });
        return xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "ConstructorTest.dll"));
    }();
    return xentra_class_from_name(image, "Tests", name);
}
} // namespace

TEST_F(MonoManagerTest, DefaultConstructorsRunAndMethodsAreFoundByAssembly)
{
    // A null object must be accepted; getting past this call is the whole check.
    ScriptingObjectRunDefaultConstructor(nullptr);
    Counted* counted = static_cast<Counted*>(ScriptingObjectNew(ConstructorTestClass("Counted")));
    ASSERT_NE(counted, nullptr);
    // Creating the object does not run its constructor. The count is 1 after this call and would
    // be 2 if creation had run it as well.
    ScriptingObjectRunDefaultConstructor(counted);
    EXPECT_EQ(counted->constructed, 1);

    // The base constructor ran before the one that raised; the raise is
    // logged once, and the object is still there to use.
    LogCapture::Clear();
    Refuses* refuses = static_cast<Refuses*>(ScriptingObjectNew(ConstructorTestClass("Refuses")));
    ASSERT_NE(refuses, nullptr);
    ScriptingObjectRunDefaultConstructor(refuses);
    EXPECT_EQ(refuses->constructed, 1);
    // (This fixture's engine assembly cannot turn the error into text.)
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].mode, kManagedExceptionLogMode);

    ScriptingClassPtr player = ScriptingManagerFixture::GameClass("Player");
    ScriptingMethodPtr update = ScriptingFindMethodByName(player, "Update");
    ASSERT_NE(update, nullptr);
    // Rows pair an assembly, class and method name with the method expected. A null method name is
    // allowed and finds nothing, just like an unknown one.
    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* className;
        const char* methodName;
        ScriptingMethodPtr expected;
    } cases[] = {
        {"Game.dll", "", "Player", "Update", update},
        {"VelmoEngine.dll", "", "Player", "Update", update},
        {"Game.dll", "", "Player", "Missing", nullptr},
        {"Game.dll", "", "Player", nullptr, nullptr},
        {"Missing.dll", "", "Player", "Update", nullptr},
        // The runtime has this assembly, but the manager's list does not.
        {"ConstructorTest.dll", "Tests", "Counted", ".ctor", nullptr},
    };
    // Shows that the class does have a ".ctor" method, so the null in the last row comes from the
    // assembly not being listed and not from a missing method.
    EXPECT_NE(ScriptingFindMethodByName(ConstructorTestClass("Counted"), ".ctor"), nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(ScriptingFindMethodInAssembly(c.assembly, c.nameSpace, c.className, c.methodName), c.expected)
            << c.assembly << " " << c.className;
}

TEST_F(MonoManagerTest, NativeTypeMapsAndInstantiation)
{
    MonoManager& manager = m_Fixture.Manager();
    ScriptingClassPtr single = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Single");
    // Basic managed types map to pseudo types, here Single to float. A script class such as Player
    // has no native type and gives null.
    EXPECT_EQ(manager.GetNativeTypeForClass(single), GetPseudoType(kPseudoTypeFloat));
    EXPECT_EQ(manager.GetNativeTypeForClass(ScriptingManagerFixture::GameClass("Player")), nullptr);
    EXPECT_EQ(manager.GetClassForNativeType(FindTypeByName("Component")), ScriptingManagerFixture::CoreClass("Component"));
    // A native type without a managed twin maps to its base's class, and the
    // class still stands for the base type only.
    EXPECT_EQ(manager.GetClassForNativeType(FindTypeByName("Collider")), ScriptingManagerFixture::CoreClass("Component"));
    EXPECT_EQ(manager.GetNativeTypeForClass(ScriptingManagerFixture::CoreClass("Component")), FindTypeByName("Component"));

    // A null class yields a null object instead of a failure, so callers can pass on the result of
    // a lookup that found nothing.
    EXPECT_EQ(manager.InstantiateClass(nullptr), nullptr);
    ScriptingObjectPtr settings = manager.InstantiateClass(ScriptingManagerFixture::GameClass("Settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(settings), ScriptingManagerFixture::GameClass("Settings"));
}

TEST_F(MonoManagerTest, PersistentFormRoundTripsAndDescribesItself)
{
    MonoManager& manager = m_Fixture.Manager();
    // Scripts are kept sorted and without duplicates: adding 12, -4 and 12 again leaves -4, 12.
    manager.AddScript(12);
    manager.AddScript(-4);
    manager.AddScript(12);
    ASSERT_EQ(manager.GetScripts().size(), 2u);
    EXPECT_EQ(manager.GetScripts()[0], -4);

    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(manager, data, kNoTransferInstructionFlags));
    // Two scripts as (id, path id 0), five names, five kinds.
    const UInt8 head[] = {2, 0, 0, 0, 0xfc, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0};
    // Must hold before the compare below, which reads that many bytes from the data.
    ASSERT_GT(data.size(), sizeof(head));
    EXPECT_EQ(memcmp(data.data(), head, sizeof(head)), 0);

    // A second manager is read into, so the values checked next must have come from the bytes and
    // not from the original.
    MonoManager* copy = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    EXPECT_EQ(copy->GetScripts().size(), 2u);
    EXPECT_EQ(copy->GetScripts()[1], 12);
    ASSERT_EQ(copy->GetAssemblyNames().size(), 5u);
    EXPECT_EQ(copy->GetAssemblyNames()[4], core::string("Game.dll"));
    EXPECT_EQ(copy->GetAssemblyTypes().size(), 5u);

    // Scripts stored out of order or more than once read as the sorted set
    // that adding a script keeps.
    {
        const int32_t stored[] = {12, -4, 12, 7};
        dynamic_array<UInt8> unsorted(kMemTempAlloc);
        // The count includes the duplicate, because it tells the reader how many entries follow
        // and not how many will be kept.
        const int32_t count = 4;
        unsorted.insert(unsorted.end(), reinterpret_cast<const UInt8*>(&count), reinterpret_cast<const UInt8*>(&count) + 4);
        for (int32_t id : stored)
        {
            // An entry is a 4-byte id followed by an 8-byte path id, 12 bytes together.
            const int64_t pathID = 0;
            unsorted.insert(unsorted.end(), reinterpret_cast<const UInt8*>(&id), reinterpret_cast<const UInt8*>(&id) + 4);
            unsorted.insert(unsorted.end(), reinterpret_cast<const UInt8*>(&pathID), reinterpret_cast<const UInt8*>(&pathID) + 8);
        }
        // Skips the original script list, 4 bytes of count plus two entries of 12, or 28 bytes.
        // The names and kinds behind it are reused unchanged, so the stream is complete again.
        unsorted.insert(unsorted.end(), data.begin() + 4 + 2 * 12, data.end());
        ASSERT_TRUE(ReadObjectFromMemory(*copy, unsorted, kNoTransferInstructionFlags));
        // Reading 12, -4, 12, 7 must leave -4, 7, 12, and then 9 lands between 7 and 12. If the
        // stored order were kept, the sorted insert would have no valid order to search and the
        // result would differ.
        copy->AddScript(9);
        const dynamic_array<int32_t>& scripts = copy->GetScripts();
        EXPECT_EQ(std::vector<int32_t>(scripts.begin(), scripts.end()), (std::vector<int32_t>{-4, 7, 9, 12}));
        // Puts the copy back to -4, 12, which the remapping checks further down count on.
        ASSERT_TRUE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));
    }

    // A cut stream is refused.
    data.resize_uninitialized(data.size() - 3);
    EXPECT_FALSE(ReadObjectFromMemory(*copy, data, kNoTransferInstructionFlags));

    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(manager, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ(tree.Root().Type(), "MonoManager");
    EXPECT_EQ(tree.Root().Version(), 3);
    const char* names[] = {"m_Scripts", "m_AssemblyNames", "m_AssemblyTypes"};
    const char* types[] = {"set", "vector", "vector"};
    TypeTreeIterator field = tree.Root().Children();
    // Fields must appear in the order they are stored. After the third one the iterator has to be
    // null, so an added field makes the test fail.
    for (int i = 0; i < 3; ++i, field = field.Next())
    {
        // Stops the test before the name and type are read from an iterator that has run out.
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), names[i]);
        EXPECT_STREQ(field.Type(), types[i]);
    }
    EXPECT_TRUE(field.IsNull());
    // Goes from the first field, m_Scripts, to its child, to that node's first child and then to
    // the sibling, which describes one element of the set.
    EXPECT_STREQ(tree.Root().Children().Children().Children().Next().Type(), "PPtr<MonoScript>");

    // Remapping rewrites the script references.
    struct Shift : GenerateIDFunctor
    {
        // Adds a fixed amount so that a rewritten id is easy to recognise: -4 becomes 96 and 12
        // becomes 112. Equal shifts also keep the ids sorted.
        SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override { return instanceID + 100; }
    } shift;
    PPtrRemapper remapper(kNoTransferInstructionFlags, true);
    // Passed by address, so the functor has to live until the transfer is done.
    remapper.SetGenerateIDFunctor(&shift);
    copy->VirtualRedirectTransfer(remapper);
    EXPECT_EQ(copy->GetScripts()[0], 96);
    EXPECT_EQ(copy->GetScripts()[1], 112);
    // The remapper changes references to objects; the names go through the same transfer and keep
    // their number.
    EXPECT_EQ(copy->GetAssemblyNames().size(), 5u);

    // The copy took game manager slot 5 when it was made; give it back.
    DestroyObject(copy);
    SetGameManager(kMonoManager, &manager);
}
} // namespace

/*
 * Checks the per-class script caches against running scripting code: how a class is typed, which
 * method fills which slot, what is logged on a refusal and who frees a cache. A fixture starts the
 * scripting manager before a test, and tests mostly take caches through it as a behaviour would,
 * by acquiring and then retaining. A cache is shared through the manager's registry, so reference
 * counts and registry lookups are the usual evidence. Later tests empty the registry, drop the
 * manager or run a second thread to check ownership and locking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "tests/ScriptingManager/ScriptingTestAssemblies.h"

// A message of this test with a bool parameter.
MessageIdentifier kTestPause("OnTestPause", MessageIdentifier::kSendToScripts, GetPseudoType(kPseudoTypeBool));

namespace
{
class MonoScriptCacheTest : public testing::Test
{
protected:
    void SetUp() override { m_Fixture.Start(); }
    void TearDown() override
    {
        // The holds go back while the manager still runs, so its registry sees the last release of
        // a class. After Stop the caches would have outlived their registry, a case with a test of
        // its own.
        for (MonoScriptCache* cache : m_Held)
            ReleaseMonoScriptCache(cache);
        m_Fixture.Stop();
    }

    // A cache held for the test, as a behaviour holds it.
    MonoScriptCache* Hold(const char* className)
    {
        // One entry in m_Held stands for one retain. Holding a class twice lists the shared cache
        // twice, and TearDown then releases it twice, which keeps the count balanced.
        MonoScriptCache* cache = AcquireAndRetainMonoScriptCache(ScriptingManagerFixture::GameClass(className), false, nullptr, 0);
        m_Held.push_back(cache);
        return cache;
    }
    const char* SlotMethodName(MonoScriptCache* cache, int slot)
    {
        // An empty slot gives a null name, which EXPECT_STREQ reports as a mismatch instead of
        // crashing on it.
        ScriptingMethodPtr method = cache->GetMethod(slot);
        return method ? ScriptingMethodGetName(method) : nullptr;
    }
    ScriptingClassPtr SlotClass(MonoScriptCache* cache, int slot)
    {
        ScriptingMethodPtr method = cache->GetMethod(slot);
        return method ? ScriptingMethodGetClass(method) : nullptr;
    }
    ScriptingMethodPtr Message(MonoScriptCache* cache, const MessageIdentifier& message)
    {
        dynamic_array<MessageIdentifier*>& all = GetMessageIdentifiers();
        // Identifiers are matched by address. A message's slot is kMessageSlotsStart plus its
        // messageIndex, or plus its position in the list while that index is negative: the
        // identifier at position 4 with index -1 uses kMessageSlotsStart + 4.
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == &message)
                return cache->GetMethod(kMessageSlotsStart + (message.messageIndex >= 0 ? message.messageIndex : static_cast<int>(i)));
        return nullptr;
    }

    ScriptingManagerFixture m_Fixture;
    std::vector<MonoScriptCache*> m_Held;
};

TEST_F(MonoScriptCacheTest, ScriptTypesOfClassKinds)
{
    // The interface is expected as ScriptTypeAbstract, not as ScriptTypeInterface, and the generic
    // class is named with its arity suffix, as the runtime names it.
    struct Case
    {
        const char* className;
        int32_t type;
    } cases[] = {
        {"Player", ScriptTypeMonoBehaviour}, {"Settings", ScriptTypeScriptableObject}, {"PlainClass", ScriptTypeNotDerived},
        {"AbstractScript", ScriptTypeAbstract}, {"IThing", ScriptTypeAbstract}, {"GenericScript`1", ScriptTypeGeneric},
    };
    for (const Case& c : cases)
    {
        MonoScriptCache* cache = Hold(c.className);
        ASSERT_NE(cache->klass, nullptr) << c.className;
        EXPECT_EQ(cache->scriptType, c.type) << c.className;
        // The key is the class pointer widened to 64 bits with every bit flipped: a class at
        // 0x1000 has the key 0xFFFFFFFFFFFFEFFF.
        EXPECT_EQ(cache->key, ~static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cache->klass)));
        // Only valid scripts get a method table.
        EXPECT_EQ(cache->methods.empty(), !IsValidScriptType(c.type)) << c.className;
    }
    // A null class still yields a cache, so callers get an object to ask for the type instead of a
    // null pointer. It counts holds like the others and goes to TearDown.
    MonoScriptCache* missing = AcquireAndRetainMonoScriptCache(nullptr, false, nullptr, 0);
    m_Held.push_back(missing);
    EXPECT_EQ(missing->scriptType, ScriptTypeMissing);
    EXPECT_TRUE(missing->methods.empty());
}

TEST_F(MonoScriptCacheTest, FixedSlotsFollowTheirRules)
{
    MonoScriptCache* player = Hold("Player");
    // The table is the fixed slots followed by one slot for each registered message identifier, so
    // its size grows with the registered messages, not with the methods the class declares.
    EXPECT_EQ(player->methods.size(), kMessageSlotsStart + GetMessageIdentifiers().size());
    EXPECT_STREQ(SlotMethodName(player, kUpdate), "Update");
    // Coroutine start methods go to the delayed-start slots only, silently.
    EXPECT_EQ(player->GetMethod(kStart), nullptr);
    EXPECT_EQ(player->GetMethod(kMain), nullptr);
    EXPECT_STREQ(SlotMethodName(player, kCoroutineStart), "Start");
    EXPECT_STREQ(SlotMethodName(player, kCoroutineMain), "Main");
    EXPECT_EQ(player->GetMethod(kLateUpdate), nullptr);
    EXPECT_EQ(m_Fixture.CountLogs("Script error (Player): Start() can not be a coroutine."), 0);

    // The most derived declaration wins; a base declaration is inherited.
    EXPECT_EQ(SlotClass(Hold("Redeclares"), kUpdate), ScriptingManagerFixture::GameClass("Redeclares"));
    // The slot keeps the method as the base class declares it, so the class read back from the
    // method is Player and not Inherits.
    EXPECT_EQ(SlotClass(Hold("Inherits"), kUpdate), ScriptingManagerFixture::GameClass("Player"));
    // Static methods are not message methods.
    EXPECT_EQ(Hold("StaticUpdate")->GetMethod(kUpdate), nullptr);

    // Building the earlier caches may have logged, so the list is emptied here. The exact counts
    // and the loop over the logs below then see messages from BadMethods alone.
    m_Fixture.Logs().clear();
    MonoScriptCache* bad = Hold("BadMethods");
    // A refused method leaves its slot null, as if the class had not declared it, so it can't be
    // called through the cache.
    EXPECT_EQ(bad->GetMethod(kUpdate), nullptr);
    EXPECT_EQ(bad->GetMethod(kLateUpdate), nullptr);
    EXPECT_EQ(bad->GetMethod(kRenderImageFilter), nullptr);
    // Update is refused for having parameters, LateUpdate for its coroutine return type and
    // OnRenderImage for its parameter types. The texts are compared whole, so the differing
    // spacing after "Script error" matters.
    const char* expected[] = {
        "Script error (BadMethods): Update() can not take parameters.",
        "Script error (BadMethods): LateUpdate() can not be a coroutine.",
        ("Script error(BadMethods): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and RenderTexture.\n"
         "The function will be ignored."),
    };
    for (const char* text : expected)
        EXPECT_EQ(m_Fixture.CountLogs(text), 1) << text;
    for (const CapturedLog& log : m_Fixture.Logs())
    {
        EXPECT_EQ(log.mode, 2052) << log.message;
        EXPECT_EQ(log.file, "Runtime/Mono/MonoScriptCache") << log.message;
    }
    // System.Object parameters pass the check whatever class is expected.
    EXPECT_STREQ(SlotMethodName(bad, kAudioFilterRead), "OnAudioFilterRead");
    EXPECT_EQ(m_Fixture.CountLogs("Script error(BadMethods): OnAudioFilterRead.\nThe function parameters have to be of type: "
                                  "Single[] and Int32.\nThe function will be ignored."),
              0);

    EXPECT_STREQ(SlotMethodName(Hold("ImageEffect"), kRenderImageFilter), "OnRenderImage");
}

TEST_F(MonoScriptCacheTest, ParameterCheckCountsParameters)
{
    ScriptingClassPtr klass = ScriptingManagerFixture::GameClass("ImageEffect");
    ScriptingMethodPtr method = ScriptingFindMethodByName(klass, "OnRenderImage");
    ScriptingClassPtr renderTexture = ScriptingManagerFixture::CoreClass("RenderTexture");
    // The expected classes are a list ended by nullptr, and its length is the required parameter
    // count. Two classes match the two parameters of OnRenderImage; the next call lists one, so
    // the count check fails before types matter and the log asks for exactly 1.
    EXPECT_TRUE(CheckScriptMethodParameters(method, klass, renderTexture, renderTexture, nullptr));
    EXPECT_FALSE(CheckScriptMethodParameters(method, klass, renderTexture, nullptr));
    EXPECT_EQ(m_Fixture.CountLogs("Script error (ImageEffect): OnRenderImage.\nThe function must have exactly 1 parameters.\n"
                                  "The function will be ignored."),
              1);
}

TEST_F(MonoScriptCacheTest, MessageMethodsFollowTheMessageRules)
{
    // The parameter types are bound before Hold, because building the Player cache checks its
    // message methods against them.
    BindModuleMessageParameterTypes();
    m_Fixture.Logs().clear();
    MonoScriptCache* player = Hold("Player");
    // A base class of the message's parameter type, and System.Object, pass.
    EXPECT_NE(Message(player, kEnterTrigger), nullptr);
    EXPECT_NE(Message(player, kEnterContact), nullptr);
    struct Refused
    {
        // Kept as a reference because Message compares addresses. A copied identifier would not be
        // found in the list, and its null result would look like a refusal.
        const MessageIdentifier& message;
        const char* text;
    } refused[] = {
        {kTestPause, "Script error: OnTestPause\nThis message parameter has to be of type: bool\nThe message will be ignored."},
        {kParticleTriggerEvent, "Script error: OnParticleTrigger\nThe message may not have any parameters.\nThe message will be ignored."},
        {kJointBreakEvent, "Script error: OnJointBreak\nThe message must have 0 or 1 parameters.\nThe message will be ignored."},
    };
    // Each refusal has two effects: the slot stays null and the text is logged once. The three
    // cases cover a parameter of the wrong type, a parameter where none is allowed and more than
    // the one optional parameter.
    for (const Refused& r : refused)
    {
        EXPECT_EQ(Message(player, r.message), nullptr) << r.message.name;
        EXPECT_EQ(m_Fixture.CountLogs(r.text), 1) << r.text;
    }
}

// OnLevelWasLoaded takes the build index of the loaded scene.
TEST_F(MonoScriptCacheTest, OnLevelWasLoadedTakesItsBuildIndex)
{
    m_Fixture.Logs().clear();
    MonoScriptCache* listener = Hold("LevelListener");
    EXPECT_NE(Message(listener, kLevelWasLoaded), nullptr);
    EXPECT_EQ(m_Fixture.CountLogs("Script error: OnLevelWasLoaded\nThe message may not have any parameters.\nThe message will be ignored."), 0);
}

TEST_F(MonoScriptCacheTest, ExecutionOrderComesFromTheScriptOrTheClassDefault)
{
    // An order of 0, which Hold passes, leaves the choice to the class: Ordered brings its own 42,
    // while Player has none and stays at 0.
    EXPECT_EQ(Hold("Ordered")->executionOrder, 42);
    EXPECT_EQ(Hold("Player")->executionOrder, 0);
    // An order other than 0 is taken from the caller, negative values included.
    MonoScriptCache* explicitOrder = AcquireAndRetainMonoScriptCache(ScriptingManagerFixture::GameClass("Settings"), false, nullptr, -5);
    m_Held.push_back(explicitOrder);
    EXPECT_EQ(explicitOrder->executionOrder, -5);
}

TEST_F(MonoScriptCacheTest, RegistrySharesACacheWhileItIsHeld)
{
    ScriptingClassPtr klass = ScriptingManagerFixture::GameClass("Player");
    // Acquire alone neither registers the cache nor counts as a hold. After the first Retain the
    // count is 2, one for the registry's entry and one for the holder.
    MonoScriptCache* first = AcquireMonoScriptCache(klass, false, nullptr, 0);
    RetainMonoScriptCache(first);
    EXPECT_EQ(first->refCount.load(), 2);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(klass), first);

    // The registered cache is found again, and the nonzero order is written into it. Since the
    // cache is shared, the order changes from 0 to 7 for the first holder too.
    MonoScriptCache* again = AcquireMonoScriptCache(klass, false, nullptr, 7);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->executionOrder, 7);
    // The second hold raises the count from 2 to 3 and its release brings it back to 2, so the
    // entry must survive while first is held.
    RetainMonoScriptCache(again);
    ReleaseMonoScriptCache(again);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(klass), first);

    // The last holder's release frees it; the next acquire builds afresh.
    ReleaseMonoScriptCache(first);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(klass), nullptr);
    // A new address would prove nothing here, as freed memory can be handed out again. The count
    // of 2 and the registry size of 1 show a single new entry with a single holder.
    MonoScriptCache* fresh = AcquireAndRetainMonoScriptCache(klass, false, nullptr, 0);
    m_Held.push_back(fresh);
    EXPECT_EQ(fresh->refCount.load(), 2);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Size(), 1u);
}

// The release hook is a plain function pointer without a context argument, so the count lives in a
// global. Tests set it to 0 before they rely on it.
int s_CommandCachesFreed = 0;
// The argument must not be read: the tests pass the address of a MonoScriptCache cast to this
// type, not a real ScriptCommandCache.
void CountCommandCacheRelease(ScriptCommandCache*) { ++s_CommandCachesFreed; }

TEST_F(MonoScriptCacheTest, ACacheBuiltBesideTheRegisteredOneIsFreedByItsLastHolder)
{
    ScriptingClassPtr klass = ScriptingManagerFixture::GameClass("Settings");
    // Two holders acquire before either retains: the second gets its own copy.
    MonoScriptCache* first = AcquireMonoScriptCache(klass, false, nullptr, 0);
    MonoScriptCache* second = AcquireMonoScriptCache(klass, false, nullptr, 0);
    ASSERT_NE(first, second);
    // The first Retain puts its cache into the registry. The second finds the class taken and
    // leaves that entry alone, so second is owned by its holders only.
    RetainMonoScriptCache(first);
    RetainMonoScriptCache(second);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(klass), first);

    // The commands a cache holds are released with it.
    s_CommandCachesFreed = 0;
    SetScriptCommandCacheRelease(&CountCommandCacheRelease);
    first->scriptCommandCache = reinterpret_cast<ScriptCommandCache*>(first);
    second->scriptCommandCache = reinterpret_cast<ScriptCommandCache*>(second);
    // With no registry entry behind it, second is freed by this release, which must not remove the
    // entry that belongs to first.
    ReleaseMonoScriptCache(second);
    EXPECT_EQ(s_CommandCachesFreed, 1);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Find(klass), first);
    ReleaseMonoScriptCache(first);
    EXPECT_EQ(s_CommandCachesFreed, 2);
    EXPECT_EQ(m_Fixture.Manager().GetScriptCaches().Size(), 0u);
    // The hook stays installed beyond this test unless it is reset, and would then count releases
    // in later ones.
    SetScriptCommandCacheRelease(nullptr);
}

TEST_F(MonoScriptCacheTest, HoldersThatOutliveTheRegistryFreeTheCacheWithTheLastRelease)
{
    // The registry lets go of its caches while two holders of one class still
    // hold it: emptied in place, or gone with its manager.
    const char* const kRegistryGoes[] = {"cleared", "manager destroyed"};
    ScriptingClassPtr klass = ScriptingManagerFixture::GameClass("Player");
    SetScriptCommandCacheRelease(&CountCommandCacheRelease);
    // The destroying pass has to come last, because it stops the fixture and leaves no registry
    // for another round to acquire from.
    for (const char* how : kRegistryGoes)
    {
        SCOPED_TRACE(how);
        s_CommandCachesFreed = 0;
        MonoScriptCache* first = AcquireAndRetainMonoScriptCache(klass, false, nullptr, 0);
        MonoScriptCache* second = AcquireAndRetainMonoScriptCache(klass, false, nullptr, 0);
        ASSERT_EQ(first, second);
        first->scriptCommandCache = reinterpret_cast<ScriptCommandCache*>(first);
        if (std::string(how) == "cleared")
            m_Fixture.Manager().GetScriptCaches().Clear();
        else
            m_Fixture.Stop();

        // One holder remains after this release, so the cache must still be readable without its
        // registry: nothing is freed yet, and the class and type are read from it.
        ReleaseMonoScriptCache(first);
        EXPECT_EQ(s_CommandCachesFreed, 0);
        EXPECT_EQ(second->klass, klass);
        EXPECT_EQ(second->scriptType, ScriptTypeMonoBehaviour);
        ReleaseMonoScriptCache(second);
        EXPECT_EQ(s_CommandCachesFreed, 1);
    }
    SetScriptCommandCacheRelease(nullptr);
}

// A manager already out of the manager table but not yet destroyed (as at
// shut-down, when the table is emptied before the objects go): its last
// holder's release leaves the cache to the registry, which frees it when it
// is cleared, instead of freeing it under the registry's entry.
TEST_F(MonoScriptCacheTest, AReleaseWithoutAReachableManagerLeavesARegisteredCacheToItsRegistry)
{
    ScriptingClassPtr klass = ScriptingManagerFixture::GameClass("Player");
    SetScriptCommandCacheRelease(&CountCommandCacheRelease);
    s_CommandCachesFreed = 0;
    MonoScriptCache* cache = AcquireAndRetainMonoScriptCache(klass, false, nullptr, 0);
    cache->scriptCommandCache = reinterpret_cast<ScriptCommandCache*>(cache);
    // The reference is taken while the manager can still be reached through the table. It stays
    // valid because only the table entry is removed, not the manager.
    MonoScriptCacheRegistry& registry = m_Fixture.Manager().GetScriptCaches();
    ASSERT_EQ(registry.Find(klass), cache);
    ScriptingManager* manager = GetScriptingManagerPtr();
    SetGameManager(kMonoManager, nullptr);
    ReleaseMonoScriptCache(cache);
    EXPECT_EQ(s_CommandCachesFreed, 0) << "still the registry's";
    // The manager goes back into the table before TearDown, so the fixture stops with the same
    // state it started with. Clearing the registry then drops its own hold, the last one, and the
    // count goes from 0 to 1.
    SetGameManager(kMonoManager, manager);
    registry.Clear();
    EXPECT_EQ(s_CommandCachesFreed, 1);
    EXPECT_EQ(registry.Size(), 0u);
    SetScriptCommandCacheRelease(nullptr);
}

TEST_F(MonoScriptCacheTest, RegistryStaysConsistentUnderTwoThreads)
{
    // The loading thread resolves script classes while the main thread
    // creates and destroys behaviours of the same classes.
    ScriptingClassPtr classes[] = {ScriptingManagerFixture::GameClass("Player"), ScriptingManagerFixture::GameClass("Settings")};
    MonoScriptCacheRegistry& registry = m_Fixture.Manager().GetScriptCaches();
    std::atomic<bool> go(false);
    auto churn = [&](int seed) {
        // Both threads spin until the flag is set, so that their loops overlap instead of one
        // finishing while the other is starting.
        while (!go.load())
        {
        }
        for (int i = 0; i < 300; ++i)
        {
            // The seeds put the threads on opposite classes at equal i: at i = 0 the main thread
            // takes Player and the loader Settings, at i = 1 they swap. As they drift apart they
            // also meet on one class, where a last release can race with an acquire.
            MonoScriptCache* cache = registry.AcquireAndRetain(classes[(i + seed) & 1], false, nullptr, 0);
            EXPECT_EQ(cache->klass, classes[(i + seed) & 1]);
            // The registry and this thread's own hold make at least 2. The other thread may add a
            // third, so the exact value can't be checked.
            EXPECT_GE(cache->refCount.load(), 2);
            registry.Release(cache);
        }
    };
    // A thread has to be attached to the scripting domain before it works with the runtime, so the
    // loader does the same for itself.
    ScriptingThreadAttach(ScriptingGetDomain());
    std::thread loader([&] {
        ScriptingThreadAttach(ScriptingGetDomain());
        churn(1);
    });
    go = true;
    churn(0);
    loader.join();
    // Each round releases what it acquired, so a leftover entry would mean a lost release or a
    // duplicate registration.
    EXPECT_EQ(registry.Size(), 0u);
}

TEST_F(MonoScriptCacheTest, ExecutionOrderIsReadWhileTheLoadingThreadSetsIt)
{
    // A behaviour joining its managers reads its cache's order without the
    // registry's lock while the loading thread resolves the same script.
    ScriptingClassPtr klass = ScriptingManagerFixture::GameClass("Player");
    MonoScriptCacheRegistry& registry = m_Fixture.Manager().GetScriptCaches();
    // This hold keeps one cache registered throughout, so the loader's rounds find it and write 7
    // into it instead of building and freeing their own.
    MonoScriptCache* held = registry.AcquireAndRetain(klass, false, nullptr, 0);
    std::atomic<bool> done(false);
    ScriptingThreadAttach(ScriptingGetDomain());
    std::thread loader([&] {
        ScriptingThreadAttach(ScriptingGetDomain());
        for (int i = 0; i < 300; ++i)
            registry.Release(registry.AcquireAndRetain(klass, false, nullptr, 7));
        done = true;
    });
    int32_t order = 0;
    while (!done.load())
        order = held->executionOrder;
    loader.join();
    // The last value read may come from before or after the loader's write, so 0 and 7 are both
    // right; another number would be a torn read. Once the thread is joined, only 7 is left.
    EXPECT_TRUE(order == 0 || order == 7) << order;
    EXPECT_EQ(held->executionOrder, 7);
    registry.Release(held);
    EXPECT_EQ(registry.Size(), 0u);
}

// The messages depend on the type and name alone, so no scripting fixture is started. An empty
// class name is shown as 'Unknown', the missing-script text leaves the name out, and a valid type
// gives an empty string.
TEST(MonoScriptCacheText, ScriptTypeErrorMessages)
{
    struct Case
    {
        int32_t type;
        const char* className;
        const char* text;
    } cases[] = {
        {ScriptTypeNotInitialized, "A", "The class named 'A' is not yet initialized!"},
        {ScriptTypeNotDerived, "A", "The class named 'A' is not derived from MonoBehaviour or ScriptableObject!"},
        {ScriptTypeClassDoesNotExist, "", "The class named 'Unknown' does not exist!"},
        {ScriptTypeAbstract, "A", "The class named 'A' is abstract. The script class can't be abstract!"},
        {ScriptTypeInterface, "A", "The class named 'A' is an interface. The script can't be an interface!"},
        {ScriptTypeGeneric, "A", "The class named 'A' is generic. Generic MonoBehaviours are not supported!"},
        {ScriptTypeMissing, "A", "The referenced script on this Behaviour is missing!"},
        {ScriptTypeMonoBehaviour, "A", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetScriptTypeErrorMessage(c.type, c.className).c_str(), c.text);
}
} // namespace

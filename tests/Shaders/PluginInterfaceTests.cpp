/*
 * Exercises the plugin-facing side of the shader runtime: the interface registry, device event
 * listeners, render plugin records and shader compiler extensions. The callbacks handed to the
 * runtime are plain functions, so they report through file-level variables that a test sets or
 * resets before it dispatches and reads afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class PluginInterfaceTest : public ShaderTest
{
};

// Starts at -1 because 0 is a real event id; the dispatch of event 0 below could otherwise not be
// told from no call.
int s_LastEvent = -1;
int s_EventCount = 0;
void Listener(int32_t type)
{
    s_LastEvent = type;
    ++s_EventCount;
}
void OtherListener(int32_t) {}

// The answer Query gives next, set by the test, while s_Queries shows whether the plugin was asked
// at all.
bool s_QueryAnswer = false;
int s_Queries = 0;
bool Query(int32_t)
{
    ++s_Queries;
    return s_QueryAnswer;
}
bool AlwaysTrue(int32_t) { return true; }
int s_NotifiedEvent = -1;
void OnEvent(int32_t id, void*) { s_NotifiedEvent = id; }
}

TEST_F(PluginInterfaceTest, RegistryFindsTheGraphicsInterface)
{
    PluginInterfaceRegistryTable* registry = GetPluginInterfaceRegistry();
    auto* graphics = static_cast<PluginGraphicsInterface*>(registry->FindInterfaceByParts(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(graphics, registry->FindInterface(&kPluginGraphicsInterfaceGUID));
    // Both 64-bit halves of the key have to match; a right first half with another second half
    // finds nothing.
    EXPECT_EQ(nullptr, registry->FindInterfaceByParts(0x7CBA0A9CA4DDB544ull, 1));

    int first = 1, second = 2;
    registry->AddInterfaceByParts(5, 6, &first);
    // The first registration of a key wins: adding &second under (5, 6) leaves &first in place.
    registry->AddInterfaceByParts(5, 6, &second);
    EXPECT_EQ(&first, registry->FindInterfaceByParts(5, 6));

    EXPECT_EQ(4, graphics->QueryRendererId());
    EXPECT_EQ(14, graphics->ReserveEventIds(5));
    // The result moves on by the count of the same call, 14 + 3 = 17, not by the 5 of the call
    // before.
    EXPECT_EQ(17, graphics->ReserveEventIds(3));

    s_EventCount = 0;
    graphics->AddDeviceEventListener(Listener);
    DispatchGraphicsDeviceEvent(0, 11);
    EXPECT_EQ(11, graphics->QueryRendererId());
    EXPECT_EQ(0, s_LastEvent);
    // Removing a listener that was not added has no effect on the others. Had Listener stayed
    // registered, event 2 would raise the count to 2.
    graphics->RemoveDeviceEventListener(OtherListener);
    graphics->RemoveDeviceEventListener(Listener);
    DispatchGraphicsDeviceEvent(2, 11);
    EXPECT_EQ(1, s_EventCount);
}

TEST_F(PluginInterfaceTest, SixtySixthListenerIsRefused)
{
    PluginGraphicsInterface* graphics =
        static_cast<PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->FindInterface(&kPluginGraphicsInterfaceGUID));
    // Duplicates are kept as separate entries, so one function can fill the list and a single
    // dispatch then calls it 65 times.
    for (int i = 0; i < 65; ++i)
        graphics->AddDeviceEventListener(Listener);
    EXPECT_EQ(0, LogCapture::Count("Callback registration failed. Increase kMaxCallback."));
    graphics->AddDeviceEventListener(Listener);
    EXPECT_EQ(1, LogCapture::Count("Callback registration failed. Increase kMaxCallback."));
    s_EventCount = 0;
    DispatchGraphicsDeviceEvent(1, 11);
    EXPECT_EQ(65, s_EventCount);
}

TEST_F(PluginInterfaceTest, RenderPluginQueriesByMode)
{
    EXPECT_FALSE(QueryRenderPlugins(8, 1));
    AddRenderPlugin(RenderPluginRecord{nullptr, OnEvent, Query});
    s_QueryAnswer = false;
    s_Queries = 0;
    // Mode 0 holds while the plugin answers false, and mode 1 holds once a plugin answers true.
    // Modes 0, 1 and 2 ask Query once per call; mode 3 returns false without asking, so the count
    // stays at 3.
    EXPECT_TRUE(QueryRenderPlugins(8, 0));
    EXPECT_FALSE(QueryRenderPlugins(8, 1));
    EXPECT_FALSE(QueryRenderPlugins(8, 2));
    EXPECT_EQ(3, s_Queries);
    EXPECT_FALSE(QueryRenderPlugins(8, 3));
    EXPECT_EQ(3, s_Queries);
    // This record has no event callback, so the notification below has to pass over it and still
    // reach OnEvent.
    AddRenderPlugin(RenderPluginRecord{nullptr, nullptr, AlwaysTrue});
    EXPECT_FALSE(QueryRenderPlugins(8, 0));
    EXPECT_TRUE(QueryRenderPlugins(8, 1));
    EXPECT_EQ(5, s_Queries);
    NotifyRenderPlugins(1, nullptr);
    EXPECT_EQ(1, s_NotifiedEvent);
}

TEST_F(PluginInterfaceTest, CompilerExtensionsAndReservedKeywords)
{
    ShaderKeywordSet set;
    set.ParseString("FOG_EXP MY_RESERVED");
    EXPECT_FALSE(UsesReservedKeyword(set));
    EXPECT_FALSE(IsProgramTypeHandledByExtension(4));

    IVelmoShaderCompilerExtPluginConfigure* configure = GetShaderCompilerExtPluginConfigure();
    ASSERT_NE(nullptr, configure);
    // A null keyword is ignored and reserves nothing.
    configure->AddReservedKeyword(nullptr);
    EXPECT_FALSE(UsesReservedKeyword(set));
    configure->AddReservedKeyword("MY_RESERVED");
    EXPECT_TRUE(UsesReservedKeyword(set));
    // Parsing replaces the set's earlier keywords, so MY_RESERVED is gone although it is still
    // reserved.
    set.ParseString("FOG_EXP");
    EXPECT_FALSE(UsesReservedKeyword(set));

    // The numbers are bit masks: bit 4 of the first claims program type 4, bit 1 of the second
    // claims stage 1.
    AddShaderCompilerExtension(ShaderCompilerExtensionRecord{nullptr, 1u << 4, 1u << 1});
    EXPECT_TRUE(IsProgramTypeHandledByExtension(4));
    EXPECT_TRUE(IsProgramTypeHandledByExtension(36)); // modulo 32
    EXPECT_FALSE(IsProgramTypeHandledByExtension(5));
    EXPECT_TRUE(IsShaderStageHandledByExtension(1));
    EXPECT_FALSE(IsShaderStageHandledByExtension(0));
}

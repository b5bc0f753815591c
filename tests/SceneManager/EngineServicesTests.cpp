/*
 * These tests pin down three engine services through their public calls. The first binds
 * properties by name hash, moves a value through a bound index and then fills the property table
 * to its limit. The second checks that the debugger wait answers true once, and that profiler
 * markers chain from newest to oldest.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/SceneManager/EngineServices.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
// Both accessors ignore the object and index and share this one value, so the test can bind and
// write with a null target.
float s_Value = 0.0f;
float GetValue(Object*, int) { return s_Value; }
void SetValue(Object*, int, float v) { s_Value = v; }
}

TEST(EngineServicesTest, PropertiesBindByTheHashOfTheirNames)
{
    GenericPropertyBinding binding;
    const TypeRecord* kind = reinterpret_cast<const TypeRecord*>(&binding); // any non-null marker
    EXPECT_TRUE(binding.Register("m_Color.r", kind, &GetValue, &SetValue));
    EXPECT_TRUE(binding.Register("m_Intensity", kind, &GetValue, &SetValue));
    GenericPropertyBinding::GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Intensity", true, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Intensity", false, generic));
    EXPECT_EQ(GenericPropertyBinding::HashPropertyName("m_Intensity"), generic.attribute);
    EXPECT_FALSE(binding.GenerateBinding("m_Range", false, generic));

    Object* target = nullptr;
    int index = -1;
    ASSERT_TRUE(binding.GenerateBinding("m_Intensity", false, generic));
    EXPECT_EQ(kind, binding.BindValue(target, generic, index));
    // "m_Color.r" was registered first and took slot 0, so "m_Intensity" resolves to slot 1.
    EXPECT_EQ(1, index);
    binding.SetFloatValue(target, index, 2.5f);
    EXPECT_EQ(2.5f, binding.GetFloatValue(target, index));
    generic.isObjectReference = true;
    EXPECT_EQ(nullptr, binding.BindValue(target, generic, index));
    // The standard CRC-32 of "123456789".
    EXPECT_EQ(0xCBF43926u, GenericPropertyBinding::HashPropertyName("123456789"));

    // Two slots are already taken, so counting from 2 fills the table exactly. Repeating "p"
    // succeeds, which shows that duplicate names use up slots and are not rejected.
    for (int i = 2; i < GenericPropertyBinding::kMaxProperties; ++i)
        EXPECT_TRUE(binding.Register("p", kind, &GetValue, &SetValue));
    EXPECT_FALSE(binding.Register("one too many", kind, &GetValue, &SetValue));
}

TEST(EngineServicesTest, DebuggerWaitRunsOnceAndMarkersStackNewestFirst)
{
    BootConfigData options;
    options.Set("wait-for-native-debugger", "1");
    EXPECT_TRUE(WaitForNativeDebuggerIfRequested(options));
    EXPECT_FALSE(WaitForNativeDebuggerIfRequested(options));

    // Registration links these caller-owned nodes themselves, not copies, which is why their
    // addresses can be compared.
    ProfilerMarkerNode a, b;
    RegisterProfilerMarker(a, "GC.Collect", 13, 0);
    RegisterProfilerMarker(b, "Other", 1, 2);
    EXPECT_EQ(&b, GetFirstProfilerMarker());
    EXPECT_EQ(&a, b.next);
    EXPECT_EQ(core::string("GC.Collect"), a.name);
    EXPECT_EQ(13, a.category);
}

/*
 * Builds the maps between native types and managed classes and checks lookups in both directions.
 * The managed twins are declared once for the suite, while the native test types are started
 * before and stopped after each test. A class found by name through the runtime serves as the
 * expected answer for what the maps return.
 */
#include <gtest/gtest.h>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingNativeTypeMaps.h"
#include "tests/Mono/EngineTestAssembly.h"
#include "tests/Mono/NativeTypeFixture.h"

namespace
{
class ManagedRenderer : public EngineTestObject
{
};
class ManagedPlain : public XentraObject
{
};

void RegisterMaps(XentraImage* image)
{
    XentraClassBuilder<ManagedRenderer, EngineTestObject>(image, "VelmoEngine.Rendering", "Renderer");
    // Not derived from the managed Object: it stands for nothing.
    XentraClassBuilder<ManagedPlain, XentraObject>(image, "VelmoEngine", "Plain");
}

class ScriptingNativeTypeMapsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        DeclareEngineTestAssembly();
        xentra_declare_assembly("VelmoEngine.MapsModule.dll", &RegisterMaps);
    }
    void SetUp() override { StartNativeTestTypes(); }
    void TearDown() override { StopNativeTestTypes(); }
};

TEST_F(ScriptingNativeTypeMapsTest, TypesMapToTheirOwnOrTheirNearestBasesClass)
{
    ScriptingNativeTypeMaps maps;
    maps.BuildNativeTypeClassMaps();

    ScriptingClassPtr renderer = xentra_class_from_name(xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.MapsModule.dll")),
                                                        "VelmoEngine.Rendering", "Renderer");
    // Has to hold before the comparisons below: with a null class, a map that found nothing would
    // still compare equal.
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(maps.GetClassForNativeType(NativeTestType("Renderer")), renderer);
    // No managed twin of its own: the base's class, but no pair.
    EXPECT_EQ(maps.GetClassForNativeType(NativeTestType("SpecialRenderer")), renderer);
    // Two native types lead to this class, yet the way back gives Renderer, since SpecialRenderer
    // merely borrows it from its base.
    EXPECT_EQ(maps.GetNativeTypeForClass(renderer), NativeTestType("Renderer"));
    EXPECT_EQ(maps.GetClassForNativeType(NativeTestType("Plain")), nullptr);
    EXPECT_EQ(maps.GetClassForNativeType(NativeTestType("GameObject")), nullptr);
    EXPECT_EQ(maps.GetClassForNativeType(nullptr), nullptr);

    // A missing float type would let the next check pass as null against null.
    ASSERT_NE(NativeTestType("float"), nullptr);
    const XentraCoreClasses& core = xentra_core_classes();
    EXPECT_EQ(maps.GetNativeTypeForClass(core.single), NativeTestType("float"));
    EXPECT_EQ(maps.GetNativeTypeForClass(core.int32), NativeTestType("int"));
    EXPECT_EQ(maps.GetNativeTypeForClass(core.boolean), NativeTestType("bool"));
    EXPECT_EQ(maps.GetNativeTypeForClass(core.string), nullptr);

    // Pairs stand in strictly rising order of class address, so a class listed twice would fail
    // too. With fewer than two pairs the loop compares nothing.
    const auto& pairs = maps.GetPairs();
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(pairs[i - 1].klass), reinterpret_cast<uintptr_t>(pairs[i].klass));
}
} // namespace

/*
 * Checks the path from an animated property's name to its value: the name hashes to a 32-bit key,
 * a sorted table finds the entry with that key, and the entry's bindings object and index reach
 * the value inside a system. The first test pins the keys themselves. The second registers one
 * module's bindings and sorts the table before any lookup, then writes through the entries and
 * reads the module's fields to see how values are converted and clamped.
 */
#include "tests/ParticleSystem/ParticleTestSupport.h"

#include "Runtime/ParticleSystem/ParticlePropertyTable.h"

TEST(ParticlePropertyTable, KeysAreTheCrcOfTheNames)
{
    struct Case { const char* name; uint32_t key; } cases[] = {
        {"ClampVelocityModule.enabled", 0xBDAD516Du},
        {"InitialModule.startSize.scalar", 0xD8D8C9A7u},
        {"ColorModule.gradient.maxColor.r", 0xCA01AEEDu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, uint32_t(ParticlePropertyKey(c.name))) << c.name;
}

TEST_F(ParticleTest, LimitVelocityPropertiesBindByKeyAndClamp)
{
    ClampVelocityModulePropertyBindings bindings;
    ParticlePropertyTable table;
    bindings.RegisterProperties(table);
    table.Sort();
    ASSERT_EQ(12u, table.GetCount());
    // Strictly rising keys show both that the table is sorted and that no two of the twelve names
    // share a key.
    for (size_t i = 1; i < table.GetCount(); ++i)
        EXPECT_LT(table.GetEntry(i - 1).key, table.GetEntry(i).key);
    EXPECT_EQ(nullptr, table.Find(ParticlePropertyKey("ClampVelocityModule.x")));
    ParticleSystem& system = MakeSystem();
    const ParticlePropertyEntry* enabled = table.Find(ParticlePropertyKey("ClampVelocityModule.enabled"));
    ASSERT_NE(nullptr, enabled);
    EXPECT_EQ(kParticlePropertyBool, enabled->kind);
    // Neither the sign nor an exact zero decides: 0.0005 counts as off, -1 as on, and reading back
    // gives exactly 0 or 1.
    struct Case { float written; bool on; } flags[] = {{0.0005f, false}, {-1.0f, true}, {0.0f, false}, {2.0f, true}};
    for (const Case& c : flags)
    {
        enabled->bindings->SetPropertyValue(system, enabled->index, c.written);
        EXPECT_EQ(c.on, system.GetModules().clampVelocity.enabled) << c.written;
        EXPECT_EQ(c.on ? 1.0f : 0.0f, enabled->bindings->GetPropertyValue(system, enabled->index));
    }
    const ParticlePropertyEntry* x = table.Find(ParticlePropertyKey("ClampVelocityModule.x.scalar"));
    x->bindings->SetPropertyValue(system, x->index, -3.0f);
    EXPECT_EQ(0.0f, system.GetModules().clampVelocity.x.scalar);
    const ParticlePropertyEntry* drag = table.Find(ParticlePropertyKey("ClampVelocityModule.drag.scalar"));
    drag->bindings->SetPropertyValue(system, drag->index, 200000.0f);
    EXPECT_EQ(100000.0f, system.GetModules().clampVelocity.drag.scalar);
    const ParticlePropertyEntry* dampen = table.Find(ParticlePropertyKey("ClampVelocityModule.dampen"));
    dampen->bindings->SetPropertyValue(system, dampen->index, 1.5f);
    EXPECT_EQ(1.0f, dampen->bindings->GetPropertyValue(system, dampen->index));
    EXPECT_EQ(0.0f, bindings.GetPropertyValue(system, 99));
}

// Module settings as stored data and animated properties: older stored forms
// written by the data tool (fixtures/old-forms) read through the loader's
// own safe read, and the property bindings' names, kinds and clamps.

#include <functional>
#include <map>
#include <string>

#include "Runtime/ParticleSystem/ParticlePropertyTable.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Support/ToolWrittenFile.h"

namespace
{
// Checks particle module settings along two paths: stored objects read into a system, and floats
// written to properties by name. ModuleFormsTest builds a file in SetUp and Read loads one object
// from it, by path ID, into a system made for that call. BindingsTest fills m_Table in SetUp, and
// Set and Get look a name up there, then go through the entry's bindings with its index.
// WriteModules and ReadModules pass a whole module set through memory for the round trip. Two
// plain fixture tests cover playback time and the sub-emitter conversion, the latter with a
// hand-made transfer object.
void WriteModules(ParticleModuleSet& modules, dynamic_array<UInt8>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    modules.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

// Takes the bytes WriteModules made: the same Transfer runs in both directions, so the two sides
// agree on the layout, and the range handed to the reader is the whole array from 0.
void ReadModules(ParticleModuleSet& modules, const dynamic_array<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    modules.Transfer(reader);
    reader.GetCachedReader().End();
}

class ModuleFormsTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        std::string error;
        // A failed build is fatal, and after a fatal failure in SetUp gtest does not run the test
        // body, so Read is not reached without a file. The text in error goes into the failure
        // message.
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_OLD_MODULE_FORMS, "old-modules", error)) << error;
    }
    // The optional callback runs before the stored object is read, so a test can plant a value and
    // then see whether the read replaces it or leaves it alone.
    ParticleSystem& Read(SInt64 pathID, const std::function<void(ParticleSystem&)>& before = nullptr)
    {
        ParticleSystem& system = MakeSystem();
        if (before)
            before(system);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a system. A failed read therefore lets the test go on with the system as it
        // stands.
        EXPECT_TRUE(m_File.Read(pathID, system)) << pathID;
        return system;
    }
    ToolWrittenFile m_File;
};

// Writes through the table as the animation system does.
class BindingsTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        RegisterParticleModuleProperties(m_Table);
    }
    // An unknown name fails the test but still gives the caller an entry to look at. Its bindings
    // pointer is null, which is why Set and Get test that pointer before using it.
    const ParticlePropertyEntry& Entry(const char* name)
    {
        const ParticlePropertyEntry* e = m_Table.Find(ParticlePropertyKey(name));
        EXPECT_NE(nullptr, e) << name;
        // Static, since the method returns a reference that must outlive the call, and zeroed so
        // that bindings is null.
        static ParticlePropertyEntry none = {};
        return e ? *e : none;
    }
    // The value is a float whatever the property's kind: switches and whole numbers are converted
    // behind SetPropertyValue, and the tests look at that conversion by reading back with Get.
    void Set(ParticleSystem& s, const char* name, float v)
    {
        const ParticlePropertyEntry& e = Entry(name);
        if (e.bindings)
            e.bindings->SetPropertyValue(s, e.index, v);
    }
    float Get(ParticleSystem& s, const char* name)
    {
        const ParticlePropertyEntry& e = Entry(name);
        // The fallback matches no expected value in these tests, so an unknown name also fails the
        // comparison that follows.
        return e.bindings ? e.bindings->GetPropertyValue(s, e.index) : -12345.0f;
    }
    ParticlePropertyTable m_Table;
};
} // namespace

TEST_F(ModuleFormsTest, MainSettingsAndMainModuleOfOlderForms)
{
    // First form: a float start delay, no scaling mode, and the inherited
    // velocity kept in the main module.
    ParticleSystem& v1 = Read(1);
    // The old plain float has to arrive as a curve in constant mode with the number in scalar,
    // here 2.5.
    EXPECT_EQ(kCurveFixedValue, v1.GetSettings().startDelay.minMaxState);
    EXPECT_FLOAT_EQ(2.5f, v1.GetSettings().startDelay.scalar);
    EXPECT_EQ(kScalingModeShape, v1.GetSettings().scalingMode);
    EXPECT_TRUE(v1.GetModules().inheritVelocity.enabled);
    EXPECT_FLOAT_EQ(0.5f, v1.GetModules().inheritVelocity.m_Curve.scalar);
    EXPECT_FLOAT_EQ(0.25f, v1.GetModules().initial.gravityModifier.scalar);
    // It stores no seed, which counts as 0: a new seed at each play.
    EXPECT_TRUE(v1.GetSettings().autoRandomSeed);

    EXPECT_TRUE(Read(2).GetSettings().autoRandomSeed);
    // A stored seed other than 0 is kept and turns automatic seeding off, so 1234 must come back
    // with autoRandomSeed false.
    ParticleSystem& v3 = Read(3);
    EXPECT_FALSE(v3.GetSettings().autoRandomSeed);
    EXPECT_EQ(1234, v3.GetSettings().randomSeed);
    EXPECT_EQ(kCurveFixedValue, v3.GetModules().initial.gravityModifier.minMaxState);
    EXPECT_FLOAT_EQ(0.5f, v3.GetModules().initial.gravityModifier.scalar);

    // moveWithTransform holds a simulation space, not a yes or no, so it is compared with the
    // enum's values.
    EXPECT_EQ(kSimulationSpaceLocal, Read(4).GetSettings().moveWithTransform);
    EXPECT_EQ(kSimulationSpaceWorld, Read(5).GetSettings().moveWithTransform);

    // Clamps of the current form; the main module is always enabled.
    InitialModule& m = Read(17).GetModules().initial;
    EXPECT_TRUE(m.enabled);
    EXPECT_FLOAT_EQ(0.0001f, m.startLifetime.scalar);
    EXPECT_FLOAT_EQ(-100000.0f, m.startSpeed.scalar);
    // The two ends of a curve are limited separately and not put in order: minScalar stays at 5
    // although scalar ends at -100000.
    EXPECT_FLOAT_EQ(5.0f, m.startSpeed.minScalar);
    EXPECT_EQ(0.0f, m.startSize.scalar);
    EXPECT_EQ(1.0f, m.randomizeRotationDirection);
    EXPECT_EQ(0, m.maxNumParticles);
}

TEST_F(ParticleTest, PlaybackTimeStaysWithinTheCycle)
{
    struct Case
    {
        bool looping;
        float length, first, second, time;
        // Both cases add 1.9 and 0.3 to reach 2.2 in a cycle of 2. Looping wraps to 0.2 and counts
        // one loop; without looping the time stops at 2.0 and the count stays 0.
        int loops;
    } cases[] = {{true, 2.0f, 1.9f, 0.3f, 0.2f, 1}, {false, 2.0f, 1.9f, 0.3f, 2.0f, 0}};
    for (const Case& c : cases)
    {
        ParticleSystem& s = MakeSystem();
        s.GetSettings().lengthInSec = c.length;
        s.GetSettings().looping = c.looping;
        s.Play();
        s.UpdateImmediate(0, 0, c.first);
        s.UpdateImmediate(0, 0, c.second);
        // Up to one sub-step of the time may be carried to the next update.
        EXPECT_NEAR(c.time, s.GetState().time, 0.03f) << c.looping;
        EXPECT_EQ(c.loops, s.GetState().loopCount) << c.looping;
    }
    // A step longer than two cycles wraps into the cycle rather than
    // leaving the time past its end.
    ParticleSystem& s = MakeSystem();
    // A step of 0.025 is a little over three cycles of 0.008, so taking one length off the whole
    // step would leave 0.017, still past the end.
    s.GetSettings().lengthInSec = 0.008f;
    s.Play();
    for (int i = 0; i < 10; ++i)
    {
        s.UpdateImmediate(0, 0, 0.025f);
        EXPECT_GE(s.GetState().time, 0.0f);
        EXPECT_LE(s.GetState().time, 0.008f);
    }
}

TEST_F(ModuleFormsTest, ShapesOfOlderForms)
{
    ShapeModule& mesh = Read(6).GetModules().shape;
    EXPECT_EQ(kShapeMesh, mesh.type);
    EXPECT_EQ(Vector3f(2.5f, 2.5f, 2.5f), mesh.m_Scale);

    // The planted scale of 3 must be gone afterwards: reading this form sets the scale to 1 and
    // does not keep what was in memory.
    ShapeModule& box = Read(7, [](ParticleSystem& s) { s.GetModules().shape.m_Scale = Vector3f(3, 3, 3); }).GetModules().shape;
    EXPECT_EQ(kShapeBoxShell, box.type);
    EXPECT_EQ(Vector3f(1, 1, 1), box.m_Scale);
    EXPECT_FLOAT_EQ(0.5f, box.radiusThickness);

    // Plain radius and arc floats, and a shell kind that became a thickness.
    ShapeModule& v3 = Read(8).GetModules().shape;
    EXPECT_EQ(kShapeCone, v3.type);
    EXPECT_EQ(0.0f, v3.radiusThickness);
    EXPECT_FLOAT_EQ(0.01f, v3.radius.value);
    // A plain float carries no mode, spread or speed, so the read must end with random mode,
    // spread 0 and a constant speed of 1.
    EXPECT_EQ(kShapeModeRandom, v3.radius.mode);
    EXPECT_EQ(0.0f, v3.radius.spread);
    EXPECT_TRUE(v3.radius.speed.IsConstant(1.0f));
    EXPECT_EQ(360.0f, v3.arc.value);

    // Planting 0.7 first shows that reading this form puts the amount at 0; without it, a value
    // the read never touched could pass as well.
    ShapeModule& v2 = Read(9, [](ParticleSystem& s) { s.GetModules().shape.randomDirectionAmount = 0.7f; }).GetModules().shape;
    EXPECT_EQ(0.0f, v2.randomDirectionAmount);

    ShapeModule& v5 = Read(10).GetModules().shape;
    EXPECT_FALSE(v5.enabled);
    EXPECT_EQ(kShapeDonut, v5.type);
    // 90 is the upper limit of the angle, the same one that a write of 120 meets in
    // WritesFollowTheTransfersClamps.
    EXPECT_EQ(90.0f, v5.angle);
    EXPECT_FLOAT_EQ(0.01f, v5.donutRadius);
    EXPECT_EQ(kPlacementTriangle, v5.placementMode);
    EXPECT_EQ(kShapeSphere, Read(11).GetModules().shape.type);
}

TEST_F(ModuleFormsTest, EmissionOfOlderForms)
{
    // Four bursts in separate fields: two constants 5..10, a constant 3.
    EmissionModule& v3 = Read(12).GetModules().emission;
    EXPECT_EQ(2, v3.burstCount);
    EXPECT_EQ(kCurveRandomBetweenValues, v3.bursts[0].countCurve.minMaxState);
    // In a curve between two constants minScalar is the low end and scalar the high one, so a
    // stored 5..10 becomes minScalar 5 and scalar 10.
    EXPECT_EQ(5.0f, v3.bursts[0].countCurve.minScalar);
    EXPECT_EQ(10.0f, v3.bursts[0].countCurve.scalar);
    EXPECT_FLOAT_EQ(0.5f, v3.bursts[0].time);
    EXPECT_TRUE(v3.bursts[1].countCurve.IsConstant(3.0f));
    EXPECT_EQ(0.0f, v3.bursts[1].time);
    // The first form's counts were constants; its times read as later.
    EmissionModule& v1 = Read(13).GetModules().emission;
    EXPECT_TRUE(v1.bursts[0].countCurve.IsConstant(5.0f));
    EXPECT_FLOAT_EQ(0.5f, v1.bursts[0].time);

    // One rate over distance, no bursts.
    EmissionModule& v2 = Read(14, [](ParticleSystem& s) { s.GetModules().emission.burstCount = 3; }).GetModules().emission;
    EXPECT_TRUE(v2.rateOverDistance.IsConstant(3.0f));
    EXPECT_TRUE(v2.rateOverTime.IsConstant(0.0f));
    EXPECT_EQ(0, v2.burstCount);

    // Elements of the first burst form: whole counts.
    EmissionModule& e1 = Read(15).GetModules().emission;
    EXPECT_TRUE(e1.bursts[0].countCurve.IsConstant(7.0f));
    EXPECT_EQ(kCurveRandomBetweenValues, e1.bursts[1].countCurve.minMaxState);
    EXPECT_EQ(2.0f, e1.bursts[1].countCurve.minScalar);
    EXPECT_EQ(4.0f, e1.bursts[1].countCurve.scalar);
    EXPECT_EQ(2.0f, e1.bursts[1].time);
}

TEST_F(ModuleFormsTest, MoreThanEightStoredBurstsKeepTheFirstEight)
{
    // Size is switched off before the read, so the last check can pass only if the read reaches
    // that module and turns it on.
    ParticleSystem& s = Read(16, [](ParticleSystem& s) { s.GetModules().size.enabled = false; });
    const EmissionModule& e = s.GetModules().emission;
    EXPECT_EQ(8, e.burstCount);
    for (int i = 0; i < 8; ++i)
    {
        // Burst i has time i and count i + 1, so the values tell which bursts were kept and in
        // what order: the last one kept has time 7 and count 8.
        EXPECT_EQ(float(i), e.bursts[i].time);
        EXPECT_TRUE(e.bursts[i].countCurve.IsConstant(float(i + 1)));
    }
    // The modules after it still read.
    EXPECT_TRUE(s.GetModules().size.enabled);
}

TEST_F(ModuleFormsTest, StreamedFormsRoundTripAndClampAfterWriting)
{
    ParticleSystem& a = MakeSystem("a");
    EmissionModule& e = a.GetModules().emission;
    e.burstCount = 3;
    // Index 2 is the last of the three bursts, so its values come back only if the count and the
    // elements before it are stored correctly too.
    e.bursts[2].time = 1.5f;
    e.bursts[2].countCurve.Reset(kCurveRandomBetweenValues, 9.0f);
    e.bursts[2].countCurve.minScalar = 4.0f;
    ShapeModule& sh = a.GetModules().shape;
    sh.type = kShapeDonut;
    sh.arc.mode = kShapeModePingPong;
    sh.arc.speed.Reset(kCurveFixedValue, 2.0f);
    // Out of range in memory: written as it is, clamped right after.
    sh.angle = 140.0f;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteModules(a.GetModules(), bytes);
    // Transfer changes its source even when writing: the bytes hold 140, while the module in
    // memory now holds 90. That is why WriteModules takes the set by non-const reference.
    EXPECT_EQ(90.0f, sh.angle);
    ParticleSystem& b = MakeSystem("b");
    ReadModules(b.GetModules(), bytes);
    const EmissionModule& be = b.GetModules().emission;
    EXPECT_EQ(3, be.burstCount);
    EXPECT_EQ(1.5f, be.bursts[2].time);
    EXPECT_EQ(4.0f, be.bursts[2].countCurve.minScalar);
    EXPECT_EQ(kShapeDonut, b.GetModules().shape.type);
    EXPECT_EQ(kShapeModePingPong, b.GetModules().shape.arc.mode);
    EXPECT_TRUE(b.GetModules().shape.arc.speed.IsConstant(2.0f));
    // The stored 140 is limited again on the way in, so the second system does not depend on the
    // writer having clamped it.
    EXPECT_EQ(90.0f, b.GetModules().shape.angle);
}

TEST_F(BindingsTest, TheTableHoldsEveryModuleSortedAndNamesBindByCrc)
{
    // Strictly less, so two equal keys fail as well as a wrong order. An empty table would pass
    // this loop, but not the lookups below it.
    for (size_t i = 1; i < m_Table.GetCount(); ++i)
        EXPECT_LT(m_Table.GetEntry(i - 1).key, m_Table.GetEntry(i).key);
    // Pins the hash itself. The lookups by name would not notice a changed hash, since the table's
    // keys and the searched key would change together.
    EXPECT_EQ(0x40CA81B5u, uint32_t(ParticlePropertyKey("EmissionModule.enabled")));
    // Names are case-sensitive, and a name that was never registered gives null and not a near
    // match.
    EXPECT_EQ(nullptr, m_Table.Find(ParticlePropertyKey("emissionModule.enabled")));
    EXPECT_EQ(nullptr, m_Table.Find(ParticlePropertyKey("EmissionModule.rate")));
    EXPECT_EQ(kParticlePropertyBool, Entry("ShapeModule.alignToDirection").kind);
    // The burst count is a whole number in the module but is registered as a float;
    // SetPropertyValue cuts the fraction, so 2.9 becomes 2.
    EXPECT_EQ(kParticlePropertyFloat, Entry("EmissionModule.m_BurstCount").kind);
}

TEST_F(BindingsTest, WritesFollowTheTransfersClamps)
{
    ParticleSystem& s = MakeSystem();
    ParticleModuleSet& m = s.GetModules();
    // The cases run in order on one system, so a later write to the same name replaces the earlier
    // one. A switch such as enabled goes by distance from zero: 0.0005 is off and -1 is on. Whole
    // numbers lose their fraction and are then held in range, so 2.7 gives 2 and -1.5 gives 0.
    // Values that come back as written, such as 2 for a colour's alpha or -7 for the arc speed,
    // show properties without a limit at that value.
    struct Case
    {
        const char* name;
        float written;
        float read;
    } cases[] = {
        {"EmissionModule.enabled", 0.0005f, 0.0f},
        {"EmissionModule.enabled", -1.0f, 1.0f},
        {"EmissionModule.m_BurstCount", 12.0f, 8.0f},
        {"EmissionModule.m_BurstCount", -1.0f, 0.0f},
        {"EmissionModule.m_BurstCount", 2.9f, 2.0f},
        {"EmissionModule.rateOverTime.minScalar", -4.0f, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", 0.0f, 0.0001f},
        {"EmissionModule.m_Bursts.Array.data[3].cycleCount", -2.5f, 0.0f},
        {"simulationSpeed", 500.0f, 100.0f},
        {"looping", 0.0f, 0.0f},
        {"InitialModule.startLifetime.scalar", 0.0f, 0.0001f},
        {"InitialModule.startColor.maxColor.a", 2.0f, 2.0f},
        {"InitialModule.randomizeRotationDirection", 1.5f, 1.0f},
        {"InitialModule.gravityModifier.scalar", 3e5f, 100000.0f},
        {"ShapeModule.m_MeshMaterialIndex", 2.7f, 2.0f},
        {"ShapeModule.m_MeshMaterialIndex", -1.5f, 0.0f},
        {"ShapeModule.m_Scale.y", -2.0f, 0.0f},
        {"ShapeModule.angle", 120.0f, 90.0f},
        {"ShapeModule.enabled", 0.0005f, 0.0f},
        {"ShapeModule.arc.speed.minScalar", -7.0f, -7.0f},
        {"ColorModule.gradient.minColor.g", 3.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        Set(s, c.name, c.written);
        // Exact equality, even for limits such as 0.0001: the read must give back the very float
        // the clamp stored.
        EXPECT_EQ(c.read, Get(s, c.name)) << c.name << " = " << c.written;
    }
    // These look at the modules directly. Set and Get share an index, so a wrong index could still
    // agree with itself. The burst count is 2 from the last of its three writes, 2.9.
    EXPECT_FALSE(s.GetSettings().looping);
    EXPECT_EQ(2, m.emission.burstCount);
    EXPECT_EQ(0.0f, m.shape.m_Scale.y);
    // A write to a curve scalar rebuilds its fast form.
    m.shape.arc.speed.SetMode(kCurveScaledCurve);
    Set(s, "ShapeModule.arc.speed.scalar", 4.0f);
    // A stale fast form would still answer with the scalar from before the write.
    EXPECT_FLOAT_EQ(4.0f, m.shape.arc.speed.Evaluate(1.0f, 0.0f));
    // Outside the table: reads 0, writes nothing.
    ColorModulePropertyBindings color;
    EXPECT_EQ(0.0f, color.GetPropertyValue(s, 9));
    color.SetPropertyValue(s, 9, 1.0f);
}

TEST_F(BindingsTest, RaisingTheBurstCountRecreatesReleasedCurves)
{
    ParticleSystem& s = MakeSystem();
    EmissionModule& e = s.GetModules().emission;
    e.bursts[1].countCurve.Reset(kCurveScaledCurve, 5.0f);
    // The burst keeps its scaled-curve mode but no longer has a curve to evaluate, so raising the
    // count over it must first make the curve again.
    e.bursts[1].countCurve.ReleaseCurves();
    Set(s, "EmissionModule.m_BurstCount", 2.0f);
    // Fatal, because Count below evaluates this curve.
    ASSERT_NE(nullptr, e.bursts[1].countCurve.GetMaxCurve());
    ParticleEmissionState state;
    EXPECT_EQ(5, e.bursts[1].Count(state, 0.5f));
}

TEST_F(ModuleFormsTest, CollisionSubEmittersAndTheOtherModulesOfOlderForms)
{
    // World collision in 3D took its radius as the particle's size once.
    CollisionModule& v2 = Read(18).GetModules().collision;
    EXPECT_FLOAT_EQ(0.01f, v2.radiusScale);
    EXPECT_EQ(kCollisionQualityLow, v2.quality);
    // 2 is the upper limit of the bounce, where a written 2.5 also ends in
    // EveryModuleRegistersInItsOrder.
    EXPECT_EQ(2.0f, v2.m_Bounce.scalar);
    // The same old form in 2D must not get the radius conversion, so its scale is 1 and not 0.01.
    CollisionModule& v2in2D = Read(19).GetModules().collision;
    EXPECT_EQ(1.0f, v2in2D.radiusScale);
    EXPECT_FLOAT_EQ(0.0001f, v2in2D.voxelSize);
    // The first form's plain floats, taken without limits.
    CollisionModule& v1 = Read(20, [](ParticleSystem& s) { s.GetModules().collision.m_Bounce.SetMode(kCurveRandomBetweenValues); })
                              .GetModules()
                              .collision;
    EXPECT_EQ(0.5f, v1.m_Bounce.scalar);
    EXPECT_EQ(kCurveRandomBetweenValues, v1.m_Bounce.minMaxState);
    EXPECT_EQ(1.5f, v1.m_Dampen.scalar);
    EXPECT_EQ(0.0f, v1.minKillSpeed);

    // Two fixed children per moment: references that do not resolve in a
    // lone file add nothing, so none became one empty entry.
    EXPECT_EQ(1u, Read(21).GetModules().sub.subEmitters.size());
    SubModule& none = Read(22).GetModules().sub;
    ASSERT_EQ(1u, none.subEmitters.size());
    EXPECT_TRUE(none.subEmitters[0].emitter.IsNull());
    // The list has one entry, but that entry refers to no emitter, so the count is 0 while the
    // size is 1. Code that indexes the list must not take one for the other.
    EXPECT_EQ(0, none.GetSubEmittersCount());
    SubModule& element = Read(23).GetModules().sub;
    ASSERT_EQ(1u, element.subEmitters.size());
    EXPECT_EQ(7, element.subEmitters[0].properties);

    // One object covers five more modules. Some results are limits that property writes meet too:
    // 0.0001 for the noise frequency and the trigger radius scale, and 100000 for the inherited
    // velocity.
    ParticleSystem& s = Read(24);
    const UVModule& uv = s.GetModules().uv;
    EXPECT_EQ(1, uv.tilesX);
    EXPECT_EQ(7, uv.rowIndex);
    EXPECT_EQ(1.0f, uv.cycles);
    EXPECT_EQ(1.0f, uv.flipU);
    EXPECT_EQ(kUVModeSprites, uv.mode);
    const TrailModule& trail = s.GetModules().trail;
    EXPECT_EQ(kTrailModeRibbon, trail.mode);
    EXPECT_EQ(1, trail.ribbonCount);
    EXPECT_EQ(3, trail.textureMode);
    EXPECT_EQ(0.0f, trail.minVertexDistance);
    EXPECT_TRUE(trail.needsReset);
    const NoiseModule& noise = s.GetModules().noise;
    EXPECT_EQ(4, noise.octaves);
    EXPECT_EQ(0, noise.quality);
    EXPECT_FLOAT_EQ(0.0001f, noise.frequency);
    EXPECT_EQ(1, s.GetModules().inheritVelocity.m_Mode);
    EXPECT_EQ(100000.0f, s.GetModules().inheritVelocity.m_Curve.scalar);
    EXPECT_EQ(kTriggerCallback, s.GetModules().trigger.actions[kTriggerInside]);
    EXPECT_FLOAT_EQ(0.0001f, s.GetModules().trigger.radiusScale);
}

TEST_F(BindingsTest, EveryModuleRegistersInItsOrder)
{
    // A table of its own, filled one module at a time, so that the growth in count belongs to the
    // module just registered.
    ParticlePropertyTable table;
    // Listed in the order of GetParticleModuleBindings, 308 properties in all. Adding a property
    // to a module, or moving a module in that order, means changing this list.
    const int expected[kParticleModuleBindingsCount] = {12, 12, 11, 9, 33, 2, 46, 8, 3, 30, 10, 25, 9, 7, 32, 9, 7, 27, 2, 5, 9};
    for (int i = 0; i < kParticleModuleBindingsCount; ++i)
    {
        const size_t before = table.GetCount();
        GetParticleModuleBindings()[i]->RegisterProperties(table);
        EXPECT_EQ(size_t(expected[i]), table.GetCount() - before) << i;
    }
    EXPECT_EQ(m_Table.GetCount(), table.GetCount());
    ParticleSystem& s = MakeSystem();
    // Switches do not all share one threshold: 0.0005 leaves enabled off but turns damping on. The
    // frame over time stops at 0.9999, just short of 1. Some limits hold on both sides, such as
    // -100000 for the noise strength, while the size amount takes 1e6 unchanged.
    struct Case
    {
        const char* name;
        float written;
        float read;
    } cases[] = {
        {"NoiseModule.frequency", 200000.0f, 100000.0f}, {"NoiseModule.frequency", 0.0f, 0.0001f}, {"NoiseModule.octaveMultiplier", -3.0f, 0.0f},
        {"NoiseModule.octaveScale", 10.0f, 4.0f},        {"NoiseModule.strength.minScalar", -2e5f, -1e5f}, {"NoiseModule.sizeAmount.scalar", 1e6f, 1e6f},
        {"NoiseModule.damping", 0.0005f, 1.0f},          {"NoiseModule.enabled", 0.0005f, 0.0f},       {"CollisionModule.m_Bounce.scalar", 2.5f, 2.0f},
        {"CollisionModule.collidesWithDynamic", 0.0f, 0.0f}, {"CollisionModule.radiusScale", 0.0f, 0.0001f}, {"UVModule.frameOverTime.scalar", 2.0f, 0.9999f},
        {"TrailModule.lifetime.scalar", 2.0f, 1.0f},     {"TriggerModule.radiusScale", 0.0f, 0.0001f}, {"ForceModule.randomizePerFrame", 0.0009f, 0.0f},
        {"ForceModule.randomizePerFrame", 1.0f, 1.0f},   {"SizeBySpeedModule.range.x", -1.0f, 0.0f},   {"RotationBySpeedModule.range.y", -3.0f, 0.0f},
        {"ColorBySpeedModule.range.y", -1.0f, 0.0f},     {"InheritVelocityModule.m_Curve.scalar", 2.5e5f, 1e5f}, {"LightsModule.ratio", 3.0f, 1.0f},
        {"CustomDataModule.vector1_2.minScalar", 5.0f, 5.0f}, {"ExternalForcesModule.multiplier", -1.0f, -1.0f}, {"VelocityModule.enabled", -0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Set(s, c.name, c.written);
        EXPECT_EQ(c.read, Get(s, c.name)) << c.name << " = " << c.written;
    }
    // In vector1_2 the first number picks the vector and the second its component. The neighbour
    // must still be 0, which catches a write that lands one component off.
    EXPECT_EQ(5.0f, s.GetModules().customData.vectors[1][2].minScalar);
    EXPECT_EQ(0.0f, s.GetModules().customData.vectors[1][1].minScalar);
    // Reading a fresh noise module back.
    ParticleSystem& fresh = MakeSystem("fresh");
    EXPECT_EQ(0.5f, Get(fresh, "NoiseModule.frequency"));
    EXPECT_EQ(1.0f, Get(fresh, "NoiseModule.damping"));
    EXPECT_EQ(1.0f, Get(fresh, "NoiseModule.strengthZ.minScalar"));
    EXPECT_EQ(0.0f, Get(fresh, "NoiseModule.rotationAmount.scalar"));
}

namespace
{
// A safe read of the first sub-emitter form whose six references are given
// by name (the loader would map them from the file).
struct FirstSubEmitterForm
{
    // Instance IDs by field name; a name that is not in the map counts as a null reference.
    std::map<std::string, int32_t> references;
    bool IsReading() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }
    // Poses as stored version 1: the answer is yes for 1 and above, which sends
    // SubModule::Transfer into its oldest conversion.
    bool IsVersionSmallerOrEqual(int v) const { return v >= 1; }
    void SetVersion(int) {}
    void Align() {}
    // An exact bool match is preferred over the template below, so a bool reads as true while
    // other plain values keep what they had in memory.
    void Transfer(bool& b, const char*) { b = true; }
    template<class T>
    void Transfer(T&, const char*)
    {
    }
    void TransferWithTypeString(PPtr<ParticleSystem>& p, const char* name, const char*)
    {
        auto it = references.find(name);
        // ID 0 means no object, so an unlisted name and a listed 0 give the same result.
        p.SetInstanceID(it == references.end() ? 0 : it->second);
    }
};
} // namespace

TEST_F(ParticleTest, TheFirstSubEmitterFormBecomesEntries)
{
    SubModule sub(kMemParticles);
    FirstSubEmitterForm form;
    // Three of the six references are named and one of those is 0, so two entries must come out.
    // subEmitterDeath1 stands without its partner, which shows that one filled slot of a pair is
    // enough.
    form.references = {{"subEmitterBirth", 11}, {"subEmitterDeath1", 22}, {"subEmitterCollision", 0}};
    sub.Transfer(form);
    ASSERT_EQ(2u, sub.subEmitters.size());
    EXPECT_EQ(11, sub.subEmitters[0].emitter.GetInstanceID());
    // The old form has no type field: the moment comes from the name of the reference, so 11
    // becomes a birth entry and 22 a death entry.
    EXPECT_EQ(kSubEmitterBirth, sub.subEmitters[0].type);
    EXPECT_EQ(22, sub.subEmitters[1].emitter.GetInstanceID());
    EXPECT_EQ(kSubEmitterDeath, sub.subEmitters[1].type);
    EXPECT_EQ(0, sub.subEmitters[1].properties);
}

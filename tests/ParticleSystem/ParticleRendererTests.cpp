// The particle renderer component: its defaults and clamps, its stored
// form and the older forms the data tool writes, the vertex format built
// from its stream list, and the per-particle stream records.
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleVertexStreams.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/Support/ToolWrittenFile.h"

namespace
{
// The returned count is cut to 64 before it serves as the end of the range, so a larger count
// cannot read past the buffer. This is the configured list; Active reads the one that
// UpdateVertexFormat works out from it.
std::vector<int> Streams(const ParticleSystemRenderer& r)
{
    uint8_t list[64];
    const int n = r.GetVertexStreams(list, 64);
    return std::vector<int>(list, list + std::min(n, 64));
}

// Stops at the end marker or after kMaxParticleStreams entries, so a full list with no marker
// still ends.
std::vector<int> Active(const ParticleSystemRenderer& r)
{
    std::vector<int> out;
    for (int i = 0; i < kMaxParticleStreams && r.GetActiveStreams()[i] != kParticleStreamEnd; ++i)
        out.push_back(r.GetActiveStreams()[i]);
    return out;
}

// Channel dimensions of the built format, texture coordinates 0 to 3.
std::vector<int> TexCoordDimensions(const ParticleSystemRenderer& r)
{
    // Channels of dimension 0 are left out, so {4, 2} gives the widths in order but does not say
    // which channel numbers hold them.
    std::vector<int> out;
    const VertexChannelsLayout& layout = r.GetVertexFormat()->GetLayout();
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        if (layout.channels[c].dimension != 0)
            out.push_back(layout.channels[c].dimension);
    return out;
}

// The stride, the packed size and the active list are only read after the rebuild at the end,
// because setting the flag and the list is just the input to it.
void SetCustomStreams(ParticleSystemRenderer& r, std::vector<uint8_t> list)
{
    r.SetUseCustomVertexStreams(true);
    r.SetVertexStreams(list.data(), int(list.size()));
    r.UpdateVertexFormat();
}
} // namespace

TEST_F(ParticleTest, ARendererStartsWithItsDefaultsAndTwoMaterialSlots)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4}), Streams(r));
    EXPECT_EQ(2, r.GetMaterialCount());
    EXPECT_EQ(0, r.GetCastShadows());
    EXPECT_FALSE(r.GetReceiveShadows());
    EXPECT_EQ(0.5f, r.GetMaxParticleSize());
    EXPECT_EQ(2.0f, r.GetLengthScale());
    EXPECT_EQ(1.0f, r.GetNormalDirection());
    // The hash is 0 as long as no format has been built; after UpdateVertexFormat a later test
    // finds it nonzero.
    EXPECT_EQ(0u, r.GetActiveListHash());
    // The stored list is the configured one without its end marker.
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(r, "ParticleSystemRenderer", tree, bytes);
    ParticleSystemRenderer& copy = MakeRenderedSystem("copy");
    // The copy is moved away from the defaults first. Otherwise the checks after the read would
    // pass even if nothing had been read.
    copy.SetRenderMode(4);
    uint8_t none[1] = {9};
    copy.SetVertexStreams(none, 1);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, copy));
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4}), Streams(copy));
    EXPECT_EQ(0, copy.GetRenderMode());
}

TEST_F(ParticleTest, CheckConsistencyKeepsTheSizesAndNormalBendInRange)
{
    struct Case
    {
        float min, max, normal;
        float expectMin, expectMax, expectNormal;
    };
    // The first row lifts a negative minimum to 0 and cuts the normal bend to 1. In the second the
    // minimum 0.7 exceeds the maximum 0.5, and the maximum is raised to 0.7 rather than the
    // minimum lowered. In the third a minimum that is not a number becomes 0, which a plain
    // comparison could miss because comparisons with NaN are false.
    const Case cases[] = {{-1.0f, 0.5f, 1.5f, 0.0f, 0.5f, 1.0f},
                          {0.7f, 0.5f, -0.2f, 0.7f, 0.7f, 0.0f},
                          {NAN, 0.25f, 0.5f, 0.0f, 0.25f, 0.5f}};
    ParticleSystemRenderer& r = MakeRenderedSystem();
    for (const Case& c : cases)
    {
        r.SetMinParticleSize(c.min);
        r.SetMaxParticleSize(c.max);
        r.SetNormalDirection(c.normal);
        r.CheckConsistency();
        EXPECT_EQ(c.expectMin, r.GetMinParticleSize());
        EXPECT_EQ(c.expectMax, r.GetMaxParticleSize());
        EXPECT_EQ(c.expectNormal, r.GetNormalDirection());
    }
}

TEST_F(ParticleTest, OlderStoredRenderersAreUpgraded)
{
    ToolWrittenFile file;
    std::string error;
    ASSERT_TRUE(file.Build(VELMO_DATA_TOOL, VELMO_OLD_FORMS_PARTICLES, "old-particles", error)) << error;
    // One renderer takes all the reads in turn, so what an earlier object left behind is still
    // there when the next is read.
    ParticleSystemRenderer& r = MakeRenderedSystem();
    // Version 3 meshes aligned locally; version 3 stretched pivots were twice as large.
    ASSERT_TRUE(file.Read(1, r));
    EXPECT_EQ(kParticleAlignLocal, r.GetRenderAlignment());
    ASSERT_TRUE(file.Read(2, r));
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 1.5f), r.GetPivot());
    ASSERT_TRUE(file.Read(3, r));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), r.GetPivot());
    EXPECT_EQ(kParticleAlignView, r.GetRenderAlignment());
    // Version 2 and older stored a stream mask.
    ASSERT_TRUE(file.Read(4, r));
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4, 5}), Streams(r));
    EXPECT_FALSE(r.GetUseCustomVertexStreams());
    ASSERT_TRUE(file.Read(5, r));
    // The repeated 5 stays in the list: the upgrade does not remove duplicates.
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4, 5, 5, 8, 9}), Streams(r));
    EXPECT_TRUE(r.GetUseCustomVertexStreams());
    // The read before left the flag on. It is cleared here so that the check below shows that
    // reading object 6 does not switch it on.
    r.SetUseCustomVertexStreams(false);
    // 27 is 1 + 2 + 8 + 16, four set bits, yet five streams come out, so the bits do not map one
    // to one onto entries of the list.
    ASSERT_TRUE(file.Read(6, r)); // no mask stored: 27
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4, 5}), Streams(r));
    EXPECT_FALSE(r.GetUseCustomVertexStreams());
    ASSERT_TRUE(file.Read(8, r)); // version 1 with the default mask keeps custom streams off
    EXPECT_FALSE(r.GetUseCustomVertexStreams());
    EXPECT_EQ(kParticleAlignLocal, r.GetRenderAlignment());
    // A stored list longer than the list holds keeps its first 45.
    ASSERT_TRUE(file.Read(7, r));
    const std::vector<int> kept = Streams(r);
    ASSERT_EQ(45u, kept.size());
    EXPECT_EQ(4, kept.front());
    // The last kept entry has index 44: 44 % 40 is 4, plus 4 gives 8. Index 0 gives the 4 checked
    // at the front.
    EXPECT_EQ(44 % 40 + 4, kept.back());
}

TEST_F(ParticleTest, TheVertexFormatFollowsTheStreamList)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    r.UpdateVertexFormat();
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4}), Active(r));
    EXPECT_EQ(36, r.GetVertexStride());
    EXPECT_EQ(std::vector<int>({2}), TexCoordDimensions(r));
    EXPECT_NE(0u, r.GetActiveListHash());

    // The packed bytes are the run of floats that fills the texture coordinates, four floats to a
    // channel: 24 bytes are six floats, hence {4, 2}, and 16 bytes are one full channel. The rest
    // of the stride lies outside that run, as in the second row, where 40 - 24 leaves 12 bytes of
    // position and 4 for stream 3.
    struct Case
    {
        std::vector<uint8_t> list;
        int stride;
        int packed;
        std::vector<int> texCoords;
    };
    const Case cases[] = {
        {{0, 1, 3, 4}, 36, 8, {2}},           // custom: one run of floats
        {{0, 3, 10, 8, 4}, 40, 24, {4, 2}},   // centre + blend, then uv0
        {{0, 26, 13}, 36, 24, {4, 2}},
        {{10}, 24, 12, {3}},                  // the position is always there
        {{2, 12}, 32, 4, {1}},                // the tangent after the record
        {{0, 1, 3, 4, 5}, 44, 16, {4}},
    };
    for (const Case& c : cases)
    {
        SetCustomStreams(r, c.list);
        EXPECT_EQ(c.stride, r.GetVertexStride()) << int(c.list.size());
        EXPECT_EQ(c.packed, r.GetPackedByteCount());
        EXPECT_EQ(c.texCoords, TexCoordDimensions(r));
    }
    LogCapture::Clear();
    SetCustomStreams(r, {0, 50, 12, 17});
    EXPECT_EQ(1, LogCapture::Count("Unexpected Particle System vertex stream (50)"));
    // The unknown 50 is logged and skipped without ending the list: after the 12 bytes of
    // position, streams 12 and 17 still add 4 bytes each.
    EXPECT_EQ(12 + 8, r.GetVertexStride());
    // The noise flags follow from the list: the streams given here make the rebuild ask for both
    // the noise sum and the impulse.
    SetCustomStreams(r, {0, 39, 44});
    EXPECT_TRUE(r.GetWantsNoiseSum());
    EXPECT_TRUE(r.GetWantsNoiseImpulse());
}

TEST_F(ParticleTest, MeshModeTakesItsLayoutFromTheFirstMesh)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Mesh* mesh = MakeMesh(3, true);
    r.SetRenderMode(kParticleRenderMesh);
    r.SetMeshID(0, mesh->GetInstanceID());
    r.UpdateVertexFormat();
    // Stream 2 is active although the configured list does not name it and custom streams are off.
    EXPECT_EQ(std::vector<int>({0, 1, 3, 4, 5, 2}), Active(r));
    EXPECT_EQ(68, r.GetVertexStride());
    // Here streams 4 and 5 get a channel each, where the float run of the table above packs the
    // same two into a single channel of four. The two channels take 24 of the 68 bytes.
    EXPECT_EQ(std::vector<int>({2, 4}), TexCoordDimensions(r));
    EXPECT_EQ(2, r.GetUVStreamCount());
}

TEST_F(ParticleTest, TheMeshCacheSkipsUnusableSlotsAndHearsDeletions)
{
    ParticleSystemRenderer& r = MakeRenderedSystem();
    Mesh* a = MakeMesh(3);
    Mesh* b = MakeMesh(6);
    Mesh* twoSubMeshes = MakeMesh(3);
    twoSubMeshes->SetSubMeshCount(2, false);
    r.SetMeshID(0, a->GetInstanceID());
    // Slot 1 stays empty. The cache closes the gap, so the mesh of slot 2 is found at cache index
    // 1, and slot numbers must not be used as cache indices.
    r.SetMeshID(2, b->GetInstanceID());
    EXPECT_EQ(a, r.GetCachedMesh(0));
    EXPECT_EQ(b, r.GetCachedMesh(1));
    EXPECT_EQ(nullptr, r.GetCachedMesh(2));
    // A mesh with two submeshes is passed over like an empty slot, which moves b to the front.
    r.SetMeshID(0, twoSubMeshes->GetInstanceID());
    EXPECT_EQ(b, r.GetCachedMesh(0));
    r.SetMeshID(0, a->GetInstanceID());
    DestroyObjectImmediate(a, true);
    // A deletion, unlike a slot change, leaves a null in place: b keeps index 1, so whoever walks
    // the cache must expect null entries before valid ones.
    EXPECT_EQ(nullptr, r.GetCachedMesh(0));
    EXPECT_EQ(b, r.GetCachedMesh(1));
}

TEST_F(ParticleTest, MeshDeletionReachesTheSystemAndItsRendererTypedWithTheMesh)
{
    // This looks at the registration itself and deletes nothing: the message's parameter type
    // first, then whether both component types have a handler under their runtime type index.
    EXPECT_EQ(TypeOf<Mesh>(), kDidModifyMeshDelete.parameterType);
    for (const TypeRecord* type : {TypeOf<ParticleSystem>(), TypeOf<ParticleSystemRenderer>()})
        EXPECT_TRUE(GetMessageHandler().HasMessageCallback(type->runtimeTypeIndex, kDidModifyMeshDelete.messageIndex))
            << type->className;
}

TEST_F(ParticleTest, StreamRecordsPackTheListedValues)
{
    ParticleSystem& system = MakeSystem();
    EmitParams p = Params(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 2.0f, 0.5f);
    p.particle.randomSeed = 77;
    system.EmitWithParams(p, 1);
    ParticleArrays& ps = system.GetParticles();
    // Age is kept in percent, while the age stream holds a fraction, so 50 shows up as 0.5 in
    // record[3].
    ps.agePercent[0] = 50.0f;
    ps.rotation[2][0] = 0.25f;
    // A constant plus n picks the wider members of its family: the random stream + 1 writes two
    // values and the data stream + 2 writes three. The unknown 46 takes no room, so the values
    // start at 0 for size, 1 for random, 3 for age, 4 for data, 7 for spin and 10 for centre.
    const uint8_t list[] = {kParticleStreamSizeX, 46, kParticleStreamFixedRandom1 + 1, kParticleStreamAgeFraction, kParticleStreamData1X + 2,
                            kParticleStreamSpinXYZ, kParticleStreamCentre, kParticleStreamEnd};
    ParticleGeometryParams params = {};
    ParticleGeometryScratch scratch;
    ParticleStreamSlots slots;
    // Room for four records is needed even for one particle, since records are written in groups
    // of four: 4 * 13 values use 52 of these 64 floats.
    alignas(16) float record[4 * 16] = {};
    LogCapture::Clear();
    // Widths 1, 2, 1, 3, 3, 3: 13 values.
    FillParticleStreamRecords(list, reinterpret_cast<uint8_t*>(record), 13 * 4, false, params, ps, scratch, slots);
    EXPECT_EQ(1, LogCapture::Count("Unexpected Particle System vertex stream (46)"));
    EXPECT_EQ(0.5f, record[0]);
    EXPECT_EQ(ParticleRandom::Value(77u + 0x3FB09A55u, 0), record[1]);
    EXPECT_EQ(ParticleRandom::Value(77u + 0x3FB09A56u, 0), record[2]);
    EXPECT_EQ(0.5f, record[3]);
    EXPECT_EQ(0.0f, record[4]); // no custom data: zeros
    EXPECT_EQ(0.0f, record[6]);
    EXPECT_EQ(0.0f, record[7]); // the one-axis form: 0, 0, z
    EXPECT_EQ(0.25f, record[9]);
    // The slot points into the first record, at 1 + 2 + 1 + 3 + 3 = 10 floats from its start.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(record + 10), slots.slots[kParticleStreamCentre]);
    // Spare records of the group of four copy the particle.
    EXPECT_EQ(0.5f, record[13]);
}

// The random streams' values worked out by hand from the hash of the seed
// (u = x * 1790253981 + 1900727103, t = x ^ (x << 11), the low 23 bits of
// u ^ t ^ (t >> 8) ^ (u >> 19) times the float 0x34000001), for x = the
// particle's seed + 0x3FB09A55 + j, and with the age percent times 100000
// added for the aging streams. The second seed wraps around 2^32.
TEST_F(ParticleTest, RandomStreamsHashTheSeedAsWorkedOut)
{
    ParticleSystem& system = MakeSystem();
    // With the second seed the sum 0xFFFFFFF0 + 0x3FB09A55 wraps to 0x3FB09A45, which unsigned
    // arithmetic defines.
    for (const uint32_t seed : {77u, 0xFFFFFFF0u})
    {
        EmitParams p = Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2.0f);
        p.particle.randomSeed = seed;
        system.EmitWithParams(p, 1);
    }
    ParticleArrays& ps = system.GetParticles();
    // At 50 percent the aging streams add 50 * 100000 = 5000000 to the hashed seed.
    ps.agePercent[0] = ps.agePercent[1] = 50.0f;
    // Four fixed values and two aging ones make the six floats of a record.
    const uint8_t list[] = {kParticleStreamFixedRandom1 + 3, kParticleStreamAgingRandom1 + 1, kParticleStreamEnd};
    ParticleGeometryParams params = {};
    ParticleGeometryScratch scratch;
    ParticleStreamSlots slots;
    alignas(16) float record[4 * 6] = {};
    FillParticleStreamRecords(list, reinterpret_cast<uint8_t*>(record), 6 * 4, false, params, ps, scratch, slots);
    const uint32_t expected[2][6] = {{0x3eb1227du, 0x3f725728u, 0x3c8e4581u, 0x3f198eabu, 0x3f4f6b88u, 0x3eaa2831u},
                                     {0x3f7ccda8u, 0x3d209941u, 0x3f106c9bu, 0x3e75ca6au, 0x3ea67c31u, 0x3f3d6da9u}};
    for (int particle = 0; particle < 2; ++particle)
        for (int k = 0; k < 6; ++k)
        {
            // The expected values are the bit patterns of floats, so one wrong last bit fails.
            // Copying the bytes avoids reading a float through an integer pointer, which the
            // language leaves undefined.
            uint32_t bits = 0;
            std::memcpy(&bits, &record[particle * 6 + k], sizeof(bits));
            EXPECT_EQ(expected[particle][k], bits) << "particle " << particle << " value " << k << ": " << record[particle * 6 + k];
        }
}

TEST_F(ParticleTest, AFirstFormSystemTakesItsCurvesColoursAndInheritedVelocity)
{
    ToolWrittenFile file;
    std::string error;
    ASSERT_TRUE(file.Build(VELMO_DATA_TOOL, VELMO_OLD_FORMS_PARTICLES, "old-particles", error)) << error;
    ParticleSystem& system = MakeSystem();
    ASSERT_TRUE(file.Read(20, system));
    const InitialModule& initial = system.GetModules().initial;
    // Version 1 kept two constants as one-key curves times the multiplier.
    EXPECT_EQ(kCurveRandomBetweenValues, initial.startSpeed.minMaxState);
    // The stored scalars already include the multiplier, so evaluating them must not apply it
    // again.
    EXPECT_FLOAT_EQ(1.5f, initial.startSpeed.minScalar);
    EXPECT_FLOAT_EQ(6.0f, initial.startSpeed.scalar);
    // ... and colours as four bytes.
    EXPECT_EQ(kColorRandomBetweenColors, initial.startColor.GetMode());
    EXPECT_FLOAT_EQ(1.0f, initial.startColor.minColor.r);
    EXPECT_FLOAT_EQ(1.0f, initial.startColor.minColor.a);
    EXPECT_FLOAT_EQ(0.0f, initial.startColor.minColor.b);
    EXPECT_FLOAT_EQ(1.0f, initial.startColor.maxColor.b);
    // A colour byte is divided by 255, so 128 becomes about 0.502 and not one half.
    EXPECT_NEAR(128.0f / 255.0f, initial.startColor.maxColor.a, 1e-6f);
    // The main module's inherited velocity became the module of its own.
    EXPECT_TRUE(system.GetModules().inheritVelocity.enabled);
    EXPECT_EQ(0.5f, system.GetModules().inheritVelocity.m_Curve.scalar);
}

TEST_F(ParticleTest, TheRendererReadsColoursSheetTilesAndAxesFromTheSystem)
{
    ParticleSystem& system = MakeSystem();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 3);
    ParticleArrays& ps = system.GetParticles();
    ASSERT_EQ(3u, ps.GetParticleCount());
    // The low byte carries the particle's index, so the checks below can tell which particle a
    // colour came from.
    for (size_t i = 0; i < 3; ++i)
        ps.color[i] = 0x11223300u + uint32_t(i);
    ParticleModuleSet& modules = system.GetModules();
    modules.uv.tilesX = 3;
    modules.uv.tilesY = 2;

    // Modules off: the colour stream as it is, the last group of four
    // filled with the last particle, no frames written.
    uint32_t colors[4] = {};
    // -1 marks a frame as untouched, which lets the checks tell whether the call wrote it.
    float frames[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    ParticleSystem::GetRenderColors(modules, ps, colors, frames);
    EXPECT_EQ(0x11223300u, colors[0]);
    EXPECT_EQ(0x11223302u, colors[2]);
    EXPECT_EQ(0x11223302u, colors[3]);
    EXPECT_EQ(-1.0f, frames[0]);
    int x = 0, y = 0;
    ParticleSystem::GetSheetTiles(modules, x, y);
    // The sheet is already set to 3 by 2, but with its module off it counts as a single tile.
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);

    modules.uv.enabled = true;
    ParticleSystem::GetRenderColors(modules, ps, colors, frames);
    EXPECT_NE(-1.0f, frames[0]);
    ParticleSystem::GetSheetTiles(modules, x, y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(2, y);

    EXPECT_FALSE(ps.hasAxisOfRotation);
    // The axis arrays are missing until something asks for them. Particles already alive get a
    // default axis: the first index is the component and the second the particle, so the third
    // particle has y = 1 and z = 0.
    system.EnsureAxisOfRotation();
    ASSERT_TRUE(ps.hasAxisOfRotation);
    EXPECT_EQ(1.0f, ps.rotationAxis[1][2]);
    EXPECT_EQ(0.0f, ps.rotationAxis[2][2]);
}

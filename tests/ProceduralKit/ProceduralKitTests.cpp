/*
 * Writes a small graph into package bytes, links it, computes it and compares the pixels that come
 * back. The fixture makes the linker, the engine and the package afresh for each test. A test that
 * computes pushes the package, makes its requests of the linker, and only then calls Link, because
 * the compute handle is built from the linked bytes. From there on inputs are addressed by
 * position, not by identifier. Collisions and finished images arrive through free functions that
 * store them in file-level containers, which SetUp empties.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitPackage.h"

using namespace ProceduralKit;

namespace
{
// A graph with a colour, a seed and a size input and three outputs.
Graph TestGraph()
{
    Graph g;
    g.prototype = "Bricks";
    // The order counts, since the compute side finds inputs by position. The size holds powers of
    // two: 2 and 1 give 4x2 pixels, and 3 and 2 give 8x4.
    g.inputs = {{10, kValueFloat4, kRoleOrdinary, {1.0f, 0.5f, 0.0f, 1.0f}},
                {11, kValueInt1, kRoleRandomSeed, {0, 0, 0, 0}},
                {12, kValueInt2, kRoleOutputSize, {2, 1, 0, 0}},
                {13, kValueImage, kRoleOrdinary, {}}};
    GraphOutput diffuse;
    diffuse.identifier = 20;
    diffuse.colourInput = 10;
    GraphOutput ramp;
    ramp.identifier = 21;
    ramp.pattern = kPatternRamp;
    GraphOutput seeded;
    seeded.identifier = 22;
    // The seed is added to this green: 100 with seed 5 gives 105. Once an image is pushed to input
    // 13, its texels take the place of the constant colour.
    seeded.colour[1] = 100;
    seeded.pattern = kPatternSeededGreen;
    seeded.imageInput = 13;
    g.outputs = {diffuse, ramp, seeded};
    return g;
}

// One renamed identifier; kind is 1 for an input and 0 for an output.
struct Collision
{
    uint32_t kind, previous, renamed;
};
// The callback receives no user pointer of the test's own, so the record has to live at file
// level.
std::vector<Collision> s_Collisions;
void OnCollision(LinkerHandle*, uint32_t kind, uint32_t previous, uint32_t renamed) { s_Collisions.push_back({kind, previous, renamed}); }

// Once OnOutput has returned, image.buffer points to freed memory; read pixels, which is the copy.
struct Computed
{
    OutputImage image;
    std::vector<uint8_t> pixels;
};
std::map<uint32_t, Computed> s_Computed;
// Plain malloc, to match the free in Release and in OnOutput.
void* Allocate(size_t size, size_t) { return std::malloc(size); }
void Release(void* p) { std::free(p); }
// The receiver owns the buffer: it copies the bytes out and then frees it.
void OnOutput(EngineHandle*, uint32_t id, const OutputImage& image, void*)
{
    size_t bytes = 0;
    // A mipCount of 0 means the full chain, so 99 is just a bound and the 1x1 level ends the loop.
    // The clamp to 1 matters for oblong images: 8x4, 4x2, 2x1, 1x1 make 43 texels or 172 bytes.
    for (int w = image.width, h = image.height, l = 0; l < (image.mipCount ? image.mipCount : 99); ++l, w = std::max(1, w / 2), h = std::max(1, h / 2))
    {
        bytes += static_cast<size_t>(w) * h * 4;
        if (w == 1 && h == 1)
            break;
    }
    const uint8_t* p = static_cast<const uint8_t*>(image.buffer);
    s_Computed[id] = Computed{image, std::vector<uint8_t>(p, p + bytes)};
    std::free(image.buffer);
}

class ProceduralKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Collisions.clear();
        s_Computed.clear();
        ASSERT_EQ(LinkerContextInit(kLinkerInterfaceVersion, kEngineIdentifier, &linker), kOk);
        // The cast hides the signature from the compiler, so OnCollision must match what the
        // linker calls. It is set before any push, or the first collisions would be lost.
        ASSERT_EQ(LinkerContextSetCallback(linker, kCallbackIdentifierCollision, reinterpret_cast<void*>(&OnCollision)), kOk);
        ASSERT_EQ(LinkerHandleInit(linker, &handle), kOk);
        EngineCallbacks callbacks{&Allocate, &Release, &OnOutput, nullptr};
        ASSERT_EQ(EngineContextInit(callbacks, &engine), kOk);
        package = WritePackage({TestGraph()});
    }
    void TearDown() override
    {
        // Handles are released before the contexts they were made from. In tests that never link,
        // compute is still null here.
        HandleRelease(compute);
        LinkerHandleRelease(handle);
        LinkerContextRelease(linker);
        EngineContextRelease(engine);
    }
    void Link()
    {
        const void* bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(LinkerHandleLink(handle, &bytes, &size), kOk);
        ASSERT_EQ(HandleInit(engine, bytes, size, &compute), kOk);
    }
    // Copies each channel of the source to the same channel, with levels 0 to 1 that change
    // nothing. For mipmaps, 1 asks for a single level and 0 for the full chain.
    static ShuffledOutputDesc Straight(uint32_t source, int mipmaps)
    {
        ShuffledOutputDesc d = {};
        d.mipmaps = mipmaps;
        d.reserved = 2;
        for (uint32_t c = 0; c < 4; ++c)
            d.components[c] = {source, c, 0.0f, 1.0f};
        return d;
    }

    LinkerContext* linker = nullptr;
    LinkerHandle* handle = nullptr;
    EngineContext* engine = nullptr;
    EngineHandle* compute = nullptr;
    std::vector<uint8_t> package;
};
} // namespace

TEST_F(ProceduralKitTest, PackagesReadBackAndRefuseDamagedBytes)
{
    std::vector<Graph> graphs;
    ASSERT_TRUE(ReadPackage(package.data(), package.size(), graphs));
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0].prototype, "Bricks");
    EXPECT_EQ(graphs[0].outputs[2].pattern, static_cast<uint32_t>(kPatternSeededGreen));
    // Nothing at all, a fragment of three bytes, and a package that lacks just its last byte.
    for (size_t cut : {size_t(0), size_t(3), package.size() - 1})
        EXPECT_FALSE(ReadPackage(package.data(), cut, graphs)) << cut;
    std::vector<uint8_t> huge = package;
    huge[8] = 0xFF; // graph count far beyond the bytes
    EXPECT_FALSE(ReadPackage(huge.data(), huge.size(), graphs));
    EXPECT_EQ(LinkerHandlePushAssemblyMemory(handle, huge.data(), huge.size()), kErrorInvalidData);
    LinkerContext* other = nullptr;
    EXPECT_EQ(LinkerContextInit(0x10000, kEngineIdentifier, &other), kErrorVersion);
}

TEST_F(ProceduralKitTest, ASecondPushRenamesEveryIdentifier)
{
    ASSERT_EQ(LinkerHandlePushAssemblyMemory(handle, package.data(), package.size()), kOk);
    EXPECT_TRUE(s_Collisions.empty());
    ASSERT_EQ(LinkerHandlePushAssemblyMemory(handle, package.data(), package.size()), kOk);
    // Four inputs and three outputs, so entries 0 to 3 are inputs and entry 4 is the first output.
    ASSERT_EQ(s_Collisions.size(), 7u);
    EXPECT_EQ(s_Collisions[0].kind, 1u); // inputs first
    EXPECT_EQ(s_Collisions[0].previous, 10u);
    EXPECT_EQ(s_Collisions[4].kind, 0u);
    EXPECT_EQ(s_Collisions[4].previous, 20u);
    Link();
    InputDescription d;
    // The two copies have eight inputs at 0 to 7: index 4 is the first input of the second copy,
    // and 8 is one past the end.
    ASSERT_EQ(HandleGetInputDesc(compute, 4, &d), kOk);
    EXPECT_EQ(d.identifier, s_Collisions[0].renamed);
    EXPECT_EQ(HandleGetInputDesc(compute, 8, &d), kErrorInvalidArgument);
}

TEST_F(ProceduralKitTest, OutputsAreFunctionsOfTheirInputs)
{
    ASSERT_EQ(LinkerHandlePushAssemblyMemory(handle, package.data(), package.size()), kOk);
    uint32_t diffuse = 0, ramp = 0, seeded = 0, packed = 0;
    ASSERT_EQ(LinkerHandleCreateOutput(handle, Straight(20, 1), &diffuse), kOk);
    ASSERT_EQ(LinkerHandleCreateOutput(handle, Straight(21, 0), &ramp), kOk);
    ASSERT_EQ(LinkerHandleCreateOutput(handle, Straight(22, 1), &seeded), kOk);
    // Red from the diffuse output's red, inverted through the levels.
    ShuffledOutputDesc inverted = Straight(20, 1);
    // With minimum 1 and maximum 0 the ends of red are swapped, so the red of 0 pushed below comes
    // out as 255. The other channels keep 0 to 1.
    inverted.useLevels = 1;
    inverted.components[0].levelMinimum = 1.0f;
    inverted.components[0].levelMaximum = 0.0f;
    ASSERT_EQ(LinkerHandleCreateOutput(handle, inverted, &packed), kOk);
    ShuffledOutputDesc compressed = Straight(20, 1);
    compressed.pixelFormat = 7;
    uint32_t unused = 0;
    EXPECT_EQ(LinkerHandleCreateOutput(handle, compressed, &unused), kErrorUnsupportedFormat);
    const int32_t seed[4] = {5, 0, 0, 0};
    // The linker takes the identifier, 11, and the value is fixed in the linked graph, so this
    // must come before Link.
    ASSERT_EQ(LinkerHandleSetConstInput(handle, 11, seed), kOk);
    ASSERT_EQ(LinkerHandleSelectOutputs(handle, kUnselectAll, 0), kOk);
    for (uint32_t id : {20u, 21u, 22u})
        ASSERT_EQ(LinkerHandleSelectOutputs(handle, kSelectOne, id), kOk);
    Link();

    // The built-in seed is no longer an input: colour, size, image remain.
    InputDescription d;
    // Index 1 was the seed; with it gone, the size moves to 1 and the image to 2.
    ASSERT_EQ(HandleGetInputDesc(compute, 1, &d), kOk);
    EXPECT_EQ(d.identifier, 12u);
    const float colour[4] = {0.0f, 1.0f, 0.2f, 1.0f};
    ASSERT_EQ(HandlePushInput(compute, 0, 0, kValueFloat4, colour), kOk);
    EXPECT_EQ(HandlePushInput(compute, 0, 0, kValueFloat3, colour), kErrorInvalidArgument);
    // A hint carries no value, so null is accepted and the colour pushed before it stays in force,
    // as the pixels show.
    ASSERT_EQ(HandlePushInput(compute, kPushHintOnly, 0, kValueFloat4, nullptr), kOk);
    const int32_t size[2] = {3, 2};
    ASSERT_EQ(HandlePushInput(compute, 0, 1, kValueInt2, size), kOk);
    const uint32_t outputs[] = {diffuse, ramp, seeded, packed};
    ASSERT_EQ(HandlePushOutputs(compute, kPushOutputs, outputs, 4), kOk);
    ASSERT_EQ(HandleCompute(compute, 0), kOk);
    ASSERT_EQ(s_Computed.size(), 4u);

    const Computed& a = s_Computed[diffuse];
    EXPECT_EQ(a.image.width, 8);
    EXPECT_EQ(a.image.height, 4);
    EXPECT_EQ(a.image.mipCount, 1);
    // Green 1 becomes 255 and blue 0.2 becomes 0.2 * 255 = 51.
    EXPECT_EQ(std::vector<uint8_t>(a.pixels.begin(), a.pixels.begin() + 4), (std::vector<uint8_t>{0, 255, 51, 255}));
    const Computed& r = s_Computed[ramp];
    EXPECT_EQ(r.image.mipCount, 0);
    EXPECT_EQ(r.pixels.size(), (32u + 8u + 2u + 1u) * 4u); // 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(r.pixels[2], 0);
    // Blue climbs along the row from 0 at x = 0 to 255 at x = 7, the last of the 8 pixels.
    EXPECT_EQ(r.pixels[7 * 4 + 2], 255);
    EXPECT_EQ(s_Computed[seeded].pixels[1], 105);
    EXPECT_EQ(s_Computed[packed].pixels[0], 255); // red 0 inverted
    const HandleStatistics stats = GetHandleStatistics(compute);
    EXPECT_EQ(stats.starts, 1u);
    EXPECT_EQ(stats.computed, 4u);
    EXPECT_EQ(stats.hints, 1u);
}

TEST_F(ProceduralKitTest, ImageInputsAreSampled)
{
    ASSERT_EQ(LinkerHandlePushAssemblyMemory(handle, package.data(), package.size()), kOk);
    Link();
    const uint8_t pixels[2 * 1 * 4] = {10, 20, 30, 40, 50, 60, 70, 80};
    const ImageInputValue image{2, 1, pixels};
    // No input was fixed before linking here, so the seed keeps its place and the image is at
    // index 3.
    ASSERT_EQ(HandlePushInput(compute, 0, 3, kValueImage, &image), kOk);
    const uint32_t output = 22;
    ASSERT_EQ(HandlePushOutputs(compute, kPushOutputs, &output, 1), kOk);
    ASSERT_EQ(HandleCompute(compute, 0), kOk);
    const Computed& c = s_Computed[22];
    ASSERT_EQ(c.image.width, 4); // the size input's default: 4x2
    EXPECT_EQ(c.pixels[0], 10);
    EXPECT_EQ(c.pixels[1], 20); // seed 0
    // The two texels are stretched over four pixels, so x = 3 falls in the second one, whose red
    // is 50.
    EXPECT_EQ(c.pixels[3 * 4], 50);
}

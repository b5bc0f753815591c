// Metal GPU programs from their blobs, the render and compute pipeline
// caches, constant conversion, compute programs and their dispatch.

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/GfxDevice/metal/MetalPipelineCache.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace metal_program_tests
{

namespace
{
// One source holds a function of each stage, so a blob can name either entry. That also lets a
// test pair the vertex program type with the fragment entry and still have source that compiles.
const char kSource[] = "#include <metal_stdlib>\nusing namespace metal;\n"
                       "vertex float4 vmain(uint id [[vertex_id]]) { return float4(0.0); }\n"
                       "fragment half4 fmain() { return half4(1.0); }\n";

// Builds a graphics program blob: a 4-byte offset to the source, the entry name with its NUL, then
// the source without a terminator. For "vmain" the name takes 6 bytes, so the stored offset is 4 +
// 6 = 10.
std::vector<uint8_t> ProgramBlob(const char* entry, const std::string& source)
{
    // The offset is known only once the name is in, so its four bytes are reserved here and filled
    // in below. It counts from the start of the blob, not from the end of the header.
    std::vector<uint8_t> blob(4);
    blob.insert(blob.end(), entry, entry + std::strlen(entry) + 1);
    const uint32_t offset = (uint32_t)blob.size();
    std::memcpy(blob.data(), &offset, 4);
    blob.insert(blob.end(), source.begin(), source.end());
    return blob;
}

// Builds a compute blob, which has no header: the source comes first and the three thread group
// sizes follow as a 12-byte trailer. The length of the source is therefore whatever the blob's
// size leaves in front of the trailer.
std::vector<uint8_t> ComputeBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> blob(source.begin(), source.end());
    const uint32_t size[3] = {x, y, z};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(size);
    blob.insert(blob.end(), bytes, bytes + 12);
    return blob;
}

// Returns null when the blob is refused, as the cast keeps a null pointer null. The blob dies on
// return, so a program whose source is read later must have its own copy. The caller hands the
// result to DestroyGpuProgram.
GpuProgramMetal* MakeProgram(int type, const char* entry, const std::string& source = kSource)
{
    const std::vector<uint8_t> blob = ProgramBlob(entry, source);
    return static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(type, blob.data(), blob.size()));
}

// Gives each test a device, a bound 8x8 colour target and one program per stage. A test that
// destroys one of these objects itself has to clear the member, because TearDown passes on
// whatever the members hold.
class MetalProgramTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        // The order matters: the surface and the target need the device, and Key() reads the
        // format index of the target bound here.
        MetalDeviceTest::SetUp();
        MakeDevice();
        color = NewColorSurface(8, 8);
        SetTarget(color, nullptr);
        vertex = MakeProgram(23, "vmain");
        fragment = MakeProgram(24, "fmain");
    }
    void TearDown() override
    {
        // These objects were made through the device, so they are given back before the base class
        // tears down.
        device->DestroyGpuProgram(vertex);
        device->DestroyGpuProgram(fragment);
        device->DestroyRenderSurface(color);
        MetalDeviceTest::TearDown();
    }
    // Makes a key for the fixture's two programs and the render target bound at the time of the
    // call. After another SetTarget, a key made earlier still carries the old format index.
    MetalPipelineKey Key()
    {
        MetalPipelineKey key;
        key.vertex = vertex;
        key.fragment = fragment;
        // The format index is the topmost field of the packed word. The bits below the shift stay
        // zero here, so a test can OR its own fields in.
        key.packed = (uint32_t)device->GetRenderTargetFormatIndex() << kMetalKeyFormatIndexShift;
        return key;
    }

    RenderSurfaceBase* color = nullptr;
    GpuProgramMetal* vertex = nullptr;
    GpuProgramMetal* fragment = nullptr;
};
}

// Tells three outcomes apart: a good blob gives a working program, a good blob with an unknown
// entry gives an object that reports itself unsupported, and a malformed blob gives null.
TEST_F(MetalProgramTest, BlobsGiveProgramsOfTheirStageAndBadBlobsNone)
{
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(vertex->GetStage(), kGpuProgramStageVertex);
    EXPECT_EQ(fragment->GetStage(), kGpuProgramStageFragment);
    EXPECT_EQ(vertex->GetProgramKind(), kGpuProgramFlavourMetal);
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_EQ(vertex->GetEntryName(), "vmain");
    EXPECT_EQ(vertex->GetSource(), kSource);
    // The function type comes from the compiled library, so this checks the entry that was picked
    // and not merely the type number passed in.
    EXPECT_EQ(vertex->GetFunction(kMetalNoRemap)->GetFunctionType(), Metal::kFunctionTypeVertex);

    // An entry point the source does not declare: a program that is not supported.
    GpuProgramMetal* missing = MakeProgram(24, "nothere");
    // Not being supported is a state of a real object, so the program still has to be destroyed
    // like any other.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsSupported());
    // The failed lookup leaves no entry behind in the program's list of functions.
    EXPECT_EQ(missing->GetFunctionCount(), 0u);
    device->DestroyGpuProgram(missing);

    std::vector<uint8_t> blob = ProgramBlob("fmain", kSource);
    struct Bad
    {
        const char* name;
        // Each case owns a copy of its bytes, so the patches below spoil one case without touching
        // the others.
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"shorter than the header", {1, 0}},
        {"source offset at the end", blob},
        {"source offset past the end", blob},
        {"entry name without terminator", blob},
    };
    // An offset equal to the size leaves an empty source and must be refused just like one beyond
    // the end. The comparison in the loader has to exclude equality.
    const uint32_t atEnd = (uint32_t)blob.size(), pastEnd = atEnd + 100;
    std::memcpy(bad[1].bytes.data(), &atEnd, 4);
    std::memcpy(bad[2].bytes.data(), &pastEnd, 4);
    // The name starts after the 4-byte header and has 5 letters, so its NUL is at index 9. The
    // source was appended without a terminator, so with this byte replaced a search for the end of
    // the name finds no NUL before the end of the blob.
    bad[3].bytes[4 + 5] = 'x'; // the NUL after "fmain"
    for (const Bad& b : bad)
    {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(CreateGpuProgramMetal(24, b.bytes.data(), b.bytes.size()), nullptr);
    }
}

TEST_F(MetalProgramTest, EachRemapCompilesOnceWithItsDefinesBeforeTheSource)
{
    // The value packs sixteen 4-bit entries, read from the lowest digit up. The low half
    // 0x01234567 becomes the list 7,6,5,4,3,2,1,0 of XLT_REMAP_I, and the high half 0x76543210
    // becomes 0,1,2,3,4,5,6,7 of XLT_REMAP_O.
    const uint64_t remap = 0x7654321001234567ull; // outputs reversed
    Metal::Function* plain = fragment->GetFunction(kMetalNoRemap);
    Metal::Function* remapped = fragment->GetFunction(remap);
    ASSERT_NE(remapped, nullptr);
    EXPECT_NE(plain, remapped);
    EXPECT_EQ(fragment->GetFunctionCount(), 2u);
    // Asking again must return the same pointer and leave the count at 2, which shows that the
    // function is looked up by its remap value and not compiled again.
    EXPECT_EQ(fragment->GetFunction(remap), remapped);
    EXPECT_EQ(fragment->GetFunctionCount(), 2u);
    const std::string& source = remapped->GetLibrary()->GetSource();
    // rfind with position 0 compares only at the start of the string, so this is a "starts with"
    // test. The defines have to stand in front of the source, since a macro works only on the text
    // after it.
    EXPECT_EQ(source.rfind("#define XLT_REMAP_I {7,6,5,4,3,2,1,0}\n#define XLT_REMAP_O {0,1,2,3,4,5,6,7}\n", 0), 0u)
        << source;
    // Without a remap the source is compiled unchanged, with no defines in front.
    EXPECT_EQ(plain->GetLibrary()->GetSource(), kSource);
}

// The first argument selects the target type: 1 writes 4-byte integers, 2 one-byte booleans, 3
// halves and 4 shorts. The return value is the number of bytes written, which is checked along
// with the contents.
TEST(MetalConstants, ValuesConvertToTheDeclaredType)
{
    // The table has to be filled before the first conversion to half.
    InitFloatToHalfTable();
    // The values sit on the edges of the conversions. The largest finite half is 65504 and 65520
    // is halfway to the next step, so it rounds up to infinity, while 1.0e-8 is less than half of
    // the smallest half, about 6.0e-8. 3.0e9 is above INT32_MAX.
    const float values[] = {65520.0f, 1.0e-8f, 1.0f, -2.75f, 3.0e9f};
    uint8_t out[64] = {};
    ASSERT_EQ(ConvertMetalConstantValues(3, values, 5, out), 10u);
    uint16_t halves[5];
    std::memcpy(halves, out, 10);
    EXPECT_EQ(halves[0], 0x7C00); // too large: infinity
    EXPECT_EQ(halves[1], 0x0000); // too small: zero
    EXPECT_EQ(halves[2], 0x3C00);
    // -2.75 is -1.375 * 2, so the sign bit is set, the biased exponent is 16 and the mantissa is
    // 0.375 * 1024 = 0x180, which together give 0xC180.
    EXPECT_EQ(halves[3], 0xC180);

    ASSERT_EQ(ConvertMetalConstantValues(2, values, 5, out), 5u);
    // Anything other than zero counts as true, including the negative value and 1.0e-8, which
    // became zero as a half. The test is made on the float itself.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 1, 1, 1, 1}));
    const float zero = 0.0f;
    ConvertMetalConstantValues(2, &zero, 1, out);
    EXPECT_EQ(out[0], 0);

    ASSERT_EQ(ConvertMetalConstantValues(1, values + 2, 3, out), 12u);
    int32_t ints[3];
    std::memcpy(ints, out, 12);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -2); // truncated
    // 3.0e9 does not fit and is clamped to the largest integer. A plain C++ cast of such a value
    // would be undefined, so the converter must check the range first.
    EXPECT_EQ(ints[2], INT32_MAX);
    ASSERT_EQ(ConvertMetalConstantValues(4, values + 3, 1, out), 2u);
    int16_t s;
    std::memcpy(&s, out, 2);
    EXPECT_EQ(s, -2);
    ASSERT_EQ(ConvertMetalConstantValues(9, values + 2, 1, out), 4u); // unknown types write integers
}

// Fills the cache one state at a time past its growth point, then checks how failures are stored
// and how entries go away together with their programs. The entry counts build on each other, so
// the steps cannot be reordered.
TEST_F(MetalProgramTest, PipelineCacheDoublesAtTheFortyThirdStateAndCachesFailures)
{
    // Held by reference, so the counts read below follow each later call on the device.
    const MetalPipelineCache& cache = device->GetPipelineCache();
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    std::vector<Metal::RenderPipelineState*> states;
    for (int i = 0; i < 43; ++i)
    {
        MetalPipelineKey key = Key();
        // The stride alone makes the 43 keys differ. It runs from 1 to 43, which fits its 8-bit
        // field.
        key.strides[0] = (uint8_t)(i + 1);
        states.push_back(device->GetRenderPipelineState(key));
        ASSERT_NE(states.back(), nullptr);
        // The table still has 64 buckets with 42 entries and 128 with 43, the first count above
        // two thirds of 64 (42.67). Growing earlier or later fails here.
        EXPECT_EQ(cache.GetBucketCount(), i < 42 ? 64u : 128u) << i;
    }
    // Every state is found again after the table grew.
    for (int i = 0; i < 43; ++i)
    {
        MetalPipelineKey key = Key();
        key.strides[0] = (uint8_t)(i + 1);
        // Equal pointers prove that growing moved the existing states over, and that they were not
        // lost and built again.
        EXPECT_EQ(device->GetRenderPipelineState(key), states[i]);
    }
    EXPECT_EQ(cache.GetEntryCount(), 43u);

    // A "vertex" program whose entry is a fragment function: creation fails
    // once and the failure is stored.
    GpuProgramMetal* wrong = MakeProgram(23, "fmain");
    MetalPipelineKey key = Key();
    key.vertex = wrong;
    EXPECT_EQ(device->GetRenderPipelineState(key), nullptr);
    // The failed creation counts as an entry of its own, so the same bad key is not compiled again
    // on every draw.
    EXPECT_EQ(cache.GetEntryCount(), 44u);
    // Starts out non-null on purpose: only a Find that writes its result can turn it into null.
    // Find returns true here, which is what tells a stored failure from a key that was not seen
    // before.
    Metal::RenderPipelineState* stored = states[0];
    EXPECT_TRUE(cache.Find(key, &stored));
    EXPECT_EQ(stored, nullptr);
    EXPECT_EQ(device->GetRenderPipelineState(key), nullptr);
    EXPECT_EQ(cache.GetEntryCount(), 44u);
    // A key without a fragment program stores nothing.
    key.fragment = nullptr;
    // The key is incomplete, so it is turned away before the cache. An entry for it would raise
    // the count to 45.
    EXPECT_EQ(device->GetRenderPipelineState(key), nullptr);
    EXPECT_EQ(cache.GetEntryCount(), 44u);

    // Destroying a program drops every entry that uses it.
    device->DestroyGpuProgram(wrong);
    // Just the failed entry names this program, so the 43 good ones stay. Keys hold program
    // pointers, so an entry left behind could match a new program allocated at the same address.
    EXPECT_EQ(cache.GetEntryCount(), 43u);
    device->DestroyGpuProgram(vertex);
    // Cleared so that TearDown does not destroy the program a second time.
    vertex = nullptr;
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

TEST_F(MetalProgramTest, PipelineDescriptorsTakeBlendingFormatsAndTheDefaultColourStream)
{
    GfxBlendState blend;
    // Clears the whole structure first, so that the fields not set below, alphaToMask among them,
    // are zero.
    std::memset(&blend, 0, sizeof(blend));
    // Gives every target the plain setting first. Target 0 then gets its own values on the next
    // statement.
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
        rt = GfxRenderTargetBlendState{15, 1, 0, 1, 0, 0, 0, 0};
    // In order: write mask 7, colour factors 5 and 10, alpha factors 1 and 10, colour operation 2
    // and alpha operation 9. The expectations below show the factors translated to Metal's
    // numbers, 5 to 4 and 10 to 5.
    blend.renderTargets[0] = GfxRenderTargetBlendState{7, 5, 10, 1, 10, 2, 9, 0};
    GfxBlendState coverage = blend;
    coverage.alphaToMask = 1;
    const BlendStateMetal* plainState = static_cast<const BlendStateMetal*>(device->CreateBlendState(blend));
    const BlendStateMetal* coverageState = static_cast<const BlendStateMetal*>(device->CreateBlendState(coverage));
    // Equal descriptions share one state object and different ones do not. Pipeline keys hold the
    // state's pointer, so this sharing is what lets equal draws find the same pipeline.
    EXPECT_NE(plainState, coverageState);
    EXPECT_EQ(device->CreateBlendState(coverage), coverageState);

    // Attribute 0 has a channel in stream 0 (stride 0: constant), attribute
    // 1 has none and reads the default-colour stream.
    vertex->GetChannelMapA()[0] = 0;
    // Entry 1 of the map holds 3, which is why the descriptor is checked at Attribute(3) further
    // down and not at Attribute(1).
    vertex->GetChannelMapA()[1] = 3;
    VertexChannelsLayout layout = {};
    // Stream 0, offset 4, format 1 and two components, which becomes Half2. The other channels
    // stay zeroed, so attribute 1 finds no channel in the layout.
    layout.channels[0] = ChannelInfo{0, 4, 1, 2};
    MetalPipelineKey key = Key();
    key.blend = plainState;
    // The key keeps the address of the layout, so the local must stay alive and unchanged while
    // the key is in use.
    key.layout = &layout;
    // The vertex streams start at buffer 2, and mask 3 marks attributes 0 and 1 as used. These
    // fields lie below the format index that Key() put in, so OR leaves the index intact.
    key.packed |= (2u << kMetalKeyFirstBufferShift) | (3u << kMetalKeyAttributeMaskShift) | kMetalKeyDefaultColorBit;
    key.strides[0] = 0;
    Metal::RenderPipelineState* state = device->GetRenderPipelineState(key);
    ASSERT_NE(state, nullptr);
    const Metal::RenderPipelineDescriptor& d = state->GetDescriptor();
    const Metal::RenderPipelineColorAttachmentDescriptor* c = d.ColorAttachment(0);
    EXPECT_EQ(c->pixelFormat, static_cast<RenderSurfaceMetal*>(color)->texture->GetPixelFormat());
    EXPECT_TRUE(c->blendingEnabled);
    EXPECT_EQ(c->sourceRGBBlendFactor, 4u);      // source alpha
    EXPECT_EQ(c->destinationRGBBlendFactor, 5u); // one minus source alpha
    EXPECT_EQ(c->rgbBlendOperation, 2u);         // reverse subtract
    EXPECT_EQ(c->alphaBlendOperation, 0u);       // beyond the five: add
    EXPECT_EQ(c->writeMask, 7u);
    EXPECT_FALSE(d.alphaToCoverageEnabled);
    const Metal::VertexDescriptor* vd = d.GetVertexDescriptor();
    ASSERT_NE(vd, nullptr);
    EXPECT_EQ(vd->Attribute(0)->format, Metal::kVertexFormatHalf2);
    EXPECT_EQ(vd->Attribute(0)->offset, 4u);
    // Stream 0 plus the first vertex buffer 2 gives buffer index 2.
    EXPECT_EQ(vd->Attribute(0)->bufferIndex, 2u);
    // A stride of zero is not passed on as it is. It becomes a 16-byte layout with constant
    // stepping, so every vertex reads the same element.
    EXPECT_EQ(vd->Layout(2)->stride, 16u);
    EXPECT_EQ(vd->Layout(2)->stepFunction, Metal::kStepConstant);
    EXPECT_EQ(vd->Attribute(3)->format, Metal::kVertexFormatFloat4);
    // The default-colour stream is bound four places after the first vertex buffer: 2 + 4 = 6.
    EXPECT_EQ(vd->Attribute(3)->bufferIndex, 6u);
    EXPECT_EQ(vd->Layout(6)->stride, 16u);
    EXPECT_EQ(vd->Layout(6)->stepFunction, Metal::kStepConstant);
    // Metal wants a step rate of 0 together with the constant step function.
    EXPECT_EQ(vd->Layout(6)->stepRate, 0u);

    // Alpha to coverage only counts with MSAA.
    key.blend = coverageState;
    // The bound target has one sample, so the request in the blend state is dropped when the
    // descriptor is filled.
    EXPECT_EQ(device->GetRenderPipelineState(key)->GetDescriptor().alphaToCoverageEnabled, false);
    RenderSurfaceBase* msaa = NewColorSurface(8, 8, 4);
    SetTarget(msaa, nullptr);
    // Keeps the fields below the shift and replaces only the format index. With the old index the
    // lookup would describe the single-sample target, and alpha to coverage would stay off.
    key.packed = (key.packed & ((1u << kMetalKeyFormatIndexShift) - 1)) |
                 ((uint32_t)device->GetRenderTargetFormatIndex() << kMetalKeyFormatIndexShift);
    const Metal::RenderPipelineDescriptor& md = device->GetRenderPipelineState(key)->GetDescriptor();
    EXPECT_TRUE(md.alphaToCoverageEnabled);
    EXPECT_EQ(md.sampleCount, 4u);
    // The fixture's target is bound again before the multisampled one is destroyed, so the device
    // is not left with a destroyed surface as its target.
    SetTarget(color, nullptr);
    device->DestroyRenderSurface(msaa);
}

// Uses 300 formats because an index kept in eight bits wraps after 256: entry 256 would then be
// taken for entry 0.
TEST(MetalPipelineTables, FormatIndicesPastTheOldEightBitsStayDistinct)
{
    MetalTargetFormatTable table;
    for (int i = 0; i < 300; ++i)
    {
        MetalTargetFormats f;
        f.values[0] = (uint16_t)(i + 1);
        f.values[10] = 1 | (1 << 8);
        // Indices are handed out in order of first use, so each new set of formats gets the number
        // of sets before it.
        ASSERT_EQ(table.IndexOf(f), i);
    }
    EXPECT_EQ(table.Get(256).values[0], 257);
    MetalTargetFormats again;
    again.values[0] = 257;
    again.values[10] = 1 | (1 << 8);
    // An equal set made separately finds the existing entry, so sets are compared by value.
    EXPECT_EQ(table.IndexOf(again), 256);
    // The key's field holds such an index whole.
    MetalPipelineKey key;
    // 299 needs nine bits. The field below is set as well, to show that its bits do not leak into
    // the index when the word is shifted down.
    key.packed = (1u << kMetalKeyAttributeMaskShift) | (299u << kMetalKeyFormatIndexShift);
    EXPECT_EQ(key.packed >> kMetalKeyFormatIndexShift, 299u);

    // The same code 4 gives GreaterEqual for depth but LessEqual for stencil. Depth comparisons
    // are turned round for a reversed depth range, and stencil values are not.
    EXPECT_EQ(MetalDepthCompare(4), Metal::kCompareGreaterEqual);
    EXPECT_EQ(MetalDepthCompare(2), Metal::kCompareGreater);
    EXPECT_EQ(MetalStencilCompare(4), Metal::kCompareLessEqual);
    EXPECT_EQ(MetalVertexFormat(2, 4), (uint32_t)Metal::kVertexFormatUChar4Normalized);
    // Zero means that there is no Metal format for the combination, here format 1 with a single
    // component.
    EXPECT_EQ(MetalVertexFormat(1, 1), 0u);
}

// Follows compute programs from blob to dispatch and destruction, and then checks the random-write
// slots, which need no program.
TEST_F(MetalProgramTest, ComputeProgramsDispatchOncePerEncoderAndLeaveTheCacheOnDestruction)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    // 2048 threads exceed the device's 512: warned, still made.
    std::vector<uint8_t> blob = ComputeBlob(source, 16, 16, 8);
    ComputeProgramHandle large = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(large, nullptr);
    // Destroyed at once, so that the pipeline count below covers only the second program.
    device->DestroyComputeProgram(large);
    // 8 * 8 * 2 = 128 threads, which is within the limit of 512.
    blob = ComputeBlob(source, 8, 8, 2);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(device->GetComputePipelineCount(), 1u);
    // Twelve bytes are just the size of the trailer and leave no source in front of it.
    EXPECT_EQ(device->CreateComputeProgram(blob.data(), 12), nullptr);
    // The blob carries no entry name, so the kernel must be called computeMain. Valid source with
    // another name gives no program.
    std::vector<uint8_t> other = ComputeBlob("kernel void other() {}\n", 1, 1, 1);
    EXPECT_EQ(device->CreateComputeProgram(other.data(), other.size()), nullptr);

    device->SetComputeProgram(program);
    ASSERT_NE(device->GetComputeEncoder(), nullptr);
    Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
    device->DispatchComputeProgram(program, 4, 2, 1);
    // The dispatch closes the encoder that SetComputeProgram opened. Each dispatch therefore needs
    // its own SetComputeProgram call first, and the next one, made without it, records nothing.
    EXPECT_EQ(device->GetComputeEncoder(), nullptr);
    // Without SetComputeProgram again a dispatch has no encoder.
    device->DispatchComputeProgram(program, 1, 1, 1);
    size_t dispatches = 0;
    for (size_t i = 0; i < cb->GetPassCount(); ++i)
        for (const Metal::Command& command : cb->GetPass(i).commands)
            if (command.kind == Metal::kCmdDispatchThreadgroups)
            {
                ++dispatches;
                // The group counts come from the dispatch call, and the threads per group from the
                // trailer of the blob, where z is 2.
                EXPECT_EQ(command.groups.width, 4u);
                EXPECT_EQ(command.threads.depth, 2u);
            }
    EXPECT_EQ(dispatches, 1u);

    device->DestroyComputeProgram(program);
    // Destruction clears the caller's handle, so it cannot be used again by mistake.
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(device->GetComputePipelineCount(), 0u);

    device->SetRandomWriteTargetTexture(3, TextureID(40));
    device->SetRandomWriteTargetBuffer(3, ComputeBufferID(7));
    // A slot holds either a texture or a buffer: setting buffer 7 on slot 3 pushes out texture 40.
    EXPECT_EQ(device->GetRandomWriteTexture(3).m_ID, 0);
    EXPECT_EQ(device->GetRandomWriteBuffer(3).m_ID, 7);
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    device->SetRandomWriteTargetTexture(8, TextureID(41));
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
}

namespace
{
// Appends a word in the machine's own byte order, the way the block is read back.
void PutWord(std::vector<uint8_t>& block, uint32_t word)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
    block.insert(block.end(), bytes, bytes + 4);
}
void PutFloats(std::vector<uint8_t>& block, std::initializer_list<float> values)
{
    for (float v : values)
    {
        uint32_t word;
        // Copies the bits of the float. Assigning it to the word would convert the value, and
        // 65520.0f would be stored as the integer 65520.
        std::memcpy(&word, &v, 4);
        PutWord(block, word);
    }
}
}

TEST_F(MetalProgramTest, ParameterValuesReachTheConstantAreasConverted)
{
    InitFloatToHalfTable();
    // The names are shared by the whole process, so they are set up only if an earlier test has
    // not done so.
    if (!AreFastPropertyNamesInitialized())
        InitializeFastPropertyNames();
    ProgramParameterSet set;
    ConstantBufferParam globals;
    globals.name = PropertyNameToID("MetalTestGlobals");
    globals.size = 64;
    globals.bindIndex = 0;
    // A half array of two elements at byte 0, and below it an array of two float3 at byte 16. The
    // block refers to them by their position in this list, 0 and 1.
    globals.values.push_back(NumericParam{1, 0, 2, kProgramParamHalf, 1, 1, 0});
    globals.values.push_back(NumericParam{2, 16, 2, kProgramParamFloat, 1, 3, 0});
    ConstantBufferParam info;
    info.name = PropertyNameToID("VelmoDrawCallInfo");
    info.size = 16;
    info.bindIndex = 1;
    info.kind = kConstantBufferInstancing;
    set.constantBuffers.push_back(globals);
    set.constantBuffers.push_back(info);

    // The block starts with the loose values, followed by one section per constant buffer in the
    // order of the set, the textures and the buffers. Each value has a header with its position in
    // the low 16 bits and its element count in the high 16 bits, and 0xFFFF ends a section.
    std::vector<uint8_t> block;
    PutWord(block, 0xFFFF); // no loose values
    PutWord(block, 0u | (2u << 16));
    PutFloats(block, {65520.0f, 1.0e-8f});
    PutWord(block, 1u | (2u << 16)); // float3[2]: 16 bytes per element
    PutFloats(block, {1, 2, 3, 99, 4, 5, 6, 98});
    // Ends the section of the first buffer. The next word ends the second one, which has no
    // values.
    PutWord(block, 0xFFFF);
    PutWord(block, 0xFFFF);
    PutWord(block, 0);          // no textures
    PutWord(block, 0xFFFFFFFF); // no buffers
    // The device is given a bare pointer for each stage, so the length has to travel with the
    // parameter set. It is taken once the block is complete.
    set.valueBlockSize = (int32_t)block.size();

    // Only slot 0 is filled and the other stages are null, so binding must leave them inactive.
    GpuProgram* programs[kShaderTypeCount] = {vertex};
    GpuProgramParameters* parameters[kShaderTypeCount] = {&set};
    const uint8_t* buffers[kShaderTypeCount] = {block.data()};
    device->SetShadersThreadable(programs, parameters, buffers);
    EXPECT_TRUE(device->IsShaderStageActive(0));
    EXPECT_FALSE(device->IsShaderStageActive(1));

    MetalConstantAreas& areas = device->GetConstantAreas();
    const int g = areas.Find(globals.GetKey());
    ASSERT_GE(g, 0);
    const uint8_t* data = areas.GetEntryData(g);
    ASSERT_NE(data, nullptr);
    uint16_t halves[2];
    // The two halves lie next to each other in bytes 0 to 3, though the block carried them as full
    // floats.
    std::memcpy(halves, data, 4);
    EXPECT_EQ(halves[0], 0x7C00);
    EXPECT_EQ(halves[1], 0);
    float floats[8];
    std::memcpy(floats, data + 16, 32);
    // All 32 bytes arrive, including the fillers 99 and 98, so float arrays are copied as a whole
    // with their padding.
    EXPECT_EQ(std::vector<float>(floats, floats + 8), (std::vector<float>{1, 2, 3, 99, 4, 5, 6, 98}));
    EXPECT_EQ(areas.GetDrawCallInfoEntry(), areas.Find(info.GetKey()));
    EXPECT_EQ(areas.GetEntries()[areas.GetDrawCallInfoEntry()].area, (uint32_t)MetalConstantAreas::kAreaSpecial);

    // A block cut inside a value is refused from there on, never read past.
    std::vector<uint8_t> cut(block.begin(), block.begin() + 14);
    GpuProgramMetal* program = vertex;
    // The returned position is the end of the given range, which tells the caller that nothing
    // after it is to be read.
    EXPECT_EQ(program->ApplyParameters(*device, 0, set, cut.data(), cut.data() + cut.size()), cut.data() + cut.size());
    // A value past its buffer's end is refused (the buffer keeps its bytes).
    set.constantBuffers[0].values[1].index = 40;
    device->SetShadersThreadable(programs, parameters, buffers);
    // Fetched again because binding a second time may place the buffer elsewhere.
    const uint8_t* moved = areas.GetEntryData(areas.Find(globals.GetKey()));
    float untouched[8];
    // Copies 24 bytes because 40 + 24 = 64 is the end of the buffer, so just the first six floats
    // are filled.
    std::memcpy(untouched, moved + 40, 24);
    EXPECT_NE(untouched[0], 1.0f);
}

// A renderer's own properties reach the bound programs' constant buffers.
TEST_F(MetalProgramTest, PropertySheetsReachTheBoundProgramsConstants)
{
    if (!AreFastPropertyNamesInitialized())
        InitializeFastPropertyNames();
    ProgramParameterSet set;
    ConstantBufferParam globals;
    globals.name = PropertyNameToID("MetalSheetGlobals");
    globals.size = 32;
    globals.bindIndex = 0;
    const int32_t tint = PropertyNameToID("_MetalSheetTint");
    // A float vector of four at byte 16. It is looked up by the name ID that the sheet uses below,
    // so both must come from the same PropertyNameToID call or string.
    globals.values.push_back(NumericParam{tint, 16, 0, kProgramParamFloat, 1, 4, 0});
    globals.vectorCount = 1;
    set.constantBuffers.push_back(globals);
    GpuProgram* programs[kShaderTypeCount] = {vertex};
    GpuProgramParameters* parameters[kShaderTypeCount] = {&set};
    // No stage has a value block here, so the numbers found later can only have come from the
    // sheet.
    const uint8_t* buffers[kShaderTypeCount] = {};
    // Programs are bound before the sheet is applied, since the sheet is written into the constant
    // buffers of the programs bound at that time.
    device->SetShadersThreadable(programs, parameters, buffers);

    ShaderPropertySheet sheet(kMemTempAlloc);
    const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    sheet.SetVector(tint, value, 0);
    device->SetShaderPropertiesCopied(sheet);
    MetalConstantAreas& areas = device->GetConstantAreas();
    const uint8_t* data = areas.GetEntryData(areas.Find(globals.GetKey()));
    ASSERT_NE(data, nullptr);
    float written[4];
    std::memcpy(written, data + 16, sizeof(written));
    EXPECT_EQ(std::vector<float>(written, written + 4), std::vector<float>(value, value + 4));
}

// With the capability off, the device reads the group counts on the CPU. It must then submit the
// work that writes those counts and wait for it before it can record the indirect dispatch.
TEST_F(MetalProgramTest, IndirectDispatchOnTheCpuWaitsForTheArgumentsWriter)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    std::vector<uint8_t> blob = ComputeBlob(source, 4, 4, 1);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetIndirectArgs;
    desc.computeID = 5;
    GfxBuffer* args = device->CreateBuffer(desc, nullptr);
    const uint32_t counts[3] = {2, 3, 1};
    // The counts start at byte 4, so a dispatch that ignores its offset would read the wrong
    // words.
    device->SetComputeBufferData(ComputeBufferID(5), counts, sizeof(counts), 4);

    // A dispatch that writes the arguments buffer, then the indirect one.
    device->SetComputeProgram(program);
    // The last field names buffer 5 as a write target, which makes the current command buffer its
    // writer.
    const ComputeRandomWriteResource written = {1, 0, 0, 1, 5};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &written);
    // Retained because the device moves on to another command buffer below. The extra reference
    // keeps the status readable, and it keeps the address from being reused, which the comparison
    // with the new buffer relies on.
    Metal::CommandBuffer* writer = Metal::RetainRef(device->GetCurrentCommandBuffer());
    device->DispatchComputeProgram(program, 1, 1, 1);
    // Forces the CPU path. It is switched off after the first dispatch has been recorded.
    GetGraphicsCaps()->metal.hasIndirectDrawAndDispatch = 0;
    device->SetComputeProgram(program);
    device->DispatchComputeProgramIndirect(program, ComputeBufferID(5), 4);
    // Shows that the writer was committed and waited for before the arguments were read.
    EXPECT_EQ(writer->GetStatus(), Metal::kStatusCompleted);
    Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
    ASSERT_NE(cb, writer);
    const Metal::Command* dispatch = nullptr;
    for (size_t i = 0; i < cb->GetPassCount(); ++i)
        for (const Metal::Command& c : cb->GetPass(i).commands)
            if (c.kind == Metal::kCmdDispatchThreadgroups)
                dispatch = &c;
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(dispatch->groups.width, 2u);
    EXPECT_EQ(dispatch->groups.height, 3u);
    uint32_t back[3] = {};
    device->GetComputeBufferData(ComputeBufferID(5), back, sizeof(back), 4);
    EXPECT_EQ(back[1], 3u);
    // Arguments that pass the buffer's end are refused.
    device->SetComputeProgram(program);
    // Three words from byte 8 would end at byte 20 of a 16-byte buffer.
    device->DispatchComputeProgramIndirect(program, ComputeBufferID(5), 8);
    // A refused dispatch closes the encoder as well, so the next one starts from the same state as
    // after a good dispatch.
    EXPECT_EQ(device->GetComputeEncoder(), nullptr);

    writer->Release();
    device->DeleteBuffer(args);
    device->DestroyComputeProgram(program);
}

// A dispatch already encoded reads the bytes it was encoded with: a later
// CPU write goes to a fresh range that keeps the bytes it does not cover.
TEST_F(MetalProgramTest, ComputeBufferWritesLeaveWhatAnEncodedDispatchReads)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    std::vector<uint8_t> blob = ComputeBlob(source, 1, 1, 1);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    GfxBufferDesc desc;
    desc.size = 16;
    desc.stride = 4;
    desc.target = kGfxBufferTargetStructured;
    desc.computeID = 31;
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr);
    const uint32_t first[4] = {1, 2, 3, 4};
    device->SetComputeBufferData(ComputeBufferID(31), first, sizeof(first), 0);

    device->SetComputeProgram(program);
    // Binding 0, no counter (-1) and buffer 31.
    const ComputeBufferResource read = {0, -1, 31};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &read, 0, nullptr);
    // Retained so that the recorded commands can still be inspected after the later write and
    // dispatch.
    Metal::CommandBuffer* cb = Metal::RetainRef(device->GetCurrentCommandBuffer());
    device->DispatchComputeProgram(program, 1, 1, 1);
    const uint32_t nine = 9;
    // Overwrites just the second word, bytes 4 to 7, after the dispatch has been recorded.
    device->SetComputeBufferData(ComputeBufferID(31), &nine, sizeof(nine), 4);

    // Without this flag the test would pass even if no buffer had been bound at all.
    bool found = false;
    for (size_t i = 0; i < cb->GetPassCount(); ++i)
        for (const Metal::Command& c : cb->GetPass(i).commands)
            if (c.kind == Metal::kCmdSetComputeBuffer)
            {
                found = true;
                uint32_t encoded[4] = {};
                // The range starts with the buffer's 4-byte counter.
                std::memcpy(encoded, static_cast<const Metal::Buffer*>(c.object)->Data() + c.offset + 4, sizeof(encoded));
                EXPECT_EQ(encoded[1], 2u) << "the encoded dispatch saw the later write";
            }
    EXPECT_TRUE(found);
    uint32_t back[4] = {};
    device->GetComputeBufferData(ComputeBufferID(31), back, sizeof(back), 0);
    // Words 0 and 3 were not part of the small write, so they must have been carried over into the
    // fresh range.
    EXPECT_EQ(back[0], 1u);
    EXPECT_EQ(back[1], 9u);
    EXPECT_EQ(back[3], 4u);

    cb->Release();
    device->DeleteBuffer(buffer);
    device->DestroyComputeProgram(program);
}

namespace
{
// The commands of one kind the device's current command buffer recorded.
std::vector<const Metal::Command*> Recorded(Metal::CommandBuffer* cb, Metal::CommandKind kind)
{
    // Goes through the passes in order, so the result keeps the order of recording. The pointers
    // lead into the command buffer's own lists, so the tests read them before they record more.
    std::vector<const Metal::Command*> found;
    for (size_t i = 0; i < cb->GetPassCount(); ++i)
        for (const Metal::Command& c : cb->GetPass(i).commands)
            if (c.kind == kind)
                found.push_back(&c);
    return found;
}
}

// Compute constants reach the compute encoder at their bind index with the
// bytes given (as the OpenGL ES device uploads them into the uniform buffer
// of that binding); a buffer without a bind index is left out.
TEST_F(MetalProgramTest, ComputeConstantsAreBoundAtTheirIndexWithTheirBytes)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    std::vector<uint8_t> blob = ComputeBlob(source, 1, 1, 1);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    device->SetComputeProgram(program);
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Both buffers share one data block: buffer 0 takes bytes 0 to 15 and buffer 1 bytes 16 to 31.
    // The bind indices are -1 and 2, so just the second one, with the values 5 to 8, should reach
    // the encoder.
    const uint32_t sizes[2] = {16, 16};
    const uint32_t offsets[2] = {0, 16};
    const int binds[2] = {-1, 2};
    ConstantBufferHandle handles[2] = {nullptr, nullptr};
    device->UpdateComputeConstantBuffers(2, handles, 3u, sizeof(values), reinterpret_cast<const uint8_t*>(values),
                                         sizes, offsets, binds);
    const std::vector<const Metal::Command*> bound = Recorded(device->GetCurrentCommandBuffer(), Metal::kCmdSetComputeBuffer);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0]->index, 2u);
    const uint8_t* contents = static_cast<const uint8_t*>(static_cast<Metal::Buffer*>(bound[0]->object)->Contents());
    ASSERT_NE(contents, nullptr);
    float seen[4];
    // The bytes are read from the recorded offset, since a constant range need not begin at the
    // start of its Metal buffer.
    std::memcpy(seen, contents + bound[0]->offset, 16);
    EXPECT_EQ(std::vector<float>(seen, seen + 4), (std::vector<float>{5, 6, 7, 8}));
    {
        // Data that ends inside a bound buffer: its bytes are not read.
        LogCapture::Scope capture;
        // Buffer 1 needs bytes 16 to 31 but the data ends at 24. The log names its position in the
        // list, 1, and not its bind index, 2.
        device->UpdateComputeConstantBuffers(2, handles, 3u, 24, reinterpret_cast<const uint8_t*>(values), sizes,
                                             offsets, binds);
        EXPECT_EQ(1, LogCapture::Count("Metal: compute constant buffer 1 lies past the 24 bytes of its data"));
    }
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->DestroyComputeProgram(program);
}

// Counters: set, copied into another buffer on the GPU and read back, with
// the values the OpenGL ES device gives for the same calls.
TEST_F(MetalProgramTest, ComputeCountersAreSetAndCopiedLikeOnOpenGLES)
{
    auto make = [&](uint32_t id, uint32_t bytes, uint32_t target) {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.stride = 4;
        desc.target = target;
        desc.computeID = id;
        return device->CreateBuffer(desc, nullptr);
    };
    // The append flag gives this buffer a counter. The scratch buffer below has none, which the
    // later call with 99 relies on.
    GfxBuffer* items = make(21, 32 * 4, kGfxBufferTargetStructured | kGfxBufferTargetAppend);
    GfxBuffer* scratch = make(22, 16, kGfxBufferTargetIndirectArgs);
    const uint32_t data[4] = {11, 12, 13, 14};
    device->SetComputeBufferData(ComputeBufferID(22), data, sizeof(data), 0);
    // Copies the counter to byte 4 of the scratch buffer and reads two words back. The first must
    // still be 11, which catches a copy to the wrong offset, and 0xDEAD shows when nothing was
    // read at all.
    auto copied = [&](ComputeBufferID source) {
        device->CopyComputeBufferCount(source, ComputeBufferID(22), 4);
        uint32_t back[2] = {0xDEAD, 0xDEAD};
        device->GetComputeBufferData(ComputeBufferID(22), back, sizeof(back), 0);
        EXPECT_EQ(back[0], 11u) << "the word before the copied count";
        return back[1];
    };
    device->SetComputeBufferCounterValue(ComputeBufferID(21), 0);
    EXPECT_EQ(copied(ComputeBufferID(21)), 0u);
    device->SetComputeBufferCounterValue(ComputeBufferID(21), 3);
    EXPECT_EQ(copied(ComputeBufferID(21)), 3u);
    // The counter is not data: the data reads from 0 as written.
    uint32_t first = 0;
    device->GetComputeBufferData(ComputeBufferID(22), &first, 4, 0);
    EXPECT_EQ(first, 11u);
    // A buffer without a counter keeps its data; a copy past the end is
    // refused with a log.
    device->SetComputeBufferCounterValue(ComputeBufferID(22), 99);
    uint32_t kept[4] = {};
    device->GetComputeBufferData(ComputeBufferID(22), kept, sizeof(kept), 0);
    EXPECT_EQ(kept[2], 13u);
    // Four bytes from byte 14 would end at 18 in a 16-byte buffer. The copy after it shows that
    // the refusal leaves both buffers usable.
    device->CopyComputeBufferCount(ComputeBufferID(21), ComputeBufferID(22), 14);
    EXPECT_EQ(copied(ComputeBufferID(21)), 3u);
    device->DeleteBuffer(items);
    device->DeleteBuffer(scratch);
}

// A random-write texture binds at its own unit without a sampler.
TEST_F(MetalProgramTest, RandomWriteTexturesBindTheirOwnUnitWithoutASampler)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    std::vector<uint8_t> blob = ComputeBlob(source, 1, 1, 1);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    const TextureID texture = device->CreateTextureID();
    const uint8_t texels[16] = {};
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kGfxFormatR8G8B8A8UNorm, 1, 0, 0);
    device->SetComputeProgram(program);
    // The unit is in the low bits of the selector, and kComputeImageTexture marks the entry as a
    // texture and not a buffer.
    const ComputeRandomWriteResource image = {3, texture.m_ID, 0, kComputeImageTexture | 3, 0};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &image);
    Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
    const std::vector<const Metal::Command*> textures = Recorded(cb, Metal::kCmdSetComputeTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0]->index, 3u);
    EXPECT_TRUE(Recorded(cb, Metal::kCmdSetComputeSamplerState).empty());
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->DeleteTexture(texture);
    device->DestroyComputeProgram(program);
}

// The four lists on one compute encoder: the texture at its unit with the
// sampler the sampler list gives it, the read buffer at its binding, the
// written texture at the selector's unit without a sampler and the written
// buffer at its binding, whose writer a CPU read then waits for.
TEST_F(MetalProgramTest, ComputeResourceListsBindOnTheComputeEncoder)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    std::vector<uint8_t> blob = ComputeBlob(source, 1, 1, 1);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    const TextureID sampled = device->CreateTextureID();
    const TextureID written = device->CreateTextureID();
    const uint8_t texels[16] = {};
    device->UploadTexture2D(sampled, 2, texels, sizeof(texels), 2, 2, kGfxFormatR8G8B8A8UNorm, 1, 0, 0);
    device->UploadTexture2D(written, 2, texels, sizeof(texels), 2, 2, kGfxFormatR8G8B8A8UNorm, 1, 0, 0);
    GfxBufferDesc desc;
    desc.size = 16;
    desc.stride = 4;
    desc.target = kGfxBufferTargetStructured;
    desc.computeID = 41;
    GfxBuffer* read = device->CreateBuffer(desc, nullptr);
    desc.computeID = 42;
    GfxBuffer* out = device->CreateBuffer(desc, nullptr);

    device->SetComputeProgram(program);
    const ComputeTextureResource textures[1] = {{sampled.m_ID, 2, 0}};
    const int32_t samplers[1] = {5};
    const ComputeBufferResource buffers[1] = {{0, -1, 41}};
    // The first entry has the texture flag and binds at unit 3. The second lacks it, so it binds
    // buffer 42 at index 4.
    const ComputeRandomWriteResource targets[2] = {{3, written.m_ID, 0, 3 | kComputeImageTexture, 0}, {4, 0, 0, 4, 42}};
    device->UpdateComputeResources(1, textures, 1, samplers, 1, buffers, 2, targets);
    Metal::CommandBuffer* cb = Metal::RetainRef(device->GetCurrentCommandBuffer());
    const std::vector<const Metal::Command*> boundTextures = Recorded(cb, Metal::kCmdSetComputeTexture);
    ASSERT_EQ(boundTextures.size(), 2u);
    // Textures of the first list are recorded before the written ones, and the buffers below
    // follow the same order.
    EXPECT_EQ(boundTextures[0]->index, 2u);
    EXPECT_EQ(boundTextures[1]->index, 3u);
    const std::vector<const Metal::Command*> boundSamplers = Recorded(cb, Metal::kCmdSetComputeSamplerState);
    ASSERT_EQ(boundSamplers.size(), 1u);
    EXPECT_EQ(boundSamplers[0]->index, 5u);
    const std::vector<const Metal::Command*> boundBuffers = Recorded(cb, Metal::kCmdSetComputeBuffer);
    ASSERT_EQ(boundBuffers.size(), 2u);
    EXPECT_EQ(boundBuffers[0]->index, 0u);
    EXPECT_EQ(boundBuffers[1]->index, 4u);
    device->DispatchComputeProgram(program, 1, 1, 1);
    uint32_t back[4] = {};
    // The buffer that was only read comes first on purpose. Reading the written one completes the
    // command buffer, and after that the missing wait could no longer be seen.
    device->GetComputeBufferData(ComputeBufferID(41), back, sizeof(back), 0);
    EXPECT_NE(cb->GetStatus(), Metal::kStatusCompleted); // only read: no wait
    device->GetComputeBufferData(ComputeBufferID(42), back, sizeof(back), 0);
    EXPECT_EQ(cb->GetStatus(), Metal::kStatusCompleted);

    cb->Release();
    device->DeleteBuffer(read);
    device->DeleteBuffer(out);
    device->DeleteTexture(sampled);
    device->DeleteTexture(written);
    device->DestroyComputeProgram(program);
}

// Turns on texture views when the device is made. It derives from the base fixture and not from
// MetalProgramTest, so there is no render target and no graphics program here.
class MetalTextureViewTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        Metal::DeviceConfig config;
        config.textureViews = true;
        MakeDevice(config);
    }
};

// A random-write target's mip other than 0 binds a view of that one level;
// a mip the texture lacks binds nothing and says so, and so does a device
// without views, once.
TEST_F(MetalTextureViewTest, RandomWriteTextureMipsBindAViewOfThatLevel)
{
    const std::string source = "kernel void computeMain(uint2 id [[thread_position_in_grid]]) {}\n";
    std::vector<uint8_t> blob = ComputeBlob(source, 1, 1, 1);
    ComputeProgramHandle program = device->CreateComputeProgram(blob.data(), blob.size());
    ASSERT_NE(program, nullptr);
    const TextureID texture = device->CreateTextureID();
    // Two levels in one block, 4x4 and then 2x2 texels of 4 bytes: (16 + 4) * 4 = 80 bytes.
    const std::vector<uint8_t> texels((4 * 4 + 2 * 2) * 4, 0);
    device->UploadTexture2D(texture, 2, texels.data(), (int)texels.size(), 4, 4, kGfxFormatR8G8B8A8UNorm, 2, 0, 0);
    device->SetComputeProgram(program);
    // The third field is the mip level. The texture has levels 0 and 1, so the first entry is
    // valid and the second is one past the end.
    const ComputeRandomWriteResource targets[2] = {{0, texture.m_ID, 1, kComputeImageTexture | 3, 0},
                                                   {0, texture.m_ID, 2, kComputeImageTexture | 4, 0}};
    // Capturing starts before the first update, so that the counts below cover each message.
    LogCapture::Scope capture;
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 2, targets);
    EXPECT_EQ(1, LogCapture::Count("Metal: compute target mip level 2 is outside the texture's 2 levels"));
    const std::vector<const Metal::Command*> bound = Recorded(device->GetCurrentCommandBuffer(), Metal::kCmdSetComputeTexture);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0]->index, 3u);
    const Metal::Texture* view = static_cast<const Metal::Texture*>(bound[0]->object);
    // The view belongs to the original texture and has a single level, whose width is 4 halved
    // once. Writes through it therefore land in level 1 of the texture itself.
    EXPECT_EQ(view->GetParentTexture(), GetMetalTexture(texture));
    EXPECT_EQ(view->GetWidth(), 2u);
    EXPECT_EQ(view->GetMipmapLevelCount(), 1u);
    GetGraphicsCaps()->metal.hasTextureViews = 0;
    // Only the first entry is passed now, with its valid mip. It is sent twice to show that the
    // message about missing views is logged a single time.
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, targets);
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, targets);
    EXPECT_EQ(1, LogCapture::Count("Metal: the device has no texture views, so compute targets bind no mip but the first"));
    // The one binding is still the view from before: neither of the last two updates fell back to
    // binding the whole texture.
    EXPECT_EQ(Recorded(device->GetCurrentCommandBuffer(), Metal::kCmdSetComputeTexture).size(), 1u);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->DeleteTexture(texture);
    device->DestroyComputeProgram(program);
}

}  // namespace metal_program_tests

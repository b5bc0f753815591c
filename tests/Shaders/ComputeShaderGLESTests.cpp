// Compute shaders over the OpenGL ES device at context level 3: values,
// buffers and textures set by name into a kernel's slots, dispatches that
// write a storage buffer read back, constant-buffer values cut to their
// declared size with dirty bits cleared by the kernels that bind them, and
// the failures' messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ComputeProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// Gives each distinct name a small id, counted from 1 in order of first use: the first name gets
// 1, a repeat gets its old id back, and 0 is not handed out. The list is static, so ids stay the
// same across the tests of one run.
int32_t Name(const char* name)
{
    static std::vector<std::string> names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i + 1);
    names.push_back(name);
    return static_cast<int32_t>(names.size());
}

// Each invocation writes base plus its own index, with rows 8 elements apart. With base 7,
// invocation (3, 1) has index 1 * 8 + 3 = 11 and stores 18. One group is 4 wide and 2 high, so
// alone it reaches elements 0 to 3 and 8 to 11.
const char* const kFill = "#version 310 es\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
                          "layout(std430, binding = 0) buffer Out { uint values[]; } outBuffer;\n"
                          "uniform uint base;\n"
                          "void main() { uint i = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x;\n"
                          "  outBuffer.values[i] = base + i; }\n";

ComputeShaderResource Resource(const char* name, int bindPoint) { return {Name(name), 0, bindPoint, -1, 0}; }

// Gives each test its own device and a shader with three hand-made kernels, skipping the
// stored-asset loading. The tests share one 64-byte buffer, held twice: as the object to delete
// and as the id that shader calls and readbacks use.
class ComputeShaderGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        // Set before any program is reflected, so that a name the device finds in the shader text,
        // such as "base", becomes the same id that Name gives the tests.
        SetProgramParameterNameResolver(&Name);
        device = MakeQuietDeviceGLES(kGLContextLevelES31);
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
        SetGfxDevice(device);
        SetRealGfxDevice(device);

        // Kernel 0 fills "Out" and binds the constant buffer; kernel 1 has
        // no program; kernel 2 is the fill again without the buffer.
        ComputeShaderPlatformVariant& variant = *shader.GetCurrentVariant();
        ComputeShaderConstantBuffer& cb = variant.constantBuffers.emplace_back();
        cb.name = Name("Globals");
        // "scale" sits at byte 0 and the two "bones" matrices at byte 16, taking 2 * 64 = 128
        // bytes up to byte 144. The block's 160 bytes equal 40 floats, the size of the arrays the
        // constant-buffer test copies.
        cb.byteSize = 160;
        cb.params.push_back({Name("scale"), 0, 0, 0, 1, 1});
        cb.params.push_back({Name("bones"), 0, 16, 2, 4, 4});
        for (int k = 0; k < 3; ++k)
        {
            ComputeShaderKernel& kernel = variant.kernels.emplace_back();
            kernel.name = Name(k == 1 ? "Broken" : "Fill");
            kernel.outBuffers.push_back(Resource("Out", 0));
            if (k == 0)
                kernel.constantBuffers.push_back(Resource("Globals", 0));
        }
        dynamic_array<dynamic_array<uint8_t>> code(kMemTempAlloc);
        for (int k = 0; k < 3; ++k)
        {
            dynamic_array<uint8_t>& text = code.emplace_back();
            // Kernel 1 keeps an empty text, which leaves it without a program; the failure test
            // dispatches it for that reason. Its entry must still be there, as texts and kernels
            // are matched by index.
            if (k != 1)
                text.assign(reinterpret_cast<const uint8_t*>(kFill), reinterpret_cast<const uint8_t*>(kFill) + std::strlen(kFill));
        }
        // Comes after the variant's kernels and constant buffer are filled in, because the runtime
        // state is made from them.
        shader.PrepareRuntime(*device, code);
        // The loose values as the device reflects them (the loading's part).
        for (int k : {0, 2})
        {
            ComputeKernelRuntime& runtime = *shader.GetKernelRuntime(k);
            ASSERT_NE(nullptr, runtime.program);
            ComputeKernelResources resources;
            dynamic_array<ComputeConstantBufferDesc> buffers;
            // Only runtime.params outlives the loop body; the resources and buffer descriptions
            // are dropped, as the slots were written by hand above. Without this call the kernels
            // would not know the loose value "base".
            device->ResolveComputeProgramResources(runtime.program, &resources, &buffers, &runtime.params, 0);
        }
        GfxBufferDesc desc;
        desc.size = 16 * 4;
        desc.stride = 4;
        desc.target = kGfxBufferTargetStructured;
        // This number is how the buffer is addressed from here on: the id in "out" must carry the
        // same value. The indirect arguments use 701 to stay apart from it.
        desc.computeID = 700;
        buffer = device->CreateBuffer(desc, nullptr);
        out = ComputeBufferID(700);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp skipped. The device is null if there was no context, and
        // with a device but no compute support the kernels and the buffer are missing, which the
        // checks below allow for.
        if (device == nullptr)
            return;
        // Programs and the buffer belong to the device and are given back through it, so they have
        // to go before the device is deleted.
        for (int k = 0; k < 3; ++k)
            if (ComputeKernelRuntime* runtime = shader.GetKernelRuntime(k); runtime && runtime->program)
                device->DestroyComputeProgram(runtime->program);
        if (buffer)
            device->DeleteBuffer(buffer);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        VELMO_DELETE(device, kMemGfxDevice);
        SetProgramParameterNameResolver(nullptr);
    }
    std::vector<uint32_t> Results()
    {
        std::vector<uint32_t> values(16, 0);
        device->GetComputeBufferData(out, values.data(), values.size() * 4, 0);
        return values;
    }

    GfxDeviceGLES* device = nullptr;
    ComputeShader shader{42};
    GfxBuffer* buffer = nullptr;
    ComputeBufferID out;
};
} // namespace

TEST_F(ComputeShaderGLES, KernelsWriteTheBuffersAndValuesSetByName)
{
    const uint32_t zeros[16] = {};
    device->SetComputeBufferData(out, zeros, sizeof(zeros), 0);
    const uint32_t base = 100;
    EXPECT_TRUE(shader.SetValue(Name("base"), 4, &base)); // a loose value of both kernels
    EXPECT_TRUE(shader.SetBuffer(0, Name("Out"), out));
    EXPECT_TRUE(shader.Dispatch(0, 2, 2, 1));
    std::vector<uint32_t> values = Results();
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(100 + i, values[i]) << i;

    // Indirectly, one group of 4 x 2 from the argument buffer.
    GfxBufferDesc desc;
    desc.size = 12;
    desc.stride = 4;
    desc.target = kGfxBufferTargetIndirectArgs;
    desc.computeID = 701;
    GfxBuffer* args = device->CreateBuffer(desc, nullptr);
    const uint32_t groups[3] = {1, 1, 1};
    device->SetComputeBufferData(ComputeBufferID(701), groups, sizeof(groups), 0);
    // Cleared again so that elements the single group does not reach read as 0 and not as the
    // first dispatch's results.
    device->SetComputeBufferData(out, zeros, sizeof(zeros), 0);
    const uint32_t other = 7;
    // One call changes "base" for both kernels that have it; kernel 2 needs only its own "Out"
    // buffer set, as buffers are bound per kernel.
    shader.SetValue(Name("base"), 4, &other);
    EXPECT_TRUE(shader.SetBuffer(2, Name("Out"), out));
    EXPECT_TRUE(shader.DispatchIndirect(2, ComputeBufferID(701), 0));
    values = Results();
    // Element 0 is base itself and element 11 comes from invocation (3, 1). Element 4 lies past
    // the group's width of 4 in the first row, so it keeps its zero.
    EXPECT_EQ(7u, values[0]);
    EXPECT_EQ(7u + 11u, values[11]);
    EXPECT_EQ(0u, values[4]);
    device->DeleteBuffer(args);
}

TEST_F(ComputeShaderGLES, ConstantBufferValuesAreCutAndDirtyBitsClearWithTheirKernels)
{
    // Holds 40 floats, 160 bytes, despite its name: more than "bones" can take, so that the cut to
    // 128 bytes shows.
    const float sixteen[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    // A float of array size 0 takes 4 bytes; two 4x4 matrices 128.
    EXPECT_TRUE(shader.SetValue(Name("scale"), 16, sixteen));
    EXPECT_TRUE(shader.SetValue(Name("bones"), sizeof(sixteen), sixteen));
    // Indices here are bytes divided by 4: "bones" at byte 16 starts at block[4], and its last
    // float, the 32nd of the source, lands in block[35]. That block[1] is still 0 shows that only
    // 4 of the 16 bytes given for "scale" were taken.
    float block[40];
    std::memcpy(block, shader.GetConstantBufferBlock(), sizeof(block));
    EXPECT_EQ(1.0f, block[0]);
    EXPECT_EQ(0.0f, block[1]);
    EXPECT_EQ(1.0f, block[4]);
    EXPECT_EQ(32.0f, block[4 + 31]);
    // Bit 0 stands for the only constant buffer; two values set in it still give one bit.
    EXPECT_EQ(1u, shader.GetDirtyMask());

    // Kernel 2 does not bind the buffer: it stays dirty; kernel 0 does.
    shader.SetBuffer(0, Name("Out"), out);
    shader.SetBuffer(2, Name("Out"), out);
    EXPECT_TRUE(shader.Dispatch(2, 1, 1, 1));
    EXPECT_EQ(1u, shader.GetDirtyMask());
    EXPECT_TRUE(shader.Dispatch(0, 1, 1, 1));
    EXPECT_EQ(0u, shader.GetDirtyMask());
    // The block already holds this value, yet setting it marks the buffer dirty again, and doing
    // so twice leaves the same single bit.
    shader.SetValue(Name("scale"), 4, sixteen);
    shader.SetValue(Name("scale"), 4, sixteen);
    EXPECT_EQ(1u, shader.GetDirtyMask());
}

// A kernel's texture, buffer and random-write texture set by name reach
// the dispatch with their mips: the kernel samples "Source" at the offsets
// in "Offsets" and writes mip 1 of "Result".
TEST_F(ComputeShaderGLES, NamedTexturesBuffersAndTargetMipsReachTheDispatch)
{
    // The binding numbers 3, 1 and 2 in this text must agree with the slots given to the kernel's
    // resources below, since nothing here reflects them.
    const char* const source =
        "#version 310 es\nlayout(local_size_x = 2) in;\n"
        "layout(binding = 3) uniform highp sampler2D Source;\n"
        "layout(std430, binding = 1) readonly buffer In { float offsets[]; } inBuffer;\n"
        "layout(rgba8, binding = 2) writeonly uniform highp image2D Result;\n"
        "void main() { int i = int(gl_GlobalInvocationID.x);\n"
        "  imageStore(Result, ivec2(i, 0), textureLod(Source, vec2(inBuffer.offsets[i], 0.5), 0.0)); }\n";
    ComputeShader sampler{43};
    ComputeShaderKernel& kernel = sampler.GetCurrentVariant()->kernels.emplace_back();
    kernel.name = Name("Sample");
    kernel.textures.push_back({Name("Source"), 0, 3, 3, 2});
    kernel.inBuffers.push_back(Resource("Offsets", 1));
    // A texture the kernel writes is listed with the out buffers, not with the textures;
    // SetTexture finds it there by name.
    kernel.outBuffers.push_back(Resource("Result", 2));
    dynamic_array<dynamic_array<uint8_t>> code(kMemTempAlloc);
    code.emplace_back().assign(reinterpret_cast<const uint8_t*>(source),
                               reinterpret_cast<const uint8_t*>(source) + std::strlen(source));
    sampler.PrepareRuntime(*device, code);
    ASSERT_NE(nullptr, sampler.GetKernelRuntime(0)->program);

    const GraphicsFormat rgba8 = 8;
    const TextureID texels = device->CreateTextureID();
    const uint8_t redGreen[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    device->UploadTexture2D(texels, 2, redGreen, sizeof(redGreen), 2, 1, rgba8, 1, 0, 0);
    const TextureID result = device->CreateTextureID();
    // Room for both mips: 4 x 2 texels and 2 x 1 texels, 10 in all at 4 bytes each, so 40 bytes of
    // zeros.
    const std::vector<uint8_t> zeros((4 * 2 + 2 * 1) * 4, 0);
    device->UploadTexture2D(result, 2, zeros.data(), (int)zeros.size(), 4, 2, rgba8, 2, 0, 0);
    // The centres of the two texels, in reverse: 0.75 is the green one and 0.25 the red one. The
    // swapped result shows that the offsets were really read from the buffer, which is the
    // fixture's output buffer used as input here.
    const float offsets[2] = {0.75f, 0.25f};
    device->SetComputeBufferData(out, offsets, sizeof(offsets), 0);

    EXPECT_TRUE(sampler.SetTexture(0, Name("Source"), texels, 0));
    EXPECT_TRUE(sampler.SetBuffer(0, Name("Offsets"), out));
    // Mip 1 is 2 x 1, just what one group of two invocations covers.
    EXPECT_TRUE(sampler.SetTexture(0, Name("Result"), result, 1));
    EXPECT_TRUE(sampler.Dispatch(0, 1, 1, 1));
    const uint32_t name = FindTextureGLES((uint32_t)result.m_ID)->name;
    const std::vector<uint8_t> mip = ReadTexturePixelsGLES(device->GetInterface(), name, 2, 1, 1);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255, 255, 0, 0, 255}), mip); // green, red
    // Mip 0 must still be all zeros, or the write went to the wrong level.
    EXPECT_EQ(std::vector<uint8_t>(4 * 2 * 4, 0), ReadTexturePixelsGLES(device->GetInterface(), name, 4, 2, 0));
    // TearDown only knows the fixture's own shader, so this local one's program has to be
    // destroyed here.
    device->DestroyComputeProgram(sampler.GetKernelRuntime(0)->program);
    device->DeleteTexture(texels);
    device->DeleteTexture(result);
}

TEST_F(ComputeShaderGLES, RandomWriteTargetsFollowTheLastBindingAndFailuresAreReported)
{
    // "Out" has bind point 0, so both the texture and the buffer set under that name land in entry
    // 0 of the random-write arrays. Whichever is set last decides the flag.
    ComputeKernelRuntime& runtime = *shader.GetKernelRuntime(0);
    const TextureID texture = device->CreateTextureID();
    EXPECT_TRUE(shader.SetTexture(0, Name("Out"), texture, 2));
    EXPECT_NE(0, runtime.randomWriteFlags[0] & kComputeRandomWriteTexture);
    EXPECT_EQ(2, runtime.randomWriteMips[0]);
    EXPECT_TRUE(shader.SetBuffer(0, Name("Out"), out));
    EXPECT_EQ(0, runtime.randomWriteFlags[0] & kComputeRandomWriteTexture);
    EXPECT_EQ(out, runtime.randomWriteBuffers[0]);

    // Kernels 0 to 2 exist, so 3 is the first index out of range. SetBuffer and Dispatch each log
    // it while SetTexture says nothing, which gives the count of 2 below.
    ConsoleOutputCapture console;
    EXPECT_FALSE(shader.SetTexture(3, Name("Out"), texture, 0)); // silently
    EXPECT_FALSE(shader.SetBuffer(3, Name("Out"), out));
    EXPECT_FALSE(shader.Dispatch(3, 1, 1, 1));
    EXPECT_FALSE(shader.Dispatch(1, 1, 1, 1));
    GraphicsCaps& caps = *GetGraphicsCaps();
    // The caps are shared by the whole process, so the flag is put back right after the call.
    // Kernel 0 has a program, so the missing feature is what refuses this dispatch.
    caps.featureFlags &= ~kGfxFeatureCompute;
    EXPECT_FALSE(shader.Dispatch(0, 1, 1, 1));
    caps.featureFlags |= kGfxFeatureCompute;
    EXPECT_EQ(2, console.Count("Kernel index (3) out of range"));
    EXPECT_EQ(1, console.Count("Kernel at index (1) is invalid"));
    EXPECT_EQ(1, console.Count("Platform does not support compute shaders"));

    // Counter operations only reach the device for buffers with a counter;
    // a misaligned copy offset warns.
    ComputeBuffer plain{0, out};
    // Has the counter flag but a default id, so it serves as a destination that is not valid.
    ComputeBuffer none{kComputeBufferCounter, ComputeBufferID()};
    ComputeBuffer::SetCounterValue(plain, 5);
    ComputeBuffer::CopyCount(plain, none, 2); // the destination is not valid: nothing
    // The destination is valid this time, so the offset is looked at and 2 is refused. The call
    // above has the same offset but stops at its destination, which is why the warning is counted
    // once.
    ComputeBuffer::CopyCount(plain, plain, 2);
    EXPECT_EQ(1, console.Count("dstOffsetBytes must be a multiple of 4"));
}

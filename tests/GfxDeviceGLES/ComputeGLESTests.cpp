/*
 * Checks the compute path of the GLES device: program creation and reflection, loose uniforms,
 * direct and indirect dispatch, and the bookkeeping that decides when a memory barrier is needed.
 * The fixture installs a name resolver, so reflected names become small integers that tests can
 * compare, and swaps two GL entry points for recorders that forward to the real ones. Barrier
 * tests work with write stamps: a shader write stamps a resource, a later use compares the stamp,
 * and a barrier is expected only if none of that kind has covered the write yet.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace compute_gles_tests
{

namespace
{
// Shared with the plain GL callback below, which has no way to reach the fixture; SetUp empties it
// for each test.
std::vector<GLbitfield> s_Barriers;
PFNGLMEMORYBARRIERPROC s_MemoryBarrier;
void GL_APIENTRY RecordMemoryBarrier(GLbitfield bits)
{
    s_Barriers.push_back(bits);
    s_MemoryBarrier(bits);
}

// Holds the location and matrix count of each upload that reached GL, so a refused upload shows up
// as a missing entry.
std::vector<std::pair<GLint, GLsizei>> s_Matrix4Sets;
PFNGLPROGRAMUNIFORMMATRIX4FVPROC s_ProgramUniformMatrix4;
void GL_APIENTRY RecordMatrix4(GLuint program, GLint location, GLsizei count, GLboolean transpose, const GLfloat* v)
{
    // The values are passed on but not recorded; the tests look only at how many matrices were
    // sent.
    s_Matrix4Sets.push_back({location, count});
    s_ProgramUniformMatrix4(program, location, count, transpose, v);
}

// Maps a name to a 1-based id in order of first use: the first name gets 1, the next new one 2,
// and a repeated name its earlier id. The list lives for the whole process, so ids stay stable
// across tests and 0 is never returned.
int32_t TestName(const char* name)
{
    // Distinct ids for the names these tests use.
    static std::vector<std::string> names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i + 1);
    names.push_back(name);
    // The size after the push equals index + 1, the value that the loop above returns for this
    // name from now on.
    return static_cast<int32_t>(names.size());
}

// Writes base + i at index i = y * 8 + x. Despite its name unusedM is read, which keeps it an
// active uniform that reflection reports; reading element 1 keeps both array elements. While the
// matrices are zero it adds nothing to the result.
const char* const kFillSource =
    "#version 310 es\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
    "layout(std430, binding = 0) buffer Out { uint values[]; } outBuffer;\n"
    "uniform uint base;\nuniform mat4 unusedM[2];\n"
    "void main() { uint i = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x;\n"
    "  outBuffer.values[i] = base + i + uint(unusedM[1][0][0]); }\n";

// Owns the device and the buffers, but not the programs: a test destroys those itself before
// TearDown deletes the device.
class ComputeGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        // Has to be in place before a program is resolved, because the ids in the results are
        // compared with those of TestName.
        SetProgramParameterNameResolver(&TestName);
        device = MakeQuietDeviceGLES(kGLContextLevelES31);
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
        GLInterfaceGLES& api = device->GetInterface();
        // Both real pointers are saved before they are replaced; in the other order the recorders
        // would forward to themselves.
        s_MemoryBarrier = api.glMemoryBarrier;
        api.glMemoryBarrier = &RecordMemoryBarrier;
        s_ProgramUniformMatrix4 = api.glProgramUniformMatrix4fv;
        api.glProgramUniformMatrix4fv = &RecordMatrix4;
        s_Barriers.clear();
        s_Matrix4Sets.clear();
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        // Buffers go back through the device, so they are deleted while it still exists.
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        VELMO_DELETE(device, kMemGfxDevice);
        // Reset after the device is gone, so that the resolver is not left installed for other
        // tests.
        SetProgramParameterNameResolver(nullptr);
    }

    ComputeProgramHandle Create(const char* source)
    {
        return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    }
    // Creates the buffer without initial contents, so a test uploads data before relying on any
    // value in it. The returned id is what the device's compute calls take.
    ComputeBufferID MakeBuffer(uint32_t bytes, uint32_t target)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.stride = 4;
        desc.target = target;
        desc.computeID = nextID++;
        buffers.push_back(device->CreateBuffer(desc, nullptr));
        ComputeBufferID id;
        id.m_ID = desc.computeID;
        return id;
    }

    GfxDeviceGLES* device = nullptr;
    std::vector<GfxBuffer*> buffers;
    uint32_t nextID = 900;
};
} // namespace

TEST_F(ComputeGLES, DispatchWritesAStorageBufferAndResolvesItsResources)
{
    ComputeProgramHandle program = Create(kFillSource);
    ASSERT_NE(nullptr, program);
    ComputeKernelResources kernel;
    dynamic_array<ComputeConstantBufferDesc> constantBuffers;
    dynamic_array<ComputeLooseParam> params;
    // With flags of 0 the kernel, the constant buffer list and the parameter list are all filled
    // from the program.
    device->ResolveComputeProgramResources(program, &kernel, &constantBuffers, &params, 0);
    EXPECT_EQ(4, kernel.threadGroupSize[0]);
    EXPECT_EQ(2, kernel.threadGroupSize[1]);
    // The shader declares no z size, and GLSL defaults it to 1.
    EXPECT_EQ(1, kernel.threadGroupSize[2]);
    ASSERT_EQ(1u, kernel.buffers.size());
    // Reflection reports the block name Out, not the instance name outBuffer.
    EXPECT_EQ(TestName("Out"), kernel.buffers[0].name);
    EXPECT_EQ(0, kernel.buffers[0].binding);
    // These point into params, so the array must not change while they are in use.
    const ComputeLooseParam* base = nullptr;
    const ComputeLooseParam* matrices = nullptr;
    for (const ComputeLooseParam& p : params)
    {
        if (p.name == TestName("base"))
            base = &p;
        if (p.name == TestName("unusedM"))
            matrices = &p;
    }
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, matrices);
    EXPECT_EQ(kComputeUniformUInt, base->type);
    EXPECT_EQ(1, base->rows * base->columns * base->arraySize);
    // Two matrices of 4 x 4 floats make 32 elements, the 128 bytes used below.
    EXPECT_EQ(2, matrices->arraySize);
    EXPECT_EQ(4, matrices->rows);
    EXPECT_EQ(4, matrices->columns);

    // The matrix array takes 128 bytes; more is cut with a note, less is refused.
    float m[40] = {};
    {
        ConsoleOutputCapture console;
        // Sizes are in bytes: 128 is exactly 32 floats and passes silently, 160 is 40 floats and
        // is cut to 32, and 96 is 24 floats and is refused.
        device->SetComputeProgramUniform(program, *matrices, 128, m);
        device->SetComputeProgramUniform(program, *matrices, 160, m);
        device->SetComputeProgramUniform(program, *matrices, 96, m);
        EXPECT_EQ(1, console.Count("ComputeShader: Trying to set uniform with 40 elements whereas only 32 were expected. "
                                   "The excess data is being discarded."));
        EXPECT_EQ(1, console.Count("ComputeShader: Trying to set uniform with 24 elements whereas 32 were expected. "
                                   "Could not set uniform."));
    }
    // Only the exact and the oversized upload reach GL, both with a count of 2 matrices.
    ASSERT_EQ(2u, s_Matrix4Sets.size());
    EXPECT_EQ(2, s_Matrix4Sets[0].second);
    EXPECT_EQ(2, s_Matrix4Sets[1].second);

    const uint32_t baseValue = 100;
    device->SetComputeProgramUniform(program, *base, 4, &baseValue);
    const ComputeBufferID out = MakeBuffer(16 * 4, kGfxBufferTargetStructured);
    const uint32_t zeros[16] = {};
    device->SetComputeBufferData(out, zeros, sizeof(zeros), 0);
    GLInterfaceGLES& api = device->GetInterface();
    // The buffer is bound directly on the GL interface rather than announced as a written
    // resource, so the test issues the barrier itself before reading back.
    api.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, device->FindComputeBuffer(out)->GetDataBuffer()->GetName());
    // Two groups of 4 let x run from 0 to 7, which is the row length of 8 in the shader's index.
    device->DispatchComputeProgram(program, 2, 2, 1);
    // Calls the real function, so this barrier does not enter the log.
    s_MemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    uint32_t result[16] = {};
    device->GetComputeBufferData(out, result, sizeof(result), 0);
    // The matrices were uploaded as zeros, so each value is just 100 plus its index.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(100 + i, result[i]) << i;

    // Indirect: the arguments (1, 1, 1) from a buffer fill the first 8 values.
    const uint32_t args[3] = {1, 1, 1};
    const ComputeBufferID argBuffer = MakeBuffer(sizeof(args), kGfxBufferTargetIndirectArgs);
    device->SetComputeBufferData(argBuffer, args, sizeof(args), 0);
    // Zeroed again so that the values of the first dispatch cannot pass for results of the
    // indirect one.
    device->SetComputeBufferData(out, zeros, sizeof(zeros), 0);
    const uint32_t otherBase = 7;
    device->SetComputeProgramUniform(program, *base, 4, &otherBase);
    // The GL name is asked for again after the upload, so the binding refers to the buffer's
    // current storage.
    api.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, device->FindComputeBuffer(out)->GetDataBuffer()->GetName());
    // No buffer has this id, so the first indirect call below has no arguments to read.
    ComputeBufferID unknown;
    unknown.m_ID = 12345;
    device->DispatchComputeProgramIndirect(program, unknown, 0);
    device->DispatchComputeProgramIndirect(program, argBuffer, 0);
    s_MemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    device->GetComputeBufferData(out, result, sizeof(result), 0);
    EXPECT_EQ(7u, result[0]);
    // Index 11 is y = 1, x = 3, the last invocation of the single 4 x 2 group.
    EXPECT_EQ(7u + 11u, result[11]);
    EXPECT_EQ(0u, result[4]); // x beyond the one group of 4
    device->DestroyComputeProgram(program);
    // The handle is passed by reference and is null afterwards.
    EXPECT_EQ(nullptr, program);
}

TEST_F(ComputeGLES, FailuresGiveNoHandleAndReResolveKeepsOrder)
{
    {
        ConsoleOutputCapture console;
        EXPECT_EQ(nullptr, Create("#version 310 es\nthis is not glsl\n"));
    }
    {
        // Compiles, but declares no work-group size: the link fails.
        ConsoleOutputCapture console;
        EXPECT_EQ(nullptr, Create("#version 310 es\nvoid main() {}\n"));
        EXPECT_EQ(1, console.Count("ERROR: Unable to link compute shader!"));
    }
    // Null handles make every operation a no-op.
    ComputeProgramHandle none = nullptr;
    device->DispatchComputeProgram(none, 1, 1, 1);
    device->DestroyComputeProgram(none);

    // Both blocks are used in main, so the linker keeps them active and reflection lists both.
    const char* const twoBlocks =
        "#version 310 es\nlayout(local_size_x = 1) in;\nlayout(std140, binding = 1) uniform A { vec4 a; };\n"
        "layout(std140, binding = 2) uniform B { vec4 b; };\nlayout(std430, binding = 0) buffer O { vec4 o[]; };\n"
        "void main() { o[0] = a + b; }\n";
    // Declares B alone and moves it from binding 2 to 3, so the second resolve must drop one block
    // and update the other.
    const char* const oneBlock =
        "#version 310 es\nlayout(local_size_x = 1) in;\nlayout(std140, binding = 3) uniform B { vec4 b; };\n"
        "layout(std430, binding = 0) buffer O { vec4 o[]; };\nvoid main() { o[0] = b; }\n";
    ComputeProgramHandle first = Create(twoBlocks);
    ASSERT_NE(nullptr, first);
    ComputeKernelResources kernel;
    dynamic_array<ComputeConstantBufferDesc> descs;
    dynamic_array<ComputeLooseParam> params;
    device->ResolveComputeProgramResources(first, &kernel, &descs, &params, 0);
    ASSERT_EQ(2u, kernel.constantBuffers.size());
    EXPECT_EQ(2u, descs.size());
    // Blocks, bindings and slots are parallel arrays: index i stands for the same block in all
    // three, and the loop below depends on it.
    EXPECT_EQ(2u, kernel.constantBufferBindings.size());
    // Slots by name: A 5, B 6.
    for (size_t i = 0; i < kernel.constantBuffers.size(); ++i)
        kernel.constantBufferSlots[i] = kernel.constantBuffers[i].name == TestName("A") ? 5 : 6;
    ComputeProgramHandle second = Create(oneBlock);
    ASSERT_NE(nullptr, second);
    // The kernel still holds the result of the first resolve, and the update works on that rather
    // than starting empty.
    device->ResolveComputeProgramResources(second, &kernel, &descs, &params, kComputeResolveUpdateOnly);
    // A is gone with its slot; B keeps its slot and takes the new binding.
    ASSERT_EQ(1u, kernel.constantBuffers.size());
    EXPECT_EQ(TestName("B"), kernel.constantBuffers[0].name);
    ASSERT_EQ(1u, kernel.constantBufferSlots.size());
    // The slot is assigned by the caller, not by reflection, so it has to move together with B
    // when A is removed.
    EXPECT_EQ(6, kernel.constantBufferSlots[0]);
    ASSERT_EQ(1u, kernel.constantBufferBindings.size());
    EXPECT_EQ(kernel.constantBufferBindings[0].binding, kernel.constantBuffers[0].binding);
    // An update leaves the constant buffer list as the first resolve filled it, even though this
    // program has one block only.
    EXPECT_EQ(2u, descs.size());
    device->DestroyComputeProgram(first);
    device->DestroyComputeProgram(second);
}

TEST_F(ComputeGLES, BarriersAreIssuedOnlyForNewerWrites)
{
    // An image written by a dispatch, then sampled by a draw.
    const TextureID id = device->CreateTextureID();
    // Creates the device's record for the id. The GL texture is made by hand, so its name and
    // format are entered into the record below.
    TextureGLES* texture = GetOrCreateTextureGLES((uint32_t)id.m_ID);
    GLInterfaceGLES& api = device->GetInterface();
    GLuint name = 0;
    api.glGenTextures(1, &name);
    api.glBindTexture(GL_TEXTURE_2D, name);
    // GL ES accepts only textures with immutable storage for image binding, so the storage comes
    // from glTexStorage2D.
    api.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    texture->name = name;
    texture->internalFormat = GL_RGBA8;

    // The image's contents are never read back. The test follows the stamps, which it sets itself
    // through MarkShaderWrite.
    ComputeProgramHandle program = Create(
        "#version 310 es\nlayout(local_size_x = 4, local_size_y = 4) in;\n"
        "layout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
        "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.0, 0.0, 1.0)); }\n");
    ASSERT_NE(nullptr, program);
    // A dispatch with nothing pending advances nothing.
    const uint64_t counter = device->GetOperationCounter();
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(counter, device->GetOperationCounter());
    EXPECT_TRUE(s_Barriers.empty());

    // The dispatch writes the image (stamp of its operation).
    device->MarkShaderWrite(texture->writeStamp);
    // The dispatch that carries a marked write advances the operation counter by one. It needs no
    // barrier, as nothing has used the image yet.
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_TRUE(s_Barriers.empty());
    EXPECT_EQ(counter + 1, device->GetOperationCounter());

    // Sampling it: one texture-fetch barrier before the draw, none after.
    GfxTextureParam binding = {};
    binding.textureID = id;
    binding.textureIndex = 0;
    // No draw is made here: the flush that follows is called directly to issue what binding the
    // texture made necessary.
    device->SetTextures(1, 1, &binding);
    device->FlushPendingBarriers();
    ASSERT_EQ(1u, s_Barriers.size());
    // Compared for equality, so an extra bit in the mask would fail too.
    EXPECT_EQ((GLbitfield)GL_TEXTURE_FETCH_BARRIER_BIT, s_Barriers[0]);
    device->SetTextures(1, 1, &binding);
    device->FlushPendingBarriers();
    EXPECT_EQ(1u, s_Barriers.size());

    // Two draws writing the same image: the second issues the image barrier.
    s_Barriers.clear();
    // Forgets the earlier write, so the first of the two draws has nothing to wait for.
    texture->writeStamp = 0;
    device->SetRandomWriteTargetTexture(0, id);
    // Binding also counts as a write by the coming draw; that is what the second bind then has to
    // wait for.
    device->BindRandomWriteTargets();
    device->FlushPendingBarriers();
    EXPECT_TRUE(s_Barriers.empty());
    device->BindRandomWriteTargets();
    device->FlushPendingBarriers();
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_EQ((GLbitfield)GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, s_Barriers[0]);
    // Unbinds the image so that it takes no part in the dispatch below.
    device->ClearRandomWriteTargets();

    // A dispatch right after a draw that wrote the image issues the barrier.
    s_Barriers.clear();
    device->MarkShaderWrite(texture->writeStamp);
    // Leaves the barrier pending without issuing it; the dispatch must flush it before it runs.
    device->CheckBarrier(GfxDeviceGLES::kBarrierImageAccess, texture->writeStamp);
    device->DispatchComputeProgram(program, 1, 1, 1);
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_EQ((GLbitfield)GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, s_Barriers[0]);

    // The immediate path issues once and then finds the stamp covered.
    s_Barriers.clear();
    // Stamps the image as written in the current operation, which no framebuffer barrier has
    // covered yet.
    texture->writeStamp = device->GetOperationCounter();
    // Issues at once instead of waiting for a flush, so the first call logs a barrier and the
    // second adds none.
    device->IssueBarrierIfNeeded(GfxDeviceGLES::kBarrierFramebuffer, texture->writeStamp);
    device->IssueBarrierIfNeeded(GfxDeviceGLES::kBarrierFramebuffer, texture->writeStamp);
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_EQ((GLbitfield)GL_FRAMEBUFFER_BARRIER_BIT, s_Barriers[0]);

    device->DestroyComputeProgram(program);
    // Drops the device's record, after which the texture pointer must not be used. The GL name
    // came from the test, so the test deletes it.
    RemoveTextureGLES((uint32_t)id.m_ID);
    api.glDeleteTextures(1, &name);
}

TEST_F(ComputeGLES, ADrawsSRGBRandomWriteTextureIsBoundThroughALinearView)
{
    // Images have no sRGB formats: binding the texture's own one is an error.
    const TextureID id = device->CreateTextureID();
    const GraphicsFormat rgba8SRGB = 4;
    device->UploadTexture2D(id, 2, nullptr, 0, 4, 4, rgba8SRGB, 1, 0, 0);
    GLInterfaceGLES& api = device->GetInterface();
    // glGetError hands out one recorded error per call, so it is drained until empty; the check
    // after the binding then sees only new errors.
    while (api.glGetError() != GL_NO_ERROR)
    {
    }

    device->SetRandomWriteTargetTexture(0, id);
    device->BindRandomWriteTargets();
    EXPECT_EQ((GLenum)GL_NO_ERROR, api.glGetError());
    // Starts at -1 so that a query that wrote nothing is not taken for 0, the value of an unbound
    // unit.
    GLint bound = -1;
    GLint format = 0;
    api.glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &bound);
    api.glGetIntegeri_v(GL_IMAGE_BINDING_FORMAT, 0, &format);
    const TextureGLES* texture = FindTextureGLES((uint32_t)id.m_ID);
    // A linear view needs both the capability and the entry point; if either is missing, the other
    // branch applies.
    if (GetGraphicsCaps()->gles.hasTextureViews && api.glTextureView != nullptr)
    {
        ASSERT_NE(0u, texture->secondaryName);
        // Image unit 0 must hold the view with the linear format, not the texture's own sRGB name.
        EXPECT_EQ((GLint)texture->secondaryName, bound);
        EXPECT_EQ((GLint)GL_RGBA8, format);
        // A draw's shader may read the image it writes.
        GLint access = 0;
        api.glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, 0, &access);
        EXPECT_EQ((GLint)GL_READ_WRITE, access);
    }
    else
    {
        // Without views the image stays unbound.
        EXPECT_EQ(0, bound);
    }
    // Takes the image off its unit before the texture is deleted.
    device->ClearRandomWriteTargets();
    device->DeleteTexture(id);
}

}  // namespace compute_gles_tests

/*
 * Runs compute kernels on a GL ES 3.1 device and checks that their writes reach later copies,
 * draws and dispatches. The fixture swaps the device's glMemoryBarrier pointer for a recorder, so
 * a test can clear the log, run one step and assert which barrier bits it asked for. One test
 * follows an append counter between a buffer's own counter buffer and a shared slot; the other two
 * consume vertices and indirect arguments that a kernel wrote. Buffers and programs made through
 * the fixture's helpers are released in TearDown, ahead of the device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeProgramGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace compute_buffers_gles_tests
{

namespace
{
// File-level because a GL entry point is a plain function pointer and carries no fixture pointer.
// It outlives each test, so SetUp clears it, and tests clear it again right before the step they
// measure.
std::vector<GLbitfield> s_Barriers;
// The real entry point. It has to be read before the swap in SetUp; taken afterwards it would be
// the recorder, which would then call itself.
PFNGLMEMORYBARRIERPROC s_MemoryBarrier;
void GL_APIENTRY RecordMemoryBarrier(GLbitfield bits)
{
    // Recording alone would not do: the tests also check the data, so the real barrier must still
    // run.
    s_Barriers.push_back(bits);
    s_MemoryBarrier(bits);
}

// Every even invocation appends its index; the counter lives at offset 4 of
// atomic-counter binding 0.
const char* const kAppendSource =
    "#version 310 es\nlayout(local_size_x = 8) in;\n"
    "layout(std430, binding = 1) buffer Items { uint values[]; };\n"
    "layout(binding = 0, offset = 4) uniform atomic_uint Items_counter;\n"
    "void main() { if (gl_GlobalInvocationID.x % 2u == 0u) {\n"
    "  uint i = atomicCounterIncrement(Items_counter); values[i % 32u] = gl_GlobalInvocationID.x; } }\n";

// Writes the six corners of the target's left half (two triangles) and
// the indirect arguments that draw them.
const char* const kGeometrySource =
    "#version 310 es\nlayout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Corners { vec4 corners[6]; };\n"
    "layout(std430, binding = 1) buffer Args { uint args[4]; };\n"
    "void main() {\n"
    "  vec2 p[6] = vec2[6](vec2(-1, -1), vec2(0, -1), vec2(0, 1), vec2(-1, -1), vec2(0, 1), vec2(-1, 1));\n"
    "  for (int i = 0; i < 6; ++i) corners[i] = vec4(p[i], 0.0, 1.0);\n"
    "  args[0] = 6u; args[1] = 1u; args[2] = 0u; args[3] = 0u; }\n";

// Green is the channel that tells a drawn pixel from the black clear; red and blue are 0 in both.
const char* const kGreenFragment =
    "#version 310 es\nprecision mediump float;\nout vec4 color;\nvoid main() { color = vec4(0, 1, 0, 1); }\n";
// Location 0 is fed by channel 0 of the vertex layout, which the drawing test points at the
// kernel's corner buffer.
const char* const kAttributeVertex =
    "#version 310 es\nlayout(location = 0) in vec4 position;\nvoid main() { gl_Position = position; }\n";
// The right half from the vertex index alone.
const char* const kProceduralVertex =
    "#version 310 es\nvoid main() {\n"
    "  vec2 p[6] = vec2[6](vec2(0, -1), vec2(1, -1), vec2(1, 1), vec2(0, -1), vec2(1, 1), vec2(0, 1));\n"
    "  gl_Position = vec4(p[gl_VertexID], 0.0, 1.0); }\n";

// Returns 0 when linking fails. Compile status is not queried, because a shader that failed to
// compile makes the link fail too. The caller deletes the returned program.
GLuint LinkDrawProgram(const char* vertex, const char* fragment)
{
    const GLuint program = glCreateProgram();
    const char* sources[2] = {vertex, fragment};
    const GLenum stages[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i)
    {
        const GLuint shader = glCreateShader(stages[i]);
        glShaderSource(shader, 1, &sources[i], nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only flagged for deletion here; GL frees it once the program no
        // longer holds it.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// Owns the device and whatever MakeBuffer and Create hand out. A test that deletes one of these
// buffers itself must also take it out of the list.
class ComputeBuffersGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        device = MakeQuietDeviceGLES(kGLContextLevelES31);
        // The skip returns from SetUp with the device already made and the hook not yet installed;
        // TearDown still runs and deletes the device.
        if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
            GTEST_SKIP() << "no compute on this context";
        GLInterfaceGLES& api = device->GetInterface();
        s_MemoryBarrier = api.glMemoryBarrier;
        api.glMemoryBarrier = &RecordMemoryBarrier;
        s_Barriers.clear();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp left early, so the device may never have been created.
        if (device == nullptr)
            return;
        // Buffers and programs are released through the device, so both loops have to come before
        // its deletion.
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        for (ComputeProgramHandle& program : programs)
            device->DestroyComputeProgram(program);
        VELMO_DELETE(device, kMemGfxDevice);
    }

    ComputeProgramHandle Create(const char* source)
    {
        // The handle is stored even when it is null, so a test checks the returned handle before
        // using it. The length excludes the terminating zero.
        programs.push_back(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source)));
        return programs.back();
    }
    // Makes a buffer of 4-byte elements under a fresh compute id and fills it with zeros, so words
    // that no kernel wrote read back as 0. The upload finds the buffer by that id, hence it
    // follows CreateBuffer.
    ComputeBufferID MakeBuffer(uint32_t bytes, uint32_t target)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.stride = 4;
        desc.target = target;
        desc.computeID = nextID++;
        buffers.push_back(device->CreateBuffer(desc, nullptr));
        std::vector<uint8_t> zeros(bytes, 0);
        device->SetComputeBufferData(ComputeBufferID(desc.computeID), zeros.data(), bytes, 0);
        return ComputeBufferID(desc.computeID);
    }
    // Reads count 32-bit words from the start of the buffer. The 0xDEAD fill makes a read that
    // delivered nothing differ from a genuine zero.
    std::vector<uint32_t> Read(ComputeBufferID id, size_t count)
    {
        std::vector<uint32_t> values(count, 0xDEADu);
        device->GetComputeBufferData(id, values.data(), count * 4, 0);
        return values;
    }
    // Copies the counter to byte offset 4 of scratch and returns word 1 (4 / 4). The count stays
    // in scratch afterwards, which the bad-request checks rely on.
    uint32_t CopiedCount(ComputeBufferID source, ComputeBufferID scratch)
    {
        device->CopyComputeBufferCount(source, scratch, 4);
        return Read(scratch, 2)[1];
    }
    // Binds target as the kernel's written buffer and dispatches. Each group has 8 invocations, of
    // which the 4 with an even index append, so the counter grows by 4 per group; with 0 groups
    // the buffer is bound but nothing is appended.
    void DispatchAppend(ComputeProgramHandle program, ComputeBufferID target, int groups)
    {
        const ComputeRandomWriteResource written = {1, 0, 0, 1, ComputeBackendBuffer(target)};
        device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &written);
        device->DispatchComputeProgram(program, groups, 1, 1);
    }
    // True if some barrier since the last clear contained the bit, even when it was combined with
    // others in one call.
    bool Issued(GLbitfield bit) const
    {
        for (GLbitfield bits : s_Barriers)
            if ((bits & bit) != 0)
                return true;
        return false;
    }

    GfxDeviceGLES* device = nullptr;
    std::vector<GfxBuffer*> buffers;
    std::vector<ComputeProgramHandle> programs;
    // Counts up so that ids within a test differ. It stays far below 12345, which a test uses as
    // an id without a buffer.
    int32_t nextID = 700;
};
} // namespace

// A kernel appends through the counter; the count is copied into another
// buffer and read back, after the barriers that make both visible.
TEST_F(ComputeBuffersGLES, AppendCountIsCopiedOutAndCountersShareSlots)
{
    ComputeProgramHandle program = Create(kAppendSource);
    ASSERT_NE(nullptr, program);
    // The kernel's resolve reports the counter with its storage buffer.
    ComputeKernelResources kernel;
    device->ResolveComputeProgramResources(program, &kernel, nullptr, nullptr, 0);
    ASSERT_EQ(1u, kernel.buffers.size());
    EXPECT_EQ(1, kernel.buffers[0].binding);
    EXPECT_EQ(0, kernel.buffers[0].counterBinding);
    // 32 words match the shader's i % 32u. The append target is what gives this buffer a counter;
    // scratch below has neither append nor counter target and gets none.
    const ComputeBufferID items = MakeBuffer(32 * 4, kGfxBufferTargetStructured | kGfxBufferTargetAppend);
    const ComputeBufferID scratch = MakeBuffer(16, kGfxBufferTargetIndirectArgs);
    ASSERT_NE(nullptr, device->FindComputeBuffer(items)->GetCounterBuffer());
    EXPECT_EQ(nullptr, device->FindComputeBuffer(scratch)->GetCounterBuffer());

    // Set before any binding: kept in the buffer's own counter, copied from there.
    device->SetComputeBufferCounterValue(items, 0);
    EXPECT_EQ(0u, CopiedCount(items, scratch));
    // Two groups make 16 invocations; the even indexes 0 to 14 append, so the counter goes from 0
    // to 8.
    DispatchAppend(program, items, 2);
    ASSERT_NE(nullptr, device->GetSharedCounterBuffer());
    // The shader's counter offset of 4 bytes is slot 1 of the shared counter buffer, at 4 bytes
    // per counter.
    EXPECT_EQ(device->FindComputeBuffer(items), device->GetCounterSlotOwner(1));

    s_Barriers.clear();
    EXPECT_EQ(8u, CopiedCount(items, scratch));
    EXPECT_TRUE(Issued(GL_ATOMIC_COUNTER_BARRIER_BIT));
    EXPECT_TRUE(Issued(GL_BUFFER_UPDATE_BARRIER_BIT));
    std::vector<uint32_t> values = Read(items, 8);
    // Invocations reach the atomic increment in no fixed order, so the values are compared as a
    // sorted set.
    std::sort(values.begin(), values.end());
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4, 6, 8, 10, 12, 14}), values);
    // Nothing written since: the next copy needs no barrier.
    s_Barriers.clear();
    EXPECT_EQ(8u, CopiedCount(items, scratch));
    EXPECT_TRUE(s_Barriers.empty());

    // A value set while the counter sits in its slot reaches the slot.
    device->SetComputeBufferCounterValue(items, 3);
    EXPECT_EQ(3u, CopiedCount(items, scratch));
    // One more group on top of the value just set: 3 + 4 = 7.
    DispatchAppend(program, items, 1);
    EXPECT_EQ(7u, CopiedCount(items, scratch));

    // A second buffer with the same counter offset takes the slot: the
    // first one's counter is saved into its own counter buffer first.
    const ComputeBufferID other = MakeBuffer(32 * 4, kGfxBufferTargetStructured | kGfxBufferTargetCounter);
    device->SetComputeBufferCounterValue(other, 20);
    // The 20 set before binding has to be carried into the slot, giving 20 + 4 = 24.
    DispatchAppend(program, other, 1);
    EXPECT_EQ(device->FindComputeBuffer(other), device->GetCounterSlotOwner(1));
    EXPECT_EQ(24u, CopiedCount(other, scratch));
    // This count now comes from the buffer's own counter buffer, since the slot belongs to the
    // other one.
    EXPECT_EQ(7u, CopiedCount(items, scratch));
    // And back again: the first buffer resumes from its saved count.
    DispatchAppend(program, items, 1);
    // 7 was saved on eviction, loaded back and raised by one group: 7 + 4 = 11.
    EXPECT_EQ(11u, CopiedCount(items, scratch));
    EXPECT_EQ(24u, CopiedCount(other, scratch));

    // Bad requests change nothing; a copy past the end is refused with a log.
    {
        ConsoleOutputCapture console;
        // A counter takes 4 bytes, so offset 14 would end at 18 in a 16-byte buffer.
        device->CopyComputeBufferCount(items, scratch, 14);
        EXPECT_EQ(1, console.Count("GLES: counter copy past the end of the destination buffer; ignored"));
    }
    device->SetComputeBufferCounterValue(scratch, 99); // no counter
    device->CopyComputeBufferCount(scratch, items, 0);
    device->CopyComputeBufferCount(ComputeBufferID(12345), scratch, 0);
    // Word 1 still holds the 24 left there by the last successful copy.
    EXPECT_EQ(24u, Read(scratch, 2)[1]);
    EXPECT_EQ(11u, CopiedCount(items, scratch));

    // Deleting the slot's owner frees the slot.
    device->DeleteBuffer(buffers.back());
    // The buffer just deleted is the last one made; dropping it here keeps TearDown from deleting
    // it a second time.
    buffers.pop_back();
    // Zero groups bind the buffer and its counter without changing the count.
    DispatchAppend(program, items, 0);
    EXPECT_EQ(device->FindComputeBuffer(items), device->GetCounterSlotOwner(1));
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "append buffers", "", __LINE__));
}

// Vertices and indirect arguments a kernel wrote are drawn from after the
// vertex-attribute and command barriers, issued once.
TEST_F(ComputeBuffersGLES, KernelWrittenVerticesAndArgumentsDrawAfterTheirBarriers)
{
    ComputeProgramHandle kernel = Create(kGeometrySource);
    ASSERT_NE(nullptr, kernel);
    const GLuint attributeProgram = LinkDrawProgram(kAttributeVertex, kGreenFragment);
    const GLuint proceduralProgram = LinkDrawProgram(kProceduralVertex, kGreenFragment);
    ASSERT_NE(0u, attributeProgram);
    ASSERT_NE(0u, proceduralProgram);

    RenderSurfaceBase* color = device->CreateRenderColorSurface(device->CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    device->SetRenderTargets(setup);
    // The viewport covers the whole 16 x 16 target, so clip x from -1 to 0 lands on columns 0 to 7
    // and from 0 to 1 on columns 8 to 15.
    device->SetViewport(RectInt(0, 0, 16, 16));
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor, black, 1.0f, 0);
    GfxRasterState noCull = {0, 0, 0.0f, 1, 0, {0, 0}};
    device->SetRasterState(device->CreateRasterState(noCull));
    GfxDepthState always = {0, 8};
    device->SetDepthState(device->CreateDepthState(always));

    // Six vec4 corners of 16 bytes each. The buffer is a storage buffer for the kernel and a
    // vertex buffer for the draw, hence both targets.
    const ComputeBufferID corners = MakeBuffer(6 * 16, kGfxBufferTargetVertex | kGfxBufferTargetStructured);
    // Four words in the layout of a GL non-indexed indirect draw: 6 vertices, 1 instance, first
    // vertex 0 and a last word of 0.
    const ComputeBufferID args = MakeBuffer(16, kGfxBufferTargetIndirectArgs);
    const ComputeRandomWriteResource written[2] = {{0, 0, 0, 0, ComputeBackendBuffer(corners)},
                                                   {1, 0, 0, 1, ComputeBackendBuffer(args)}};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 2, written);
    device->DispatchComputeProgram(kernel, 1, 1, 1);

    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    VertexStreamSource stream = {device->FindComputeBuffer(corners), 16};
    DrawBuffersRange range;
    range.vertexCount = 6;
    device->GetInterface().UseProgram(attributeProgram, false);
    // Drops what the uploads and the dispatch may have logged, so the count below belongs to the
    // draw.
    s_Barriers.clear();
    device->DrawBuffers(nullptr, kIndexFormat16, &stream, 1, &range, 1, declaration, 1);
    // Fatal on mismatch, because the next line indexes the first entry.
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_NE(0u, s_Barriers[0] & GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    // Nothing was written since the first draw, so the same draw again must add no barrier.
    device->DrawBuffers(nullptr, kIndexFormat16, &stream, 1, &range, 1, declaration, 1);
    EXPECT_EQ(1u, s_Barriers.size());

    device->GetInterface().UseProgram(proceduralProgram, false);
    s_Barriers.clear();
    // The arguments come from the same dispatch as the vertices, yet the earlier vertex barrier
    // does not cover reading them as a command, so one more barrier is expected.
    device->DrawProceduralIndirect(kPrimitiveTriangles, args, 0);
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_NE(0u, s_Barriers[0] & GL_COMMAND_BARRIER_BIT);

    // The 0x55 fill matches neither 0 nor 255, so pixels that were never read back fail the
    // checks.
    std::vector<uint8_t> pixels(16 * 16 * 4, 0x55);
    ASSERT_TRUE(device->ReadPixels(0, 0, 16, 16, pixels.data()));
    // Column 2 lies in the left half drawn from the kernel's vertices, column 13 in the right half
    // drawn with the kernel's arguments.
    for (int x : {2, 13})
    {
        const uint8_t* p = &pixels[(8 * 16 + x) * 4];
        EXPECT_EQ(0, p[0]) << x;
        EXPECT_EQ(255, p[1]) << x;
        EXPECT_EQ(0, p[2]) << x;
    }
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "kernel-written draws", "", __LINE__));
    // GL keeps a program alive while it is current, so it is unbound before the two are deleted.
    device->GetInterface().UseProgram(0, false);
    glDeleteProgram(attributeProgram);
    glDeleteProgram(proceduralProgram);
    device->DestroyRenderSurface(color);
}

// A dispatch reading arguments another dispatch wrote waits for them; a
// partial upload after a dispatch keeps what the kernel wrote elsewhere.
TEST_F(ComputeBuffersGLES, IndirectDispatchAndPartialUploadsKeepKernelWrites)
{
    ComputeProgramHandle kernel = Create(kGeometrySource);
    ASSERT_NE(nullptr, kernel);
    const ComputeBufferID corners = MakeBuffer(6 * 16, kGfxBufferTargetStructured);
    const ComputeBufferID args = MakeBuffer(16, kGfxBufferTargetIndirectArgs);
    const ComputeRandomWriteResource written[2] = {{0, 0, 0, 0, ComputeBackendBuffer(corners)},
                                                   {1, 0, 0, 1, ComputeBackendBuffer(args)}};
    device->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 2, written);
    device->DispatchComputeProgram(kernel, 1, 1, 1);
    // Args now hold (6, 1, 0, 0): dispatched indirectly as 6 x 1 x 0 groups,
    // which runs nothing but must still wait for the command barrier.
    s_Barriers.clear();
    // The zero group count also means that the kernel does not run again, so the arguments keep
    // their values for the check below.
    device->DispatchComputeProgramIndirect(kernel, args, 0);
    ASSERT_EQ(1u, s_Barriers.size());
    EXPECT_NE(0u, s_Barriers[0] & GL_COMMAND_BARRIER_BIT);

    const uint32_t one = 9;
    // Four bytes at offset 12 replace the last word only.
    device->SetComputeBufferData(args, &one, 4, 12);
    // The 6 and the 1 exist only in the GL buffer; an upload that rebuilt it from the zeros first
    // uploaded would lose them.
    EXPECT_EQ((std::vector<uint32_t>{6, 1, 0, 9}), Read(args, 4));
    EXPECT_TRUE(CheckGLError(device->GetInterface(), "indirect dispatch", "", __LINE__));
}

}  // namespace compute_buffers_gles_tests

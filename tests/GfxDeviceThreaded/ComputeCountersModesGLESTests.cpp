// An append buffer's counter in the three threading modes: set from the
// client, advanced by a kernel on the device, copied into another buffer and
// read back through the client.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/GfxDeviceThreaded/ComputeRigGLES.h"

using namespace computerig;

namespace
{
// One group is eight invocations, and each adds one to the counter. The modulo keeps writes inside
// the 16-element buffer whatever value the counter starts from.
const char* const kAppendSource =
    "#version 310 es\nlayout(local_size_x = 8) in;\n"
    "layout(std430, binding = 0) buffer Items { uint values[]; };\n"
    "layout(binding = 0, offset = 0) uniform atomic_uint Items_counter;\n"
    "void main() { uint i = atomicCounterIncrement(Items_counter); values[i % 16u] = gl_GlobalInvocationID.x; }\n";
} // namespace

TEST(ComputeCountersModes, CounterSetAdvancedAndCopiedInEveryMode)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        ComputeRig rig(static_cast<Mode>(mode));
        if (!rig.supported)
            GTEST_SKIP() << "no compute on this context";
        GfxDevice& device = *rig.device;
        ComputeProgramHandle program =
            device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(kAppendSource), std::strlen(kAppendSource));
        ASSERT_NE(nullptr, program) << mode;
        GfxBufferDesc desc;
        desc.size = 16 * 4;
        desc.stride = 4;
        // The append flag asks for a buffer with a counter; its 64 bytes hold the 16 elements the
        // kernel indexes.
        desc.target = kGfxBufferTargetStructured | kGfxBufferTargetAppend;
        desc.computeID = 840;
        GfxBuffer* items = device.CreateBuffer(desc, nullptr);
        const uint32_t zeros[4] = {};
        rig.MakeBuffer(zeros, sizeof(zeros), 841);

        // Starting from 5 instead of zero shows that the client's value reached the device before
        // the dispatch. The kernel then fills elements 5 to 12.
        device.SetComputeBufferCounterValue(ComputeBufferID(840), 5);
        const ComputeRandomWriteResource appended = {0, 0, 0, 0, 840};
        device.SetComputeProgram(program);
        device.UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &appended);
        device.DispatchComputeProgram(program, 1, 1, 1);
        // The destination offset is in bytes, so 8 is the third uint of the target.
        device.CopyComputeBufferCount(ComputeBufferID(840), ComputeBufferID(841), 8);
        uint32_t copied[4] = {};
        device.GetComputeBufferData(ComputeBufferID(841), copied, sizeof(copied), 0);
        // 5 set plus 8 increments is 13. Element 0 must remain zero, which shows that the copy
        // respected its offset.
        EXPECT_EQ(13u, copied[2]) << mode;
        EXPECT_EQ(0u, copied[0]) << mode;

        device.DeleteBuffer(items);
        device.DestroyComputeProgram(program);
        rig.DeleteBuffers();
        // The device finishes its work here, before the rig's destructor tears it down at the end
        // of the iteration.
        device.FinishRendering();
    }
}

// A compute shader asset in the three threading modes: loaded through the
// device (programs made and resolved on the worker), a constant-buffer
// value and a loose value (the client forwards it) set by name, a kernel
// dispatched; the stored result is the same and right in every mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "tests/GfxDeviceThreaded/ComputeRigGLES.h"
#include "tests/Support/ToolWrittenFile.h"

using namespace computerig;

namespace
{
int32_t ModeName(const char* name)
{
    static std::vector<std::string> names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i + 1);
    names.push_back(name);
    return static_cast<int32_t>(names.size());
}
} // namespace

TEST(ComputeShaderModes, ConstantAndLooseValuesReachTheKernelInEveryMode)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context";
    ToolWrittenFile file;
    std::string error;
    ASSERT_TRUE(file.Build(VELMO_DATA_TOOL, VELMO_SHADER_FIXTURES "/compute", "computeassets", error)) << error;
    dynamic_array<UInt8> stored;
    ASSERT_TRUE(file.GetFile()->ReadObjectBytes(8200, stored));
    SetProgramParameterNameResolver(&ModeName);

    float results[3][2] = {};
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        ComputeRig rig(static_cast<Mode>(mode));
        if (!rig.supported)
            GTEST_SKIP() << "no compute on this context";
        ComputeShader* shader = CreateComputeShaderFromStored(*rig.device, stored.data(), stored.size());
        ASSERT_NE(nullptr, shader) << mode;
        const int kernel = shader->FindKernel("Column");
        ASSERT_EQ(1, kernel) << mode;
        const float zeros[4] = {};
        rig.MakeBuffer(zeros, sizeof(zeros), 830);
        const TextureID image = rig.device->CreateTextureID();
        rig.device->UploadTexture2D(image, 2, nullptr, 0, 4, 4, 8, 1, 0, 0);
        const float colour[4] = {1, 1, 1, 1};
        const float scale = 1.5f, bias = 0.125f * (mode + 1);
        shader->SetValue(ModeName("color"), sizeof(colour), colour);
        shader->SetValue(ModeName("scale"), 4, &scale);
        shader->SetValue(ModeName("bias"), 4, &bias);
        shader->SetTexture(kernel, ModeName("Result"), image, 0);
        shader->SetBuffer(kernel, ModeName("Sums"), ComputeBufferID(830));
        EXPECT_TRUE(shader->Dispatch(kernel, 1, 1, 1)) << mode;
        rig.device->GetComputeBufferData(ComputeBufferID(830), results[mode], sizeof(results[mode]), 0);
        // A value of the wrong size is refused by the device, in every mode.
        const uint16_t half = 1;
        shader->SetValue(ModeName("bias"), sizeof(half), &half);
        EXPECT_TRUE(shader->Dispatch(kernel, 1, 1, 1)) << mode;
        rig.device->GetComputeBufferData(ComputeBufferID(830), &results[mode][1], 4, 0);
        DestroyComputeShader(*rig.device, shader);
        rig.device->DeleteTexture(image);
        rig.DeleteBuffers();
        rig.device->FinishRendering();
    }
    SetProgramParameterNameResolver(nullptr);
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        EXPECT_FLOAT_EQ(1.5f + 0.125f * (mode + 1), results[mode][0]) << mode;
        EXPECT_FLOAT_EQ(results[mode][0], results[mode][1]) << mode;
    }
}


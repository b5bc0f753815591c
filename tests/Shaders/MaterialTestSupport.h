#pragma once
// The object model with the shader and material classes and the player
// settings, the log captured; shaders made from small parsed forms.

#include <gtest/gtest.h>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "tests/GfxDevice/TestGfxDevice.h"

class Material;
class Object;
class Shader;

// A device that makes a plain GPU program of every program text, with the
// vertex channel mask 0x5.
class ProgramMakingDevice : public TestGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int programType, const void* data, size_t size, CreateGpuProgramOutput& output) override;
};

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void SetColorSpace(int colorSpace);
    // The device the test runs with (installed as the current and the real one).
    virtual GfxDevice& Device() { return m_Device; }

private:
    ProgramMakingDevice m_Device;
    GraphicsCapsGLES m_SavedCaps;
};

// A shader named `name` with one pass (a vertex and a fragment program, of
// `programText` when given, else a placeholder text) and the properties _Color (colour,
// white), _Cutoff (range, 0.5), _MainTex (2D texture, "white") and, when
// asked, a "Queue" tag value on its subshader.
Shader* MakeTestShader(const char* name, const char* queue = nullptr, const char* programText = nullptr);

// An object's streamed binary form, written and read back.
dynamic_array<UInt8> WriteStreamed(Object& object);
void ReadStreamed(const dynamic_array<UInt8>& bytes, Object& object, TransferInstructionFlags flags = kNoTransferInstructionFlags);
dynamic_array<UInt8> WriteMaterial(Material& material);
void ReadMaterial(const dynamic_array<UInt8>& bytes, Material& material);

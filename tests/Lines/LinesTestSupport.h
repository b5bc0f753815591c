#pragma once
// The object model started with the camera classes and the line and trail
// renderers, and a dynamic vertex buffer over plain memory whose chunks the
// renderers' geometry is written into.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "tests/GfxDevice/TestGfxDevice.h"

class MemoryVBO : public RecordKeepingVBO
{
public:
    // The vertex memory of the last chunk.
    std::vector<uint8_t> memory;

protected:
    void* AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle&) override;
    void* AllocateIndexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                         uint32_t) override {}
    void FinishChunkMemory(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};

// A device whose dynamic vertex buffer is a MemoryVBO: strip jobs
// scheduled through it write into plain memory.
class StripTestDevice : public TestGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return VELMO_NEW(MemoryVBO, kMemGfxDevice); }
    MemoryVBO& Memory() { return static_cast<MemoryVBO&>(GetDynamicVBO()); }
};

class LinesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

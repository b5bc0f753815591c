#pragma once
// The object model started with the Mesh class for a test, meshes built
// from plain arrays, and binary and type-tree round trips of a mesh.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "tests/Support/LogCapture.h"

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Mesh* NewMesh(const char* name = "TestMesh");
    // A mesh of the positions (x, y, z per vertex) with one submesh per
    // entry of `subMeshes` (topology, indices), 16-bit indices.
    Mesh* MakeMesh(const std::vector<float>& positions, const std::vector<std::pair<int, std::vector<uint32_t>>>& subMeshes,
                   int indexFormat = kIndexFormat16);
};

dynamic_array<UInt8> WriteMesh(Mesh& mesh, TransferInstructionFlags flags = kNoTransferInstructionFlags);
void ReadMesh(const dynamic_array<UInt8>& bytes, Mesh& mesh, TransferInstructionFlags flags = kNoTransferInstructionFlags);

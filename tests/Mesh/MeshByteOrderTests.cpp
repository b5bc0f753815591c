#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "tests/Mesh/MeshTestSupport.h"

typedef MeshTest MeshByteOrderTest;

// A mesh written for the other byte order reads back as it was, and the
// mesh that was written keeps its own bytes.
TEST_F(MeshByteOrderTest, MeshWrittenInTheOtherByteOrderReadsBackTheSame)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 3, 0}, {{kMeshTopologyTriangles, {0, 1, 2, 2, 3, 0}}});
    const dynamic_array<UInt8> swapped = WriteMesh(*mesh, kSwapEndianess);

    Mesh* copy = NewMesh("copy");
    ReadMesh(swapped, *copy, kSwapEndianess);
    for (Mesh* m : {mesh, copy})
    {
        SCOPED_TRACE(m == mesh ? "written" : "read back");
        ASSERT_EQ(4u, m->GetVertexCount());
        Vector3f positions[4];
        m->ExtractVertices(positions);
        EXPECT_EQ(Vector3f(1, 2, 0), positions[2]);
        EXPECT_EQ(Vector3f(0, 3, 0), positions[3]);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        ASSERT_TRUE(m->GetIndices(indices, 0, false));
        ASSERT_EQ(6u, indices.size());
        EXPECT_EQ(2u, indices[2]);
        EXPECT_EQ(3u, indices[4]);
    }
    EXPECT_TRUE(LogCapture::Entries().empty());
}

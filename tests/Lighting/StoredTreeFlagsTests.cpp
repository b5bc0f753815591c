// The meta flags that written type trees give the engine's value types and
// references, checked node by node on the trees of real classes: a light
// (its colour, area size and reference ids), its transform (rotation,
// position, children and father) and a mesh (its bounds).

#include <string>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace
{
// The node at a path of field names below the root, or a null iterator.
TypeTreeIterator Find(const TypeTree& tree, std::initializer_list<const char*> path)
{
    TypeTreeIterator node = tree.Root();
    for (const char* name : path)
    {
        TypeTreeIterator child = node.Children();
        while (!child.IsNull() && std::string(child.Name()) != name)
            child = child.Next();
        if (child.IsNull())
            return child;
        node = child;
    }
    return node;
}

struct Expected
{
    std::initializer_list<const char*> path;
    const char* type;
    UInt32 flags; // alignment bits included
};

// Compares the flags in `mask` (all by default).
void CheckNodes(const TypeTree& tree, std::initializer_list<Expected> nodes, UInt32 mask = ~0u)
{
    for (const Expected& e : nodes)
    {
        std::string where;
        for (const char* name : e.path)
            where += std::string("/") + name;
        TypeTreeIterator node = Find(tree, e.path);
        ASSERT_FALSE(node.IsNull()) << where;
        EXPECT_STREQ(e.type, node.Type()) << where;
        EXPECT_EQ(e.flags, node.MetaFlags() & mask) << where << std::hex << " has 0x" << node.MetaFlags();
    }
}

const UInt32 kValue = 0x200000;     // engine value type
const UInt32 kReferenceID = 0x800001; // "m_FileID" and "m_PathID"
const UInt32 kAlign = 0x4000;     // aligned after the field

class StoredTreeFlagsTest : public LightingTest
{
};

class StoredMeshFlagsTest : public MeshRendererTest
{
};
} // namespace

TEST_F(StoredTreeFlagsTest, LightColourAreaSizeAndReferences)
{
    Light* light = MakeLight(kLightSpot);
    TypeTree tree;
    GenerateTypeTree(*light, tree, kNoTransferInstructionFlags);
    CheckNodes(tree, {
        // A colour marks its node as a value type; its channels carry flag 1.
        {{"m_Color"}, "ColorRGBA", kValue},
        {{"m_Color", "r"}, "float", kValue | 1},
        {{"m_Color", "a"}, "float", kValue | 1},
        {{"m_AreaSize"}, "Vector2f", kValue},
        {{"m_AreaSize", "y"}, "float", kValue},
        // Reference ids carry their own flags plus those of the reference.
        {{"m_Cookie"}, "PPtr<Texture>", 0},
        {{"m_Cookie", "m_FileID"}, "int", kReferenceID},
        {{"m_Cookie", "m_PathID"}, "SInt64", kReferenceID},
        // The component's link to its game object is strong (0x40).
        {{"m_GameObject", "m_FileID"}, "int", kReferenceID | 0x40},
    });
}

TEST_F(StoredTreeFlagsTest, TransformRotationPositionAndLinks)
{
    Transform* transform = MakeLight(kLightPoint)->GetGameObject().QueryComponent<Transform>();
    TypeTree tree;
    GenerateTypeTree(*transform, tree, kNoTransferInstructionFlags);
    CheckNodes(tree, {
        {{"m_LocalRotation"}, "Quaternionf", kValue},
        {{"m_LocalRotation", "w"}, "float", kValue},
        {{"m_LocalPosition"}, "Vector3f", kValue},
        {{"m_LocalPosition", "z"}, "float", kValue},
        {{"m_LocalScale"}, "Vector3f", kValue},
        // "m_Children" (flags 65, aligned after) hands its 0x41 down to the
        // ids of its elements.
        {{"m_Children"}, "vector", 65 | kAlign},
        {{"m_Children", "Array", "data"}, "PPtr<Transform>", 65},
        {{"m_Children", "Array", "data", "m_FileID"}, "int", kReferenceID | 0x40},
        {{"m_Children", "Array", "data", "m_PathID"}, "SInt64", kReferenceID | 0x40},
        {{"m_Father"}, "PPtr<Transform>", 1},
        {{"m_Father", "m_FileID"}, "int", kReferenceID},
        {{"m_Father", "m_PathID"}, "SInt64", kReferenceID},
    });
}

TEST_F(StoredMeshFlagsTest, BoundsAndBindPosesMarkOnlyTheVectors)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    TypeTree tree;
    GenerateTypeTree(*mesh, tree, kNoTransferInstructionFlags);
    // AABB and Matrix4x4f add no mark of their own; the box's vectors do.
    // Only the value-type mark is compared here.
    CheckNodes(tree,
               {
                   {{"m_LocalAABB"}, "AABB", 0},
                   {{"m_LocalAABB", "m_Center"}, "Vector3f", kValue},
                   {{"m_LocalAABB", "m_Center", "x"}, "float", kValue},
                   {{"m_LocalAABB", "m_Extent"}, "Vector3f", kValue},
                   {{"m_LocalAABB", "m_Extent", "z"}, "float", kValue},
                   {{"m_BindPose", "Array", "data"}, "Matrix4x4f", 0},
                   {{"m_BindPose", "Array", "data", "e00"}, "float", 0},
               },
               kValue);
}

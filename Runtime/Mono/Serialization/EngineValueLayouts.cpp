/*
 * Builds the table of layouts for the engine's inline value types on first use and hands out
 * pointers into it. Static node tables describe the fields; MakeLayout wraps one in a root node,
 * and Layouts::Set stores the result under its row and flattens the tree into leaves with absolute
 * offsets. Nodes and leaves thus come from one source, and a changed name, offset, order or
 * version here changes the serialized form.
 */
#include "Runtime/Mono/Serialization/EngineValueLayouts.h"

#include "Runtime/Mono/Serialization/TransferCommands.h"

namespace
{
enum : uint32_t
{
    kValueTypeMark = 0x200000,
    kHideInEditor = 1,
    kBitFieldFlags = 0x400001
};

// Zero children is what marks a leaf for Flatten. Leaves made here are reversed for the other byte
// order.
#define LEAF(name, type, offset, kind, flags) {name, type, offset, flags, 0, nullptr, 0, kind, true, false}
#define FLOAT(name, offset) LEAF(name, "float", offset, kEngineValueFloat, 0)
#define INT(name, offset) LEAF(name, "int", offset, kEngineValueInt, 0)

const EngineValueNode kXYZ[] = {FLOAT("x", 0), FLOAT("y", 4), FLOAT("z", 8)};
const EngineValueNode kXY[] = {FLOAT("x", 0), FLOAT("y", 4)};
const EngineValueNode kXYZW[] = {FLOAT("x", 0), FLOAT("y", 4), FLOAT("z", 8), FLOAT("w", 12)};
const EngineValueNode kIntXYZ[] = {INT("x", 0), INT("y", 4), INT("z", 8)};
const EngineValueNode kIntXY[] = {INT("x", 0), INT("y", 4)};
const EngineValueNode kRGBA[] = {LEAF("r", "float", 0, kEngineValueFloat, kHideInEditor), LEAF("g", "float", 4, kEngineValueFloat, kHideInEditor),
                                 LEAF("b", "float", 8, kEngineValueFloat, kHideInEditor), LEAF("a", "float", 12, kEngineValueFloat, kHideInEditor)};
const EngineValueNode kRect[] = {FLOAT("x", 0), FLOAT("y", 4), FLOAT("width", 8), FLOAT("height", 12)};
const EngineValueNode kRectInt[] = {INT("x", 0), INT("y", 4), INT("width", 8), INT("height", 12)};
// Offsets count from the enclosing node: m_Extent starts at 12 and its y at 4 within kXYZ, so that
// float lies at byte 16 of the value. Flatten takes swap from leaves, so the false on these inner
// nodes does not reach the leaf list.
const EngineValueNode kBounds[] = {{"m_Center", "Vector3f", 0, kValueTypeMark, 0, kXYZ, 3, kEngineValueFloat, false, false},
                                   {"m_Extent", "Vector3f", 12, kValueTypeMark, 0, kXYZ, 3, kEngineValueFloat, false, false}};
const EngineValueNode kBoundsInt[] = {{"m_Position", "int3_storage", 0, kValueTypeMark, 0, kIntXYZ, 3, kEngineValueInt, false, false},
                                      {"m_Size", "int3_storage", 12, kValueTypeMark, 0, kIntXYZ, 3, kEngineValueInt, false, false}};
// Rows of the stream, columns of memory: "eRC" is the float at 4 * C + R.
const EngineValueNode kMatrix[] = {
    FLOAT("e00", 0), FLOAT("e01", 16), FLOAT("e02", 32), FLOAT("e03", 48), FLOAT("e10", 4), FLOAT("e11", 20), FLOAT("e12", 36), FLOAT("e13", 52),
    FLOAT("e20", 8), FLOAT("e21", 24), FLOAT("e22", 40), FLOAT("e23", 56), FLOAT("e30", 12), FLOAT("e31", 28), FLOAT("e32", 44), FLOAT("e33", 60)};
// Written out instead of using LEAF because swap must be false: the four bytes keep their memory
// order where other leaves are reversed.
const EngineValueNode kColor32[] = {{"rgba", "unsigned int", 0, kHideInEditor, 0, nullptr, 0, kEngineValueUInt, false, false}};
const EngineValueNode kLayerMask[] = {LEAF("m_Bits", "unsigned int", 0, kEngineValueUInt, kBitFieldFlags)};
const EngineValueNode kPropertyName[] = {INT("id", 0)};

#undef INT
#undef FLOAT
#undef LEAF

EngineValueLayout MakeLayout(const char* typeName, uint32_t flags, int16_t version, const EngineValueNode* children, int32_t count,
                             int32_t size, bool block, bool alignInside)
{
    EngineValueLayout layout = {};
    // The alignment argument sets two marks that have to agree: the one on the root for the type
    // tree and layout.alignAfter for the binary streams.
    layout.root = EngineValueNode{"", typeName, 0, flags, version, children, count, kEngineValueFloat, false, alignInside};
    layout.size = size;
    layout.blockArray = block;
    layout.alignAfter = alignInside;
    return layout;
}

// Walks the tree depth first, so leaves are appended in stream order. base is the absolute start
// of the enclosing node, and each level adds its own offset.
void Flatten(EngineValueLayout& layout, const EngineValueNode& node, int32_t base)
{
    if (node.childCount == 0)
    {
        // The matrix fills all 16 entries. A type with more leaves needs a larger array in
        // EngineValueLayout, since further ones are not recorded.
        if (layout.leafCount < 16)
            layout.leaves[layout.leafCount++] = EngineValueLeaf{base + node.offset, node.swap};
        return;
    }
    for (int32_t i = 0; i < node.childCount; ++i)
        Flatten(layout, node.children[i], base + node.offset);
}

struct Layouts
{
    EngineValueLayout rows[kTransferTableRowCount];
    bool present[kTransferTableRowCount];

    // Value-initialises both arrays, so a row without a Set call below stays marked as absent.
    Layouts() : rows(), present()
    {
        Set(kRowVector3, MakeLayout("Vector3f", kValueTypeMark, 0, kXYZ, 3, 12, true, false));
        Set(kRowVector3Int, MakeLayout("int3_storage", kValueTypeMark, 0, kIntXYZ, 3, 12, true, false));
        Set(kRowVector2, MakeLayout("Vector2f", kValueTypeMark, 0, kXY, 2, 8, true, false));
        Set(kRowVector2Int, MakeLayout("int2_storage", kValueTypeMark, 0, kIntXY, 2, 8, true, false));
        Set(kRowQuaternion, MakeLayout("Quaternionf", kValueTypeMark, 0, kXYZW, 4, 16, true, false));
        Set(kRowColor, MakeLayout("ColorRGBA", kValueTypeMark, 0, kRGBA, 4, 16, true, false));
        Set(kRowBounds, MakeLayout("AABB", 0, 0, kBounds, 2, 24, true, false));
        Set(kRowBoundsInt, MakeLayout("BoundsInt", 0, 0, kBoundsInt, 2, 24, true, false));
        Set(kRowVector4, MakeLayout("Vector4f", kValueTypeMark, 0, kXYZW, 4, 16, true, false));
        Set(kRowRect, MakeLayout("Rectf", 0, 2, kRect, 4, 16, true, false));
        Set(kRowRectInt, MakeLayout("RectInt", 0, 0, kRectInt, 4, 16, true, false));
        // Not a block: the stream goes by rows, with its second float at byte 16 of memory, so an
        // array of matrices has to move leaf by leaf.
        Set(kRowMatrix4x4, MakeLayout("Matrix4x4f", 0, 0, kMatrix, 16, 64, false, false));
        Set(kRowColor32, MakeLayout("ColorRGBA", 0, 2, kColor32, 1, 4, true, false));
        Set(kRowLayerMask, MakeLayout("BitField", 0, 2, kLayerMask, 1, 4, true, false));
        // The alignment step after each element also rules out moving arrays as one block.
        Set(kRowPropertyName, MakeLayout("string", 0, 0, kPropertyName, 1, 4, false, true));
    }
    void Set(int row, const EngineValueLayout& layout)
    {
        rows[row] = layout;
        // Flattening fills the stored copy, whose leafCount is still 0 from MakeLayout.
        Flatten(rows[row], rows[row].root, 0);
        present[row] = true;
    }
};

const Layouts& GetLayouts()
{
    static const Layouts layouts;
    return layouts;
}
} // namespace

const EngineValueLayout* GetEngineValueLayout(int row)
{
    if (row < 0 || row >= kTransferTableRowCount)
        return nullptr;
    const Layouts& layouts = GetLayouts();
    // The table is static and const, so callers may keep the pointer; equal rows give equal
    // pointers.
    return layouts.present[row] ? &layouts.rows[row] : nullptr;
}

#pragma once
// The engine's inline value types as script fields hold them (`Vector3`,
// `Color`, `Bounds`, `Matrix4x4`, ...): the node tree that describes each in
// a type tree and, through its leaves in node order, the order and widths in
// which the binary streams carry it. Every stream's operations follow these
// layouts, so that data written by one is read by the others.

#include <cstdint>

enum EngineValueLeafKind : uint8_t
{
    kEngineValueFloat,
    kEngineValueInt,
    kEngineValueUInt
};

struct EngineValueNode
{
    const char* name;
    const char* typeName;
    int32_t offset;      // from the enclosing node's start (bytes of the value in memory)
    uint32_t metaFlags;
    int16_t version;
    const EngineValueNode* children;
    int32_t childCount;  // 0 for a 4-byte leaf
    EngineValueLeafKind kind;
    bool swap;           // leaves: reversed for the other byte order
    bool alignAfterChildren; // alignment mark with this node open, after its children
};

// One leaf in stream order, with its offset in the value.
struct EngineValueLeaf
{
    int32_t offset;
    bool swap;
};

struct EngineValueLayout
{
    EngineValueNode root; // name unused: the field's name or "data" stands in
    int32_t size;
    int32_t leafCount;
    EngineValueLeaf leaves[16];
    // Arrays move as one block (stream order equals memory order, no
    // alignment between elements).
    bool blockArray;
    // An alignment step follows the value in the binary streams.
    bool alignAfter;
};

// The layout of an inline engine value row of the command tables, or null
// for rows that are not inline engine values.
const EngineValueLayout* GetEngineValueLayout(int row);

#pragma once
// GPU instancing: which instancing features the device offers, and the
// layout of the per-instance values that a pass's programs read from their
// instancing constant buffers.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class ProgramParameterSet;
class ShaderPropertySheet;

enum InstancingSupportFlags : uint32_t
{
    kInstancingSupported = 1 << 0,
    kInstancingDynamicSize = 1 << 1,
    kInstancingRoundTo32 = 1 << 2,
    kInstancingExactBufferSize = 1 << 3
};

enum InstancedBuiltin
{
    kInstancedLODFade = 0,
    kInstancedSpriteFlip = 1,
    kInstancedSpriteColor = 2,
    kInstancedObjectToWorld = 3,
    kInstancedWorldToObject = 4,
    kInstancedSpriteColorFlip = 5,
    kInstancedMatrices = 6,
    kInstancedBuiltinCount = 5,
    kInstancedNotBuiltin = 127
};

enum InstancedElementType
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2
};

enum InstancedShape
{
    kInstancedScalar = 0,
    kInstancedVector = 1,
    kInstancedMatrix = 2,
    kInstancedUniform = 3 // an ordinary uniform in the property kinds
};

struct InstancedProperty
{
    int32_t name;
    uint8_t buffer;
    // Bits 0-6 built-in code, bit 7 merged, bits 8-11 element type, 12-15 shape.
    uint16_t descriptor;
    uint8_t components;
    uint16_t offset;
    uint16_t stride;

    int GetBuiltin() const { return descriptor & 0x7F; }
    bool IsMerged() const { return (descriptor & 0x80) != 0; }
    int GetElementType() const { return (descriptor >> 8) & 0xF; }
    int GetShape() const { return (descriptor >> 12) & 0xF; }
    int GetElementSize() const { return GetElementType() == kInstancedHalf ? 2 : 4; }
    int GetEnd() const { return offset + GetElementSize() * components; }
    void SetBuiltin(int code) { descriptor = static_cast<uint16_t>((descriptor & ~0x7F) | (code & 0x7F)); }
    void SetMerged() { descriptor = static_cast<uint16_t>(descriptor | 0x80); }
    void SetElementType(int type) { descriptor = static_cast<uint16_t>((descriptor & ~0xF00) | ((type & 0xF) << 8)); }
    void SetShape(int shape) { descriptor = static_cast<uint16_t>((descriptor & ~0xF000) | ((shape & 0xF) << 12)); }
};

struct InstancedPropertyKind
{
    int32_t name;
    int32_t kind;
};

// Computes the support flags and the maximum instancing buffer size from
// the device's capabilities (run when they are final).
void InitInstancingSupport();
struct GraphicsCaps;
void SetInstancingSupportFor(const GraphicsCaps& caps, int renderer);
uint32_t GetInstancingSupportFlags();
uint32_t GetMaxInstancingBufferSize();
bool IsInstancingSupported();
bool IsInstanceCountRoundingUsed();
// The ids of "velmo_BaseInstanceID" and the five built-in arrays.
int32_t GetBaseInstanceIDName();
int32_t GetInstancedBuiltinName(int code);

class InstancingLayout
{
public:
    InstancingLayout();

    void Build(const ProgramParameterSet* const sets[6]);
    bool IsSheetCompatible(const ShaderPropertySheet& sheet) const;
    // The recorded kind of a property, or -1.
    int FindKind(int32_t name) const;

    bool dynamicSize;
    uint32_t maxInstances;
    uint32_t builtinsUsed;
    const ShaderPropertySheet* defaultSheet;
    dynamic_array<InstancedPropertyKind> kinds;
    dynamic_array<uint64_t> buffers;
    dynamic_array<int32_t> lastEntry;
    dynamic_array<InstancedProperty> entries;

private:
    int FindOrAddBuffer(uint64_t key);
    void AddEntry(int32_t name, int buffer, int type, int rows, int columns, int stride, int offset);
    void Combine(int first, int second, int combined);
    void ComputeLastEntries();
};

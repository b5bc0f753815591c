#pragma once
// Built-in shader values: the per-device block of vectors, matrices and
// default-texture entries that the engine sets itself, and the process-wide
// registry that tells whether a shader property name is one of them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

enum
{
    kBuiltinPerDrawMatrixCount = 6,
    kBuiltinVectorCount = 117,
    kBuiltinMatrixCount = 22,
    kBuiltinTextureCount = 23
};

// Indices the device layer writes.
enum BuiltinMatrixParam
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatGUIClipTexture = 14
};

enum BuiltinVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38
};

// One default-texture entry: three 64-bit words, kept as 32-bit halves so
// that the block packs without padding.
struct BuiltinTextureEntry
{
    uint32_t halves[6];

    uint64_t GetWord(int i) const { return static_cast<uint64_t>(halves[2 * i]) | static_cast<uint64_t>(halves[2 * i + 1]) << 32; }
    void SetWord(int i, uint64_t value)
    {
        halves[2 * i] = static_cast<uint32_t>(value);
        halves[2 * i + 1] = static_cast<uint32_t>(value >> 32);
    }
};

struct BuiltinShaderParamValues
{
    // Initial values: vectors zero except the x of the eight light positions
    // (1.0), matrices zero, texture entries {0, 1, high word all ones}.
    BuiltinShaderParamValues();

    void SetVector(int index, const Vector4f& value) { vectors[index] = value; dirty = 1; }
    void SetMatrix(int index, const Matrix4x4f& value) { matrices[index] = value; dirty = 1; }
    const Vector4f& GetVector(int index) const { return vectors[index]; }
    const Matrix4x4f& GetMatrix(int index) const { return matrices[index]; }

    uint8_t dirty;
    uint8_t padding[3];
    Vector4f vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureEntry textures[kBuiltinTextureCount];
};

static_assert(offsetof(BuiltinShaderParamValues, vectors) == 4, "vectors follow the dirty byte");
static_assert(offsetof(BuiltinShaderParamValues, matrices) == 1876, "matrices follow the vectors");
static_assert(offsetof(BuiltinShaderParamValues, textures) == 3284, "texture entries follow the matrices");
static_assert(sizeof(BuiltinShaderParamValues) == 3836, "built-in value block is 3836 bytes");

// Name registry. InitializeBuiltinParamNames builds it once (nothing when it
// exists); CleanupBuiltinParamNames frees it. The finds leave the out index
// untouched when the name is not built-in; names are compared exactly.
void InitializeBuiltinParamNames();
void CleanupBuiltinParamNames();
bool FindBuiltinPerDrawParam(const char* name, int& index);
bool FindBuiltinVectorParam(const char* name, int& index);
bool FindBuiltinMatrixParam(const char* name, int& index);
bool FindBuiltinTextureParam(const char* name, int& index);
// Array size stored at an index (1 for single values, 0 out of range).
int GetBuiltinVectorArraySize(int index);
int GetBuiltinMatrixArraySize(int index);
// The name of an index, or "<noninit>" outside the table.
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);

#pragma once
// Binary shader data: the decompressed per-platform share of a shader asset
// (a table of contents followed by program blobs), the choice and
// decompression of that share, and the layout of one compiled sub-program
// entry inside it. The writers are used by the data tool and by tests.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeTypes.h"

struct SerializedSubProgram;
class IDecompressor;

enum
{
    kShaderCompilerPlatformGLES20 = 5,
    kShaderCompilerPlatformGLES3x = 9,
    kShaderCompilerPlatformMetal = 14,
    kShaderCompilerPlatformNone = 21
};

// Entry format versions: the oldest readable one, the first with structs and
// the first with the multisampled word of textures lie strictly below these.
enum : UInt32
{
    kBinarySubProgramMinVersion = 201609011u,
    kBinarySubProgramStructsAfter = 201703279u,
    kBinarySubProgramMultisampleAfter = 201708219u,
    kBinarySubProgramCurrentVersion = 201806140u
};

// Renderer id (0..23) -> shader compiler platform; 21 outside the table.
UInt32 GetShaderCompilerPlatform(int renderer);

// Index of the share to use for the running device: 0 on the null device,
// else the first share of its platform (0 and an error when there is none).
UInt32 SelectShaderPlatformBlob(const dynamic_array<UInt32>& platforms, int renderer);

// Reads one share into destination. Zero lengths or an offset past the blob
// skip it silently; a range outside the blob, or a decompression that fails
// or yields another byte count, is logged and leaves destination empty.
// True when destination holds the share.
bool DecompressShaderPlatformBlob(IDecompressor& decompressor, const dynamic_array<UInt8>& compressedBlob,
                                  dynamic_array<UInt8>& destination, UInt32 decompressedLength,
                                  UInt32 compressedLength, UInt32 offset);

// Blob i of binary shader data; false (null, 0) when there is none or the
// table points outside the data.
bool GetBinaryProgramFromData(const dynamic_array<UInt8>& data, UInt32 index, const UInt8*& blob, UInt32& size);

// Binary shader data from program blobs: count, (offset, size) per blob, blobs.
void BuildBinaryShaderData(const dynamic_array<dynamic_array<UInt8> >& blobs, dynamic_array<UInt8>& data);

// The program type word of an entry; 0 when shorter than 8 bytes or older
// than the oldest readable version.
UInt32 GetBinarySubProgramType(const UInt8* begin, const UInt8* end);

// Fills a record as a program entry is read, one declaration at a time.
// A vector or matrix named "struct.member" goes to the members of that
// structure of the last constant buffer, under the member part; other ones
// go to the last constant buffer, or to the record's own lists before any.
namespace SubProgramBuilder
{
void AddConstantBuffer(SerializedSubProgram& record, const core::string& name, int size);
void AddConstantBufferBinding(SerializedSubProgram& record, const core::string& name, int index);
void AddVectorParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int type, int dimension);
void AddMatrixParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int type, int rowCount);
// Ignored while the record has no constant buffer.
void AddStructParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int structSize);
void AddTextureParam(SerializedSubProgram& record, const core::string& name, int index, int samplerIndex, bool multisampled, int dimension);
void AddBufferParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize);
void AddSamplerParam(SerializedSubProgram& record, UInt32 sampler, int bindPoint);
}

// A new record (owned by the caller) with the code in m_ProgramData and its
// offset from the entry's start, or null when the entry is damaged.
SerializedSubProgram* ParseBinarySubProgram(const UInt8* begin, const UInt8* end, size_t* codeOffset);

// Writes an entry of the given version for a record (keywords from its
// keyword set, code from m_ProgramData, parameters by their names).
void WriteBinarySubProgram(const SerializedSubProgram& record, UInt32 version, dynamic_array<UInt8>& out);

/*
 * Turns the compressed shader data of an asset into sub-program records, and writes such records
 * back to bytes. Data flows from picking a platform's share, through decompressing it and looking
 * up one blob in its table, to ParseBinarySubProgram, which walks the blob with a bounds-checked
 * cursor and hands each declaration to SubProgramBuilder. The builder keeps its place in the
 * record itself: values go to whichever constant buffer was added last, so the order of calls
 * decides where they land. WriteBinarySubProgram emits the fields in the order ParseEntry reads
 * them, with the same version tests, so a change to one side needs the matching change to the
 * other.
 */
#include "Runtime/Shaders/ShaderBinaryData.h"

#include <cstring>
#include <memory>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"

// The renderer id is the index into the table: 11 gives 9 and 16 gives 14. Ids without a compiler
// platform hold 21 in the table too, so callers see one value for both an unmapped id and one out
// of range.
UInt32 GetShaderCompilerPlatform(int renderer)
{
    static const UInt32 kPlatforms[24] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9,
                                          10, 11, 12, 21, 14, 15, 4, 16, 17, 18, 19, 20};
    return renderer >= 0 && renderer < 24 ? kPlatforms[renderer] : static_cast<UInt32>(kShaderCompilerPlatformNone);
}

UInt32 SelectShaderPlatformBlob(const dynamic_array<UInt32>& platforms, int renderer)
{
    // Renderer 4 maps to 21 in the table, so without this early return the search below would
    // normally find nothing and log an error.
    if (renderer == 4)
        return 0;
    UInt32 platform = GetShaderCompilerPlatform(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return static_cast<UInt32>(i);
    ErrorString(FormatString("Desired shader compiler platform %u is not available in shader blob", platform).c_str());
    // The fallback is also 0 for an empty list, so the result is not proof that a share exists at
    // that index.
    return 0;
}

bool DecompressShaderPlatformBlob(IDecompressor& decompressor, const dynamic_array<UInt8>& compressedBlob,
                                  dynamic_array<UInt8>& destination, UInt32 decompressedLength,
                                  UInt32 compressedLength, UInt32 offset)
{
    // This exit leaves destination as it was, while the failures further down empty it. A caller
    // that reuses the array must go by the return value, not by its contents.
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size())
        return false;
    // The sum is taken in 64 bits because two 32-bit values can wrap: 0xFFFFFFF0 + 0x20 would come
    // out as 0x10 and pass.
    if (static_cast<UInt64>(offset) + compressedLength > compressedBlob.size())
    {
        ErrorString(FormatString("Shader program share (offset %u, %u bytes) lies outside the compressed blob of %u bytes",
                                 offset, compressedLength, static_cast<UInt32>(compressedBlob.size())).c_str());
        destination.clear_dealloc();
        return false;
    }
    // LZ4 expands at most 255 to 1: a larger claim is damage, and would
    // otherwise ask for an allocation the data can never fill.
    if (static_cast<UInt64>(decompressedLength) > static_cast<UInt64>(compressedLength) * 255u + 16u)
    {
        // For 100 compressed bytes the limit is 100 * 255 + 16 = 25516 decompressed bytes.
        ErrorString(FormatString("Shader program share claims %u bytes from %u compressed bytes; it is not read",
                                 decompressedLength, compressedLength).c_str());
        destination.clear_dealloc();
        return false;
    }
    // The new bytes are left unset because decompression is to overwrite them; the check of the
    // produced count below is what keeps a partly filled array from being returned as good.
    destination.resize_uninitialized(decompressedLength);
    UInt64 sourceSize = compressedLength;
    UInt64 produced = decompressedLength;
    bool ok = decompressor.Decompress(compressedBlob.data() + offset, sourceSize, destination.data(), produced);
    // Success with a different byte count is treated as failure too, since the table of contents
    // inside the share is read on the assumption that the share is whole.
    if (!ok || produced != decompressedLength)
    {
        ErrorString(FormatString("Failed to decompress shader program data: %u of %u bytes",
                                 ok ? static_cast<UInt32>(produced) : 0u, decompressedLength).c_str());
        destination.clear_dealloc();
        return false;
    }
    return true;
}

// Copies the four bytes instead of casting the pointer, because blobs are packed without alignment
// and a word may start at an odd address. The value is in the byte order of the host. The caller
// checks that four bytes are there.
static UInt32 ReadWordAt(const UInt8* p)
{
    UInt32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// The blob is a pointer into data, not a copy, so it holds good until data is resized or freed. A
// listed blob of length 0 still gives true, with size 0.
bool GetBinaryProgramFromData(const dynamic_array<UInt8>& data, UInt32 index, const UInt8*& blob, UInt32& size)
{
    blob = nullptr;
    size = 0;
    if (data.size() < 4)
        return false;
    UInt32 count = ReadWordAt(data.data());
    if (index >= count)
        return false;
    // Entries of 8 bytes follow the 4-byte count, so index 2 starts at byte 20 and needs 28 bytes
    // of data. The 64-bit arithmetic keeps a huge index from wrapping back into range.
    UInt64 entry = 4 + 8ull * index;
    if (entry + 8 > data.size())
        return false;
    UInt32 offset = ReadWordAt(data.data() + entry);
    UInt32 length = ReadWordAt(data.data() + entry + 4);
    // Offsets count from the start of data, table included, so the sum is compared with the whole
    // size.
    if (static_cast<UInt64>(offset) + length > data.size())
        return false;
    blob = data.data() + offset;
    size = length;
    return true;
}

// The old size is kept as an offset rather than a pointer, because growing the array may move its
// storage. The bytes are in host order, as ReadWordAt expects.
static void AppendWord(dynamic_array<UInt8>& out, UInt32 v)
{
    size_t at = out.size();
    out.resize_uninitialized(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// Rounds the length up to a multiple of 4, so 5 bytes take 8 and 8 stay 8. The initialized resize
// gives the padding bytes defined contents, and the test of n avoids a memcpy from a pointer that
// may be null when there is nothing to copy.
static void AppendBytesPadded(dynamic_array<UInt8>& out, const void* bytes, size_t n)
{
    size_t at = out.size();
    size_t padded = (n + 3) & ~size_t(3);
    out.resize_initialized(at + padded);
    if (n)
        std::memcpy(out.data() + at, bytes, n);
}

// The length word holds the unpadded size; the reader works out the padding from it again.
static void AppendString(dynamic_array<UInt8>& out, const core::string& s)
{
    AppendWord(out, static_cast<UInt32>(s.size()));
    AppendBytesPadded(out, s.c_str(), s.size());
}

// Two passes: the table first, with offsets computed ahead from the sizes, then the bytes in the
// same order. Blobs of 5 and 3 bytes give a table of 4 + 16 = 20 bytes, the entries (20, 5) and
// (25, 3), and 28 bytes in all. Nothing is padded between blobs, so the second one here starts
// unaligned.
void BuildBinaryShaderData(const dynamic_array<dynamic_array<UInt8> >& blobs, dynamic_array<UInt8>& data)
{
    data.clear();
    AppendWord(data, static_cast<UInt32>(blobs.size()));
    UInt32 offset = static_cast<UInt32>(4 + 8 * blobs.size());
    for (const auto& blob : blobs)
    {
        AppendWord(data, offset);
        AppendWord(data, static_cast<UInt32>(blob.size()));
        offset += static_cast<UInt32>(blob.size());
    }
    for (const auto& blob : blobs)
    {
        size_t at = data.size();
        data.resize_uninitialized(at + blob.size());
        if (!blob.empty())
            std::memcpy(data.data() + at, blob.data(), blob.size());
    }
}

// Peeks at the first two words, version and type, without parsing the rest, so a nonzero answer
// does not mean that the entry is whole.
UInt32 GetBinarySubProgramType(const UInt8* begin, const UInt8* end)
{
    if (!begin || end - begin < 8)
        return 0;
    if (ReadWordAt(begin) < kBinarySubProgramMinVersion)
        return 0;
    return ReadWordAt(begin + 4);
}

namespace
{
// The structure of the record's last constant buffer that a "struct.member"
// name belongs to, with the member part; null for other names.
StructParameter* FindStructOfMember(SerializedSubProgram& record, const core::string& name, core::string& member)
{
    // The split is at the first dot: "light.color.x" looks for a structure "light" and leaves
    // "color.x" as the member.
    const size_t dot = name.find('.');
    if (dot == core::string::npos || record.m_ConstantBuffers.empty())
        return nullptr;
    // Comparing the sizes first keeps "light" from matching "lights" and keeps memcmp inside both
    // names. The first structure with the name wins. The returned pointer goes stale once another
    // structure is added to this buffer.
    for (StructParameter& s : record.m_ConstantBuffers.back().m_StructParams)
        if (s.m_Name.size() == dot && std::memcmp(s.m_Name.c_str(), name.c_str(), dot) == 0)
        {
            member.assign(name.c_str() + dot + 1);
            return &s;
        }
    return nullptr;
}

// A vector or matrix value in the list its name routes it to.
template<class Param>
Param& AppendRoutedValue(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int type,
                         dynamic_array<Param> StructParameter::*members, dynamic_array<Param> ConstantBuffer::*bufferValues,
                         dynamic_array<Param> SerializedSubProgram::*ownValues)
{
    // The three member pointers name the vector or the matrix list at each level, so one routine
    // serves both kinds.
    core::string member;
    StructParameter* structure = FindStructOfMember(record, name, member);
    // A dotted name whose prefix matches no structure falls through to the buffer or the record
    // and keeps its full name there.
    dynamic_array<Param>& list = structure ? structure->*members
                                 : record.m_ConstantBuffers.empty() ? record.*ownValues
                                                                    : record.m_ConstantBuffers.back().*bufferValues;
    Param& p = list.emplace_back();
    p.m_Name = structure ? member : name;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    // The reference lets the caller set the one field that differs between vectors and matrices;
    // it must be used before the list grows again.
    return p;
}
} // namespace

namespace SubProgramBuilder
{
// Besides storing the buffer, this redirects the vectors, matrices and structures added
// afterwards, because those go to the last buffer in the list.
void AddConstantBuffer(SerializedSubProgram& record, const core::string& name, int size)
{
    ConstantBuffer& cb = record.m_ConstantBuffers.emplace_back();
    cb.m_Name = name;
    cb.m_Size = size;
}

void AddConstantBufferBinding(SerializedSubProgram& record, const core::string& name, int index)
{
    BufferBinding& binding = record.m_ConstantBufferBindings.emplace_back();
    binding.m_Name = name;
    binding.m_Index = index;
}

void AddVectorParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int type, int dimension)
{
    // The dimension is narrowed to a signed byte, so it has to lie within -128 to 127 to survive.
    AppendRoutedValue(record, name, index, arraySize, type, &StructParameter::m_VectorMembers, &ConstantBuffer::m_VectorParams,
                      &SerializedSubProgram::m_VectorParams)
        .m_Dim = static_cast<SInt8>(dimension);
}

void AddMatrixParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int type, int rowCount)
{
    AppendRoutedValue(record, name, index, arraySize, type, &StructParameter::m_MatrixMembers, &ConstantBuffer::m_MatrixParams,
                      &SerializedSubProgram::m_MatrixParams)
        .m_RowCount = static_cast<SInt8>(rowCount);
}

// Must run before the members of the structure are added; until it has, a "struct.member" name
// finds no structure and lands in the buffer's own list.
void AddStructParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize, int structSize)
{
    if (record.m_ConstantBuffers.empty())
        return;
    StructParameter& s = record.m_ConstantBuffers.back().m_StructParams.emplace_back();
    s.m_Name = name;
    s.m_Index = index;
    s.m_ArraySize = arraySize;
    s.m_StructSize = structSize;
}

void AddTextureParam(SerializedSubProgram& record, const core::string& name, int index, int samplerIndex, bool multisampled, int dimension)
{
    TextureParameter& t = record.m_TextureParams.emplace_back();
    t.m_Name = name;
    t.m_Index = index;
    t.m_SamplerIndex = samplerIndex;
    t.m_MultiSampled = multisampled;
    t.m_Dim = dimension;
}

void AddBufferParam(SerializedSubProgram& record, const core::string& name, int index, int arraySize)
{
    BufferBinding& b = record.m_BufferParams.emplace_back();
    b.m_Name = name;
    b.m_Index = index;
    b.m_ArraySize = arraySize;
}

void AddSamplerParam(SerializedSubProgram& record, UInt32 sampler, int bindPoint)
{
    SamplerParameter& s = record.m_Samplers.emplace_back();
    s.sampler = sampler;
    s.bindPoint = bindPoint;
}
} // namespace SubProgramBuilder

namespace
{
// Walks an entry; every read first checks what remains.
class EntryCursor
{
public:
    // m_At stays between m_Begin and m_End: a read compares the length it needs with the bytes
    // left before moving, so no pointer past the end is formed. A failed read leaves the position
    // unchanged, though a String that fails on its text has already consumed the length word.
    EntryCursor(const UInt8* begin, const UInt8* end) : m_Begin(begin), m_At(begin), m_End(end) {}

    bool Word(UInt32& v)
    {
        if (m_End - m_At < 4)
            return false;
        v = ReadWordAt(m_At);
        m_At += 4;
        return true;
    }
    bool Int(int& v)
    {
        UInt32 w;
        if (!Word(w))
            return false;
        // Keeps the bit pattern, so the word 0xFFFFFFFF comes back as the -1 that the writer cast
        // to unsigned.
        v = static_cast<int>(w);
        return true;
    }
    bool String(core::string& s)
    {
        UInt32 length;
        if (!Word(length))
            return false;
        // Widened before rounding: a length of 0xFFFFFFFF would wrap to a padded size of 0 in 32
        // bits and pass the check. Unlike Bytes, a string must have its padding present.
        UInt64 padded = (static_cast<UInt64>(length) + 3) & ~UInt64(3);
        if (padded > static_cast<UInt64>(m_End - m_At))
            return false;
        s.assign(reinterpret_cast<const char*>(m_At), length);
        m_At += padded;
        return true;
    }
    bool Bytes(UInt32 length, const UInt8*& bytes)
    {
        if (length > static_cast<UInt64>(m_End - m_At))
            return false;
        // Hands out a pointer into the entry without copying, so the caller must copy what it
        // wants to keep.
        bytes = m_At;
        UInt64 padded = (static_cast<UInt64>(length) + 3) & ~UInt64(3);
        // Missing padding is tolerated by stopping at the end: 5 bytes with 6 left move the
        // position by 6, not 8.
        m_At += padded > static_cast<UInt64>(m_End - m_At) ? static_cast<UInt64>(m_End - m_At) : padded;
        return true;
    }
    size_t Offset(const UInt8* p) const { return static_cast<size_t>(p - m_Begin); }

private:
    const UInt8* m_Begin;
    const UInt8* m_At;
    const UInt8* m_End;
};

struct ValueRecord
{
    int type, rows, columns, isMatrix, arraySize, index;
};

// The && chain reads the six words strictly in this order, which is the order AppendValue writes.
// On false the later fields of v are unset and must not be used.
bool ReadValue(EntryCursor& c, ValueRecord& v)
{
    return c.Int(v.type) && c.Int(v.rows) && c.Int(v.columns) && c.Int(v.isMatrix) && c.Int(v.arraySize) && c.Int(v.index);
}

// A matrix keeps its row count and a vector its column count; the other number is read from the
// entry but not stored.
void AddValue(SerializedSubProgram& record, const core::string& name, const ValueRecord& v)
{
    if (v.isMatrix)
        SubProgramBuilder::AddMatrixParam(record, name, v.index, v.arraySize, v.type, v.rows);
    else
        SubProgramBuilder::AddVectorParam(record, name, v.index, v.arraySize, v.type, v.columns);
}

// One group is a constant buffer with its values and structures. With loose set no buffer is
// created, so the values fall to the record's own lists, which works because this group is read
// while the record has no buffer yet.
bool ReadGroup(EntryCursor& c, UInt32 version, SerializedSubProgram& record, bool loose)
{
    core::string name;
    int size;
    if (!c.String(name) || !c.Int(size))
        return false;
    if (!loose)
        SubProgramBuilder::AddConstantBuffer(record, name, size);
    UInt32 valueCount;
    if (!c.Word(valueCount))
        return false;
    // These values come before the buffer's structures are declared, so even a dotted name stays
    // whole in the buffer's list here.
    for (UInt32 i = 0; i < valueCount; ++i)
    {
        core::string valueName;
        ValueRecord v;
        if (!c.String(valueName) || !ReadValue(c, v))
            return false;
        AddValue(record, valueName, v);
    }
    // Up to and including this version a group ends after its values; reading a structure count
    // would swallow the first word of whatever follows.
    if (version <= kBinarySubProgramStructsAfter)
        return true;
    UInt32 structCount;
    if (!c.Word(structCount))
        return false;
    for (UInt32 i = 0; i < structCount; ++i)
    {
        core::string structName;
        int index, arraySize, structSize;
        UInt32 memberCount;
        if (!c.String(structName) || !c.Int(index) || !c.Int(arraySize) || !c.Int(structSize) || !c.Word(memberCount))
            return false;
        SubProgramBuilder::AddStructParam(record, structName, index, arraySize, structSize);
        for (UInt32 m = 0; m < memberCount; ++m)
        {
            core::string memberName;
            ValueRecord v;
            if (!c.String(memberName) || !ReadValue(c, v))
                return false;
            // The joined name is what routes the member: "light" and "color" become "light.color",
            // which the builder splits again to find the structure just added. In the loose group
            // AddStructParam adds nothing, so members keep the joined name in the record's own
            // lists.
            AddValue(record, structName + "." + memberName, v);
        }
    }
    return true;
}

// Each resource has a name, a kind and two words whose meaning depends on the kind; a texture may
// carry one more.
bool ReadResource(EntryCursor& c, UInt32 version, SerializedSubProgram& record)
{
    core::string name;
    UInt32 kind, a, b;
    if (!c.String(name) || !c.Word(kind) || !c.Word(a) || !c.Word(b))
        return false;
    switch (kind)
    {
        case 0:
        {
            UInt32 multisampled = 0;
            if (version > kBinarySubProgramMultisampleAfter && !c.Word(multisampled))
                return false;
            // The second word packs the sampler in its upper 24 bits and the dimension in its
            // lower 8: 0x302 is sampler 3 with dimension 2, and 0xFFFFFF02 is no sampler (-1) with
            // dimension 2.
            const int sampler = (b >> 8) == 0xFFFFFFu ? -1 : static_cast<int>(b >> 8);
            SubProgramBuilder::AddTextureParam(record, name, static_cast<int>(a), sampler, multisampled != 0,
                                               static_cast<int>(b & 0xFF));
            return true;
        }
        case 1:
            SubProgramBuilder::AddConstantBufferBinding(record, name, static_cast<int>(a));
            return true;
        case 2:
            SubProgramBuilder::AddBufferParam(record, name, static_cast<int>(a), 0);
            return true;
        case 3:
        {
            UAVParameter& uav = record.m_UAVParams.emplace_back();
            uav.m_Name = name;
            uav.m_Index = static_cast<int>(a);
            uav.m_OriginalIndex = static_cast<int>(b);
            return true;
        }
        case 4:
            // For a sampler the second word is the sampler value and the first its bind point; the
            // name is read but not kept.
            SubProgramBuilder::AddSamplerParam(record, b, static_cast<int>(a));
            return true;
        // An unknown kind is skipped without failing the entry. Its name and three words are
        // already consumed, so the next resource is read from the right place as long as the kind
        // has no further words.
        default:
            return true;
    }
}

// Reads the entry front to back in one pass, since each part's position depends on the lengths
// before it. On false the record may be half filled, and codeOffset may already be written.
bool ParseEntry(EntryCursor& c, SerializedSubProgram& record, size_t* codeOffset)
{
    UInt32 version, type, unused;
    if (!c.Word(version) || version < kBinarySubProgramMinVersion || !c.Word(type))
        return false;
    record.m_GpuProgramType = static_cast<int>(type);
    // Four words are stepped over unread; WriteBinarySubProgram puts zeros there.
    for (int i = 0; i < 4; ++i)
        if (!c.Word(unused))
            return false;
    UInt32 keywordCount;
    if (!c.Word(keywordCount))
        return false;
    for (UInt32 i = 0; i < keywordCount; ++i)
    {
        core::string keyword;
        if (!c.String(keyword))
            return false;
        int index = ShaderKeywords::Create(keyword.c_str());
        // A keyword that gets a negative index is left out of the set, and the entry is still read
        // on.
        if (index >= 0)
            record.m_KeywordSet.Enable(index);
    }
    UInt32 codeLength;
    const UInt8* code;
    if (!c.Word(codeLength) || !c.Bytes(codeLength, code))
        return false;
    // Copies the code, so the record does not depend on the entry's memory afterwards.
    record.m_ProgramData.assign(code, code + codeLength);
    if (codeOffset)
        *codeOffset = c.Offset(code);
    UInt32 sourceMask, bindingCount;
    if (!c.Word(sourceMask) || !c.Word(bindingCount))
        return false;
    for (UInt32 i = 0; i < bindingCount; ++i)
    {
        int source, target;
        if (!c.Int(source) || !c.Int(target))
            return false;
        record.m_Channels.Bind(source, target, false, nullptr);
    }
    // Merged with OR, so bits already in the map after the bindings above are kept.
    record.m_Channels.m_SourceMap |= sourceMask;
    UInt32 groupCount;
    if (!c.Word(groupCount))
        return false;
    // Group 0 holds the values outside any constant buffer and must be read first, before a buffer
    // exists to catch them.
    for (UInt32 g = 0; g < groupCount; ++g)
        if (!ReadGroup(c, version, record, g == 0))
            return false;
    UInt32 resourceCount;
    if (!c.Word(resourceCount))
        return false;
    for (UInt32 r = 0; r < resourceCount; ++r)
        if (!ReadResource(c, version, record))
            return false;
    return true;
}
} // namespace

SerializedSubProgram* ParseBinarySubProgram(const UInt8* begin, const UInt8* end, size_t* codeOffset)
{
    if (!begin || end < begin)
        return nullptr;
    // The unique_ptr frees the half-filled record when parsing fails; release passes ownership on
    // once the whole entry has been read.
    std::unique_ptr<SerializedSubProgram> record(new SerializedSubProgram());
    record->m_VectorParams.reserve(8);
    record->m_MatrixParams.reserve(4);
    record->m_TextureParams.reserve(4);
    EntryCursor cursor(begin, end);
    if (!ParseEntry(cursor, *record, codeOffset))
        return nullptr;
    return record.release();
}

// ---- writing ----

namespace
{
// Counterpart of ReadValue: the six words after the name must keep its order.
void AppendValue(dynamic_array<UInt8>& out, const core::string& name, int type, int rows, int columns, bool matrix, int arraySize, int index)
{
    AppendString(out, name);
    AppendWord(out, static_cast<UInt32>(type));
    AppendWord(out, static_cast<UInt32>(rows));
    AppendWord(out, static_cast<UInt32>(columns));
    AppendWord(out, matrix ? 1u : 0u);
    AppendWord(out, static_cast<UInt32>(arraySize));
    AppendWord(out, static_cast<UInt32>(index));
}

// One count covers both kinds, and the matrix flag in each value tells them apart when read.
// Vectors are written with 1 row and matrices with 4 columns, numbers the reader does not store.
void AppendValues(dynamic_array<UInt8>& out, const dynamic_array<VectorParameter>& vectors, const dynamic_array<MatrixParameter>& matrices)
{
    AppendWord(out, static_cast<UInt32>(vectors.size() + matrices.size()));
    for (const VectorParameter& p : vectors)
        AppendValue(out, p.m_Name, p.m_Type, 1, p.m_Dim, false, p.m_ArraySize, p.m_Index);
    for (const MatrixParameter& p : matrices)
        AppendValue(out, p.m_Name, p.m_Type, p.m_RowCount, 4, true, p.m_ArraySize, p.m_Index);
}

} // namespace

void WriteBinarySubProgram(const SerializedSubProgram& record, UInt32 version, dynamic_array<UInt8>& out)
{
    out.clear();
    AppendWord(out, version);
    AppendWord(out, static_cast<UInt32>(record.m_GpuProgramType));
    for (int i = 0; i < 4; ++i)
        AppendWord(out, 0);
    // The names are gathered first because their count has to precede them in the entry.
    dynamic_array<const char*> keywords;
    for (int bit = 0; bit < kMaxShaderKeywords; ++bit)
        if (record.m_KeywordSet.IsEnabled(bit))
            keywords.push_back(ShaderKeywords::GetName(bit));
    AppendWord(out, static_cast<UInt32>(keywords.size()));
    for (const char* keyword : keywords)
        AppendString(out, core::string(keyword));
    AppendWord(out, static_cast<UInt32>(record.m_ProgramData.size()));
    AppendBytesPadded(out, record.m_ProgramData.data(), record.m_ProgramData.size());
    AppendWord(out, record.m_Channels.m_SourceMap);
    AppendWord(out, static_cast<UInt32>(record.m_Channels.m_Channels.size()));
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
    {
        AppendWord(out, static_cast<UInt32>(channel.source));
        AppendWord(out, static_cast<UInt32>(channel.target));
    }
    const bool structs = version > kBinarySubProgramStructsAfter;
    // The 1 is the group of loose values, written even when it is empty, because the reader takes
    // the first group to be that one. Its name and size are dropped on reading.
    AppendWord(out, static_cast<UInt32>(1 + record.m_ConstantBuffers.size()));
    AppendString(out, core::string());
    AppendWord(out, 0);
    AppendValues(out, record.m_VectorParams, record.m_MatrixParams);
    // The loose group has no structures, but a version that has structure counts needs the zero
    // here to keep the reader in step.
    if (structs)
        AppendWord(out, 0);
    for (const ConstantBuffer& cb : record.m_ConstantBuffers)
    {
        AppendString(out, cb.m_Name);
        AppendWord(out, static_cast<UInt32>(cb.m_Size));
        AppendValues(out, cb.m_VectorParams, cb.m_MatrixParams);
        // Older versions have no room for structures, so the group ends here, just where ReadGroup
        // returns.
        if (!structs)
            continue;
        AppendWord(out, static_cast<UInt32>(cb.m_StructParams.size()));
        for (const StructParameter& s : cb.m_StructParams)
        {
            AppendString(out, s.m_Name);
            AppendWord(out, static_cast<UInt32>(s.m_Index));
            AppendWord(out, static_cast<UInt32>(s.m_ArraySize));
            AppendWord(out, static_cast<UInt32>(s.m_StructSize));
            AppendWord(out, static_cast<UInt32>(s.m_VectorMembers.size() + s.m_MatrixMembers.size()));
            for (const VectorParameter& p : s.m_VectorMembers)
                AppendValue(out, p.m_Name, p.m_Type, 1, p.m_Dim, false, p.m_ArraySize, p.m_Index);
            for (const MatrixParameter& p : s.m_MatrixMembers)
                AppendValue(out, p.m_Name, p.m_Type, p.m_RowCount, 4, true, p.m_ArraySize, p.m_Index);
        }
    }
    const bool multisampleWord = version > kBinarySubProgramMultisampleAfter;
    // Must equal the number of resources the loops below write; a new resource list has to be
    // added both here and there.
    UInt32 resources = static_cast<UInt32>(record.m_TextureParams.size() + record.m_ConstantBufferBindings.size() +
                                           record.m_BufferParams.size() + record.m_UAVParams.size() + record.m_Samplers.size());
    AppendWord(out, resources);
    for (const TextureParameter& t : record.m_TextureParams)
    {
        AppendString(out, t.m_Name);
        AppendWord(out, 0);
        AppendWord(out, static_cast<UInt32>(t.m_Index));
        // A negative index becomes 0xFFFFFF, which the reader turns back into -1. Sampler 3 with
        // dimension 2 is packed as (3 << 8) | 2 = 0x302.
        UInt32 sampler = t.m_SamplerIndex < 0 ? 0xFFFFFFu : static_cast<UInt32>(t.m_SamplerIndex);
        AppendWord(out, (sampler << 8) | (static_cast<UInt32>(t.m_Dim) & 0xFF));
        if (multisampleWord)
            AppendWord(out, t.m_MultiSampled ? 1u : 0u);
    }
    // Kinds 1 to 4 share this form. Textures are written apart because of their packed word and
    // the optional multisample word.
    auto appendBinding = [&out](const core::string& name, UInt32 kind, int a, int b) {
        AppendString(out, name);
        AppendWord(out, kind);
        AppendWord(out, static_cast<UInt32>(a));
        AppendWord(out, static_cast<UInt32>(b));
    };
    for (const BufferBinding& b : record.m_ConstantBufferBindings)
        appendBinding(b.m_Name, 1, b.m_Index, 0);
    for (const BufferBinding& b : record.m_BufferParams)
        appendBinding(b.m_Name, 2, b.m_Index, 0);
    for (const UAVParameter& u : record.m_UAVParams)
        appendBinding(u.m_Name, 3, u.m_Index, u.m_OriginalIndex);
    // The bind point goes first and the sampler value second, as case 4 of ReadResource takes
    // them.
    for (const SamplerParameter& s : record.m_Samplers)
        appendBinding(core::string(), 4, s.bindPoint, static_cast<int>(s.sampler));
}

/*
 * Collects what a GPU program reads into a ProgramParameterSet, and splits GL shader text and
 * uniform names for the code that reflects programs. The adders turn each name into a property id,
 * store the parameter loose, in a constant buffer or in one of that buffer's structs, and enter
 * the id in an optional sorted name list. Finalize has to follow the last adder, because it alone
 * sorts the numeric values, counts their groups and sets valueBlockSize. The name resolver and the
 * struct switch are globals shared by all sets, while the text functions at the end keep no state.
 */
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Utilities/Word.h"

namespace
{
PropertyNameResolver s_NameResolver = nullptr;
// No adder here tests this switch, so a caller that wants struct members left out has to ask
// AreStructParamsEnabled before adding them.
bool s_StructParamsEnabled = true;

bool IsBuiltinNameID(int32_t id)
{
    // -1 has both bits set but is the "<noninit>" name, which is listed.
    return id != -1 && (static_cast<uint32_t>(id) & 0xC0000000u) != 0;
}

// Per-draw matrix slot of a name, or -1.
int BuiltinMatrixSlotOf(const char* name)
{
    InitializeBuiltinParamNames();
    int slot = -1;
    return FindBuiltinPerDrawParam(name, slot) ? slot : -1;
}

// Orders by rows, then columns, then the matrix flag. AddVectorParam stores one row, so its values
// come ahead of matrices with several rows, and one-column values lead within the same row count.
bool ValueOrderLess(const NumericParam& a, const NumericParam& b)
{
    if (a.rows != b.rows)
        return a.rows < b.rows;
    if (a.columns != b.columns)
        return a.columns < b.columns;
    return (a.flags & kProgramParamMatrix) < (b.flags & kProgramParamMatrix);
}

// Sorts the values into the order the counts rely on: a reader tells scalar, vector and matrix
// apart by position alone. A float, a float3 and a 4 x 4 matrix give 1, 1 and 1. The sort is
// stable, so values of equal shape keep the order in which they were added.
void SortAndCount(dynamic_array<NumericParam>& values, uint32_t& scalars, uint32_t& vectors, uint32_t& matrices)
{
    std::stable_sort(values.begin(), values.end(), ValueOrderLess);
    // Scalars are the leading one-column entries, a 1 x 1 matrix among them:
    // stopping at it would count the vectors after it as matrices.
    size_t i = 0;
    while (i < values.size() && values[i].columns == 1)
        ++i;
    scalars = static_cast<uint32_t>(i);
    while (i < values.size() && !values[i].IsMatrix())
        ++i;
    vectors = static_cast<uint32_t>(i) - scalars;
    matrices = static_cast<uint32_t>(values.size() - i);
}

// Needs values already sorted by SortAndCount, since the element size follows from the position: 4
// bytes for a scalar, 16 for a vector, 64 for a matrix. One float, a vector array of 3 and one
// matrix take 4 + (4 + 4) + (4 + 48) + (4 + 64) = 132 bytes.
int32_t NumericSectionSize(const dynamic_array<NumericParam>& values, uint32_t scalars, uint32_t vectors)
{
    int32_t size = 4;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const int32_t element = i < scalars ? 4 : (i < scalars + vectors ? 16 : 64);
        // A single value has arraySize 0 but still takes one element, hence the lower bound of 1.
        size += 4 + element * std::max(values[i].arraySize, 1);
    }
    return size;
}

bool IsSpaceCharacter(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

void SetStructParamsEnabled(bool enabled) { s_StructParamsEnabled = enabled; }
bool AreStructParamsEnabled() { return s_StructParamsEnabled; }

void SetProgramParameterNameResolver(PropertyNameResolver resolver) { s_NameResolver = resolver; }

// A null name and "<noninit>" give -1 before the resolver is asked, so a resolver never sees
// either. An installed resolver takes precedence over the shader property names.
int32_t ProgramParameterNameID(const char* name)
{
    if (name == nullptr || std::strcmp(name, "<noninit>") == 0)
        return -1;
    if (s_NameResolver != nullptr)
        return s_NameResolver(name);
    // Without an installed resolver: the shader property names, once their
    // table exists (a request before it would keep the text).
    return AreFastPropertyNamesInitialized() ? PropertyNameToID(name) : -1;
}

void InsertPropertyName(PropertyNameList* names, int32_t id)
{
    if (names == nullptr || IsBuiltinNameID(id))
        return;
    // The binary search relies on the list being sorted already, so ids must enter it through this
    // function alone. An id that is present is left as it is.
    int32_t* position = std::lower_bound(names->begin(), names->end(), id);
    if (position != names->end() && *position == id)
        return;
    // The position is kept as an index because push_back may move the storage and invalidate the
    // pointer. Inserting 5 into {3, 7, 9} gives at = 1; the append makes {3, 7, 9, 5} and the
    // rotation {3, 5, 7, 9}.
    const size_t at = static_cast<size_t>(position - names->begin());
    names->push_back(id);
    std::rotate(names->begin() + at, names->end() - 1, names->end());
}

ProgramParameterSet::ProgramParameterSet() : scalarCount(0), vectorCount(0), matrixCount(0), valueBlockSize(0)
{
    // An index of -1 marks a matrix the program does not use; AddValueParam fills a slot when it
    // meets the matching name.
    for (int i = 0; i < kBuiltinSlotCount; ++i)
        builtins[i] = BuiltinPerDrawMatrixParam{-1, 0, 0, 0, false};
}

// With a structIndex other than -1, buffer must be a valid index too, as the struct is looked up
// inside that buffer. A struct member has no array size of its own, so arraySize is dropped on
// that path.
void ProgramParameterSet::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                         int32_t components, int32_t buffer, int32_t structIndex,
                                         PropertyNameList* names)
{
    const int32_t id = ProgramParameterNameID(name);
    if (structIndex != -1)
    {
        constantBuffers[buffer].structs[structIndex].members.push_back(
            StructMemberParam{id, index, type, 1, static_cast<uint8_t>(components)});
    }
    else
    {
        const NumericParam param = {id, index, arraySize, type, 1, static_cast<uint8_t>(components), 0};
        (buffer >= 0 ? constantBuffers[buffer].values : values).push_back(param);
    }
    InsertPropertyName(names, id);
}

// Takes matrices and any value that may carry flags. Struct members leave early, so a member that
// shares its name with a built-in matrix never claims a per-draw slot.
void ProgramParameterSet::AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows,
                                        int32_t columns, int32_t buffer, int32_t structIndex, uint8_t flags,
                                        PropertyNameList* names)
{
    const int32_t id = ProgramParameterNameID(name);
    if (structIndex != -1)
    {
        constantBuffers[buffer].structs[structIndex].members.push_back(
            StructMemberParam{id, index, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)});
        InsertPropertyName(names, id);
        return;
    }
    const int slot = BuiltinMatrixSlotOf(name);
    if (slot >= 0)
    {
        // A second parameter of the same built-in name overwrites the slot, so the last one added
        // wins.
        BuiltinPerDrawMatrixParam& builtin = builtins[slot];
        builtin.index = index;
        builtin.rows = static_cast<int16_t>(rows);
        builtin.columns = static_cast<int16_t>(columns);
        // The key is computed here from the buffer's size and name and stored as a number. Both
        // must be set before the matrix is added, as later changes to the buffer do not reach the
        // slot.
        if (buffer >= 0)
            builtin.bufferKey = constantBuffers[buffer].GetKey();
        builtin.vectorised = (flags & kProgramParamVectorised) != 0;
        // The world matrix and its inverse are the device's per-draw values only.
        if (slot == kBuiltinSlotObjectToWorld || slot == kBuiltinSlotWorldToObject)
            return;
    }
    // The other built-in matrices, such as the projection, are recorded twice: in their slot above
    // and here as ordinary values.
    const NumericParam param = {id, index, arraySize, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns), flags};
    (buffer >= 0 ? constantBuffers[buffer].values : values).push_back(param);
    InsertPropertyName(names, id);
}

void ProgramParameterSet::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled,
                                          int32_t dimension, PropertyNameList* names)
{
    const int32_t id = ProgramParameterNameID(name);
    textures.push_back(TextureParam{id, index, samplerIndex, multisampled, dimension});
    InsertPropertyName(names, id);
}

void ProgramParameterSet::AddUAVParam(const char* name, int32_t index, int32_t originalIndex, PropertyNameList* names)
{
    const int32_t id = ProgramParameterNameID(name);
    uavs.push_back(UAVParam{id, index, originalIndex});
    InsertPropertyName(names, id);
}

void ProgramParameterSet::AddBufferParam(const char* name, int32_t index, PropertyNameList* names,
                                         int32_t counterBinding, int32_t counterOffset)
{
    const int32_t id = ProgramParameterNameID(name);
    buffers.push_back(BufferParam{id, index, counterBinding, counterOffset});
    InsertPropertyName(names, id);
}

// Recomputes everything from the arrays, so it can run again after more parameters were added. A
// set with no parameters at all ends with 12 + 4 = 16 bytes.
void ProgramParameterSet::Finalize()
{
    SortAndCount(values, scalarCount, vectorCount, matrixCount);
    int32_t size = 12 + NumericSectionSize(values, scalarCount, vectorCount);
    for (size_t i = 0; i < constantBuffers.size(); ++i)
    {
        ConstantBufferParam& buffer = constantBuffers[i];
        SortAndCount(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount);
        // Instancing and stereo buffers add a fixed 4 bytes however many values they hold; their
        // values are still sorted and counted above.
        size += buffer.kind != kConstantBufferOrdinary
                    ? 4
                    : NumericSectionSize(buffer.values, buffer.scalarCount, buffer.vectorCount);
    }
    size += 16 * static_cast<int32_t>(textures.size());
    size += 20 * static_cast<int32_t>(buffers.size());
    size += 8 * static_cast<int32_t>(samplers.size());
    valueBlockSize = size;
}

// ---- Text functions of the GL backend

core::string ExtractStageSource(const char* stage, const core::string& source, core::string* remainder)
{
    static const char kEndif[] = "#endif";
    const size_t kEndifSkip = sizeof(kEndif); // the marker and the character after it
    // The remainder is emptied before the source is read, so the two must not be the same string.
    if (remainder != nullptr)
        remainder->clear();
    core::string result(source.get_memory_label());
    const core::string key = core::string("#ifdef ") + stage;
    const size_t npos = core::string::npos;

    size_t outsideStart = 0;
    bool tookBlock = false;
    size_t search = 0;
    while (true)
    {
        const size_t keyPos = source.find(key.c_str(), search);
        if (keyPos == npos)
            break;
        const size_t contentStart = keyPos + key.size();
        // The stage name must end at white space. Otherwise a search for VERTEX would also take a
        // block opened by "#ifdef VERTEX_EXTRA".
        if (contentStart >= source.size() || !IsSpaceCharacter(source[contentStart]))
        {
            search = contentStart;
            continue;
        }
        int depth = 1;
        size_t scan = contentStart;
        size_t endifPos = npos;
        while (depth > 0)
        {
            const size_t nextEndif = source.find(kEndif, scan);
            if (nextEndif == npos)
                break;
            // "#if" also matches "#ifdef" and "#ifndef", so each nested conditional raises the
            // depth and its "#endif" does not close the stage block. "#endif" itself does not
            // contain "#if".
            const size_t nextIf = source.find("#if", scan);
            if (nextIf != npos && nextIf < nextEndif)
            {
                ++depth;
                scan = nextIf + 1;
            }
            else
            {
                --depth;
                scan = nextEndif + 1;
                endifPos = nextEndif;
            }
        }
        if (depth > 0)
            break; // unterminated: everything from here on stays outside
        result.append(source.c_str() + contentStart, endifPos - contentStart);
        // The search resumes inside the last "#endif", while outsideStart lies one character past
        // it. A block that follows at once can therefore start before outsideStart, and the
        // unsigned difference would wrap without this test.
        if (remainder != nullptr && keyPos > outsideStart)
            remainder->append(source.c_str() + outsideStart, keyPos - outsideStart);
        outsideStart = endifPos + kEndifSkip;
        tookBlock = true;
        search = endifPos + 1;
    }
    if (remainder != nullptr)
    {
        // Without a complete block the whole source is the remainder. After a closing "#endif" at
        // the very end, outsideStart can lie past the source, which the size test catches.
        if (!tookBlock)
            *remainder = source;
        else if (outsideStart < source.size())
            remainder->append(source.c_str() + outsideStart, source.size() - outsideStart);
    }
    return result;
}

bool IsArrayParamName(const char* name, int32_t length, int32_t arraySize, bool* endsWithZero)
{
    // At least one character must precede the suffix: "a[0]" with length 4 counts, a bare "[0]"
    // does not. The suffix makes the name an array even when arraySize is 1.
    const bool zero = length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithZero != nullptr)
        *endsWithZero = zero;
    return zero || arraySize > 1;
}

// Splits "lights[2].color" into "lights", 2 and "color". An index at the end of the member is kept
// in its name, so "a[1].b[2]" gives the member "b[2]". The error is written on refusal but not
// cleared on success, so the caller should pass it empty.
bool ParseStructMemberName(const char* name, core::string& structName, core::string& memberName, int32_t& arrayIndex,
                           core::string& error)
{
    const char* closing = std::strstr(name, "].");
    if (closing == nullptr)
        return false;
    if (std::strstr(closing + 2, "].") != nullptr)
    {
        error = FormatString("struct parameter '%s' has nested arrays", name);
        return true;
    }
    const char* opening = std::strchr(name, '[');
    if (opening == nullptr || opening > closing)
    {
        error = FormatString("array index of struct parameter '%s' cannot be recognized", name);
        return true;
    }
    const core::string indexText(opening + 1, static_cast<size_t>(closing - opening - 1));
    // The driver's text is read as a long, so a number past int (or an
    // index whose element count would not fit) is refused, not wrapped.
    const long value = std::strtol(indexText.c_str(), nullptr, 10);
    const bool fits = value > INT_MIN && value < INT_MAX;
    arrayIndex = fits ? static_cast<int32_t>(value) : 0;
    // strtol also answers 0 for text without digits, so a zero counts only when the text is
    // exactly "0"; "x" and "00" are both refused.
    if (!fits || !(indexText == "0" || arrayIndex != 0))
    {
        error = FormatString("array index of struct parameter '%s' cannot be recognized", name);
        return true;
    }
    structName.assign(name, static_cast<size_t>(opening - name));
    memberName.assign(closing + 2);
    return true;
}

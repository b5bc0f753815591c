/*
 * Turns requests for named fields into byte positions in an object's data by walking the stored
 * type tree. BeginTransfer looks the name up among the children of the innermost open field and
 * pushes a record with the node and its position; value reads use that position, and EndTransfer
 * pops the record. Arrays add a second stack that tracks which element comes next. Positions are
 * derived by stepping over the preceding stored fields, so each record remembers where its last
 * search ended. Converters and renamed fields come from process-wide tables that are consulted
 * when a type or name differs.
 */
#include "Runtime/Serialize/TypeTreeReader.h"

#include <climits>
#include <cstring>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const UInt32 kAlignFlags = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;

// The fewest bytes a stored node takes in valid data: an array its count, a
// fixed-size block its size, any other node the sum of its children's
// (alignment padding is not counted). A stored count is bounded by it.
UInt64 SmallestStoredSize(TypeTreeIterator node, int depth = 0)
{
    // Returning 0 for a missing or too deeply nested node only loosens the bound; CheckStoredCount
    // still limits the count to the number of bytes left.
    if (node.IsNull() || depth > 256)
        return 0;
    if (node.IsArray())
        return 4;
    const SInt32 size = node.ByteSize();
    if (size >= 0 && (node.MetaFlags() & kAnyChildUsesAlignBytesFlag) == 0)
        return static_cast<UInt64>(size);
    // An element made of an int and a string needs at least 4 + 4 = 8 bytes, the string being an
    // empty array, so 100 remaining bytes allow at most 12 such elements.
    UInt64 sum = 0;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        sum += SmallestStoredSize(child, depth + 1);
    return sum;
}

inline bool SameName(const char* a, const char* b)
{
    // Comparing the first characters spares the strcmp call for most mismatches. It holds for
    // empty names too, whose first character is the terminator.
    return a[0] == b[0] && strcmp(a, b) == 0;
}

struct ConverterEntry
{
    core::string storedType;
    core::string expectedType;
    ConversionFunction* converter;
};

// Plain pointers are null before any static constructor runs, so a registration made from one
// works in whatever order the statics of different files are built.
dynamic_array<ConverterEntry>* s_Converters = nullptr;
RenamedFieldRegistry* s_RenamedFields = nullptr;
DerivedClassNamesFunction* s_DerivedClassNames = nullptr;

dynamic_array<ConverterEntry>& GetConverters()
{
    if (!s_Converters)
        s_Converters = VELMO_NEW(dynamic_array<ConverterEntry>, kMemSerialization, kMemSerialization);
    return *s_Converters;
}

RenamedFieldRegistry& GetRenamedFields()
{
    if (!s_RenamedFields)
        s_RenamedFields = VELMO_NEW(RenamedFieldRegistry, kMemSerialization, kMemSerialization);
    return *s_RenamedFields;
}

// The registries live from runtime start to runtime stop (and are made on
// first use when something registers before the start).
void CreateRegistries(void*)
{
    GetConverters();
    GetRenamedFields();
}

void FreeRegistries(void*)
{
    TypeTreeReader::CleanupRegistries();
}

RegisterRuntimeInitializeAndCleanup s_RegistriesLifetime(&CreateRegistries, &FreeRegistries);
}

void SetDerivedClassNamesFunction(DerivedClassNamesFunction* function)
{
    // The function is consulted when a rename is registered, not when it is looked up, so it has
    // to be installed before RegisterRenamedFieldForDerivedClasses is called. With null, that call
    // covers the named class alone.
    s_DerivedClassNames = function;
}

// ---------------------------------------------------------------------------
// Registries

RenamedFieldRegistry::RenamedFieldRegistry(MemLabelId label) : m_Entries(label)
{
}

// Duplicates are not filtered; they lengthen the search but do not change its answer. One new name
// may have several old ones.
void RenamedFieldRegistry::Add(const char* typeName, const char* oldName, const char* newName)
{
    MemLabelId label = m_Entries.get_memory_label();
    Entry entry{ core::string(typeName, label), core::string(oldName, label), core::string(newName, label) };
    m_Entries.push_back(entry);
}

// Renames are not chained: with "a" to "b" and "b" to "c" registered, stored "a" does not match a
// request for "c" until that pair is added as well.
bool RenamedFieldRegistry::IsOldName(const char* typeName, const char* newName, const char* storedName) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry& e = m_Entries[i];
        if (e.newName == newName && e.oldName == storedName && e.typeName == typeName)
            return true;
    }
    return false;
}

void TypeTreeReader::RegisterConverter(const char* storedType, const char* expectedType, ConversionFunction* converter)
{
    dynamic_array<ConverterEntry>& list = GetConverters();
    // Each pair of types occurs once in the list, and the latest registration wins.
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].storedType == storedType && list[i].expectedType == expectedType)
        {
            list[i].converter = converter;
            return;
        }
    }
    list.push_back(ConverterEntry{ core::string(storedType, kMemSerialization), core::string(expectedType, kMemSerialization), converter });
}

// The pair has a direction: a converter from "int" to "float" is not found for a stored "float"
// read as "int". Null means that no conversion is known.
ConversionFunction* TypeTreeReader::FindConverter(const char* storedType, const char* expectedType)
{
    if (!s_Converters)
        return nullptr;
    for (size_t i = 0; i < s_Converters->size(); ++i)
    {
        const ConverterEntry& e = (*s_Converters)[i];
        if (e.storedType == storedType && e.expectedType == expectedType)
            return e.converter;
    }
    return nullptr;
}

void TypeTreeReader::RegisterRenamedField(const char* typeName, const char* oldName, const char* newName)
{
    GetRenamedFields().Add(typeName, oldName, newName);
}

void TypeTreeReader::RegisterRenamedFieldForDerivedClasses(const char* className, const char* oldName, const char* newName)
{
    dynamic_array<const char*> names(kMemTempAlloc);
    if (s_DerivedClassNames)
        s_DerivedClassNames(className, names);
    // The class itself is added when the list lacks it, as happens with no function installed, and
    // is not registered twice when the list has it.
    bool hasClass = false;
    for (size_t i = 0; i < names.size(); ++i)
        hasClass = hasClass || strcmp(names[i], className) == 0;
    if (!hasClass)
        names.push_back(className);
    for (size_t i = 0; i < names.size(); ++i)
        RegisterRenamedField(names[i], oldName, newName);
}

void TypeTreeReader::CleanupRegistries()
{
    VELMO_DELETE(s_Converters, kMemSerialization);
    VELMO_DELETE(s_RenamedFields, kMemSerialization);
    // Null makes lookups treat the tables as empty and lets a later registration create them anew.
    s_Converters = nullptr;
    s_RenamedFields = nullptr;
}

// ---------------------------------------------------------------------------
// TypeTreeReader

TypeTreeReader::TypeTreeReader(TransferInstructionFlags flags, MemLabelId label)
    : TransferBase(flags), m_Label(label), m_DataStart(0), m_DataSize(0), m_Fields(kMemTempAlloc), m_Arrays(kMemTempAlloc),
      m_DidReadLastProperty(false), m_Corrupted(false), m_RenamedFields(nullptr)
{
    m_Fields.reserve(64);
    m_Arrays.reserve(64);
}

TypeTreeReader::~TypeTreeReader()
{
}

// Clears both stacks and the corruption state, so one reader can serve many objects in turn. The
// reader's own rename table stays set. The stored tree must outlive the read, as the records hold
// iterators into it.
void TypeTreeReader::InitRead(TypeTreeIterator storedRoot, CacheReaderBase& cacher, UInt64 dataStart, UInt64 dataSize)
{
    m_StoredRoot = storedRoot;
    m_DataStart = dataStart;
    m_DataSize = dataSize;
    m_Fields.clear();
    m_Arrays.clear();
    m_Corrupted = false;
    m_Cache.InitRead(cacher, dataStart, dataSize);
}

void TypeTreeReader::SetCorrupted()
{
    // Later failures in the same object are silent, so it is reported once.
    if (m_Corrupted)
        return;
    m_Corrupted = true;
    m_Cache.ReportCorruptedData();
}

bool TypeTreeReader::CheckPosition(UInt64 position)
{
    // The end itself is valid, because skipping the last field lands there: with data from 100 to
    // 120, position 120 passes and 121 does not.
    if (position >= m_DataStart && position <= GetDataEnd())
        return true;
    SetCorrupted();
    return false;
}

// Returns the raw count, which may be negative or far too large until CheckStoredCount has
// accepted it.
SInt32 TypeTreeReader::ReadCountAt(UInt64 position)
{
    SInt32 count = m_Cache.ReadSInt32At(position);
    if (ConvertEndianess())
        SwapEndianBytes(count);
    return count;
}

// A stored count must fit into the object's bytes after position.
bool TypeTreeReader::CheckStoredCount(SInt32 count, UInt64 position, UInt64 elementSize)
{
    // A position past the end counts as nothing left; the plain subtraction would wrap to a huge
    // number.
    UInt64 left = position <= GetDataEnd() ? GetDataEnd() - position : 0;
    // With 20 bytes left and 4-byte elements, 5 passes and 6 is refused. The count is also
    // compared alone, since an element size of 0 would let any count through the product.
    if (count >= 0 && static_cast<UInt64>(count) <= left && static_cast<UInt64>(count) * elementSize <= left)
        return true;
    SetCorrupted();
    return false;
}

// Reads from the data only where the length depends on it, namely array counts; a fixed block is
// stepped over in one addition. On false, position is not meaningful and the object is marked
// corrupted.
bool TypeTreeReader::SkipField(TypeTreeIterator node, UInt64& position, int depth)
{
    // Bounds the recursion on a stored tree that is nested without reasonable limit.
    if (depth > 256)
    {
        SetCorrupted();
        return false;
    }
    SInt32 size = node.ByteSize();
    UInt32 flags = node.MetaFlags();
    // A node with aligned descendants is walked even when its size is known, because that size
    // leaves out the padding.
    if (size == -1 || (flags & kAnyChildUsesAlignBytesFlag))
    {
        if (node.IsArray())
        {
            if (!CheckPosition(position + 4))
                return false;
            SInt32 count = ReadCountAt(position);
            position += 4;
            TypeTreeIterator sizeNode = node.Children();
            TypeTreeIterator element = sizeNode.IsNull() ? sizeNode : sizeNode.Next();
            SInt32 elementSize = element.IsNull() ? 0 : element.ByteSize();
            // Multiplying is right only if the elements have one length and no padding, inside or
            // after them; otherwise each one is walked.
            bool fixed = !element.IsNull() && elementSize != -1 && (element.MetaFlags() & kAlignFlags) == 0;
            if (!CheckStoredCount(count, position, SmallestStoredSize(element)))
                return false;
            if (count > 0 && element.IsNull())
            {
                SetCorrupted();
                return false;
            }
            if (fixed)
            {
                position += static_cast<UInt64>(count) * static_cast<UInt64>(elementSize);
            }
            else
            {
                for (SInt32 i = 0; i < count; ++i)
                    if (!SkipField(element, position, depth + 1))
                        return false;
            }
        }
        else
        {
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
                if (!SkipField(child, position, depth + 1))
                    return false;
        }
    }
    else
    {
        position += static_cast<UInt64>(size);
    }
    // Alignment counts from the object's start, not the file's: with data starting at 1002,
    // position 1007 is 5 bytes in, rounds up to 8 and becomes 1010.
    if (flags & kAlignBytesFlag)
        position = m_DataStart + ((position - m_DataStart + 3) & ~static_cast<UInt64>(3));
    return CheckPosition(position);
}

bool TypeTreeReader::IsRenamed(const char* storedName, const char* name) const
{
    // The field being looked up is not pushed yet, so the top record is its parent. Renames are
    // keyed by the type the caller expects of that parent, not by the stored type name.
    const char* typeName = m_Fields.back().expectedType;
    if (!typeName)
        return false;
    if (m_RenamedFields && m_RenamedFields->IsOldName(typeName, name, storedName))
        return true;
    return s_RenamedFields && s_RenamedFields->IsOldName(typeName, name, storedName);
}

// Needs an open field. False means either that no child matches or that the data did not fit;
// m_Corrupted tells the two apart.
bool TypeTreeReader::FindChild(const char* name, TypeTreeIterator& match, UInt64& matchPosition)
{
    const FieldRecord& field = m_Fields.back();
    // Resume where the last search stopped: fields are usually asked for in
    // stored order.
    UInt64 position = field.resumePosition;
    // Starts at the child matched last, not after it, so asking for "data" again finds the same
    // element node at once. Renames are left to the second pass. For children of 4, 8 and 4 bytes
    // from 100, the third is found at 112.
    for (TypeTreeIterator child = field.resumeChild; !child.IsNull(); child = child.Next())
    {
        if (SameName(child.Name(), name))
        {
            match = child;
            matchPosition = position;
            return true;
        }
        if (!SkipField(child, position, 0))
            return false;
    }
    // Fields removed, reordered or renamed: search all children.
    position = field.position;
    for (TypeTreeIterator child = field.storedNode.Children(); !child.IsNull(); child = child.Next())
    {
        const char* storedName = child.Name();
        if (SameName(storedName, name) || IsRenamed(storedName, name))
        {
            match = child;
            matchPosition = position;
            return true;
        }
        if (!SkipField(child, position, 0))
            return false;
    }
    return false;
}

// Takes the position of the first element and moves it to the element that is next in turn, then
// advances the turn. This is how repeated requests for "data" step through an array.
bool TypeTreeReader::LocateArrayElement(TypeTreeIterator element, UInt64& position)
{
    if (m_Arrays.empty())
        return true;
    ArrayRecord& array = m_Arrays.back();
    SInt32 index = array.nextIndex;
    if (element.ByteSize() == -1 || (element.MetaFlags() & kAlignFlags))
    {
        // Elements of different lengths: walk from the cached element when
        // it lies before the one asked for, else from the first.
        UInt64 p = position;
        SInt32 k = 0;
        // A new array has INT_MAX as its cached index, so its first request starts at the first
        // element. Reading in order then skips a single element per request instead of walking
        // from the start each time.
        if (index >= array.cachedIndex)
        {
            p = array.cachedPosition;
            k = array.cachedIndex;
        }
        for (; k < index; ++k)
            if (!SkipField(element, p, 0))
                return false;
        array.cachedIndex = index;
        array.cachedPosition = p;
        position = p;
    }
    else
    {
        // For first element 104, index 3 and size 12 the result is 140.
        position += static_cast<UInt64>(index) * static_cast<UInt64>(element.ByteSize());
        if (!CheckPosition(position))
            return false;
    }
    array.nextIndex = index + 1;
    return true;
}

// Any result but kNotFound leaves a record open that needs one EndTransfer, including
// kFoundOtherType without a converter; kNotFound leaves nothing open. The typeName pointer is kept
// in the record, so it must stay valid until then.
int TypeTreeReader::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool anyType)
{
    if (converter)
        *converter = nullptr;
    // Stays false when the field is not found; EndTransfer sets it once a field has been opened
    // and closed.
    m_DidReadLastProperty = false;
    if (m_Corrupted)
        return kNotFound;

    if (m_Fields.empty())
    {
        if (m_StoredRoot.IsNull())
            return kNotFound;
        // A different root name is only logged, and reading goes on with the stored root.
        if (strcmp(name, m_StoredRoot.Name()) != 0)
            ErrorString("name != m_OldBaseType.Name()");
        // The expected version starts at 1, which holds for routines that never call SetVersion.
        m_Fields.push_back(FieldRecord{ m_StoredRoot, typeName, m_DataStart, 1, m_DataStart, m_StoredRoot.Children() });
        return kFound;
    }

    TypeTreeIterator match;
    UInt64 position = 0;
    if (!FindChild(name, match, position))
        return kNotFound;
    // This reference ends its use before the push_back below, which may move the records.
    FieldRecord& current = m_Fields.back();
    // Saved before LocateArrayElement changes position: for an array the resume point must stay on
    // the first element, from which indexes are counted.
    current.resumeChild = match;
    current.resumePosition = position;
    // The first child of an array is its count, which is no element and must not advance the turn.
    if (current.storedNode.IsArray() && match != current.storedNode.Children())
        if (!LocateArrayElement(match, position))
            return kNotFound;

    m_Fields.push_back(FieldRecord{ match, typeName, position, 1, position, match.Children() });

    if (anyType || SameName(match.Type(), typeName))
    {
        if (match.ByteSize() == -1)
            return kFound;
        // kFoundFixedSize promises that elements follow each other without padding, so array code
        // may compute their positions or read them as one block.
        return (match.MetaFlags() & kAlignFlags) == 0 ? kFoundFixedSize : kFound;
    }
    if (converter)
        *converter = FindConverter(match.Type(), typeName);
    return kFoundOtherType;
}

void TypeTreeReader::EndTransfer()
{
    if (!m_Fields.empty())
        m_Fields.pop_back();
    m_DidReadLastProperty = true;
}

// On true the array is open and needs EndArrayTransfer; on false nothing is left open. count comes
// in as the caller's present size and keeps it when the stored array has no count that can be
// read.
bool TypeTreeReader::BeginArrayTransfer(const char* name, const char* typeName, SInt32& count)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    UInt64 arrayPosition = GetCurrentFieldPosition();
    ConversionFunction* converter = nullptr;
    int result = BeginTransfer("size", "int", &converter, false);
    if (result > 0)
        count = ReadCountAt(GetCurrentFieldPosition());
    else if (result < 0 && converter)
        converter(&count, *this);
    // The count field is closed first, so that the array is the current field again when its
    // element node is looked up below.
    if (result != kNotFound)
        EndTransfer();
    if (result > 0 || (result < 0 && converter))
    {
        TypeTreeIterator sizeNode = GetCurrentStoredNode().Children();
        TypeTreeIterator element = sizeNode.IsNull() ? sizeNode : sizeNode.Next();
        if (!CheckStoredCount(count, arrayPosition + 4, SmallestStoredSize(element)))
        {
            // Only the field is closed here, as no array record has been pushed yet.
            EndTransfer();
            return false;
        }
    }
    m_Arrays.push_back(ArrayRecord{ 0, static_cast<UInt64>(-1), INT_MAX });
    return true;
}

void TypeTreeReader::EndArrayTransfer()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    EndTransfer();
}

// Moves the open element record to another element without a new lookup. The resume point must
// move along, or members would be found at positions inside the previous element.
void TypeTreeReader::SetElementPosition(UInt64 position)
{
    FieldRecord& field = m_Fields.back();
    field.position = position;
    field.resumePosition = position;
    field.resumeChild = field.storedNode.Children();
}

TypeTreeIterator TypeTreeReader::GetCurrentStoredNode() const
{
    return m_Fields.empty() ? m_StoredRoot : m_Fields.back().storedNode;
}

const char* TypeTreeReader::GetCurrentStoredType() const
{
    return GetCurrentStoredNode().Type();
}

UInt64 TypeTreeReader::GetCurrentFieldPosition() const
{
    return m_Fields.empty() ? m_DataStart : m_Fields.back().position;
}

void TypeTreeReader::SetVersion(int version)
{
    if (!m_Fields.empty())
        m_Fields.back().expectedVersion = version;
}

// Tests for equality, so a newer stored version is not current either. With 2 stored and 3
// expected this is false, while IsStoredVersionAtMost(2) is true.
bool TypeTreeReader::IsCurrentVersion() const
{
    if (m_Fields.empty())
        return true;
    return m_Fields.back().storedNode.Version() == m_Fields.back().expectedVersion;
}

bool TypeTreeReader::IsStoredVersion(int version) const
{
    return !m_Fields.empty() && m_Fields.back().storedNode.Version() == version;
}

bool TypeTreeReader::IsStoredVersionAtMost(int version) const
{
    return !m_Fields.empty() && m_Fields.back().storedNode.Version() <= version;
}

void TypeTreeReader::TransferString(core::string& data)
{
    SInt32 count = static_cast<SInt32>(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    if (count < 0)
        count = 0;
    data.resize(static_cast<size_t>(count));
    char* chars = data.data();
    if (data.size() != static_cast<size_t>(count) || !chars)
        count = 0; // no memory for the text (logged): the string keeps its value
    if (count > 0)
    {
        int probe = BeginTransfer("data", "char", nullptr, false);
        // One-byte characters lie back to back, so the whole text is read in one go from the first
        // one's position. Any other stored form goes character by character through Transfer,
        // which can convert.
        if (probe == kFoundFixedSize && GetCurrentStoredNode().ByteSize() == 1)
        {
            m_Cache.ReadAt(GetCurrentFieldPosition(), chars, static_cast<size_t>(count));
            EndTransfer();
        }
        else
        {
            if (probe != kNotFound)
                EndTransfer();
            // The probe took the turn of element 0, so the count is set back to read that element
            // again.
            m_Arrays.back().nextIndex = 0;
            for (SInt32 i = 0; i < count && !m_Corrupted; ++i)
            {
                char c = chars[i];
                Transfer(c, "data");
                chars[i] = c;
            }
        }
    }
    EndArrayTransfer();
}

// A field the stored tree lacks reads as 0, so a reference never keeps the
// target it had before the read.
void TypeTreeReader::TransferPPtr(SInt32& instanceID)
{
    SInt32 fileID = 0;
    SInt64 pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    // Outside a file the file id is the instance id and the path id is unused.
    instanceID = NeedsInstanceIDRemapping() ? TransferFileAndPathIDToInstanceID(fileID, pathID) : fileID;
}

void TypeTreeReader::TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags)
{
    // Remains 0 when the stored array has no usable count, so the caller is told of no bytes.
    SInt32 count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        *byteSize = 0;
        return;
    }
    // Taken while the array is still open, since closing it makes its parent current; the 4 steps
    // over the count.
    UInt64 first = GetCurrentFieldPosition() + 4;
    EndArrayTransfer();
    *byteSize = static_cast<UInt32>(count);
    // Leaves the cached reader on the first data byte, from where TransferTypelessData reads.
    m_Cache.SetPosition(first);
}

void TypeTreeReader::TransferTypelessData(UInt32 byteSize, void* data, TransferMetaFlags)
{
    // With null data the bytes are not read and the reader's position does not move.
    if (byteSize && data)
        m_Cache.ReadBulk(data, byteSize);
}

void TypeTreeReader::TransferResourceImage(const char* name, StreamingInfo& info)
{
    ConversionFunction* converter = nullptr;
    // Any stored type name is accepted, and the members are then matched by name. A field that is
    // not stored leaves info as it was.
    int result = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (result == kNotFound)
        return;
    if (result > 0)
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    else if (converter)
    {
        converter(&info, *this);
    }
    EndTransfer();
}

#pragma once
// Safe read through a stored type tree. Transfer routines ask for their fields
// by name and type; the reader finds each among the stored children of the
// current stored node wherever it sits in the data, skips stored fields nobody
// asks for, recognises renamed fields, converts stored values whose type
// changed and answers version questions. Fields that are asked for but not
// stored keep their values.
//
// Every data position the reader computes is bounded to the object's byte
// range; a stored count or size that does not fit refuses the rest of the
// object (corrupted-file message, every later field reads as not stored).

#include <type_traits>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeReader;
class RenamedFieldRegistry;

// Reads the stored value of the reader's current field and writes it,
// converted, to the destination.
typedef bool ConversionFunction(void* destination, TypeTreeReader& reader);

// The names of a class and of every class derived from it, from the type
// registry (installed by the object model); used for renamed fields that hold
// for a whole class family.
typedef void DerivedClassNamesFunction(const char* className, dynamic_array<const char*>& names);
void SetDerivedClassNamesFunction(DerivedClassNamesFunction* function);

SInt32 TransferFileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID);

class TypeTreeReader : public TransferBase
{
public:
    enum { kNotFound = 0, kFound = 1, kFoundFixedSize = 2, kFoundOtherType = -1 };

    TypeTreeReader(TransferInstructionFlags flags = kNoTransferInstructionFlags, MemLabelId label = kMemDefault);
    ~TypeTreeReader();

    // Sets the reader up for one object: the stored tree's root, the cacher
    // over the file and the object's byte range in it.
    void InitRead(TypeTreeIterator storedRoot, CacheReaderBase& cacher, UInt64 dataStart, UInt64 dataSize);
    // Where reading stopped; unpins the cached reader's block.
    UInt64 End() { return m_Cache.End(); }

    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_Label; }
    UInt64 GetDataStart() const { return m_DataStart; }
    UInt64 GetDataEnd() const { return m_DataStart + m_DataSize; }
    // Set once a stored count or position did not fit the object's data.
    bool IsCorrupted() const { return m_Corrupted; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool IsSafeRead() const { return true; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // Version of the current field.
    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsOldVersion(int version) const { return IsStoredVersion(version); }
    bool IsVersionSmallerOrEqual(int version) const { return IsStoredVersionAtMost(version); }
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        // Scalars and strings are converted when their stored type differs;
        // structures, arrays and objects are read member by member whatever
        // their stored type name.
        constexpr bool anyType = !SerializeTraits<T>::IsBasicType() && !std::is_same<T, core::string>::value;
        ConversionFunction* converter = nullptr;
        int result = BeginTransfer(name, typeName, &converter, anyType);
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter)
            converter(&data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferRoot(T& data, const char* typeName)
    {
        if (BeginTransfer("Base", typeName, nullptr, true) == kNotFound)
            return;
        data.Transfer(*this);
        EndTransfer();
    }

    // A scalar at the current field's stored position.
    template<class T>
    void TransferBasicData(T& data)
    {
        UInt64 position = GetCurrentFieldPosition();
        if constexpr (std::is_same<T, bool>::value)
        {
            data = m_Cache.ReadByteAt(position) != 0;
        }
        else
        {
            data = m_Cache.ReadAt<T>(position);
            if (ConvertEndianess())
                SwapEndianBytes(data);
        }
    }

    // Inside an opened string node: its "Array" of "char".
    void TransferString(core::string& data);

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data);

    // A reference: "m_FileID" and "m_PathID" under the open reference node.
    void TransferPPtr(SInt32& instanceID);

    void Align() { m_Cache.Align(); }
    void ReadDirect(void* data, size_t size) { m_Cache.ReadBulk(data, size); }

    void TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(UInt32 byteSize, void* data, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferResourceImage(const char* name, StreamingInfo& info);

    // 0 not stored; 1 found; 2 found, fixed size without alignment inside;
    // -1 found with another type (the registered converter, or null, is
    // stored through converter when given).
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool anyType);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, SInt32& count);
    void EndArrayTransfer();

    // The current field: its stored node and the stored data position.
    TypeTreeIterator GetCurrentStoredNode() const;
    const char* GetCurrentStoredType() const;
    UInt64 GetCurrentFieldPosition() const;

    // Field names read as other names for this reader only.
    void SetRenamedFieldRegistry(RenamedFieldRegistry* registry) { m_RenamedFields = registry; }
    RenamedFieldRegistry* GetRenamedFieldRegistry() const { return m_RenamedFields; }
    // The type the caller expects of the field now open (null before the root).
    const char* GetCurrentExpectedType() const { return m_Fields.empty() ? nullptr : m_Fields.back().expectedType; }

    // Process-wide registries, filled at start-up.
    static void RegisterConverter(const char* storedType, const char* expectedType, ConversionFunction* converter);
    static ConversionFunction* FindConverter(const char* storedType, const char* expectedType);
    static void RegisterRenamedField(const char* typeName, const char* oldName, const char* newName);
    static void RegisterRenamedFieldForDerivedClasses(const char* className, const char* oldName, const char* newName);
    static void CleanupRegistries();

private:
    struct FieldRecord
    {
        TypeTreeIterator storedNode;
        const char* expectedType;
        UInt64 position;
        SInt32 expectedVersion;
        UInt64 resumePosition;
        TypeTreeIterator resumeChild;
    };
    struct ArrayRecord
    {
        SInt32 nextIndex;
        UInt64 cachedPosition;
        SInt32 cachedIndex;
    };

    bool FindChild(const char* name, TypeTreeIterator& match, UInt64& matchPosition);
    bool IsRenamed(const char* storedName, const char* name) const;
    bool LocateArrayElement(TypeTreeIterator element, UInt64& position);
    // Moves a data position past a stored field; false on data that does
    // not fit the object.
    bool SkipField(TypeTreeIterator node, UInt64& position, int depth);
    bool CheckPosition(UInt64 position);
    void SetCorrupted();
    SInt32 ReadCountAt(UInt64 position);
    bool CheckStoredCount(SInt32 count, UInt64 position, UInt64 elementSize);
    // The fixed-size element path of typed arrays: repositions the open
    // element field on element index.
    void SetElementPosition(UInt64 position);

    CachedReader m_Cache;
    MemLabelId m_Label;
    UInt64 m_DataStart;
    UInt64 m_DataSize;
    TypeTreeIterator m_StoredRoot;
    dynamic_array<FieldRecord> m_Fields;
    dynamic_array<ArrayRecord> m_Arrays;
    bool m_DidReadLastProperty;
    bool m_Corrupted;
    RenamedFieldRegistry* m_RenamedFields;
};

// Per-reader table of renamed fields: (type name, current name) → old names.
class RenamedFieldRegistry
{
public:
    explicit RenamedFieldRegistry(MemLabelId label = kMemSerialization);
    void Add(const char* typeName, const char* oldName, const char* newName);
    bool IsOldName(const char* typeName, const char* newName, const char* storedName) const;

private:
    struct Entry
    {
        core::string typeName;
        core::string oldName;
        core::string newName;
    };
    dynamic_array<Entry> m_Entries;
};

template<class ArrayType>
void TypeTreeReader::TransferSTLStyleArray(ArrayType& data)
{
    typedef typename ArrayType::value_type T;
    constexpr bool anyType = !SerializeTraits<T>::IsBasicType() && !std::is_same<T, core::string>::value;
    SInt32 count = static_cast<SInt32>(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    // The count was checked against the data when it was read.
    data.resize_initialized(static_cast<size_t>(count));
    if (count > 0)
    {
        // The first element names the element type: elements of a script
        // class name their class, under which its fields' renames are kept.
        // (A container that could not grow holds none.)
        const char* typeName = SerializeTraits<T>::GetTypeString(data.size() ? &data[0] : nullptr);
        int probe = BeginTransfer("data", typeName, nullptr, anyType);
        if (probe == kFoundFixedSize)
        {
            TypeTreeIterator element = GetCurrentStoredNode();
            UInt64 base = GetCurrentFieldPosition();
            UInt64 size = static_cast<UInt64>(element.ByteSize());
            if constexpr (SerializeTraits<T>::IsBasicType() && !std::is_same<T, bool>::value && !std::is_enum<T>::value)
            {
                // Plain elements of the stored width: one block read.
                if (size == sizeof(T))
                {
                    m_Cache.ReadAt(base, data.data(), data.size() * sizeof(T));
                    if (ConvertEndianess())
                        for (size_t i = 0; i < data.size(); ++i)
                            SwapEndianBytes(data[i]);
                    EndTransfer();
                    EndArrayTransfer();
                    return;
                }
            }
            for (size_t i = 0; i < data.size(); ++i)
            {
                SetElementPosition(base + i * size);
                m_Arrays.back().nextIndex = static_cast<SInt32>(i) + 1;
                SerializeTraits<T>::Transfer(data[i], *this);
            }
            EndTransfer();
        }
        else
        {
            if (probe != kNotFound)
                EndTransfer();
            m_Arrays.back().nextIndex = 0;
            for (size_t i = 0; i < data.size() && !m_Corrupted; ++i)
                Transfer(data[i], "data");
        }
    }
    EndArrayTransfer();
}

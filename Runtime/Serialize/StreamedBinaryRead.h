#pragma once
// Plain binary readers: an object's fields as raw bytes in the order its
// transfer routine visits them. BinaryStreamReader reads data of the running
// platform's byte order, SwappedBinaryStreamReader data of the other one.
// Stored counts and lengths are checked against the bytes left in the
// object's data, at the smallest stored size of their elements, before
// anything is resized; a count that cannot fit refuses the rest of the object
// (corrupted-file message, zeros from then on).

#include <type_traits>

#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

// Shared by both readers and the writer: reference ids through the installed
// persistent remapper.
SInt32 TransferFileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID);
void TransferInstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID);

// The readers' shared code; Derived is the reader class, so that transfer
// routines are instantiated for BinaryStreamReader and SwappedBinaryStreamReader.
template<class Derived, bool kSwap>
class StreamedBinaryRead : public TransferBase
{
public:
    explicit StreamedBinaryRead(TransferInstructionFlags flags = kNoTransferInstructionFlags, MemLabelId label = kMemDefault)
        : TransferBase(kSwap ? (flags | kSwapEndianess) : flags), m_Label(label)
    {
    }

    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_Label; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    template<class T>
    void TransferRoot(T& data, const char* typeName) { data.Transfer(Self()); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            UInt8 byte;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    void TransferString(core::string& data)
    {
        SInt32 length = ReadCount();
        if (!CheckCount(length, 1))
            return;
        data.resize(static_cast<size_t>(length));
        char* chars = data.data();
        if (data.size() != static_cast<size_t>(length) || !chars)
        {
            // No memory for the text (logged): the string keeps its value
            // and the stream steps over the characters.
            m_Cache.Skip(static_cast<size_t>(length));
            return;
        }
        if (length)
            m_Cache.ReadBulk(chars, static_cast<size_t>(length));
    }

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data)
    {
        typedef typename ArrayType::value_type T;
        SInt32 count = ReadCount();
        constexpr bool plain = SerializeTraits<T>::IsBasicType();
        if (!CheckCount(count, MinimumSerializedSize<T>()))
            return;
        data.resize_initialized(static_cast<size_t>(count));
        if constexpr (plain && !std::is_same<T, bool>::value && !std::is_enum<T>::value)
        {
            if (count)
                m_Cache.ReadBulk(data.data(), static_cast<size_t>(count) * sizeof(T));
            if constexpr (kSwap && sizeof(T) > 1)
                for (size_t i = 0; i < data.size(); ++i)
                    SwapEndianBytes(data[i]);
        }
        else
        {
            for (size_t i = 0; i < data.size(); ++i)
                Self().Transfer(data[i], "data");
        }
    }

    // A reference: file id and path id; in file mode mapped to an instance id.
    void TransferPPtr(SInt32& instanceID)
    {
        SInt32 fileID = 0;
        SInt64 pathID = 0;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        instanceID = NeedsInstanceIDRemapping() ? TransferFileAndPathIDToInstanceID(fileID, pathID) : fileID;
    }

    void Align() { m_Cache.Align(); }
    void ReadDirect(void* data, size_t size) { m_Cache.ReadBulk(data, size); }

    // Opaque byte blobs: a 32-bit count, then the bytes and alignment.
    void TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SInt32 count = ReadCount();
        *byteSize = CheckCount(count, 1) ? static_cast<UInt32>(count) : 0;
    }
    void TransferTypelessData(UInt32 byteSize, void* data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if (data)
            m_Cache.ReadBulk(data, byteSize);
        else
            m_Cache.Skip(byteSize);
        m_Cache.Align();
    }

    void TransferResourceImage(const char* name, StreamingInfo& info)
    {
        TransferBasicData(info.offset);
        TransferBasicData(info.size);
        TransferString(info.path);
        Align();
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
    SInt32 ReadCount()
    {
        SInt32 count = 0;
        TransferBasicData(count);
        return count;
    }
    // A stored count must fit into the bytes left in the object.
    bool CheckCount(SInt32 count, UInt64 elementSize)
    {
        if (count >= 0 && static_cast<UInt64>(count) <= m_Cache.GetBytesLeft() &&
            static_cast<UInt64>(count) * elementSize <= m_Cache.GetBytesLeft())
            return true;
        m_Cache.ReportCorruptedData();
        return false;
    }

    CachedReader m_Cache;
    MemLabelId m_Label;
};

class BinaryStreamReader : public StreamedBinaryRead<BinaryStreamReader, false>
{
public:
    using StreamedBinaryRead::StreamedBinaryRead;
};

class SwappedBinaryStreamReader : public StreamedBinaryRead<SwappedBinaryStreamReader, true>
{
public:
    using StreamedBinaryRead::StreamedBinaryRead;
};

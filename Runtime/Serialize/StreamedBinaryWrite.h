/*
 * Turns an object's fields into one sequential stream held by a single CachedWriter. Each field
 * goes to SerializeTraits for its type with this writer as the stream, and the typed methods
 * append the value. Counts and sizes precede the contents they describe and no field names are
 * stored, so a reader must ask for the same fields in the same order.
 */
#pragma once
// Plain binary writer: an object's fields as raw bytes in the order its
// transfer routine visits them, in the running platform's byte order.

#include <type_traits>

#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferBase.h"

SInt32 TransferFileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID);
void TransferInstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID);

class BinaryStreamWriter : public TransferBase
{
public:
    explicit BinaryStreamWriter(TransferInstructionFlags flags = kNoTransferInstructionFlags, int targetPlatform = kBuildNoTargetPlatform)
        : TransferBase(flags), m_TargetPlatform(targetPlatform)
    {
    }

    CachedWriter& GetCachedWriter() { return m_Cache; }
    int GetTargetPlatform() const { return m_TargetPlatform; }

    // The base queries are not virtual, so these answers are seen only through the concrete stream
    // type; through a TransferBase reference both would be false.
    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }

    // Neither the name nor the meta flags affect the output: kAlignBytesFlag adds no padding here,
    // an Align call does.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferRoot(T& data, const char* typeName) { data.Transfer(*this); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
            m_Cache.Write(static_cast<UInt8>(data ? 1 : 0));
        else
            m_Cache.Write(data);
    }
    void WriteByte(UInt8 value) { m_Cache.Write(value); }

    void TransferString(core::string& data)
    {
        // "abc" becomes the length 3 and three bytes, with no terminator or padding;
        // TransferResourceImage therefore aligns after its path.
        SInt32 length = static_cast<SInt32>(data.size());
        m_Cache.Write(length);
        m_Cache.WriteBulk(data.c_str(), data.size());
    }

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data)
    {
        typedef typename ArrayType::value_type T;
        SInt32 count = static_cast<SInt32>(data.size());
        m_Cache.Write(count);
        // Elements of other basic types go out as one block; bool elements take the slow path to
        // get their one-byte 0 or 1 form.
        if constexpr (SerializeTraits<T>::IsBasicType() && !std::is_same<T, bool>::value && !std::is_enum<T>::value)
        {
            m_Cache.WriteBulk(data.data(), data.size() * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < data.size(); ++i)
                Transfer(data[i], "data");
        }
    }

    void TransferPPtr(SInt32& instanceID)
    {
        // Without remapping, the raw instance ID takes the file ID's place: 1234 is written as the
        // pair 1234, 0.
        SInt32 fileID = instanceID;
        SInt64 pathID = 0;
        if (NeedsInstanceIDRemapping())
            TransferInstanceIDToFileAndPathID(instanceID, fileID, pathID);
        m_Cache.Write(fileID);
        m_Cache.Write(pathID);
    }

    void Align() { m_Cache.Align(); }

    void TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        m_Cache.Write(*byteSize);
    }
    void TransferTypelessData(UInt32 byteSize, void* data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        // Null data adds no bytes, but the stream is still aligned.
        if (data)
            m_Cache.WriteBulk(data, byteSize);
        m_Cache.Align();
    }

    void TransferResourceImage(const char* name, StreamingInfo& info)
    {
        m_Cache.Write(info.offset);
        m_Cache.Write(info.size);
        TransferString(info.path);
        Align();
    }

private:
    CachedWriter m_Cache;
    int m_TargetPlatform;
};

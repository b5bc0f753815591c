#pragma once
// The transfer API that every serializable class is written against. This
// header is deliberately light: it is included by every class header.
//
// How a class serializes itself
// -----------------------------
// A class has ONE transfer routine, a member template over the stream:
//
//     template<class TransferFunction>
//     void MyThing::Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);          // base class fields first
//         transfer.SetVersion(2);             // class version of this node
//         TRANSFER(m_Count);                  // transfer.Transfer(m_Count, "m_Count")
//         TRANSFER(m_Enabled);                // a bool ...
//         transfer.Align();                   // ... is followed by Align
//         TRANSFER(m_Name);                   // core::string (aligns itself)
//         TRANSFER(m_Values);                 // dynamic_array<float>; byte and 16-bit
//         transfer.Align();                   //   element arrays need Align after them
//         TRANSFER(m_Settings);               // nested struct with its own Transfer
//         transfer.Transfer(m_Target, "m_Target", kStrongPPtrMask); // with meta flags
//         TRANSFER_ENUM(m_Mode);              // a 32-bit enum, stored as "int"
//     }
//
// The same routine runs for every stream and must visit the fields in the same
// order for all of them: TypeTreeBuilder (records the layout), BinaryStreamReader
// and SwappedBinaryStreamReader (read raw data of either byte order),
// BinaryStreamWriter (writes), TypeTreeReader (reads through a stored type tree,
// by field name, with conversions), PPtrRemapper (visits the references) and,
// for in-place data only, BlobWriter. Streams can be told apart with
// transfer.IsReading(), IsWriting(), IsRemapPPtrTransfer(), GetFlags() and the
// version queries IsCurrentVersion() / IsOldVersion(v) / IsVersionSmallerOrEqual(v),
// which only the TypeTreeReader can answer with "old".
//
// Alignment: the binary streams align to 4 bytes exactly where Align() is
// called, so call it after every field whose size is not a multiple of 4 (bool,
// UInt8, SInt8, UInt16, SInt16, arrays of them, TransferTypeless data). Strings
// align by themselves.
//
// A nested struct or class that is not an engine object declares
//     DECLARE_SERIALIZE(TypeName)            // may hold references (PPtr)
//     DECLARE_SERIALIZE_NO_PPTR(TypeName)    // holds no references
// which gives it the type name used in type trees and the member template
// declaration; the definition is written as above. A type whose nodes carry
// meta flags of their own (value types: kTransferAsValueType) declares
//     static constexpr TransferMetaFlags GetTransferMetaFlags() { return kTransferAsValueType; }
// or, when its header must stay free of serialization, gets a
// TypeMetaFlagsTraits entry (the maths value types do). Other types can get a
// SerializeTraits specialisation (type name, Transfer) instead. A type whose
// stored form always takes at least some number of bytes declares
//     static constexpr size_t GetMinimumSerializedSize() { return 16; }
// so that the binary readers refuse a stored count of it that the data left
// cannot hold before they grow the array (see MinimumSerializedSize).
//
// Object references: PPtr transfers its instance id with
//     transfer.TransferPPtr(m_InstanceID)
// inside its own node; the stream then reads or writes the stored m_FileID
// (int) and m_PathID (SInt64), converting through the process's
// PersistentReferenceRemapper (PersistentReferenceRemapper.h) when the flags
// have kReadWriteFromSerializedFile, or hands the id to the remapper's functor.
//
// Engine objects: the root of an object's data is opened by the object's
// per-stream entry point with transfer.TransferRoot(*this, "ClassName"): the
// type-tree builder and reader wrap it in a node "Base" of the class's type,
// the binary streams transfer the fields directly.
//
// Services that higher layers install at start-up (each is optional; without
// it the stream behaves as if the service had nothing to offer):
//     SetPersistentReferenceRemapper   file-local ids <-> instance ids (persistent manager)
//     SetRemapObjectTransferFunction   run an object's PPtrRemapper slot by id (object model)
//     SetPersistentTypeLookup          class records for "Type*" conversions (type registry)
//     SetDerivedClassNamesFunction     class families for renamed fields (type registry)
// and RegisterBuiltinConverters() fills the safe read's conversion registry.
//
// Instantiation: a class's .cpp includes "Runtime/Serialize/TransferInstantiation.h"
// after the definition of its Transfer routine and writes
//     INSTANTIATE_TEMPLATE_TRANSFER(MyThing);
// which explicitly instantiates MyThing::Transfer for every object stream.
// INSTANTIATE_TEMPLATE_TRANSFER_WITH_BLOB (Runtime/Serialize/BlobWriter.h) also
// adds BlobWriter, for in-place data with OffsetPtr members.

#include <type_traits>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/TransferFlags.h"

class TypeTreeBuilder;
class TypeTreeReader;
class BinaryStreamReader;
class SwappedBinaryStreamReader;
class BinaryStreamWriter;
class PPtrRemapper;
class BlobWriter;

// A reference to data kept in a companion resource file.
struct StreamingInfo
{
    UInt32 offset = 0;
    UInt32 size = 0;
    core::string path;
};

// Type names, "might contain references" and the transfer of one value of T.
// The default serves classes with a Transfer member template (and, for nested
// fields, a static GetTypeString).
template<class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString(const T* = nullptr) { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr()
    {
        if constexpr (requires { T::MightContainPPtr(); })
            return T::MightContainPPtr();
        else
            return true;
    }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Meta flags a type adds to the node of every field of that type, on top of
// the flags the field passes. The engine's small value types get
// kTransferAsValueType here: the maths headers know nothing of serialization.
// Rectf, AABB and Matrix4x4f carry no mark of their own (an AABB's two
// Vector3f members get theirs).
struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Quaternionf;
struct ColorRGBAf;

template<class T>
struct TypeMetaFlagsTraits
{
    static constexpr TransferMetaFlags value = kNoTransferFlags;
};
template<> struct TypeMetaFlagsTraits<Vector2f> { static constexpr TransferMetaFlags value = kTransferAsValueType; };
template<> struct TypeMetaFlagsTraits<Vector3f> { static constexpr TransferMetaFlags value = kTransferAsValueType; };
template<> struct TypeMetaFlagsTraits<Vector4f> { static constexpr TransferMetaFlags value = kTransferAsValueType; };
template<> struct TypeMetaFlagsTraits<Quaternionf> { static constexpr TransferMetaFlags value = kTransferAsValueType; };
template<> struct TypeMetaFlagsTraits<ColorRGBAf> { static constexpr TransferMetaFlags value = kTransferAsValueType; };

// Other types declare their own with a static GetTransferMetaFlags().
template<class T>
constexpr TransferMetaFlags GetTypeMetaFlags()
{
    if constexpr (requires { T::GetTransferMetaFlags(); })
        return T::GetTransferMetaFlags();
    else
        return TypeMetaFlagsTraits<T>::value;
}

// Scalars: one leaf node, raw bytes in the binary streams.
template<class T>
struct SerializeTraitsBasic
{
    static constexpr bool IsBasicType() { return true; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define VELMO_BASIC_SERIALIZE_TRAITS(T, NAME) \
    template<> struct SerializeTraits<T> : SerializeTraitsBasic<T> \
    { \
        static const char* GetTypeString(const T* = nullptr) { return NAME; } \
    };

VELMO_BASIC_SERIALIZE_TRAITS(bool, "bool")
VELMO_BASIC_SERIALIZE_TRAITS(char, "char")
VELMO_BASIC_SERIALIZE_TRAITS(SInt8, "SInt8")
VELMO_BASIC_SERIALIZE_TRAITS(UInt8, "UInt8")
VELMO_BASIC_SERIALIZE_TRAITS(SInt16, "SInt16")
VELMO_BASIC_SERIALIZE_TRAITS(UInt16, "UInt16")
VELMO_BASIC_SERIALIZE_TRAITS(SInt32, "int")
VELMO_BASIC_SERIALIZE_TRAITS(UInt32, "unsigned int")
VELMO_BASIC_SERIALIZE_TRAITS(SInt64, "SInt64")
VELMO_BASIC_SERIALIZE_TRAITS(UInt64, "UInt64")
VELMO_BASIC_SERIALIZE_TRAITS(float, "float")
VELMO_BASIC_SERIALIZE_TRAITS(double, "double")
#undef VELMO_BASIC_SERIALIZE_TRAITS

// Engine strings: node "string" holding the array "Array" of "char"; in the
// binary streams a 32-bit byte length, the bytes, then alignment.
template<>
struct SerializeTraits<core::string>
{
    static const char* GetTypeString(const core::string* = nullptr) { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(SInt32); }
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferString(data);
        transfer.Align();
    }
};

// Growable arrays: node "vector" holding "Array" with "size" and "data"; in
// the binary streams a 32-bit count, then the elements. No alignment: the
// caller aligns after arrays of 1- and 2-byte elements.
template<class T, size_t A>
struct SerializeTraits<dynamic_array<T, A> >
{
    static const char* GetTypeString(const dynamic_array<T, A>* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return SerializeTraits<T>::MightContainPPtr(); }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(SInt32); }
    template<class TransferFunction>
    static void Transfer(dynamic_array<T, A>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

// 32-bit enums are stored as "int".
template<class T>
struct SerializeTraits<T, typename std::enable_if<std::is_enum<T>::value>::type>
{
    static_assert(sizeof(T) == 4, "only 32-bit enums can be transferred directly");
    static const char* GetTypeString(const T* = nullptr) { return "int"; }
    static constexpr bool IsBasicType() { return true; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(reinterpret_cast<SInt32&>(data)); }
};

// The fewest bytes one value of T takes in the plain binary streams, padding
// not counted: a scalar its width, a string or an array its 32-bit count, a
// type with a static GetMinimumSerializedSize() that answer, any other type 1.
// The readers bound a stored element count by it, so a type must never answer
// more than its smallest valid value takes.
template<class T>
constexpr size_t MinimumSerializedSize()
{
    if constexpr (requires { SerializeTraits<T>::GetMinimumSerializedSize(); })
        return SerializeTraits<T>::GetMinimumSerializedSize();
    else if constexpr (requires { T::GetMinimumSerializedSize(); })
        return T::GetMinimumSerializedSize();
    else if constexpr (SerializeTraits<T>::IsBasicType())
        return sizeof(T);
    else
        return 1;
}

#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, metaFlags) transfer.Transfer(x, #x, metaFlags)
#define TRANSFER_ENUM(x) transfer.Transfer(x, #x)

#define DECLARE_SERIALIZE(x) \
    static const char* GetTypeString() { return #x; } \
    static bool MightContainPPtr() { return true; } \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

#define DECLARE_SERIALIZE_NO_PPTR(x) \
    static const char* GetTypeString() { return #x; } \
    static bool MightContainPPtr() { return false; } \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// Transfers a C array as separate fields named "name[0]", "name[1]", ...
// (the layout of fixed-size members such as the 16 bytes of a hash).
template<class TransferFunction, class T, size_t N>
void TransferFixedArray(TransferFunction& transfer, T (&data)[N], const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
{
    char buffer[128];
    size_t len = strlen(name);
    if (len > sizeof(buffer) - 16)
        len = sizeof(buffer) - 16;
    memcpy(buffer, name, len);
    for (size_t i = 0; i < N; ++i)
    {
        // "[%u]" without printf: indices are small.
        char digits[24];
        size_t d = 0;
        size_t v = i;
        do
        {
            digits[d++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        size_t p = len;
        buffer[p++] = '[';
        while (d)
            buffer[p++] = digits[--d];
        buffer[p++] = ']';
        buffer[p] = 0;
        transfer.Transfer(data[i], buffer, metaFlags);
    }
}

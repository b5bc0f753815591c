/*
 * Supplies conversions for fields whose stored type differs from the requested one, registered
 * with TypeTreeReader under a pair of type names. Every converter has the same shape: read the
 * value at the reader's current field, convert it, copy the result into an untyped destination and
 * return true. The class-id converters also consult two process-wide lookup functions; these are
 * read at conversion time, so they may be installed before or after registration.
 */
#include "Runtime/Serialize/SafeReadConverters.h"

#include <cstring>

#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
PersistentTypeLookupFunction* s_FindType = nullptr;
PersistentTypeLookupFunction* s_FindTypeOrPlaceholder = nullptr;

// The stored value at the current field's position, in the running byte order.
template<class T>
T ReadStored(TypeTreeReader& reader)
{
    T value = reader.GetCachedReader().ReadAt<T>(reader.GetCurrentFieldPosition());
    if (reader.ConvertEndianess())
        SwapEndianBytes(value);
    return value;
}

// The destination has no type, so To alone decides how many bytes are written and must match the
// requested field's width. Callers name it explicitly: in Store<UInt8>(destination, 1) a deduced
// To would be int and overwrite three bytes beyond the field.
template<class To>
void Store(void* destination, To value)
{
    memcpy(destination, &value, sizeof(To));
}

// Integers widen by the signedness of the stored type, then are cut to the
// requested width; "bool" is read as an unsigned byte and written as 0 or 1.
template<class From>
UInt64 ReadWidened(TypeTreeReader& reader)
{
    From v = ReadStored<From>(reader);
    // True only for signed types: -1 cast to UInt8 is 255, which is not below 0. A stored byte
    // 0xFF thus widens to -1 as SInt8 but to 255 as UInt8.
    if constexpr (static_cast<From>(-1) < static_cast<From>(0))
        return static_cast<UInt64>(static_cast<SInt64>(v));
    else
        return static_cast<UInt64>(v);
}

template<class From, class To, bool kToBool>
bool ConvertInteger(void* destination, TypeTreeReader& reader)
{
    UInt64 v = ReadWidened<From>(reader);
    // The bool test uses the whole widened value, so a stored int 256 gives 1, although its low
    // byte is 0. The other branch keeps just the low bits: int 300 requested as UInt8 becomes 44,
    // with no clamping and no failure.
    if constexpr (kToBool)
        Store<UInt8>(destination, v != 0 ? 1 : 0);
    else
        Store<To>(destination, static_cast<To>(v));
    return true;
}

bool FloatToDouble(void* destination, TypeTreeReader& reader)
{
    Store<double>(destination, static_cast<double>(ReadStored<float>(reader)));
    return true;
}

bool DoubleToFloat(void* destination, TypeTreeReader& reader)
{
    Store<float>(destination, static_cast<float>(ReadStored<double>(reader)));
    return true;
}

bool IntToFloat(void* destination, TypeTreeReader& reader)
{
    // A float holds integers exactly only up to 2^24 in magnitude; beyond that the value is
    // rounded, so 16777217 becomes 16777216.
    Store<float>(destination, static_cast<float>(ReadStored<SInt32>(reader)));
    return true;
}

// A persistent class id to its class record; the "none" values give null.
template<class From>
bool ClassIDToType(void* destination, TypeTreeReader& reader)
{
    From id = ReadStored<From>(reader);
    const TypeRecord* type = nullptr;
    // Compared at the stored width, because "none" is all bits set there: 65535 for UInt16, -1 for
    // SInt16. After widening to int, 65535 would no longer equal -1 and would be looked up as a
    // class id.
    if (id != static_cast<From>(-1))
    {
        int persistentID = static_cast<int>(id);
        type = s_FindType ? s_FindType(persistentID) : nullptr;
        // The placeholder lookup is asked only when the first finds no record; if neither gives
        // one, null is stored and the conversion still succeeds.
        if (!type && s_FindTypeOrPlaceholder)
            type = s_FindTypeOrPlaceholder(persistentID);
    }
    Store<const TypeRecord*>(destination, type);
    return true;
}

struct IntegerType
{
    const char* name;
    int kind;
};

// Kinds in registration order of the requested types.
enum { kUInt64, kSInt64, kInt, kUInt, kUInt16, kSInt16, kUInt8, kSInt8, kBool };

// Turns a run-time kind into a template instance: IntegerConverter fixes the stored type, this
// switch the requested one. The default case serves kBool, which writes one byte but needs the
// zero test instead of a cut.
template<class From>
ConversionFunction* IntegerConverterTo(int to)
{
    switch (to)
    {
        case kUInt64: return &ConvertInteger<From, UInt64, false>;
        case kSInt64: return &ConvertInteger<From, SInt64, false>;
        case kInt: return &ConvertInteger<From, SInt32, false>;
        case kUInt: return &ConvertInteger<From, UInt32, false>;
        case kUInt16: return &ConvertInteger<From, UInt16, false>;
        case kSInt16: return &ConvertInteger<From, SInt16, false>;
        case kUInt8: return &ConvertInteger<From, UInt8, false>;
        case kSInt8: return &ConvertInteger<From, SInt8, false>;
        default: return &ConvertInteger<From, UInt8, true>;
    }
}

ConversionFunction* IntegerConverter(int from, int to)
{
    switch (from)
    {
        case kUInt64: return IntegerConverterTo<UInt64>(to);
        case kInt: return IntegerConverterTo<SInt32>(to);
        case kUInt: return IntegerConverterTo<UInt32>(to);
        case kUInt16: return IntegerConverterTo<UInt16>(to);
        case kSInt16: return IntegerConverterTo<SInt16>(to);
        case kUInt8: return IntegerConverterTo<UInt8>(to);
        case kSInt8: return IntegerConverterTo<SInt8>(to);
        default: return IntegerConverterTo<UInt8>(to); // "bool": its byte, unsigned
    }
}
}

void SetPersistentTypeLookup(PersistentTypeLookupFunction* findType, PersistentTypeLookupFunction* findOrPlaceholder)
{
    s_FindType = findType;
    s_FindTypeOrPlaceholder = findOrPlaceholder;
}

void RegisterBuiltinConverters()
{
    TypeTreeReader::RegisterConverter("float", "double", &FloatToDouble);
    TypeTreeReader::RegisterConverter("double", "float", &DoubleToFloat);
    TypeTreeReader::RegisterConverter("int", "float", &IntToFloat);

    static const IntegerType kStored[] = { { "UInt64", kUInt64 }, { "int", kInt }, { "unsigned int", kUInt }, { "UInt16", kUInt16 },
                                           { "SInt16", kSInt16 }, { "UInt8", kUInt8 }, { "SInt8", kSInt8 }, { "bool", kBool } };
    // The names must be spelled as SerializeTraits spells them, for example "int" for SInt32 and
    // "unsigned int" for UInt32.
    static const IntegerType kRequested[] = { { "UInt64", kUInt64 }, { "SInt64", kSInt64 }, { "int", kInt }, { "unsigned int", kUInt }, { "UInt16", kUInt16 },
                                              { "SInt16", kSInt16 }, { "UInt8", kUInt8 }, { "SInt8", kSInt8 }, { "bool", kBool } };
    // 8 stored by 9 requested types give 72 converters, which with the 3 above and the 4 below
    // makes 79. Pairs of equal names are included; "bool" to "bool" still normalises, so a stored
    // byte 2 is written as 1.
    for (const IntegerType& from : kStored)
        for (const IntegerType& to : kRequested)
            TypeTreeReader::RegisterConverter(from.name, to.name, IntegerConverter(from.kind, to.kind));

    TypeTreeReader::RegisterConverter("SInt16", "Type*", &ClassIDToType<SInt16>);
    TypeTreeReader::RegisterConverter("UInt16", "Type*", &ClassIDToType<UInt16>);
    TypeTreeReader::RegisterConverter("int", "Type*", &ClassIDToType<SInt32>);
    TypeTreeReader::RegisterConverter("unsigned int", "Type*", &ClassIDToType<UInt32>);
}

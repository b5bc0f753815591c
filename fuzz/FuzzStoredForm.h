#pragma once
// An object's stored form as bytes, and the edits the object fuzz targets
// make to it: the first two input bytes cut the form short (little-endian
// length, ignored when not shorter), each following three bytes set one
// byte (16-bit position modulo the size, then the value).

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

namespace fuzzsupport
{
// A new object of the class. Produce gives it its instance id once: made a
// second way it would leave the first id mapped to freed memory.
template<class T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Appends the object's stored form to out.
inline void WriteStoredForm(Object& object, dynamic_array<UInt8>& out)
{
    MemoryCacheWriter cacher(out);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

inline dynamic_array<UInt8> WriteStoredForm(Object& object)
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteStoredForm(object, bytes);
    return bytes;
}

// Reads the object from its (possibly damaged) stored form.
inline void ReadStoredForm(const dynamic_array<UInt8>& bytes, Object& object)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

inline void ApplyEdits(dynamic_array<UInt8>& bytes, const uint8_t* data, size_t size)
{
    if (size >= 2)
    {
        const size_t length = static_cast<size_t>(data[0] | (data[1] << 8));
        if (length < bytes.size())
            bytes.resize_uninitialized(length);
        data += 2;
        size -= 2;
    }
    for (; size >= 3 && !bytes.empty(); data += 3, size -= 3)
        bytes[static_cast<size_t>(data[0] | (data[1] << 8)) % bytes.size()] = data[2];
}
} // namespace fuzzsupport

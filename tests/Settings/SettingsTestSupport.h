#pragma once
// The object registry with the settings classes and the log captured (off
// the console) through LogCapture, and the transfer of one object through
// memory in the plain streams; the tests store an object with its type tree
// and read it back through StoredForm.h.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T>
    T* Make()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

template<class T>
dynamic_array<UInt8> WriteObject(T& object)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

template<class T>
void ReadObject(const dynamic_array<UInt8>& data, T& object)
{
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

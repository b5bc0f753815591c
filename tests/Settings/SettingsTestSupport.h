#pragma once
// The object registry with the settings classes, log capture, and the
// transfer of one object through memory in each stream form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferInstantiation.h"

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    bool Logged(const std::string& fragment) const;
    int LogCount() const { return static_cast<int>(m_Logs.size()); }

    template<class T>
    T* Make()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

public:
    static std::vector<std::string> m_Logs;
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

template<class T>
void BuildTree(T& object, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &object, sizeof(T));
    object.VirtualRedirectTransfer(builder);
}

template<class T>
void ReadObjectThroughTree(const TypeTree& tree, const dynamic_array<UInt8>& data, T& object)
{
    MemoryCacheReader cacher(data);
    TypeTreeReader reader;
    reader.InitRead(tree.Root(), cacher, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    reader.End();
}

#pragma once
// The runtime with the test assemblies, the object model with one native
// class whose objects scripts can reference, the command tables, and the
// streams run over memory.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/ScriptSerialization/ScriptFieldAssembly.h"
#include "tests/ScriptSerialization/ScriptFieldValues.h"
#include "tests/Support/LogCapture.h"

// An engine object that script fields refer to; its managed class is the
// test core module's Transform or Texture2D.
class FieldTarget : public Object
{
    DECLARE_OBJECT_CLASS(FieldTarget, Object)
public:
    FieldTarget(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};

class ScriptFieldTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T>
    T* New(const char* className)
    {
        return NewScript<T>(className);
    }
    // A native object with a wrapper of the named core class.
    FieldTarget* NewTarget(const char* managedClass, ScriptingObjectPtr* wrapper = nullptr);

    ScriptCommandCache** CacheOf(ScriptingClassPtr klass);
    dynamic_array<UInt8> Write(ScriptingObjectPtr object, uint32_t flags = 0);
    // False when the reader ran out of data.
    bool Read(ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags = 0);
    bool ReadSwapped(ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags = 0);
    void BuildTree(ScriptingObjectPtr object, TypeTree& tree);
    void SafeRead(ScriptingObjectPtr object, const TypeTree& stored, const dynamic_array<UInt8>& data, uint32_t flags = 0);

    // A script object with a value in every field.
    sf::Mix* FilledMix(ScriptingObjectPtr targetWrapper);

    bool Logged(const std::string& part) const;
    int CountLogged(const std::string& part) const;

    std::map<ScriptingClassPtr, ScriptCommandCache*> m_Caches;
};

ScriptingStringPtr Text(const char* utf8);
// A script class's field offset as the runtime reports it.
int32_t FieldOffset(const char* className, const char* field);
bool SameBytes(const dynamic_array<UInt8>& a, const dynamic_array<UInt8>& b);

std::string Utf8(ScriptingStringPtr string);
// Appends the int as four little-endian bytes.
void AppendInt(dynamic_array<UInt8>& data, int32_t v);

// A fixed buffer of four ints stored with more, fewer or no elements, and
// what it holds after the read when it held 1, 2, 3, 4 before.
struct FixedBufferCase
{
    std::vector<int32_t> stored;
    int32_t expected[4];
};
extern const FixedBufferCase kFixedBufferCases[3];
// A script Cells object whose cell's fixed buffer holds 1, 2, 3, 4.
sf::Cells* NewCellsHoldingOneToFour();
// The stored bytes of a Cells object: the cell's id, its buffer as a count
// and the elements, then where as (0, 0).
dynamic_array<UInt8> StoredCells(int32_t id, const std::vector<int32_t>& buffer);

/*
 * Each test starts the runtime, the type registry and the transfer command tables in SetUp and
 * takes them down in reverse spirit in TearDown. In between, Write, Read, ReadSwapped, BuildTree
 * and SafeRead take a script object, look up its class and run the transfer through that class's
 * entry in m_Caches, so repeated transfers of one class share one command cache. The free
 * functions build expected bytes by hand and compare them with what the streams produce.
 */
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

TypeRecord FieldTarget::s_TypeRecord;
void FieldTarget::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FieldTarget>("FieldTarget", "", 49500, 0));
}

namespace
{
bool IsScriptImage(ScriptingImagePtr image) { return image == sf::ScriptImage(); }
} // namespace

ScriptingStringPtr Text(const char* utf8) { return ScriptingStringNew(utf8); }

int32_t FieldOffset(const char* className, const char* field)
{
    return ScriptingFieldGetOffset(ScriptingClassGetFieldByName(sf::ScriptClass(className), field));
}

bool SameBytes(const dynamic_array<UInt8>& a, const dynamic_array<UInt8>& b)
{
    // Two empty arrays are equal without calling memcmp, whose pointers must be valid even for a
    // length of zero.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0);
}

// A null string gets its own text, so a failed comparison can tell it from an empty string.
std::string Utf8(ScriptingStringPtr string) { return string ? std::string(ScriptingStringToCoreDirect(string).c_str()) : std::string("<null>"); }

// Each row starts from 1, 2, 3, 4. Six stored values fill the four slots and 14 and 15 are
// dropped; two stored values replace the first two and leave 3, 4; none leaves all four.
const FixedBufferCase kFixedBufferCases[3] = {
    {{10, 11, 12, 13, 14, 15}, {10, 11, 12, 13}},
    {{20, 21}, {20, 21, 3, 4}},
    {{}, {1, 2, 3, 4}},
};

sf::Cells* NewCellsHoldingOneToFour()
{
    sf::Cells* cells = NewScript<sf::Cells>("Cells");
    // The index runs on from FixedElementField into the three ints declared after it, so the two
    // members must stay adjacent and in this order.
    int32_t* buffer = &cells->cell.buffer.FixedElementField;
    for (int i = 0; i < 4; ++i)
        buffer[i] = i + 1;
    return cells;
}

void AppendInt(dynamic_array<UInt8>& data, int32_t v)
{
    // The cast to unsigned makes the shift well defined for negative values. For example, 258 is
    // appended as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<UInt8>(static_cast<uint32_t>(v) >> (8 * i)));
}

// For id 5 and a buffer of 20, 21 the result is the words 5, 2, 20, 21, 0, 0, which is 24 bytes.
// The last two zero words are also the bits of two 0.0f floats.
dynamic_array<UInt8> StoredCells(int32_t id, const std::vector<int32_t>& buffer)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    AppendInt(data, id);
    AppendInt(data, static_cast<int32_t>(buffer.size()));
    for (int32_t v : buffer)
        AppendInt(data, v);
    AppendInt(data, 0);
    AppendInt(data, 0);
    return data;
}

void ScriptFieldTest::SetUp()
{
    sf::DeclareScriptFieldAssemblies();
    xentra_set_unhandled_exception_abort(false);
    LogCapture::Begin();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    FieldTarget::RegisterClass();
    RegisterPseudoTypes();
    // Indices are assigned once the classes above are registered, FieldTarget among them.
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    InstallScriptingObjectHooks();
    RegisterBuiltinConverters();
    GetCoreModuleScriptingClasses();
    SetScriptAssemblyImageTest(&IsScriptImage);
    InitTransferCommandTables();
    // Messages from the start-up are dropped, so tests that expect an empty log see their own
    // messages only.
    LogCapture::Clear();
}

void ScriptFieldTest::TearDown()
{
    for (auto& entry : m_Caches)
        DestroyScriptCommandCache(entry.second);
    m_Caches.clear();
    // The objects are gathered into a separate array first, so destroying them does not disturb
    // the search.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Object>(), objects);
    for (Object* o : objects)
        DestroyObject(o);
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
    LogCapture::End();
    xentra_set_unhandled_exception_abort(true);
}

FieldTarget* ScriptFieldTest::NewTarget(const char* managedClass, ScriptingObjectPtr* wrapper)
{
    FieldTarget* target =
        static_cast<FieldTarget*>(Object::Produce(TypeOf<FieldTarget>(), TypeOf<FieldTarget>(), 0, kMemBaseObject, kCreateObjectDefault));
    ScriptingClassPtr klass = FindScriptingClass(sf::kCoreAssembly, "VelmoEngine", managedClass);
    ScriptingObjectPtr made = ScriptingObjectNewWrapper(klass, *target);
    if (wrapper)
        *wrapper = made;
    return target;
}

// The first request for a class inserts a null cache for the transfer to fill. A map keeps its
// elements in place, so the returned address stays valid when other classes are added.
ScriptCommandCache** ScriptFieldTest::CacheOf(ScriptingClassPtr klass) { return &m_Caches[klass]; }

dynamic_array<UInt8> ScriptFieldTest::Write(ScriptingObjectPtr object, uint32_t flags)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(static_cast<TransferInstructionFlags>(flags));
    writer.GetCachedWriter().InitWrite(cacher);
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    TransferScriptObject(writer, object, klass, CacheOf(klass));
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

bool ScriptFieldTest::Read(ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags)
{
    return ReadScriptFields(object, CacheOf(ScriptingObjectGetClass(object)), data.data(), data.size(), flags, false);
}

bool ScriptFieldTest::ReadSwapped(ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags)
{
    return ReadScriptFields(object, CacheOf(ScriptingObjectGetClass(object)), data.data(), data.size(), flags, true);
}

void ScriptFieldTest::BuildTree(ScriptingObjectPtr object, TypeTree& tree)
{
    BuildScriptTree(object, CacheOf(ScriptingObjectGetClass(object)), tree);
}

void ScriptFieldTest::SafeRead(ScriptingObjectPtr object, const TypeTree& stored, const dynamic_array<UInt8>& data, uint32_t flags)
{
    ReadScriptFieldsThroughTree(object, CacheOf(ScriptingObjectGetClass(object)), stored, data.data(), data.size(), flags);
}

sf::Mix* ScriptFieldTest::FilledMix(ScriptingObjectPtr targetWrapper)
{
    sf::Mix* m = New<sf::Mix>("Mix");
    FillMix(m, targetWrapper);
    return m;
}

bool ScriptFieldTest::Logged(const std::string& part) const { return LogCapture::Contains(part.c_str()); }

int ScriptFieldTest::CountLogged(const std::string& part) const { return LogCapture::Count(part.c_str()); }

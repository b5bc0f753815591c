#include "tests/ScriptSerialization/ScriptFieldFixture.h"

#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

TypeRecord FieldTarget::s_TypeRecord;
void FieldTarget::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FieldTarget>("FieldTarget", "", 49500, 0));
}

namespace
{
void CaptureLog(const LogEntry& entry, LogType, bool) { LogLines().push_back(entry.message ? entry.message : ""); }

bool IsScriptImage(ScriptingImagePtr image) { return image == sf::ScriptImage(); }
} // namespace

std::vector<std::string>& LogLines()
{
    static std::vector<std::string> s_Lines;
    return s_Lines;
}

ScriptingStringPtr Text(const char* utf8) { return ScriptingStringNew(utf8); }

int32_t FieldOffset(const char* className, const char* field)
{
    return ScriptingFieldGetOffset(ScriptingClassGetFieldByName(sf::ScriptClass(className), field));
}

bool SameBytes(const dynamic_array<UInt8>& a, const dynamic_array<UInt8>& b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0);
}

ScriptingClassPtr CoreClass(const char* name) { return FindScriptingClass(sf::kCoreAssembly, "VelmoEngine", name); }

std::string Utf8(ScriptingStringPtr string) { return string ? std::string(ScriptingStringToCoreDirect(string).c_str()) : std::string("<null>"); }

void ScriptFieldTest::SetUp()
{
    sf::DeclareScriptFieldAssemblies();
    xentra_set_unhandled_exception_abort(false);
    LogLines().clear();
    GetEngineCallbacks().logMessage.Register(&CaptureLog);
    ExecuteInitializations();
    RegisterGameObjectClasses();
    FieldTarget::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    InstallScriptingObjectHooks();
    RegisterBuiltinConverters();
    GetCoreModuleScriptingClasses();
    SetScriptAssemblyImageTest(&IsScriptImage);
    InitTransferCommandTables();
    LogLines().clear();
}

void ScriptFieldTest::TearDown()
{
    for (auto& entry : m_Caches)
        DestroyScriptCommandCache(entry.second);
    m_Caches.clear();
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Object>(), objects);
    for (Object* o : objects)
        DestroyObject(o);
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
    GetEngineCallbacks().logMessage.Unregister(&CaptureLog);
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

template<class Reader>
static bool ReadWith(ScriptFieldTest* test, ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags,
                     ScriptCommandCache** cache)
{
    MemoryCacheReader cacher(data);
    Reader reader(static_cast<TransferInstructionFlags>(flags));
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    TransferScriptObject(reader, object, ScriptingObjectGetClass(object), cache);
    bool ok = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().End();
    return ok;
}

bool ScriptFieldTest::Read(ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags)
{
    return ReadWith<BinaryStreamReader>(this, object, data, flags, CacheOf(ScriptingObjectGetClass(object)));
}

bool ScriptFieldTest::ReadSwapped(ScriptingObjectPtr object, const dynamic_array<UInt8>& data, uint32_t flags)
{
    return ReadWith<SwappedBinaryStreamReader>(this, object, data, flags, CacheOf(ScriptingObjectGetClass(object)));
}

void ScriptFieldTest::BuildTree(ScriptingObjectPtr object, TypeTree& tree)
{
    tree.Clear();
    // A native part for the builder, so that it records offsets.
    static char nativePart[16];
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, nativePart, sizeof(nativePart));
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    TransferScriptObject(builder, object, klass, CacheOf(klass));
    builder.EndTransfer();
}

void ScriptFieldTest::SafeRead(ScriptingObjectPtr object, const TypeTree& stored, const dynamic_array<UInt8>& data, uint32_t flags)
{
    MemoryCacheReader cacher(data);
    TypeTreeReader reader(static_cast<TransferInstructionFlags>(flags));
    reader.InitRead(stored.Root(), cacher, 0, data.size());
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReader::kNotFound)
    {
        TransferScriptObject(reader, object, klass, CacheOf(klass));
        reader.EndTransfer();
    }
    reader.End();
}

sf::Mix* ScriptFieldTest::FilledMix(ScriptingObjectPtr targetWrapper)
{
    sf::Mix* m = New<sf::Mix>("Mix");
    m->flag = true;
    m->number = -123456;
    m->byteValue = 250;
    m->shortValue = -300;
    m->longValue = -(1ll << 40);
    m->character = u'\u00e9';
    m->signedByte = -5;
    m->ushortValue = 65000;
    m->uintValue = 4000000000u;
    m->ulongValue = 1ull << 63;
    m->single = 1.5f;
    m->doubleValue = -2.25;
    m->text = Text("h\xc3\xa9llo");
    m->v3 = {1, 2, 3};
    m->v3i = {-1, -2, -3};
    m->v2 = {4, 5};
    m->v2i = {6, 7};
    m->rotation = {0.1f, 0.2f, 0.3f, 0.4f};
    m->color = {0.5f, 0.6f, 0.7f, 0.8f};
    m->bounds = {{1, 1, 1}, {2, 2, 2}};
    m->boundsInt = {{3, 3, 3}, {4, 4, 4}};
    m->v4 = {9, 8, 7, 6};
    m->rect = {1, 2, 30, 40};
    m->rectInt = {5, 6, 70, 80};
    for (int i = 0; i < 16; ++i)
        m->matrix.m[i] = static_cast<float>(i);
    m->color32 = {1, 2, 3, 4};
    m->layers = {0x80000001u};
    m->property = {77};
    m->curve = NewWrapper<sf::CurveWrapper>("AnimationCurve");
    m->curve->Value().AddKey(Keyframe(0.5f, 2.0f));
    m->curve->Value().SetPreInfinityInternal(kInternalWrapModeRepeat);
    m->gradient = NewWrapper<sf::GradientWrapper>("Gradient");
    m->gradient->Value().SetMode(Gradient::kGradientModeFixed);
    m->offset = NewWrapper<sf::OffsetWrapper>("RectOffset");
    m->offset->Value() = RectOffset{1, 2, 3, 4};
    m->small = sf::SmallEnum::B;
    m->ints = MakeArray<int32_t>({1, 2, 3, 4, 5});
    m->shorts = MakeArray<int16_t>({-1, -2, -3});
    m->flags = MakeArray<bool>({true, false, true});
    m->texts = MakeArray<XentraString*>({Text("same"), Text("same"), nullptr});
    m->points = MakeArray<sf::Vector3>({{1, 2, 3}, {4, 5, 6}});
    sf::Matrix4x4 identity = {};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    m->matrices = MakeArray<sf::Matrix4x4>({identity});
    m->properties = MakeArray<sf::PropertyName>({{11}, {12}});
    m->curves = MakeArray<sf::CurveWrapper*>({nullptr, NewWrapper<sf::CurveWrapper>("AnimationCurve")});
    m->offsets = MakeArray<sf::OffsetWrapper*>({m->offset});
    m->intList = MakeList<int32_t>({10, 20, 30}, 8);
    m->cellsAt = MakeList<sf::Vector2Int>({{1, 1}}, 4);
    m->item = New<sf::Item>("Item");
    m->item->count = 99;
    m->item->label = Text("item");
    m->item->target = static_cast<sf::Transform*>(targetWrapper);
    m->cell.id = 5;
    for (int i = 0; i < 4; ++i)
        (&m->cell.buffer.FixedElementField)[i] = 100 + i;
    m->cell.where = {0.25f, 0.75f};
    m->items = MakeList<sf::Item*>({New<sf::Item>("Item"), nullptr}, 4);
    m->cells = MakeArray<sf::Cell>({m->cell, m->cell});
    m->target = static_cast<sf::Transform*>(targetWrapper);
    m->targets = MakeList<sf::Transform*>({static_cast<sf::Transform*>(targetWrapper), nullptr}, 2);
    return m;
}

bool ScriptFieldTest::Logged(const std::string& part) const { return CountLogged(part) > 0; }

int ScriptFieldTest::CountLogged(const std::string& part) const
{
    int n = 0;
    for (const std::string& line : LogLines())
        n += line.find(part) != std::string::npos;
    return n;
}

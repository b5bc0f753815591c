/*
 * Defines small serializable classes whose awake and consistency calls leave a trace, and starts
 * and stops the runtime around a test. SetUp registers the classes and creates the persistent
 * manager. NewAsset and FillAsset then make assets whose compared fields follow from one number,
 * so a test can rebuild what it expects and pass both to ExpectSameFields. The two journals live
 * as long as the process and are cleared when a test starts. OpenBytes turns a byte array into a
 * serialized file without going through the disk.
 */
#include "PersistentTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Support/TestObjects.h"

TypeRecord PersistTestAsset::s_TypeRecord;
TypeRecord PersistTestLayoutAsset::s_TypeRecord;
TypeRecord PersistTestTransform::s_TypeRecord;
TypeRecord PersistTestShader::s_TypeRecord;
TypeRecord PersistTestMaterial::s_TypeRecord;

void PersistTestAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PersistTestAsset>("PersistTestAsset", "", 240, 0)); }
void PersistTestLayoutAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PersistTestLayoutAsset>("PersistTestLayoutAsset", "", 242, 0)); }
// Registered under a name other than the C++ class name, as are the next two classes.
void PersistTestTransform::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PersistTestTransform>("Transform", "", 4, 0)); }
void PersistTestShader::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PersistTestShader>("Shader", "", 48, 0)); }
void PersistTestMaterial::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PersistTestMaterial>("Material", "", 21, 0)); }

template<class TransferFunction>
void PersistTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferStoredFields(transfer);
    // Has to follow the stored fields: `other` must be read before it can be dereferenced.
    if (transfer.IsReading() && s_DereferenceWhileReading)
        dereferencedWhileReading = other.Dereference();
}

bool PersistTestAsset::s_DereferenceWhileReading = false;
// Zero means no asset. SetUp clears the journals but not this id or the switch above, so a test
// that sets one also puts it back.
SInt32 PersistTestAsset::s_DestroyedOnAwake = 0;

IMPLEMENT_OBJECT_SERIALIZE(PersistTestAsset);

template<class TransferFunction>
void PersistTestLayoutAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(value);
    // `extra` is not in the data, so an object about to be read needs it set as it was on writing.
    if (extra)
        TRANSFER(extraValue);
}

IMPLEMENT_OBJECT_SERIALIZE(PersistTestLayoutAsset);

void PersistTestAsset::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Recorded first, so an asset that destroys itself below still appears in the journal.
    AwakeJournal().push_back(GetInstanceID());
    if (s_DestroyedOnAwake != 0 && s_DestroyedOnAwake == GetInstanceID())
    {
        // The object is gone after this call; the return keeps the code below from reading its
        // members.
        DestroyObject(this);
        return;
    }
    if (destroyOnAwake)
        DestroyObject(Object::IDToPointer(destroyOnAwake));
}

void PersistTestAsset::CheckConsistency()
{
    // An asset with id 12 is recorded as 12 before its awake call and as -12 after it. An id of -8
    // becomes 8, so compare with the object's id rather than looking at the sign.
    const bool woken = std::find(AwakeJournal().begin(), AwakeJournal().end(), GetInstanceID()) != AwakeJournal().end();
    CheckJournal().push_back(woken ? -GetInstanceID() : GetInstanceID());
}

std::vector<SInt32>& AwakeJournal()
{
    static std::vector<SInt32> s_Journal;
    return s_Journal;
}

std::vector<SInt32>& CheckJournal()
{
    static std::vector<SInt32> s_Journal;
    return s_Journal;
}

void PersistentTest::SetUp()
{
    AwakeJournal().clear();
    CheckJournal().clear();
    CreateFileSystem();
    ExecuteInitializations();
    LogCapture::Begin();
    // Classes are registered before type indices are assigned, and the init callbacks run after
    // that; the manager is created once the types are ready.
    RegisterGameObjectClasses();
    PersistTestAsset::RegisterClass();
    PersistTestLayoutAsset::RegisterClass();
    PersistTestTransform::RegisterClass();
    PersistTestShader::RegisterClass();
    PersistTestMaterial::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
    CreatePathNamePersistentManager();
}

void PersistentTest::TearDown()
{
    // Objects go first, while the manager and their types still exist. This is also what frees the
    // assets a test got from NewAsset.
    DestroyAllObjects();
    DestroyPathNamePersistentManager();
    GetTypeRegistry().CallCleanupCallbacks();
    LogCapture::End();
    ExecuteCleanup();
    DestroyFileSystem();
}

PersistTestAsset* PersistentTest::NewAsset(SInt32 value)
{
    PersistTestAsset* asset = static_cast<PersistTestAsset*>(
        Object::Produce(TypeOf<PersistTestAsset>(), TypeOf<PersistTestAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillAsset(*asset, value);
    return asset;
}

// For 13 this gives scale 6.5, small -13, text "text 13" and a list of 13 % 5 + 1 = 4 entries,
// 1300 to 1303. Zero still gives one entry. `other` is left alone, and ExpectSameFields does not
// compare it.
void PersistentTest::FillAsset(PersistTestAsset& asset, SInt32 value)
{
    asset.value = value;
    asset.scale = 0.5f * value;
    asset.flag = static_cast<UInt8>(value & 0xFF);
    asset.small = static_cast<SInt16>(-value);
    asset.text = core::string("text ") + core::string(std::to_string(value).c_str());
    asset.list.clear();
    for (SInt32 i = 0; i < value % 5 + 1; ++i)
        asset.list.push_back(value * 100 + i);
    // Fills both 32-bit halves: a read that loses the upper half leaves just 7.
    asset.big = (static_cast<SInt64>(value) << 40) + 7;
}

void PersistentTest::ExpectSameFields(const PersistTestAsset& a, const PersistTestAsset& b)
{
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.small, b.small);
    EXPECT_STREQ(a.text.c_str(), b.text.c_str());
    // Stops before the loop could index past the shorter list. The assertion leaves this function
    // only, not the calling test.
    ASSERT_EQ(a.list.size(), b.list.size());
    for (size_t i = 0; i < a.list.size(); ++i)
        EXPECT_EQ(a.list[i], b.list[i]);
    EXPECT_EQ(a.big, b.big);
}

core::string PersistentTest::TempPath(const char* name)
{
    return core::string((m_TempFolder / name).c_str());
}

SerializedFile* PersistentTest::OpenBytes(const dynamic_array<UInt8>& bytes, int* result, UInt32 options)
{
    // The file is returned on failure too, so the caller checks *result and releases the file
    // either way.
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, bytes.data(), bytes.size());
    *result = file->InitializeReadFromStore(store, nullptr, options);
    return file;
}

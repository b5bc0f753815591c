#pragma once
// Classes and a fixture for the persistent-layer tests: the object model and
// file system started, a persistent manager created, the log captured
// through LogCapture, and a few small serializable classes. Class names
// "Transform", "Shader" and "Material" give the awake queue its categories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "tests/Persistent/StoredAssetFields.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

// Every awake call, as instance ids in call order.
std::vector<SInt32>& AwakeJournal();
// Every consistency check of a PersistTestAsset, as instance ids in call
// order; a check that comes after the object's awake call is recorded as
// the negated id.
std::vector<SInt32>& CheckJournal();

class PersistTestAsset : public Object, public StoredAssetFields
{
    DECLARE_OBJECT_CLASS(PersistTestAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    PersistTestAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    SInt32 destroyOnAwake = 0; // not stored: an object this one destroys when it wakes
    // With the switch on, reading dereferences the stored reference at once.
    static bool s_DereferenceWhileReading;
    // The asset of this id destroys itself when it wakes.
    static SInt32 s_DestroyedOnAwake;
    Object* dereferencedWhileReading = nullptr;
};

// Stores one more field when `extra` is set: its objects' layouts differ,
// as behaviours of two scripts do.
class PersistTestLayoutAsset : public Object
{
    DECLARE_OBJECT_CLASS(PersistTestLayoutAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    PersistTestLayoutAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    bool HasPerInstanceTypeTree() const override { return true; }

    bool extra = false; // not stored
    SInt32 value = 0;
    SInt32 extraValue = 0;
};

// Awake categories by class name.
#define DECLARE_PERSIST_CATEGORY_CLASS(ClassName) \
    class ClassName : public Object \
    { \
        DECLARE_OBJECT_CLASS(ClassName, Object) \
    public: \
        ClassName(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {} \
        void AwakeAfterLoad(AwakeFromLoadMode mode) override { AwakeJournal().push_back(GetInstanceID()); } \
    };
DECLARE_PERSIST_CATEGORY_CLASS(PersistTestTransform)
DECLARE_PERSIST_CATEGORY_CLASS(PersistTestShader)
DECLARE_PERSIST_CATEGORY_CLASS(PersistTestMaterial)

class PersistentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    PersistTestAsset* NewAsset(SInt32 value);
    // A temporary folder, removed afterwards.
    core::string TempPath(const char* name);
    static void FillAsset(PersistTestAsset& asset, SInt32 value);
    static void ExpectSameFields(const PersistTestAsset& a, const PersistTestAsset& b);
    // Opens bytes as a serialized file; the result code goes to *result.
    static SerializedFile* OpenBytes(const dynamic_array<UInt8>& bytes, int* result, UInt32 options = 0);

    TempFolder m_TempFolder{ "persistent" };
};

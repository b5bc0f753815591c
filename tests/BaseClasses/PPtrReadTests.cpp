#include "ObjectModelFixture.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PersistentReferenceRemapper.h"
#include "tests/Support/StoredForm.h"

namespace
{
// A stored reference as files may hold it: both fields, or one of them.
struct StoredReference
{
    SInt32 m_FileID = 0;
    SInt64 m_PathID = 0;
    bool withFileID = true;
    bool withPathID = true;
    DECLARE_SERIALIZE_NO_PPTR(StoredReference)
};
template<class TransferFunction>
void StoredReference::Transfer(TransferFunction& transfer)
{
    if (withFileID)
        transfer.Transfer(m_FileID, "m_FileID");
    if (withPathID)
        transfer.Transfer(m_PathID, "m_PathID");
}

// A stored object with one kept and one resolved reference of that form.
struct StoredHolder
{
    StoredReference m_Kept;
    StoredReference m_Resolved;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Kept, "m_Kept", "PPtr<TestAsset>");
        transfer.TransferWithTypeString(m_Resolved, "m_Resolved", "PPtr<TestAsset>");
    }
};

struct Holder
{
    PPtr<TestAsset> m_Kept;
    DirectPPtr<TestAsset> m_Resolved;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Kept, "m_Kept");
        transfer.Transfer(m_Resolved, "m_Resolved");
    }
};

// Path id p of the file being read is instance id p.
class ThisFileRemapper : public PersistentReferenceRemapper
{
public:
    SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID) override { return fileID == 0 ? static_cast<SInt32>(pathID) : 0; }
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID) override
    {
        fileID = 0;
        pathID = instanceID;
    }
};

// Reads the stored form, through its own tree, into a holder whose
// references name the given object beforehand.
Holder ReadStored(const StoredReference& reference, TestAsset* before, TransferInstructionFlags flags)
{
    StoredHolder stored{ reference, reference };
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "Holder", tree, bytes);
    Holder holder{ PPtr<TestAsset>(before), DirectPPtr<TestAsset>(before) };
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader(flags);
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    reader.TransferRoot(holder, "Holder");
    reader.End();
    EXPECT_FALSE(reader.IsCorrupted());
    return holder;
}

class PPtrReadTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Start();
        SetPersistentReferenceRemapper(&m_Remapper);
    }
    void TearDown() override
    {
        SetPersistentReferenceRemapper(nullptr);
        ObjectModelTest::TearDown();
    }
    ThisFileRemapper m_Remapper;
};
}

TEST_F(PPtrReadTest, ReferencesReadThroughTheStoredTree)
{
    // An object of the file (path id 4001) and a run-time one that the
    // holder names before each read.
    TestAsset* stored = static_cast<TestAsset*>(Object::Produce(nullptr, TypeOf<TestAsset>(), 4001, kMemBaseObject, kCreateObjectDefault));
    TestAsset* before = static_cast<TestAsset*>(Object::Produce(TypeOf<TestAsset>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, stored);

    // {file id, path id}, either field left out of the stored tree.
    auto reference = [](bool withFileID, SInt32 fileID, bool withPathID, SInt64 pathID) {
        StoredReference r;
        r.m_FileID = fileID;
        r.m_PathID = pathID;
        r.withFileID = withFileID;
        r.withPathID = withPathID;
        return r;
    };
    const TransferInstructionFlags inFile = kReadWriteFromSerializedFile, outside = kNoTransferInstructionFlags;
    const SInt32 id = stored->GetInstanceID();
    const struct
    {
        const char* what;
        Holder read;
        TestAsset* expected;
    } cases[] = {
        { "file: both fields", ReadStored(reference(true, 0, true, 4001), before, inFile), stored },
        // A missing path id is 0: the null reference, whatever the file id.
        { "file: no m_PathID", ReadStored(reference(true, 0, false, 0), before, inFile), nullptr },
        // A missing file id is 0: the file being read.
        { "file: no m_FileID", ReadStored(reference(false, 0, true, 4001), before, inFile), stored },
        // Outside a file the file id is the instance id; the path id is unused.
        { "outside: both fields", ReadStored(reference(true, id, true, 77), before, outside), stored },
        { "outside: no m_PathID", ReadStored(reference(true, id, false, 0), before, outside), stored },
        // A missing instance id is 0: the null reference, not the old target.
        { "outside: no m_FileID", ReadStored(reference(false, 0, true, 77), before, outside), nullptr },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, c.read.m_Kept.Dereference()) << c.what;
        EXPECT_EQ(c.expected ? c.expected->GetInstanceID() : 0, c.read.m_Kept.GetInstanceID()) << c.what;
        EXPECT_EQ(c.expected, c.read.m_Resolved.Get()) << c.what;
    }
}

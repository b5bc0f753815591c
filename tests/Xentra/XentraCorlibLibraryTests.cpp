// The core library's streams, binary encoding, keyed table, queue, monitors
// and threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibCollections.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraCorlibThreading.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "tests/Support/LogCapture.h"

namespace
{
namespace fs = std::filesystem;

// Runs the test's call inside a managed frame, as script code runs.
std::function<void()> s_Call;
// Registered as the static Run method of CallHost. An invoke takes a managed method, not a C++
// closure, so the closure travels through s_Call, which holds one call at a time.
void RunCall() { s_Call(); }
// Has no state of its own: it gives the runtime a class on which to find Run, which is invoked
// without an instance.
class CallHost : public XentraObject
{
};

class MonitorWorker;
// Declared here because OpenTestAssembly takes its address, while its body needs MonitorWorker and
// DepthWaiter complete and so comes after them.
void RegisterLibraryTestAssembly(XentraImage* image);

// Can be called from any helper or test that needs the classes below; repeated calls do nothing
// more.
void OpenTestAssembly()
{
    // A local static's initializer runs once per process. The declaration has to come before the
    // open, which asks for the assembly by its name without the .dll ending.
    static bool opened = [] {
        xentra_declare_assembly("LibraryTests.dll", &RegisterLibraryTestAssembly);
        return xentra_domain_assembly_open(xentra_domain_get(), "LibraryTests") != nullptr;
    }();
    (void)opened;
}

// The managed exception a call raised, by class name; "" when none.
template<class F>
std::string RaisedBy(F&& call)
{
    // The CallHost binding read below is filled by the assembly's registration, so the assembly
    // has to be open first.
    OpenTestAssembly();
    // Copies the closure, but what it captured by reference stays the test's own. That holds
    // because the invoke ends before this function returns.
    s_Call = call;
    XentraException* raised = nullptr;
    // The target and the arguments are null because RunCall is a free function without parameters.
    // A managed exception comes back in raised instead of unwinding through the test.
    xentra_runtime_invoke(XentraClassBinding<CallHost>::klass->FindMethod("Run", 0), nullptr, nullptr, &raised);
    // Drops the closure, so that no references to the test's locals outlive the call.
    s_Call = nullptr;
    // The bare class name, without its namespace, is what the tests compare with.
    return raised ? raised->GetClass()->GetName() : "";
}

// Copies from the start of the stream up to its length, whatever its position is, so a test can
// look at the bytes without moving the stream.
std::vector<uint8_t> BytesOf(XentraMemoryStream* s)
{
    return std::vector<uint8_t>(s->Bytes(), s->Bytes() + s->get_Length());
}

// Copies the bytes into a managed array and reads from a non-writable stream over it. The reader
// starts at offset 0 and is independent of any stream the bytes came from.
XentraBinaryReader* ReaderOver(const std::vector<uint8_t>& bytes)
{
    XentraArray* a = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(a->GetElements(), bytes.data(), bytes.size());
    return XentraBinaryReader::New(XentraMemoryStream::NewOver(a, 0, static_cast<int32_t>(bytes.size()), false));
}

class XentraLibrary : public ::testing::Test
{
protected:
    // Some tests create managed objects before their first RaisedBy, so the domain is asked for
    // here rather than left to OpenTestAssembly.
    void SetUp() override { xentra_domain_get(); }
};
} // namespace

TEST_F(XentraLibrary, BinaryEncodingIsLittleEndianWithSevenBitLengths)
{
    XentraMemoryStream* stream = XentraMemoryStream::New();
    XentraBinaryWriter* w = XentraBinaryWriter::New(stream);
    w->WriteInt32(1);
    w->WriteBool(true);
    w->WriteBool(false);
    w->WriteString(xentra_string_new("h\xC3\xA9"));
    w->WriteSingle(1.5f);
    // The string's prefix is 3, not 2, since it counts UTF-8 bytes: one for h and two for the
    // accented letter. The float 1.5 is 0x3FC00000, which written low byte first gives 0, 0, 0xC0,
    // 0x3F.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 3, 'h', 0xC3, 0xA9, 0, 0, 0xC0, 0x3F}), BytesOf(stream));

    // Lengths of 127, 128 and 16384 bytes take one, two and three bytes.
    struct Case
    {
        int32_t length;
        // Seven bits go in each byte, lowest group first, and the high bit says that another byte
        // follows. For 128 the low seven bits are 0, giving 0x80, and the remaining 1 gives 0x01;
        // 16384 is 1 shifted by 14, so two empty groups come before the 1.
        std::vector<uint8_t> prefix;
    } cases[] = {{127, {0x7F}}, {128, {0x80, 0x01}}, {16384, {0x80, 0x80, 0x01}}};
    for (const Case& c : cases)
    {
        XentraMemoryStream* s = XentraMemoryStream::New();
        XentraBinaryWriter::New(s)->WriteUtf8(std::string(static_cast<size_t>(c.length), 'x').c_str());
        std::vector<uint8_t> bytes = BytesOf(s);
        // Asserted rather than expected, because the comparison below reads prefix.size() bytes
        // from the vector.
        ASSERT_EQ(c.prefix.size() + static_cast<size_t>(c.length), bytes.size());
        // Compares the prefix alone; the letters after it are covered by reading the string back.
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        // ASCII comes back letter for letter.
        EXPECT_EQ(std::string(static_cast<size_t>(c.length), 'x'), std::string(ReaderOver(bytes)->ReadUtf8().c_str())) << c.length;
        // A managed string writes the same bytes.
        XentraMemoryStream* managed = XentraMemoryStream::New();
        XentraBinaryWriter::New(managed)->WriteString(xentra_string_new(std::string(static_cast<size_t>(c.length), 'x').c_str()));
        EXPECT_EQ(bytes, BytesOf(managed)) << c.length;
    }

    // ASCII that runs into other letters, short and long, comes back whole.
    for (const std::string& text : {std::string("Shell\xC3\xA9s"), std::string(600, 'x') + "\xC3\xA9", std::string(600, 'x')})
    {
        XentraMemoryStream* s = XentraMemoryStream::New();
        XentraBinaryWriter::New(s)->WriteUtf8(text.c_str());
        EXPECT_EQ(text, std::string(ReaderOver(BytesOf(s))->ReadUtf8().c_str())) << text.size();
    }

    // Strings round the short-string buffers (128 units, 512 bytes) come
    // back unit for unit: two- and four-byte sequences, a surrogate pair.
    for (int units : {127, 128, 129, 300})
    {
        // Three steps of the pattern add four units and seven bytes (2 + 1 + 4). At 300 units that
        // is 75 rounds and 525 bytes, past the byte buffer as well as the unit buffer.
        std::u16string text;
        for (int i = 0; text.size() < static_cast<size_t>(units); ++i)
            text += i % 3 == 0 ? std::u16string(u"\u00E9") : i % 3 == 1 ? std::u16string(u"x") : std::u16string(u"\U0001F600");
        // The last step can add two units and overshoot by one. For 127 units, 31 rounds give 124,
        // the next two letters 126 and the pair 128, so the cut goes through the pair.
        text.resize(static_cast<size_t>(units));
        // The mask picks out the high surrogates 0xD800 to 0xDBFF. A half left alone by the cut
        // has no UTF-8 form and could not come back unchanged, so a plain letter takes its place.
        if ((text.back() & 0xFC00) == 0xD800)
            text.back() = u'y';
        XentraMemoryStream* s = XentraMemoryStream::New();
        XentraBinaryWriter::New(s)->WriteString(xentra_string_new_utf16(text.data(), units));
        XentraString* back = ReaderOver(BytesOf(s))->ReadString();
        // The length counts UTF-16 units. It is asserted because the next line builds a string
        // from that many units of the result.
        ASSERT_EQ(units, back->GetLength());
        EXPECT_EQ(text, std::u16string(back->GetChars(), back->GetChars() + units)) << units;
    }

    // Reads the fields of the first stream in the order they were written, as the format carries
    // no types. The string written by WriteString is read by ReadUtf8, so both must agree on the
    // prefix.
    XentraBinaryReader* r = ReaderOver(BytesOf(stream));
    EXPECT_EQ(1, r->ReadInt32());
    EXPECT_TRUE(r->ReadBoolean());
    EXPECT_FALSE(r->ReadBoolean());
    EXPECT_EQ("h\xC3\xA9", std::string(r->ReadUtf8().c_str()));
    EXPECT_EQ(1.5f, r->ReadSingle());
    // The fields above used up all 14 bytes, so even a one-byte read is past the end.
    EXPECT_EQ("EndOfStreamException", RaisedBy([&] { r->ReadBoolean(); }));
}

TEST_F(XentraLibrary, DamagedStringLengthsAreInputErrors)
{
    // Four bytes of 0xFF supply 28 one-bits, and the fifth byte supplies the rest. There 0x0F
    // fills bits 28 to 31 and makes -1, while 0x10 would set bit 32, which a 32-bit count does not
    // have. The last row promises a further prefix byte that is not there.
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* raised;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "IOException"},         // -1: a negative count
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, "FormatException"},     // more than 32 bits
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "FormatException"}, // a sixth byte
        {{0x05, 'a', 'b'}, "EndOfStreamException"},               // shorter than its count
        {{0x80}, "EndOfStreamException"},
    };
    for (const Case& c : cases)
    {
        // Made outside the closure so that the stream's position can still be asked for after the
        // raise.
        XentraBinaryReader* reader = ReaderOver(c.bytes);
        EXPECT_EQ(c.raised, RaisedBy([&] { reader->ReadString(); })) << c.raised;
        // A string cut short takes what is left of the stream.
        if (c.bytes.size() == 3)
            EXPECT_EQ(3, reader->get_BaseStream()->get_Position());
    }
    // Ill-formed UTF-8 decodes to replacement characters.
    XentraString* s = ReaderOver({2, 0xC3, 'a'})->ReadString();
    // 0xC3 announces a continuation byte, and the letter a is not one. The lead byte is replaced
    // by itself and the letter is kept, so two bytes give two units.
    ASSERT_EQ(2, s->GetLength());
    EXPECT_EQ(u'\uFFFD', s->GetChars()[0]);
    EXPECT_EQ(u'a', s->GetChars()[1]);
}

TEST_F(XentraLibrary, MemoryStreamGrowsAndAStreamOverAnArrayStaysFixed)
{
    XentraMemoryStream* s = XentraMemoryStream::New();
    std::vector<uint8_t> data(1000, 7);
    s->WriteBytes(data.data(), 1000);
    EXPECT_EQ(1000, s->get_Length());
    // Moving past the end is allowed on a stream that can grow. The length changes with the write
    // that follows: one byte at 2000 makes it 2001.
    s->set_Position(2000);
    s->WriteBytes(data.data(), 1);
    EXPECT_EQ(2001, s->get_Length());
    EXPECT_EQ(0, s->Bytes()[1500]); // the gap is zero-filled
    s->SetLength(10);
    // The position was 2001 after the write; cutting the stream below it pulls it back to the new
    // end.
    EXPECT_EQ(10, s->get_Position());

    XentraArray* backing = xentra_array_new(xentra_core_classes().byte, 8);
    // Offset 2 and count 4 make a window on the middle of the 8-byte array, and the final false
    // makes it read-only.
    XentraMemoryStream* fixed = XentraMemoryStream::NewOver(backing, 2, 4, false);
    EXPECT_EQ(4, fixed->get_Length());
    EXPECT_FALSE(fixed->get_CanWrite());
    EXPECT_EQ("NotSupportedException", RaisedBy([&] { fixed->WriteBytes(data.data(), 1); }));
    // GetBuffer is refused for this stream, though its bytes can be read.
    EXPECT_EQ("UnauthorizedAccessException", RaisedBy([&] { fixed->GetBuffer(); }));
    // A window of 4 from offset 6 would end at 10, beyond the array's 8 bytes.
    EXPECT_EQ("ArgumentException", RaisedBy([&] { XentraMemoryStream::NewOver(backing, 6, 4, false); }));
}

// A one-byte field writes and reads as any write and read of one byte: over
// a byte mid-stream, at the end, past it (the gap zero-filled), into a full
// fixed stream, into a closed one; and reads up to the end.
TEST_F(XentraLibrary, OneByteFieldsWriteAndReadAsAnyByte)
{
    struct Case
    {
        const char* what;
        // A fixed stream is a writable one over a 3-byte array, so it can be overwritten but not
        // extended. A closed one is closed just before the write.
        bool fixed, closed;
        int32_t position;
        std::vector<uint8_t> bytes;
        // An empty name means that the write succeeds.
        const char* raised;
    } cases[] = {
        {"mid-stream", false, false, 1, {1, 9, 3}, ""},
        {"at the end", false, false, 3, {1, 2, 3, 9}, ""},
        {"past the end", false, false, 5, {1, 2, 3, 0, 0, 9}, ""},
        {"fixed, mid-stream", true, false, 2, {1, 2, 9}, ""},
        {"fixed, full", true, false, 3, {1, 2, 3}, "NotSupportedException"},
        {"closed", false, true, 1, {1, 2, 3}, "ObjectDisposedException"},
    };
    for (const Case& c : cases)
    {
        XentraMemoryStream* s = XentraMemoryStream::New();
        if (c.fixed)
        {
            XentraArray* backing = xentra_array_new(xentra_core_classes().byte, 3);
            // Writable, unlike the streams of ReaderOver, so a refused write here comes from the
            // lack of room.
            s = XentraMemoryStream::NewOver(backing, 0, 3, true);
        }
        const uint8_t start[] = {1, 2, 3};
        s->WriteBytes(start, 3);
        // The writer is made and the position set while the stream is still open, so that the
        // write itself is what meets the closed stream.
        XentraBinaryWriter* w = XentraBinaryWriter::New(s);
        s->set_Position(c.position);
        if (c.closed)
            s->Close();
        EXPECT_EQ(c.raised, RaisedBy([&] { w->WriteByte(9); })) << c.what;
        // The checks below ask the stream for its bytes and position, so a closed one is left out.
        if (c.closed)
            continue;
        EXPECT_EQ(c.bytes, BytesOf(s)) << c.what;
        // The first character of the name is zero when nothing is raised. A successful write moves
        // on by one, from 5 to 6 past the end; a refused one leaves the position alone, at 3 for
        // the full stream.
        EXPECT_EQ(c.raised[0] ? c.position : c.position + 1, s->get_Position()) << c.what;
    }

    XentraMemoryStream* s = XentraMemoryStream::New();
    // The 2 at the end shows that any nonzero byte reads as true, not just 1.
    const uint8_t bytes[] = {0, 7, 2};
    s->WriteBytes(bytes, 3);
    s->set_Position(0);
    XentraBinaryReader* r = XentraBinaryReader::New(s);
    EXPECT_FALSE(r->ReadBoolean());
    EXPECT_EQ(7, r->ReadByte());
    EXPECT_TRUE(r->ReadBoolean());
    EXPECT_EQ(3, s->get_Position());
    EXPECT_EQ("EndOfStreamException", RaisedBy([&] { r->ReadByte(); }));
    // The failed read has not moved the position.
    EXPECT_EQ(3, s->get_Position());
    // Two bytes are left after position 1, so the raise that follows comes from the closing and
    // not from the end of the stream.
    s->set_Position(1);
    s->Close();
    EXPECT_EQ("ObjectDisposedException", RaisedBy([&] { r->ReadBoolean(); }));
}

TEST_F(XentraLibrary, FileStreamWritesThroughItsBufferAndTruncates)
{
    // A writable array, because mkdtemp replaces the X's in place; the name it leaves there is
    // used for the rest of the test.
    char pattern[] = "/tmp/velmo-xentra-io-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = std::string(pattern) + "/a/b";
    // Creates both missing levels, a and a/b, in one call.
    XentraDirectory::CreateDirectory(folder.c_str());
    const std::string path = folder + "/file.bin";
    EXPECT_FALSE(XentraFile::Exists(path.c_str()));
    // The folder exists and the file does not; with the folder missing as well, the next check
    // expects a different exception.
    EXPECT_EQ("FileNotFoundException", RaisedBy([&] { XentraFileStream::Open(path.c_str(), kXentraFileOpen, kXentraFileRead, 0, 8); }));
    EXPECT_EQ("DirectoryNotFoundException",
              RaisedBy([&] { XentraFileStream::Open((folder + "/none/x").c_str(), kXentraFileOpen, kXentraFileRead, 0, 8); }));

    XentraFileStream* f = XentraFileStream::Open(path.c_str(), kXentraFileOpenOrCreate, kXentraFileReadWrite, kXentraShareRead, 8);
    std::vector<uint8_t> data(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    // Three bytes fit in the 8-byte buffer. They must reach the file ahead of the 17 that follow,
    // or the read below would find the bytes out of order.
    f->WriteBytes(data.data(), 3);  // buffered
    f->WriteBytes(data.data() + 3, 17); // larger than the buffer: written at once
    EXPECT_EQ(20, f->get_Length());
    f->FlushToDisk(true);
    f->set_Position(0);
    XentraArray* back = xentra_array_new(xentra_core_classes().byte, 32);
    // Asks for 32 bytes and gets the 20 there are: a read at the end comes up short instead of
    // raising.
    EXPECT_EQ(20, f->Read(back, 0, 32));
    EXPECT_EQ(0, std::memcmp(back->GetElements(), data.data(), 20));
    f->SetLength(5);
    f->Close();
    // A second close is harmless, while other use of the closed stream raises, as checked below.
    f->Close();
    EXPECT_EQ(5u, fs::file_size(path));
    EXPECT_EQ("ObjectDisposedException", RaisedBy([&] { f->get_Length(); }));
    // A rename replaces the target in one step.
    std::ofstream(folder + "/other") << "xyz";
    // The temporary stream above is destroyed at the end of its statement, so its three bytes are
    // in the file before the rename.
    XentraFile::Move((folder + "/other").c_str(), path.c_str());
    // The target held 5 bytes; 3 shows that it now has the other file's content.
    EXPECT_EQ(3u, fs::file_size(path));
    EXPECT_FALSE(XentraFile::Exists((folder + "/other").c_str()));
    EXPECT_FALSE(XentraFile::Exists("  "));
    // A stream dropped without a close writes what its buffer holds when it
    // is finalized.
    XentraFileStream* dropped = XentraFileStream::Open(path.c_str(), kXentraFileCreate, kXentraFileWrite, 0, 8);
    dropped->WriteBytes(data.data(), 3);
    // Opening with Create emptied the 3-byte file, and the new bytes still sit in the 8-byte
    // buffer.
    EXPECT_EQ(0u, fs::file_size(path));
    dropped->Finalize();
    EXPECT_EQ(3u, fs::file_size(path));
    fs::remove_all(pattern);
}

TEST_F(XentraLibrary, TableKeepsInsertionOrderAndComparesKeysByValue)
{
    XentraHashtable* t = XentraHashtable::New();
    std::vector<XentraObject*> values;
    for (int i = 0; i < 40; ++i)
    {
        XentraObject* v = xentra_object_new(xentra_core_classes().object);
        values.push_back(v);
        // Forty entries make the table grow while the order and the values have to hold.
        t->Add(xentra_string_new(("key" + std::to_string(i)).c_str()), v);
    }
    EXPECT_EQ(40, t->get_Count());
    EXPECT_EQ(values[17], t->get_Item(xentra_string_new("key17"))); // another string of the same text
    // Add refuses a key that is present, even with a null value.
    EXPECT_EQ("ArgumentException", RaisedBy([&] { t->Add(xentra_string_new("key3"), nullptr); }));
    // The index i runs over slots, not all of which need hold an entry, so n counts the live ones
    // apart. The n-th live entry must be the n-th value added.
    for (int i = 0, n = 0; i < t->EntryLimit(); ++i)
        if (t->IsEntry(i))
        {
            EXPECT_EQ(values[static_cast<size_t>(n++)], t->ValueAt(i));
        }
    EXPECT_TRUE(t->Remove(xentra_string_new("key0")));
    EXPECT_FALSE(t->Remove(xentra_string_new("key0")));
    // A missing key gives null and does not raise; a null key does, further down.
    EXPECT_EQ(nullptr, t->get_Item(xentra_string_new("key0")));
    EXPECT_EQ(39, t->get_Count());

    int32_t seven = 7, eight = 8;
    t->set_Item(xentra_value_box(xentra_core_classes().int32, &seven), values[0]);
    // Boxed anew, so the key is another object with the same number, and is found by its value.
    EXPECT_EQ(values[0], t->get_Item(xentra_value_box(xentra_core_classes().int32, &seven)));
    EXPECT_EQ(nullptr, t->get_Item(xentra_value_box(xentra_core_classes().int32, &eight)));
    EXPECT_EQ("ArgumentNullException", RaisedBy([&] { t->get_Item(nullptr); }));
    t->Clear();
    EXPECT_EQ(0, t->get_Count());
}

TEST_F(XentraLibrary, QueueIsFirstInFirstOutAcrossGrowth)
{
    // Room for two, so that the items below force growth.
    XentraQueue* q = XentraQueue::New(2);
    std::vector<XentraObject*> items;
    for (int i = 0; i < 10; ++i)
        items.push_back(xentra_object_new(xentra_core_classes().object));
    q->Enqueue(items[0]);
    q->Enqueue(items[1]);
    EXPECT_EQ(items[0], q->Dequeue()); // the head moves, so the next growth wraps
    for (int i = 2; i < 10; ++i)
        q->Enqueue(items[static_cast<size_t>(i)]);
    // One item was taken before the eight were added, so items 1 to 9 are left, in their original
    // order.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(items[static_cast<size_t>(i)], q->Dequeue());
    EXPECT_EQ("InvalidOperationException", RaisedBy([&] { q->Dequeue(); }));
}

namespace
{
// A worker that waits on its owner's monitor for a go and counts.
class MonitorWorker : public XentraObject
{
public:
    // The monitor of this object guards go and done. Three threads run the same worker, so these
    // fields are shared between them.
    XentraObject* lockObject = nullptr;
    int32_t go = 0;
    int32_t done = 0;
    bool raise = false;

    void Run()
    {
        {
            // The scope ends before the raise below, so the exception leaves the thread with the
            // monitor already released.
            XentraMonitorScope held(lockObject);
            // Tested again after each wake-up, since another worker's PulseAll also wakes this
            // one.
            while (go == 0)
                XentraMonitor::Wait(lockObject);
            ++done;
            XentraMonitor::PulseAll(lockObject);
        }
        if (raise)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, "worker failed"));
    }
};

// Waits on its owner's monitor holding it twice, for a round of the test
// to begin, each of three rounds; what the monitor raises in it is logged
// as the thread's unhandled exception.
class DepthWaiter : public XentraObject
{
public:
    XentraObject* lockObject = nullptr;
    int32_t count = 0; // waiters in the test
    int32_t go = 0;    // rounds begun
    // Like done, a running total over the rounds: with 20 waiters it reaches 20, 40 and 60.
    int32_t ready = 0;
    int32_t done = 0;

    void Run()
    {
        for (int32_t round = 0; round < 3; ++round)
        {
            XentraMonitor::Enter(lockObject);
            // The second Enter makes the depth two. Wait has to give up both, or no other thread
            // could get in to raise go.
            XentraMonitor::Enter(lockObject);
            ++ready;
            XentraMonitor::PulseAll(lockObject);
            // Rounds count from 0 here and go from 1 in the test, so round 0 waits until go is 1.
            while (go <= round)
                XentraMonitor::Wait(lockObject);
            ++done;
            XentraMonitor::Exit(lockObject);
            XentraMonitor::PulseAll(lockObject); // still held once: raises if Wait lost the depth
            XentraMonitor::Exit(lockObject);
        }
    }
};

// Opens the assembly before reading the binding. The depth test calls it for that effect and then
// takes the class of DepthWaiter.
XentraClass* WorkerClass()
{
    OpenTestAssembly();
    return XentraClassBinding<MonitorWorker>::klass;
}
void RegisterLibraryTestAssembly(XentraImage* image)
{
    // Run is a free function here and so is invoked without a target; the two workers register
    // member functions, which run on the object their delegate holds.
    XentraClassBuilder<CallHost, XentraObject>(image, "LibraryTests", "CallHost").Method("Run", &RunCall);
    XentraClassBuilder<MonitorWorker, XentraObject>(image, "LibraryTests", "MonitorWorker")
        .Field("lockObject", &MonitorWorker::lockObject)
        .Method("Run", &MonitorWorker::Run);
    XentraClassBuilder<DepthWaiter, XentraObject>(image, "LibraryTests", "DepthWaiter").Method("Run", &DepthWaiter::Run);
}
} // namespace

TEST_F(XentraLibrary, ThreadsWaitOnMonitorsAndAnEscapingExceptionEndsOnlyTheThread)
{
    XentraClass* k = WorkerClass();
    ASSERT_NE(nullptr, k);
    MonitorWorker* w = static_cast<MonitorWorker*>(xentra_object_new(k));
    w->lockObject = xentra_object_new(xentra_core_classes().object);
    w->raise = true;
    // One delegate bound to one worker serves all three threads, which is why done can reach 3.
    XentraDelegate* start = xentra_delegate_new(XentraClassBinding<XentraThreadStart>::klass, w, k->FindMethod("Run", 0));
    ASSERT_NE(nullptr, start);
    std::vector<XentraManagedThread*> threads;
    for (int i = 0; i < 3; ++i)
    {
        XentraManagedThread* t = XentraManagedThread::New(start);
        // The name turns up in the log line that is counted at the end.
        t->set_Name(xentra_string_new(("Library Worker " + std::to_string(i)).c_str()));
        t->set_IsBackground(true);
        t->Start();
        threads.push_back(t);
    }
    EXPECT_EQ("ThreadStateException", RaisedBy([&] { threads[0]->Start(); }));
    EXPECT_EQ("SynchronizationLockException", RaisedBy([&] { XentraMonitor::Exit(w->lockObject); }));
    // Capturing starts before go is set. Until then the workers cannot leave their wait loop, so
    // none of the three exceptions is missed.
    LogCapture::Scope log;
    {
        XentraMonitorScope held(w->lockObject);
        w->go = 1;
        XentraMonitor::PulseAll(w->lockObject);
        // Waiting lets go of the monitor, which the workers need to wake up and count.
        while (w->done < 3)
            XentraMonitor::Wait(w->lockObject);
    }
    // The workers count first and raise afterwards, so done being 3 does not mean the exceptions
    // are logged; the joins make sure of that.
    for (XentraManagedThread* t : threads)
        t->Join();
    EXPECT_EQ(3, w->done);
    EXPECT_EQ(3, LogCapture::Count("Unhandled exception in thread \"Library Worker"));
    // A process pinned to some processors (taskset) reports those only.
    EXPECT_EQ(GetProcessorCount(), XentraManagedThread::GetProcessorCount());
    EXPECT_GE(XentraManagedThread::GetProcessorCount(), 1);
}

// Twenty threads wait holding the monitor twice; each round the main thread
// pulses them all while holding it. Every pulsed thread runs only once the
// monitor is free, takes its depth back, and the next round's waits reuse
// the monitor's waiter records.
TEST_F(XentraLibrary, PulsedWaitersRunAfterTheMonitorIsFreeAndTakeTheirDepthBack)
{
    ASSERT_NE(nullptr, WorkerClass());
    XentraClass* k = XentraClassBinding<DepthWaiter>::klass;
    DepthWaiter* w = static_cast<DepthWaiter*>(xentra_object_new(k));
    w->lockObject = xentra_object_new(xentra_core_classes().object);
    w->count = 20;
    XentraDelegate* start = xentra_delegate_new(XentraClassBinding<XentraThreadStart>::klass, w, k->FindMethod("Run", 0));
    ASSERT_NE(nullptr, start);
    // Unpulsed, a timed wait ends false and gives the depth back.
    bool signalled = true;
    // Both Exits have to succeed for the empty name, so the timed wait must have restored a depth
    // of two. The flag starts true, so false can only come from Wait.
    EXPECT_EQ("", RaisedBy([&] {
        XentraMonitor::Enter(w->lockObject);
        XentraMonitor::Enter(w->lockObject);
        signalled = XentraMonitor::Wait(w->lockObject, 5);
        XentraMonitor::Exit(w->lockObject);
        XentraMonitor::Exit(w->lockObject);
    }));
    EXPECT_FALSE(signalled);
    // A third Exit raises, so the depth was not more than two either.
    EXPECT_EQ("SynchronizationLockException", RaisedBy([&] { XentraMonitor::Exit(w->lockObject); }));
    LogCapture::Scope log;
    std::vector<XentraManagedThread*> threads;
    for (int i = 0; i < w->count; ++i)
    {
        XentraManagedThread* t = XentraManagedThread::New(start);
        t->set_Name(xentra_string_new(("Depth Waiter " + std::to_string(i)).c_str()));
        t->Start();
        threads.push_back(t);
    }
    for (int32_t round = 1; round <= 3; ++round)
    {
        XentraMonitorScope held(w->lockObject);
        // A waiter counts itself ready while holding the monitor and gives it up first in Wait.
        // Once this thread holds the monitor and sees the full count, every waiter is therefore
        // waiting, and the pulse reaches them all.
        while (w->ready < w->count * round)
            XentraMonitor::Wait(w->lockObject);
        w->go = round;
        XentraMonitor::PulseAll(w->lockObject);
        // Still the total of the rounds before, 20 in round 2, though all have been pulsed.
        EXPECT_EQ(w->count * (round - 1), w->done); // none runs while this thread holds the monitor
        // This thread's own Wait is what frees the monitor for the pulsed threads.
        while (w->done < w->count * round)
            XentraMonitor::Wait(w->lockObject);
    }
    for (XentraManagedThread* t : threads)
        t->Join();
    EXPECT_EQ(w->count * 3, w->done);
    // A waiter that had lost its depth would have raised at its second PulseAll or at its last
    // Exit and been logged here.
    EXPECT_EQ(0, LogCapture::Count("Unhandled exception in thread"));
}

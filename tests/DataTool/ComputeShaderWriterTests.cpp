// The data tool's built-in compute shader records: kernels built from one
// text with their defines, in the description's order, and descriptions
// that cannot make a record refused with the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Tools/velmo-data/ComputeShaderWriter.h"
#include "tests/Support/TempFolder.h"

namespace compute_shader_writer_tests
{

namespace
{
// The file is closed when the statement ends, so it can be read at once, and binary mode writes
// the bytes unchanged.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The string at `at` of the record (length, bytes, padding); `at` moves past it.
std::string StringAt(const std::vector<uint8_t>& record, size_t& at)
{
    // Copied out with memcpy, since a byte vector gives no promise that the position suits an
    // int32_t.
    int32_t length = 0;
    std::memcpy(&length, record.data() + at, 4);
    std::string text(reinterpret_cast<const char*>(record.data() + at + 4), (size_t)length);
    // The length is rounded up to a multiple of four: "k" moves the position by 4 + 4 = 8, a text
    // of four bytes also by 8, and one of five by 12. The text must be taken before this line, as
    // it is found through the old position.
    at += 4 + (((size_t)length + 3) & ~size_t(3));
    return text;
}
} // namespace

TEST(ComputeShaderWriter, KernelsGetTheirDefinesInOrder)
{
    TempFolder folder("compute-writer");
    Write(folder / "k.glsl", "void main() {}\n");
    Write(folder / "k.json", R"({ "name": "k", "glsl": { "gles3": "k.glsl" }, "buffers": { "g_Out": 3 },
        "kernels": [ { "name": "A", "defines": { "X": 1 } }, { "name": "B", "defines": { "X": 2, "Y": -1 } } ] })");
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(WriteComputeShaderRecord(folder / "k.json", record, error)) << error;
    // The record is walked from its start with no index to jump by. Each step has to skip exactly
    // the bytes of its field, or all the later strings are read from the wrong place; a change to
    // the layout therefore shows up here.
    size_t at = 0;
    EXPECT_EQ("k", StringAt(record, at));
    int32_t header[4];
    std::memcpy(header, record.data() + at, 16); // variants, renderer, level, kernels
    EXPECT_EQ(1, header[0]);
    // The "gles3" key of the description becomes renderer 11.
    EXPECT_EQ(11, header[1]);
    EXPECT_EQ(2, header[3]);
    at += 16;
    EXPECT_EQ("A", StringAt(record, at));
    EXPECT_EQ("#version 310 es\n#define X 1\nvoid main() {}\n", StringAt(record, at));
    at += 4; // one buffer
    EXPECT_EQ("g_Out", StringAt(record, at));
    // Two four-byte numbers: the binding, and a count of zero. The next kernel starts directly
    // after them.
    at += 8; // its binding, no values
    EXPECT_EQ("B", StringAt(record, at));
    // X comes before Y as in the description. A negative value is written as it is, without
    // parentheses.
    EXPECT_EQ("#version 310 es\n#define X 2\n#define Y -1\nvoid main() {}\n", StringAt(record, at));
}

TEST(ComputeShaderWriter, MalformedDescriptionsAreRefused)
{
    TempFolder folder("compute-writer-bad");
    Write(folder / "k.glsl", "void main() {}\n");
    // The two bytes above 0x7F are inside a GLSL comment and would not affect the program, but the
    // text must be refused all the same.
    Write(folder / "wide.glsl", "void main() { /* \xc3\xa9 */ }\n");
    // Each row has a single fault and a part of the message that must name it. A define of "1" in
    // quotes is refused, since only a JSON number counts as whole; two kernels with the same name
    // are refused as well.
    const struct
    {
        const char* description;
        const char* reason;
    } cases[] = {
        {R"([1])", "not a JSON object"},
        {R"({ "glsl": { "gles3": "k.glsl" }, "kernels": [ { "name": "A" } ] })", "\"name\""},
        {R"({ "name": "k", "glsl": { "gles3": "missing.glsl" }, "kernels": [ { "name": "A" } ] })", "cannot be read"},
        {R"({ "name": "k", "glsl": { "gles3": "wide.glsl" }, "kernels": [ { "name": "A" } ] })", "not ASCII"},
        {R"({ "name": "k", "glsl": { "gles3": "k.glsl" }, "kernels": [] })", "at least one kernel"},
        {R"({ "name": "k", "glsl": { "gles3": "k.glsl" }, "kernels": [ { "name": "A" }, { "name": "A" } ] })", "of its own"},
        {R"({ "name": "k", "glsl": { "gles3": "k.glsl" }, "kernels": [ { "name": "A", "defines": { "X": "1" } } ] })", "whole number"},
        {R"({ "name": "k", "glsl": { "gles3": "k.glsl" }, "buffers": { "g_Out": -1 }, "kernels": [ { "name": "A" } ] })", "binding"},
    };
    for (const auto& c : cases)
    {
        Write(folder / "bad.json", c.description);
        std::vector<uint8_t> record;
        std::string error;
        EXPECT_FALSE(WriteComputeShaderRecord(folder / "bad.json", record, error)) << c.description;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.description << ": " << error;
    }
}

}  // namespace compute_shader_writer_tests

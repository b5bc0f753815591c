// cmake/batch-compile, the launcher of checked source batches, on batches of
// four small files: what each compile it starts is given, the object it
// leaves and the dependencies it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/Support/TempFolder.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A file that defines its own From<name>() and, when 'helper' is set, a
// file-local Helper(), which another such file of the batch defines too.
std::string Source(char name, bool helper, bool broken)
{
    std::string text;
    if (helper)
        text += "static int Helper() { return 1; }\n";
    text += std::string("int From") + name + "() { return " + (helper ? "Helper()" : "2") + "; }\n";
    if (broken)
        text += "int Broken() { return undeclared; }\n";
    return text;
}

struct BatchCase
{
    const char* name;
    const char* helpers; // files that define Helper()
    char broken;         // a file with an error of its own, or 0
    std::vector<std::string> compiles; // the sources compiled, in order
    int status;
};
} // namespace

TEST(BatchCompile, AFailingBatchCompilesInHalvesDownToTheFileAtFault)
{
    const std::vector<BatchCase> cases = {
        {"no clash", "", 0, {"batch0.cpp"}, 0},
        {"first and last clash", "ad", 0, {"batch0.cpp", "x.o.part0.cpp", "x.o.part1.cpp"}, 0},
        {"a half's two clash", "ab", 0, {"batch0.cpp", "x.o.part0.cpp", "a.cpp", "b.cpp", "x.o.part2.cpp"}, 0},
        {"one file does not compile", "", 'c', {"batch0.cpp", "x.o.part0.cpp", "x.o.part1.cpp", "c.cpp", "d.cpp"}, 1},
    };
    for (const BatchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder root("batch-compile");
        ASSERT_FALSE(root.path().empty());
        std::system(("mkdir -p '" + root / "src" + "' '" + root / "build/x-batches" + "'").c_str());
        std::string batch;
        for (char name : std::string("abcd"))
        {
            const std::string file = std::string(1, name) + ".cpp";
            std::ofstream(root / ("src/" + file)) << Source(name, std::string(c.helpers).find(name) != std::string::npos, name == c.broken);
            batch += "#include \"src/" + file + "\"\n";
        }
        std::ofstream(root / "build/x-batches/batch0.cpp") << batch;
        // The compiler, through a script that notes the source of each compile.
        std::ofstream(root / "cc") << "#!/bin/sh\nprev=\nfor a; do [ \"$prev\" = -c ] && basename \"$a\" >>'" << root / "compiles"
                                   << "'; prev=$a; done\nexec '" VELMO_TEST_COMPILER "' \"$@\"\n";
        std::system(("chmod +x '" + root / "cc" + "'").c_str());
        const std::string command = "cd '" + root / "build" + "' && '" VELMO_BATCH_COMPILE "' '" + root.path() + "' '" VELMO_TEST_LINKER
                                    "' " VELMO_TEST_STOP_FLAG " -- '" + root / "cc" + "' -I'" + root.path() +
                                    "' -MD -MT x.o -MF x.o.d -o x.o -c '" + root / "build/x-batches/batch0.cpp" + "' 2>'" + root / "errors" + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(c.status, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ReadFile(root / "errors");
        EXPECT_EQ(c.compiles, Lines(ReadFile(root / "compiles")));
        if (c.status != 0)
        {
            // The file at fault is named with its own error.
            EXPECT_NE(std::string::npos, ReadFile(root / "errors").find("src/c.cpp:2")) << ReadFile(root / "errors");
            continue;
        }
        std::system(("nm '" + root / "build/x.o" + "' >'" + root / "symbols" + "'").c_str());
        const std::string names = ReadFile(root / "symbols");
        for (const char* function : {"_Z5Fromav", "_Z5Frombv", "_Z5Fromcv", "_Z5Fromdv"})
            EXPECT_NE(std::string::npos, names.find(function)) << function << " is missing from the batch's object";
        // One rule naming the batch's object over every file it includes,
        // and none of the parts' own sources, which are gone.
        const std::string dependencies = ReadFile(root / "build/x.o.d");
        EXPECT_EQ(0u, dependencies.find("x.o:")) << dependencies;
        for (const char* file : {"src/a.cpp", "src/b.cpp", "src/c.cpp", "src/d.cpp"})
            EXPECT_NE(std::string::npos, dependencies.find(file)) << dependencies;
        EXPECT_EQ(std::string::npos, dependencies.find(".part")) << dependencies;
        EXPECT_NE(0, std::system(("ls '" + root / "build" + "' | grep -q part").c_str())) << "the parts are left behind";
    }
}

/*
 * Tests the boot settings store and the command line functions. The store maps a key to a list of
 * values, filled from text or a file and then from program arguments, which replace the file's
 * values for the same key; typed parameters read from it. The command line tests pass argument
 * lists to SetupArgv and query the process-wide result, so they finish with an empty list to leave
 * no options for later tests.
 */
#include <gtest/gtest.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Reads on until GetValue returns null. An absent key and a key without values both give an empty
// vector, which is why the parse test also checks HasKey.
std::vector<std::string> Values(const BootConfigData& store, const char* key)
{
    std::vector<std::string> out;
    for (int i = 0; const char* v = store.GetValue(key, i); ++i)
        out.emplace_back(v);
    return out;
}

typedef std::vector<std::string> Strings;
} // namespace

TEST(BootConfig, ParsesKeysAndValuesAndMergesArguments)
{
    struct Case { const char* text; const char* key; Strings values; };
    // A line splits at its first equals sign, so "a=b=c" gives "b=c". A key without one takes the
    // following line whole as its value: "flag" gets "other=1", "a\n" gets an empty value, and "a"
    // at the very end gets none. There is no comment syntax, so "# note" is a key.
    const Case cases[] = {
        {"a=b", "a", {"b"}},
        {"a=b\n", "a", {"b"}},
        {"a=b\r\n\r\n\n", "a", {"b"}},
        {"  key = value with spaces  ", "key", {"value with spaces"}},
        {"key  =1", "key", {"1"}},
        {"my key=1", "my key", {"1"}},
        {"a=", "a", {""}},
        {"a", "a", {}},
        {"a\n", "a", {""}},
        {"a=b=c", "a", {"b=c"}},
        {"flag\nother=1", "flag", {"other=1"}},
        {"x=1\nx=2", "x", {"1", "2"}},
        {"=value", "", {"value"}},
        {"# note", "# note", {}},
    };
    const char* argv[] = {"-merged"};
    for (const Case& c : cases)
    {
        BootConfigData store;
        store.ParseText(c.text, argv, 1);
        EXPECT_TRUE(store.HasKey(c.key)) << c.text;
        EXPECT_EQ(Values(store, c.key), c.values) << c.text;
        EXPECT_TRUE(store.HasKey("merged")) << c.text;
    }
}

TEST(BootConfig, ArgumentsReplaceFileValues)
{
    BootConfigData store;
    const char* argv[] = {"-X", "7"};
    store.ParseText("x=1\ny=2", argv, 2);
    EXPECT_EQ(Values(store, "x"), Strings{"7"});
    EXPECT_EQ(Values(store, "y"), Strings{"2"});

    BootConfigData merged;
    // Text before the first option goes under the empty key. "-5" counts as a value because a
    // digit follows the dash, "--long" loses one dash only, and the null entry, included in the
    // count of 8, adds nothing.
    const char* args2[] = {"v", "-a", "-5", "", "--long", "first", "second", nullptr};
    merged.AddArguments(args2, 8);
    EXPECT_EQ(Values(merged, ""), Strings{"v"});
    EXPECT_EQ(Values(merged, "a"), (Strings{"-5", ""}));
    EXPECT_EQ(Values(merged, "-long"), (Strings{"first", "second"}));
    EXPECT_EQ(merged.GetValue("a", 2), nullptr);
    EXPECT_EQ(merged.GetValue("missing", 0), nullptr);
    merged.Clear();
    EXPECT_FALSE(merged.HasKey("a"));
}

TEST(BootConfig, BoolParameter)
{
    struct Case { const char* value; bool defaultValue; bool expected; };
    // Null, which stands for a key without a value, reads as true even with a false default.
    // Unrecognised text such as "2" or an empty string gives the default.
    const Case cases[] = {
        {nullptr, false, true}, {"True", false, true}, {"YES", false, true}, {"1", false, true},
        {"No", true, false}, {"false", true, false}, {"0", true, false},
        {"2", true, true}, {"2", false, false}, {"", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseBootConfigBool(c.value, c.defaultValue), c.expected) << (c.value ? c.value : "null");

    BootConfigData store;
    store.ParseText("last=1\nflag", nullptr, 0);
    EXPECT_TRUE((BootConfigParameter<bool>(store, "flag", false)()));
    EXPECT_TRUE((BootConfigParameter<bool>(store, "absent", true)()));
    // The newline gives this key one empty value, so the default false applies, whereas "flag"
    // above ended the text and had no value.
    store.ParseText("blank\n", nullptr, 0);
    EXPECT_FALSE((BootConfigParameter<bool>(store, "blank", false)()));
}

TEST(BootConfig, LoadFileReadsSmallAndLargeFiles)
{
    char dir[] = "/tmp/velmo-bootconfig-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/boot.config";

    BootConfigData store;
    EXPECT_FALSE(store.LoadFile(path.c_str(), nullptr, 0));

    // Larger than the stack buffer, so the read goes through TempAlloc.
    std::string text = "gfx-threading=1\n";
    text += "padding=" + std::string(4000, 'p') + "\n";
    text += "wait-for-native-debugger=0";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);

    const char* argv[] = {"-cli"};
    EXPECT_TRUE(store.LoadFile(path.c_str(), argv, 1));
    EXPECT_STREQ(store.GetValue("gfx-threading", 0), "1");
    EXPECT_EQ(strlen(store.GetValue("padding", 0)), 4000u);
    EXPECT_STREQ(store.GetValue("wait-for-native-debugger", 0), "0");
    EXPECT_TRUE(store.HasKey("cli"));

    // The global store through the formatted path.
    EXPECT_TRUE(InitBootConfig(nullptr, 0, "%s/%s", dir, "boot.config"));
    EXPECT_STREQ(GetGlobalBootConfig().GetValue("GFX-THREADING", 0), "1");
    GetGlobalBootConfig().Clear();

    unlink(path.c_str());
    rmdir(dir);
}

TEST(CommandLine, OptionsAndValues)
{
    // Collecting "values" takes "a", "-" and "-5", then stops at the empty string, so "b" is left
    // out. "--automated" and "-runTests=1" aren't found under their bare names, since neither the
    // second dash nor the text from the equals sign is removed.
    const char* argv[] = {"player", "-BATCHMODE", "--automated", "-runTests=1", "-values", "a", "-", "-5", "", "b",
                          "-next", "x"};
    SetupArgv(12, argv);
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(HasCommandLineArgument("player") == false);
    EXPECT_FALSE(HasCommandLineArgument("automated"));
    EXPECT_FALSE(HasCommandLineArgument("runTests"));
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsInteractiveSession());

    dynamic_array<core::string> values = GetValuesForCommandLineArgument("VALUES");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], "a");
    EXPECT_EQ(values[1], "-");
    EXPECT_EQ(values[2], "-5");
    EXPECT_EQ(GetFirstValueForCommandLineArgument("next"), "x");
    // An option without values and a missing option both give an empty string;
    // HasCommandLineArgument tells them apart.
    EXPECT_EQ(GetFirstValueForCommandLineArgument("batchmode"), "");
    EXPECT_EQ(GetFirstValueForCommandLineArgument("missing"), "");
    EXPECT_TRUE(GetValuesForCommandLineArgument("missing").empty());

    SetBatchmode(false);
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsInteractiveSession());

    const char* editorTests[] = {"player", "-runEditorTests"};
    SetupArgv(2, editorTests);
    EXPECT_TRUE(IsTestRun());
    EXPECT_FALSE(IsInteractiveSession());
    SetupArgv(0, nullptr);
    EXPECT_TRUE(IsInteractiveSession());
}

TEST(CommandLine, StackTraceLogTypeOption)
{
    SetStackTraceLogTypeAll(kStackTraceLogScriptOnly);
    struct Case { const char* value; int expected; };
    // Names are case-sensitive, so "full" leaves the starting level ScriptOnly in force. The
    // ScriptOnly case comes after None, so there it must bring about a real change.
    const Case cases[] = {{"full", kStackTraceLogScriptOnly}, {"Full", kStackTraceLogFull},
                          {"None", kStackTraceLogNone}, {"ScriptOnly", kStackTraceLogScriptOnly}};
    for (const Case& c : cases)
    {
        const char* argv[] = {"player", "-stackTraceLogType", c.value};
        SetupArgv(3, argv);
        EXPECT_EQ(GetStackTraceLogType(LogType_Error), c.expected) << c.value;
        EXPECT_EQ(GetStackTraceLogType(LogType_Exception), c.expected) << c.value;
    }
    SetupArgv(0, nullptr);
    // Back to the start-up settings.
    SetStackTraceLogTypeAll(kStackTraceLogScriptOnly);
    SetStackTraceLogType(LogType_Log, kStackTraceLogNone);
}

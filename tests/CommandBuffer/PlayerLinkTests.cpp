// The player carries the command-buffer library: its start-up installs the
// tables through which cameras and lights hold buffers. Without them every
// AddCommandBuffer in the player would be refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        out += line;
    pclose(pipe);
    return out;
}

// The defined symbols, demangled, of the player and of the engine libraries
// it loads when they are shared objects (the system's own are left out).
std::string DefinedSymbols(const char* binary)
{
    std::string out = CommandOutput(std::string("nm -C --defined-only \"") + binary + "\" 2>/dev/null");
    const std::string loaded = CommandOutput(std::string("ldd \"") + binary + "\" 2>/dev/null");
    size_t at = 0;
    while ((at = loaded.find("=> /", at)) != std::string::npos)
    {
        const size_t begin = at + 3;
        const size_t end = loaded.find(' ', begin);
        const std::string path = loaded.substr(begin, end - begin);
        at = end;
        if (path.rfind("/lib", 0) == 0 || path.rfind("/usr/", 0) == 0)
            continue;
        out += CommandOutput("nm -C -D --defined-only \"" + path + "\" 2>/dev/null");
    }
    return out;
}
} // namespace

TEST(PlayerCommandBuffers, ThePlayerInstallsTheCameraAndLightTables)
{
    const std::string symbols = DefinedSymbols(VELMO_PLAYER);
    ASSERT_FALSE(symbols.empty()) << "nm could not read " << VELMO_PLAYER;
    for (const char* name : {"InstallCameraCommandBufferHooks()", "SetCameraCommandBufferHooks(", "SetLightCommandBufferHooks(",
                             "SetLightCommandBufferExecutor(", "ExecuteEventCommandBuffers(", "RenderingCommandBuffer::Execute("})
        EXPECT_NE(std::string::npos, symbols.find(name)) << name << " is not in the player";
}

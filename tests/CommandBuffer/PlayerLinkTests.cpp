// The player carries the command-buffer library: its start-up installs the
// tables through which cameras and lights hold buffers. Without them every
// AddCommandBuffer in the player would be refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// The player's defined text symbols, demangled.
std::string DefinedSymbols(const char* binary)
{
    std::string out;
    const std::string command = std::string("nm -C --defined-only \"") + binary + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        out += line;
    pclose(pipe);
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

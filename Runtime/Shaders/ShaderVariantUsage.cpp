#include "Runtime/Shaders/ShaderVariantUsage.h"

#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
typedef std::tuple<std::string, int, std::string> VariantKey;

struct Usage
{
    std::mutex lock;
    std::set<VariantKey> seen;
};

bool s_Logged = false;

Usage& GetUsage()
{
    static Usage usage;
    return usage;
}

void StartUsageLog(void*)
{
    if (HasCommandLineArgument("log-shader-variants"))
        s_Logged = true;
}

RegisterRuntimeInitializeAndCleanup s_UsageRegistration(StartUsageLog, nullptr, 1);
} // namespace

bool IsShaderVariantUsageLogged() { return s_Logged; }

void SetShaderVariantUsageLogged(bool logged) { s_Logged = logged; }

void ClearShaderVariantUsage()
{
    Usage& usage = GetUsage();
    std::lock_guard<std::mutex> guard(usage.lock);
    usage.seen.clear();
}

void NoteShaderVariantApplied(const Shader& shader, int passType, const ShaderKeywordSet& keywords)
{
    if (!s_Logged)
        return;
    core::string text;
    keywords.ToString(text);
    VariantKey key(shader.GetName(), passType, text.c_str());
    Usage& usage = GetUsage();
    {
        std::lock_guard<std::mutex> guard(usage.lock);
        if (!usage.seen.insert(key).second)
            return;
    }
    LogString(("Shader variant first drawn: \"" + std::get<0>(key) + "\" pass type " + std::to_string(passType) +
               " keywords \"" + std::get<2>(key) + "\"")
                  .c_str());
}

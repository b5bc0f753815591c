/*
 * Logs each shader variant, and each pairing of a variant with a draw state, the first time it
 * occurs. NoteShaderVariantApplied stores the variant's text as the current one, and
 * NoteDrawState, installed as the device's draw-state observer, joins that text to the state it
 * receives. A draw is therefore credited to whichever variant was applied last. Both work on one
 * Usage object under its mutex.
 */
#include "Runtime/Shaders/ShaderVariantUsage.h"

#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/DrawStateRecord.h"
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
    // The variant last applied, which the next draws are made with, and the
    // (variant, draw state) pairs drawn so far.
    std::string current;
    std::set<std::string> drawn;
};

bool s_Logged = false;

Usage& GetUsage()
{
    static Usage usage;
    return usage;
}

void NoteDrawState(const GfxDrawStateRecord& record);

void StartUsageLog(void*)
{
    if (HasCommandLineArgument("log-shader-variants"))
        SetShaderVariantUsageLogged(true);
}

void NoteDrawState(const GfxDrawStateRecord& record)
{
    Usage& usage = GetUsage();
    std::string line;
    {
        std::lock_guard<std::mutex> guard(usage.lock);
        // Nothing has been applied yet, or the usage was cleared; the state is not stored, so it
        // can still be logged later.
        if (usage.current.empty())
            return;
        line = usage.current + " state \"" + record.ToString() + "\"";
        if (!usage.drawn.insert(line).second)
            return;
    }
    LogString(("Shader draw state first drawn: " + line).c_str());
}

RegisterRuntimeInitializeAndCleanup s_UsageRegistration(StartUsageLog, nullptr, 1);
} // namespace

bool IsShaderVariantUsageLogged() { return s_Logged; }

void SetShaderVariantUsageLogged(bool logged)
{
    s_Logged = logged;
    // The sets survive switching off and on, so known variants are not logged again until
    // ClearShaderVariantUsage.
    SetGfxDrawStateObserver(logged ? &NoteDrawState : nullptr);
}

void ClearShaderVariantUsage()
{
    Usage& usage = GetUsage();
    std::lock_guard<std::mutex> guard(usage.lock);
    usage.seen.clear();
    usage.drawn.clear();
    usage.current.clear();
}

void NoteShaderVariantApplied(const Shader& shader, int passType, const ShaderKeywordSet& keywords)
{
    if (!s_Logged)
        return;
    core::string text;
    keywords.ToString(text);
    VariantKey key(shader.GetName(), passType, text.c_str());
    const std::string variant =
        "\"" + std::get<0>(key) + "\" pass type " + std::to_string(passType) + " keywords \"" + std::get<2>(key) + "\"";
    Usage& usage = GetUsage();
    {
        std::lock_guard<std::mutex> guard(usage.lock);
        // Set before the duplicate test: after applying A, B, A the third call logs nothing, yet
        // the draws that follow must pair with A.
        usage.current = variant;
        if (!usage.seen.insert(key).second)
            return;
    }
    LogString(("Shader variant first drawn: " + variant).c_str());
}

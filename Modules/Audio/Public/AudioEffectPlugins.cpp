#include "Modules/Audio/Public/AudioEffectPlugins.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const int kMaxDescriptionsPerPlugin = 64;

std::vector<NativeEffectPluginQuery>& Plugins()
{
    static std::vector<NativeEffectPluginQuery> plugins;
    return plugins;
}
} // namespace

void RegisterNativeEffectPlugin(NativeEffectPluginQuery query)
{
    std::vector<NativeEffectPluginQuery>& plugins = Plugins();
    if (query && std::find(plugins.begin(), plugins.end(), query) == plugins.end())
        plugins.push_back(query);
}

void UnregisterNativeEffectPlugin(NativeEffectPluginQuery query)
{
    std::vector<NativeEffectPluginQuery>& plugins = Plugins();
    plugins.erase(std::remove(plugins.begin(), plugins.end(), query), plugins.end());
}

const char* FindNativeEffectTypeName(const char* name, uint64_t mask)
{
    if (!name || !*name)
        return nullptr;
    const NativeEffectDescription* found[kMaxDescriptionsPerPlugin];
    for (NativeEffectPluginQuery query : Plugins())
    {
        const int count = std::min(query(found, kMaxDescriptionsPerPlugin), kMaxDescriptionsPerPlugin);
        for (int i = 0; i < count; ++i)
            if (found[i] && (found[i]->flags & mask) != 0 && strncmp(found[i]->name, name, sizeof(found[i]->name)) == 0)
                return found[i]->name;
    }
    return nullptr;
}

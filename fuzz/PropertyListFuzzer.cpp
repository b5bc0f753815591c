// Property lists in XML form from damaged bytes (an Info.plist beside a
// bundle's Data), parsed and then read through the typed accessors the shell
// uses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/Plist/PropertyList.h"

namespace
{
// Walks the value; a string or key longer than the input shows a read past it.
void Walk(const PropertyListValue& v, size_t limit, int depth)
{
    if (depth > 70 || v.text.size() > limit * 4 + 4)
        std::abort();
    for (const PropertyListValue& e : v.array)
        Walk(e, limit, depth + 1);
    if (v.keys.size() != v.values.size())
        std::abort();
    for (size_t i = 0; i < v.keys.size(); ++i)
    {
        if (v.keys[i].size() > limit * 4 + 4)
            std::abort();
        Walk(v.values[i], limit, depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PropertyListValue root;
    std::string error;
    if (!ParsePropertyList(text, root, error))
    {
        if (error.empty() || root.type != PropertyListValue::kNone)
            std::abort();
        return 0;
    }
    Walk(root, size, 0);
    root.GetString("UILaunchStoryboardName");
    root.GetStrings("UISupportedInterfaceOrientations");
    root.GetInteger("Velmo_LoadingActivityIndicatorStyle", -1);
    root.GetBoolean("UIStatusBarHidden", false);
    return 0;
}

#include "Platform/Xentra/XentraKeptStrings.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"

XentraKeptStrings::XentraKeptStrings(int slots) : m_SlotCount(slots < 1 ? 1 : (slots > kMaxSlots ? kMaxSlots : slots))
{
    for (Slot& slot : m_Slots)
        slot.text.set_memory_label(kMemString);
}

XentraString* XentraKeptStrings::Get(const char* utf8, uint32_t byteCount)
{
    if (byteCount == 0)
        return xentra_string_empty();
    Mutex::AutoLock lock(m_Lock);
    for (int i = 0; i < m_SlotCount; ++i)
    {
        const Slot& slot = m_Slots[i];
        if (slot.handle != kXentraNoHandle && slot.text.size() == byteCount && std::memcmp(slot.text.c_str(), utf8, byteCount) == 0)
            if (XentraObject* kept = xentra_gchandle_get_target(slot.handle))
                return static_cast<XentraString*>(kept);
    }
    XentraString* made = xentra_string_new_len(utf8, byteCount);
    if (!made)
        return nullptr;
    const XentraGCHandle handle = xentra_gchandle_new(made, false);
    if (handle == kXentraNoHandle)
        return made; // nothing kept: the next call makes its own again
    Slot& slot = m_Slots[m_Next];
    m_Next = (m_Next + 1) % m_SlotCount;
    if (slot.handle != kXentraNoHandle)
        xentra_gchandle_free(slot.handle);
    slot.handle = handle;
    slot.text.assign(utf8, byteCount);
    return made;
}

namespace
{
// Lookups by the caller's text, without a copy of it.
struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct InternedStrings
{
    Mutex lock;
    std::unordered_map<std::string, XentraGCHandle, TextHash, std::equal_to<> > strings; // strong handles
};

InternedStrings& Interned()
{
    static InternedStrings* interned = new InternedStrings(); // lives to process exit
    return *interned;
}
} // namespace

XentraString* xentra_string_intern(const char* utf8)
{
    if (!utf8)
        return nullptr;
    InternedStrings& t = Interned();
    const std::string_view text(utf8);
    Mutex::AutoLock lock(t.lock);
    auto found = t.strings.find(text);
    if (found != t.strings.end())
        return static_cast<XentraString*>(xentra_gchandle_get_target(found->second));
    XentraString* made = xentra_string_new_len(utf8, static_cast<uint32_t>(text.size()));
    if (!made)
        return nullptr;
    const XentraGCHandle handle = xentra_gchandle_new(made, false);
    if (handle != kXentraNoHandle)
        t.strings.emplace(std::string(text), handle);
    return made;
}

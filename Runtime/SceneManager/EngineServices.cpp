/*
 * Resolves animation curves to native component properties through a small table, gives a one-time
 * debugger notice and chains profiler markers into a list. A curve's name is hashed into a
 * binding, the binding is resolved to a table index, and later reads and writes use that index
 * alone. The debugger flag and the marker list are shared by the whole process.
 */
#include "Runtime/SceneManager/EngineServices.h"

#include <atomic>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
ProfilerMarkerNode* s_FirstMarker = nullptr;
std::atomic<bool> s_DebuggerWaitDone{ false };
}

uint32_t GenericPropertyBinding::HashPropertyName(const char* name)
{
    return Crc32Finalize(Crc32UpdateBytewise(Crc32Init(), name, name ? strlen(name) : 0));
}

bool GenericPropertyBinding::Register(const char* name, const TypeRecord* valueKind, Getter getter, Setter setter)
{
    // With 16 entries held, indices 0 to 15 are taken and the next call is refused; a null name is
    // refused the same way.
    if (m_Count >= kMaxProperties || !name)
    {
        ErrorString("GenericPropertyBinding: no room for another property.");
        return false;
    }
    m_Properties[m_Count++] = Property{ HashPropertyName(name), getter, setter, valueKind };
    return true;
}

bool GenericPropertyBinding::GenerateBinding(const char* attributeName, bool isObjectReference, GenericBinding& out) const
{
    const uint32_t hash = HashPropertyName(attributeName);
    if (isObjectReference)
        return false;
    for (int i = 0; i < m_Count; ++i)
        if (m_Properties[i].hash == hash)
        {
            out.attribute = hash;
            out.isObjectReference = false;
            return true;
        }
    return false;
}

const TypeRecord* GenericPropertyBinding::BindValue(Object*, const GenericBinding& binding, int& outIndex) const
{
    if (binding.isObjectReference)
        return nullptr;
    // The first match wins, so a second property under the same name cannot be reached. Without a
    // match outIndex keeps its old value.
    for (int i = 0; i < m_Count; ++i)
        if (m_Properties[i].hash == binding.attribute)
        {
            outIndex = i;
            return m_Properties[i].valueKind;
        }
    return nullptr;
}

float GenericPropertyBinding::GetFloatValue(Object* target, int index) const
{
    if (index < 0 || index >= m_Count || !m_Properties[index].getter)
        return 0.0f;
    return m_Properties[index].getter(target, index);
}

void GenericPropertyBinding::SetFloatValue(Object* target, int index, float value) const
{
    if (index < 0 || index >= m_Count || !m_Properties[index].setter)
        return;
    m_Properties[index].setter(target, index, value);
}

bool WaitForNativeDebuggerIfRequested(BootConfigData& options)
{
    // The first call uses up the single chance, even when the option turns out to be false.
    if (s_DebuggerWaitDone.exchange(true))
        return false;
    BootConfigParameter<bool> wait(options, "wait-for-native-debugger", false);
    if (!wait())
        return false;
    ConsolePrint("DisplayAttachDialog:'%s' not implemented.\n", "You can attach a native debugger now if you want");
    return true;
}

void RegisterProfilerMarker(ProfilerMarkerNode& node, const char* name, uint16_t category, uint16_t flags)
{
    node.flags = flags;
    node.category = category;
    node.reserved0 = 0;
    node.reserved1 = 0;
    node.name = core::string(name ? name : "", kMemProfiler);
    node.reserved2 = 0;
    // The list links the caller's own node, so the node must outlive it and be registered once:
    // pushing the current head again would link it to itself.
    node.next = s_FirstMarker;
    s_FirstMarker = &node;
}

ProfilerMarkerNode* GetFirstProfilerMarker()
{
    return s_FirstMarker;
}

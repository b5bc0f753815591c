#pragma once
// The spatializer extension properties a source or listener keeps for its
// script-side extension: entries of (extension name, property name, value),
// names as 32-bit property-name ids. The engine itself adds none; scripts
// read and clear them through the internal calls, and the extension
// manager hands them to a new extension.
#include <cstddef>
#include <cstdint>
#include <vector>

class AudioExtensionProperties
{
public:
    struct Entry
    {
        int32_t extensionName;
        int32_t propertyName;
        float value;
    };

    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    int32_t ReadExtensionName(int index) const { return InRange(index) ? m_Entries[size_t(index)].extensionName : 0; }
    int32_t ReadPropertyName(int index) const { return InRange(index) ? m_Entries[size_t(index)].propertyName : 0; }
    float ReadValue(int index) const { return InRange(index) ? m_Entries[size_t(index)].value : 0.0f; }
    // Sets the value of an existing (extension, property) pair or appends one.
    void Set(int32_t extensionName, int32_t propertyName, float value)
    {
        for (Entry& e : m_Entries)
            if (e.extensionName == extensionName && e.propertyName == propertyName)
            {
                e.value = value;
                return;
            }
        m_Entries.push_back({extensionName, propertyName, value});
    }
    // From the last entry down, each entry of that extension takes the
    // current last entry into its place.
    void Clear(int32_t extensionName)
    {
        for (size_t i = m_Entries.size(); i-- > 0;)
            if (m_Entries[i].extensionName == extensionName)
            {
                m_Entries[i] = m_Entries.back();
                m_Entries.pop_back();
            }
    }
    void ClearAll() { std::vector<Entry>().swap(m_Entries); }

private:
    bool InRange(int index) const { return index >= 0 && size_t(index) < m_Entries.size(); }
    std::vector<Entry> m_Entries;
};

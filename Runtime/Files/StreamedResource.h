#pragma once
// A byte range of a file that holds an asset's bulk data (audio samples,
// for example), stored with the asset as its path, offset and size.

#include <cstdint>
#include <cstring>

#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& o) const
    {
        return m_Offset == o.m_Offset && m_Size == o.m_Size && m_Source.size() == o.m_Source.size() &&
               (m_Source.empty() || std::memcmp(m_Source.c_str(), o.m_Source.c_str(), m_Source.size()) == 0);
    }
    bool operator!=(const StreamedResource& o) const { return !(*this == o); }

    DECLARE_SERIALIZE_NO_PPTR(StreamedResource)
};

// An owning class names the field, for example
//     transfer.Transfer(m_Resource, "m_Resource");
template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
    transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
    transfer.Transfer(m_Size, "m_Size", kHideInEditorMask);
}

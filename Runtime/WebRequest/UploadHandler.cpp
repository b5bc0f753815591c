#include "Runtime/WebRequest/UploadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

UploadHandler::UploadHandler() : m_ContentType(kMemWebRequest) {}

// ---------------------------------------------------------------------------

UploadHandlerRaw* UploadHandlerRaw::Create(ScriptingObjectPtr scriptObject, const uint8_t* bytes, uint32_t length)
{
    UploadHandlerRaw* handler = VELMO_NEW(UploadHandlerRaw, kMemWebRequest, bytes, length);
    handler->AttachScriptObject(scriptObject);
    return handler;
}

UploadHandlerRaw::UploadHandlerRaw(const uint8_t* bytes, uint32_t length) : m_Data(kMemWebRequest), m_ReadPosition(0)
{
    if (bytes && length)
    {
        m_Data.resize_uninitialized(length, true);
        memcpy(m_Data.data(), bytes, length);
    }
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    m_Data.clear_dealloc();
}

uint32_t UploadHandlerRaw::Read(void* destination, uint32_t size, uint32_t count)
{
    if (m_Data.empty())
        return kReadFailed;
    const uint32_t remaining = GetRemaining();
    if (remaining == 0)
        return 0;
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(wanted, remaining));
    memcpy(destination, m_Data.data() + GetReadPosition(), n);
    Advance(n);
    return n;
}

const uint8_t* UploadHandlerRaw::GetUnsentData(uint32_t& length)
{
    length = GetRemaining();
    if (m_Data.empty() || length == 0)
    {
        length = 0;
        return nullptr;
    }
    return m_Data.data() + GetReadPosition();
}

uint32_t UploadHandlerRaw::GetRemaining()
{
    const uint32_t size = static_cast<uint32_t>(m_Data.size());
    const uint32_t position = GetReadPosition();
    return position >= size ? 0 : size - position;
}

float UploadHandlerRaw::GetProgress()
{
    if (m_Data.empty())
        return 1.0f;
    return static_cast<float>(GetReadPosition()) / static_cast<float>(m_Data.size());
}

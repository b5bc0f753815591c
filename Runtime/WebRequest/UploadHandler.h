#pragma once
// The sending end of a web request: it supplies the request body and its
// content type. Shared and tied to its script wrapper as every handler is
// (WebRequestHandler). UploadHandlerRaw sends a copy of a script byte array.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/WebRequest/WebRequestHandler.h"

class UploadHandler : public WebRequestHandler
{
public:
    enum : uint32_t { kReadFailed = 0xFFFFFFFFu };

    UploadHandler();
    virtual void ResetReadPosition() = 0;
    // Copies up to size * count bytes; kReadFailed when it holds no data.
    virtual uint32_t Read(void* destination, uint32_t size, uint32_t count) = 0;
    // The bytes not handed out yet; null and 0 when there are none.
    virtual const uint8_t* GetUnsentData(uint32_t& length) = 0;
    virtual void Advance(uint32_t count) = 0;
    virtual uint32_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetReadPosition() = 0;
    virtual float GetProgress() = 0;
    virtual void OnBodySent(uint64_t total) {}

    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const core::string& contentType) { m_ContentType = contentType; }

protected:
    core::string m_ContentType;
};

class UploadHandlerRaw : public UploadHandler
{
public:
    // A handler with one reference holding a copy of the bytes, attached to
    // the script object.
    static UploadHandlerRaw* Create(ScriptingObjectPtr scriptObject, const uint8_t* bytes, uint32_t length);

    UploadHandlerRaw(const uint8_t* bytes, uint32_t length);
    ~UploadHandlerRaw() override;

    void ResetReadPosition() override { m_ReadPosition.store(0, std::memory_order_relaxed); }
    uint32_t Read(void* destination, uint32_t size, uint32_t count) override;
    const uint8_t* GetUnsentData(uint32_t& length) override;
    void Advance(uint32_t count) override { m_ReadPosition.fetch_add(count, std::memory_order_relaxed); }
    uint32_t GetRemaining() override;
    const uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint32_t GetReadPosition() override { return m_ReadPosition.load(std::memory_order_relaxed); }
    // Read position over length; 1 when it holds no data.
    float GetProgress() override;

private:
    dynamic_array<uint8_t> m_Data;
    std::atomic<uint32_t> m_ReadPosition;
};

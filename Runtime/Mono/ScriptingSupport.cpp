/*
 * Converts managed strings to UTF-8 engine strings, attaches foreign threads to the managed
 * runtime, and keeps one pointer per thread for serialization. That pointer sits behind a single
 * process-wide pthread key, made on first use. Set and Get touch the calling thread's value, while
 * the reset swaps the key itself and so empties the slot for every thread.
 */
#include "Runtime/Mono/ScriptingSupport.h"

#include <pthread.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
// The thread key lives from program start to process exit; the clean-up
// step replaces it so that no thread keeps a stale context.
struct SerializationKey
{
    pthread_key_t key;
    bool valid;

    SerializationKey() { valid = pthread_key_create(&key, nullptr) == 0; }
    ~SerializationKey()
    {
        if (valid)
            pthread_key_delete(key);
    }
    void Recreate()
    {
        if (valid)
            pthread_key_delete(key);
        // Values belong to a key, so a new key reads null on every thread; pthread_setspecific
        // could clear the calling thread's value only.
        valid = pthread_key_create(&key, nullptr) == 0;
    }
};

SerializationKey& GetSerializationKey()
{
    static SerializationKey key;
    return key;
}

void CleanupSerializationThreadLocal(void*) { ResetSerializationThreadLocals(); }

RegisterRuntimeInitializeAndCleanup s_SerializationKeyCleanup(nullptr, &CleanupSerializationThreadLocal, -1000000);
} // namespace

core::string ScriptingStringToCore(ScriptingStringPtr string)
{
    core::string result(kMemString);
    if (!string)
        return result;
    int32_t length = ScriptingStringGetLength(string);
    if (length <= 0)
        return result;
    const char16_t* chars = ScriptingStringGetChars(string);

    char stackBuffer[kScriptingStringStackChars * 4];
    char* buffer = stackBuffer;
    // UTF-8 needs at most three bytes per UTF-16 unit, so four hold any result: 499 units use the
    // 1996-byte stack buffer, 500 take a 2000-byte allocation.
    if (length > kScriptingStringStackChars)
    {
        buffer = static_cast<char*>(VELMO_MALLOC(kMemTempAlloc, static_cast<size_t>(length) * 4));
        if (!buffer)
        {
            ErrorString("Out of memory while converting a managed string");
            return result;
        }
    }
    int bytes = ConvertUTF16ToUTF8(chars, length, buffer);
    result.assign(buffer, static_cast<size_t>(bytes));
    if (buffer != stackBuffer)
        VELMO_FREE(kMemTempAlloc, buffer);
    return result;
}

int32_t ScriptingStringLength(ScriptingStringPtr string) { return string ? ScriptingStringGetLength(string) : 0; }

const char16_t* ScriptingStringChars(ScriptingStringPtr string) { return ScriptingStringGetChars(string); }

void ScriptingThreadAttachScope::Enter(ScriptingDomainPtr domain)
{
    if (CurrentThreadIsMainThread())
        return;
    // A thread attached earlier is left as it is, so repeated calls attach it once.
    if (!ScriptingThreadCurrent())
        ScriptingThreadAttach(domain);
}

void SetSerializationThreadLocal(void* value)
{
    // If no key could be created, the value is dropped and the getter answers null.
    SerializationKey& key = GetSerializationKey();
    if (key.valid)
        pthread_setspecific(key.key, value);
}

void* GetSerializationThreadLocal()
{
    SerializationKey& key = GetSerializationKey();
    return key.valid ? pthread_getspecific(key.key) : nullptr;
}

void ResetSerializationThreadLocals() { GetSerializationKey().Recreate(); }

#pragma once
// What the engine hands the physics kit: the allocator (label Physics), the
// error callback (logged with the "[Physics.PhysX] " prefix), the CPU
// dispatcher that runs kit tasks as engine jobs, the completion task a step
// is waited on with, and the byte streams cooking reads and writes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Containers/DynamicArray.h"

class PhysicsAllocator : public physkit::KitAllocatorCallback
{
public:
    void* Allocate(size_t size, const char* typeName, const char* file, int line) override;
    void Free(void* ptr) override;
};

class PhysicsErrorCallback : public physkit::KitErrorCallback
{
public:
    // Debug warnings and performance warnings are not logged; debug infos
    // are plain messages; every other code is an error.
    void Report(int code, const char* message, const char* file, int line) override;
};

class PhysicsJobDispatcher : public physkit::KitCpuDispatcher
{
public:
    void Submit(physkit::KitTask& task) override;
    uint32_t WorkerCount() const override;
};

// The continuation of a step: the waiter helps run jobs while there are any,
// then sleeps until it ran (a waiter that spun would take the processor from
// the worker stepping the scene when they share one).
class CompletionTask : public physkit::KitLightCpuTask
{
public:
    void run() override;
    const char* Name() const override { return "Completion Task"; }
    void Reset() { m_Done.store(false); }
    bool IsDone() const { return m_Done.load(); }
    void Wait();

private:
    std::atomic<bool> m_Done{false};
    std::mutex m_Mutex;
    std::condition_variable m_Ran;
};

// A growable byte stream. The readable end is what was written (bytes given
// at construction count as written), never the capacity.
class MemoryStream : public physkit::KitOutputStream, public physkit::KitInputStream
{
public:
    MemoryStream() = default;
    MemoryStream(const uint8_t* data, uint32_t size);
    uint32_t write(const void* data, uint32_t count) override;
    uint32_t read(void* dest, uint32_t count) override;
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_Data.size()); }
    uint32_t GetPosition() const { return m_Position; }
    void Seek(uint32_t position) { m_Position = position < m_Size ? position : m_Size; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    dynamic_array<uint8_t> m_Data;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

PhysicsAllocator& GetPhysicsAllocator();
PhysicsErrorCallback& GetPhysicsErrorCallback();
PhysicsJobDispatcher& GetPhysicsJobDispatcher();
CompletionTask& GetPhysicsCompletionTask();

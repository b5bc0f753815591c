/*
 * Ties one process-wide manager to the engine's lifetime and lets it track requests and streaming
 * records. The runtime callbacks create and delete the object; between them, the module callbacks
 * switch it on, put its update in the player loop and later switch it off. Creation has to come
 * first, since module initialisation does nothing without a manager. Requests and streaming
 * records sit in separate lists with a lock each, and the records, unlike the requests, belong to
 * the manager.
 */
#include "Runtime/WebRequest/VelmoWebRequestManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"

namespace
{
VelmoWebRequestManager* s_Manager = nullptr;

void CreateManager(void*)
{
    if (!s_Manager)
        s_Manager = VELMO_NEW(VelmoWebRequestManager, kMemWebRequest);
}

void DestroyManager(void*)
{
    VELMO_DELETE(s_Manager, kMemWebRequest);
    // The accessor and the frame callback read this pointer, so clearing it gives them null
    // instead of a deleted object and lets CreateManager make a new one.
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ManagerLifetime(&CreateManager, &DestroyManager);

void UpdateManager()
{
    if (s_Manager)
        s_Manager->Update();
}

void InitializeModule()
{
    if (!s_Manager)
        return;
    s_Manager->Initialize();
    GetPlayerLoopCallbacks().slots[kWebRequestPlayerLoopSlot] = &UpdateManager;
}

void AfterModuleRegistration() {}

void CleanupModule()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // The slot is cleared only while it still holds this module's callback, so a callback that
    // someone else put there survives.
    if (table.slots[kWebRequestPlayerLoopSlot] == &UpdateManager)
        table.slots[kWebRequestPlayerLoopSlot] = nullptr;
    // Runs after the slot is cleared, so the player loop no longer pumps a manager that is shut
    // down.
    if (s_Manager)
        s_Manager->Shutdown();
}
} // namespace

VelmoWebRequestManager* GetVelmoWebRequestManager() { return s_Manager; }

void RegisterWebRequestModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeModule);
    callbacks.reserved.Register(&AfterModuleRegistration);
    callbacks.cleanup.Register(&CleanupModule);
}

VelmoWebRequestManager::VelmoWebRequestManager()
    : m_Streaming(kMemWebRequest), m_Initialized(false), m_Requests(kMemWebRequest)
{
}

VelmoWebRequestManager::~VelmoWebRequestManager()
{
    // Records still streaming are deleted here; the listed requests are not, because their
    // reference counts decide when they go.
    for (StreamingHandlerRecord* record : m_Streaming)
        VELMO_DELETE(record, kMemWebRequest);
}

void VelmoWebRequestManager::Initialize()
{
    if (m_Initialized)
        return;
    OnRequestsChanging();
    m_Initialized = true;
}

void VelmoWebRequestManager::Shutdown()
{
    if (!m_Initialized)
        return;
    {
        // Holding the lock keeps the list still during the walk. Abort only asks a request to
        // stop, so entries stay listed until each request unregisters itself.
        Mutex::AutoLock hold(m_RequestLock);
        // In progress, or sent and waiting for its first transmission.
        for (VelmoWebRequestProto* request : m_Requests)
            if (request->HasBegun() && !request->IsDone())
                request->Abort();
    }
    OnRequestsChanged();
    m_Initialized = false;
}

void VelmoWebRequestManager::Update()
{
    Mutex::AutoLock hold(m_StreamingLock);
    for (size_t i = 0; i < m_Streaming.size();)
    {
        // A finished record is replaced by the last one and i stays put, so the moved record still
        // gets its turn. With A, B, C and A finished, C moves to index 0 and is pumped next, then
        // B.
        if (m_Streaming[i]->Pump())
        {
            VELMO_DELETE(m_Streaming[i], kMemWebRequest);
            m_Streaming[i] = m_Streaming.back();
            m_Streaming.pop_back();
        }
        else
            ++i;
    }
}

void VelmoWebRequestManager::RegisterRequest(VelmoWebRequestProto* request)
{
    // A refused request is only left off the list: the caller gets no result code, and Shutdown
    // will not abort it.
    if (!m_Initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    OnRequestsChanging();
    Mutex::AutoLock hold(m_RequestLock);
    m_Requests.push_back(request);
}

void VelmoWebRequestManager::UnregisterRequest(VelmoWebRequestProto* request)
{
    // There is no initialised check here, so requests that outlive Shutdown can still leave the
    // list. One that was never listed simply finds no match.
    OnRequestsChanged();
    Mutex::AutoLock hold(m_RequestLock);
    for (size_t i = 0; i < m_Requests.size(); ++i)
        if (m_Requests[i] == request)
        {
            // Filling the gap with the last entry avoids shifting the rest; list order carries no
            // meaning.
            m_Requests[i] = m_Requests.back();
            m_Requests.pop_back();
            return;
        }
}

int VelmoWebRequestManager::GetRequestCount()
{
    Mutex::AutoLock hold(m_RequestLock);
    return static_cast<int>(m_Requests.size());
}

void VelmoWebRequestManager::AddStreamingHandler(StreamingHandlerRecord* record)
{
    Mutex::AutoLock hold(m_StreamingLock);
    m_Streaming.push_back(record);
}

int VelmoWebRequestManager::GetStreamingHandlerCount()
{
    Mutex::AutoLock hold(m_StreamingLock);
    return static_cast<int>(m_Streaming.size());
}

#pragma once
// The web request module's manager: the list of live requests (aborted at
// shutdown while in flight), the list of script-fed streaming download
// handlers it pumps once per frame, and the module's registration with the
// engine's start and shut-down. One per process, made by the runtime
// initialisation and destroyed by its clean-up.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/WebRequest/StreamingHandlerRecord.h"

class VelmoWebRequestProto;

class VelmoWebRequestManager
{
public:
    VelmoWebRequestManager();
    virtual ~VelmoWebRequestManager();
    VelmoWebRequestManager(const VelmoWebRequestManager&) = delete;
    VelmoWebRequestManager& operator=(const VelmoWebRequestManager&) = delete;

    // Two hooks with nothing to do in this system.
    virtual void OnRequestsChanging() {}
    virtual void OnRequestsChanged() {}

    void Initialize();
    // Aborts every registered request sent and not yet done.
    void Shutdown();
    bool IsInitialized() const { return m_Initialized; }
    // Main thread, once per frame: pumps the streaming handlers and drops
    // the finished ones.
    void Update();

    // Unregistered (logged) while the manager is not initialised.
    void RegisterRequest(VelmoWebRequestProto* request);
    void UnregisterRequest(VelmoWebRequestProto* request);
    int GetRequestCount();

    // Takes the record (made with kMemWebRequest); it is deleted once it
    // reports itself finished.
    void AddStreamingHandler(StreamingHandlerRecord* record);
    int GetStreamingHandlerCount();

private:
    Mutex m_StreamingLock;
    dynamic_array<StreamingHandlerRecord*> m_Streaming;
    bool m_Initialized;
    Mutex m_RequestLock;
    dynamic_array<VelmoWebRequestProto*> m_Requests;
};

// Null before the runtime initialisation and after its clean-up.
VelmoWebRequestManager* GetVelmoWebRequestManager();

// The module's registration: initialise (the manager, and its update in
// player-loop slot 11), a callback after the registrations with nothing to
// do, and the shut-down.
void RegisterWebRequestModule();

enum { kWebRequestPlayerLoopSlot = 11 };

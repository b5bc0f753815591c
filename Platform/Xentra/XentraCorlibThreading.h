#pragma once
// The core library's monitors and threads: System.Threading.Monitor and
// System.Threading.Thread.
//
// Every object can serve as a monitor. Its lock is recursive; Wait gives it
// up entirely until a Pulse (one waiter) or PulseAll (every waiter) and
// takes it back at the same depth. The monitors live in a table keyed by the
// object's address, which holds no reference to the object: a monitor is
// kept for the rest of the run once an object has been locked, so lock
// objects are meant to live as long as what they guard.
//
// A thread runs a start callback (a delegate without arguments) attached to
// the managed runtime, named as the managed name says. A managed exception
// that escapes the callback is caught at the thread's top: it is logged with
// the thread's name and ends the thread, never the process.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

namespace XentraMonitor
{
// A null object raises System.ArgumentNullException ("obj").
void Enter(XentraObject* obj);
// Exit, Wait and the pulses on a monitor the calling thread does not hold
// raise System.Threading.SynchronizationLockException.
void Exit(XentraObject* obj);
// Waits until pulsed; with a timeout of 0 or more milliseconds, at most that
// long (false when the time ran out).
bool Wait(XentraObject* obj, int32_t millisecondsTimeout = -1);
void Pulse(XentraObject* obj);
void PulseAll(XentraObject* obj);
} // namespace XentraMonitor

// Holds an object's monitor for a C++ scope, released however the scope
// ends (a managed exception included).
class XentraMonitorScope
{
public:
    explicit XentraMonitorScope(XentraObject* obj) : m_Object(obj) { XentraMonitor::Enter(obj); }
    ~XentraMonitorScope() { XentraMonitor::Exit(m_Object); }
    XentraMonitorScope(const XentraMonitorScope&) = delete;
    XentraMonitorScope& operator=(const XentraMonitorScope&) = delete;

private:
    XentraObject* m_Object;
};

// System.Threading.ThreadStart: the start callback of a thread.
class XentraThreadStart : public XentraMulticastDelegate
{
public:
    // Runs the chain; an exception a member raises propagates.
    void Invoke();
};

class XentraManagedThread : public XentraObject
{
public:
    enum State : int32_t
    {
        kUnstarted = 0,
        kRunning = 1,
        kStopped = 2
    };

    XentraDelegate* _start = nullptr;
    XentraString* _name = nullptr;
    bool _isBackground = false;
    int32_t _state = kUnstarted;
    uint64_t _handle = 0; // the pthread, once started

    // Null raises System.ArgumentNullException ("start").
    static XentraManagedThread* New(XentraDelegate* start);
    XentraString* get_Name() { return _name; }
    // The name can be given once; a second one raises
    // System.InvalidOperationException.
    void set_Name(XentraString* name);
    bool get_IsBackground() { return _isBackground; }
    void set_IsBackground(bool value) { _isBackground = value; }
    bool get_IsAlive() { return _state == kRunning; }
    // A second start raises System.Threading.ThreadStateException.
    void Start();
    // Waits until the thread has ended; returns at once for a thread that
    // never started.
    void Join();

    static int32_t GetProcessorCount();
};

void XentraRegisterCorlibThreading(XentraImage* image, const XentraCoreClasses& core);

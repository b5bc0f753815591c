#pragma once
// VelmoEngine.CullingGroup: the script side of a native culling group. It
// holds the native group's pointer, receives the group's change events from
// the engine and hands each to its state-changed callback. Dispose destroys
// the native group; a group collected undisposed reports the failure.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraAsyncCallback;
class XentraIAsyncResult;
class XentraImage;

namespace VelmoEngine
{
// One changed sphere: bit 7 of a state is visibility, bits 0 to 6 the band.
struct CullingStateEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
    uint8_t m_Padding[2];

    int32_t get_index() { return m_Index; }
    bool get_isVisible() { return (m_ThisState & 0x80) != 0; }
    bool get_wasVisible() { return (m_PrevState & 0x80) != 0; }
    bool get_hasBecomeVisible() { return get_isVisible() && !get_wasVisible(); }
    bool get_hasBecomeInvisible() { return !get_isVisible() && get_wasVisible(); }
    int32_t get_currentDistance() { return m_ThisState & 0x7F; }
    int32_t get_previousDistance() { return m_PrevState & 0x7F; }
};
static_assert(sizeof(CullingStateEvent) == 8, "the engine sends events as 8 bytes");

class CullingGroup : public XentraObject
{
public:
    class CullingStateChanged : public XentraMulticastDelegate
    {
    public:
        // A native function as a handler, called directly with the event.
        typedef void (*NativeFunction)(CullingStateEvent sphere);
        static CullingStateChanged* FromNativeFunction(NativeFunction function);

        void Invoke(CullingStateEvent sphere);
        XentraIAsyncResult* BeginInvoke(CullingStateEvent sphere, XentraAsyncCallback* callback, XentraObject* state);
        void EndInvoke(XentraIAsyncResult* result);
    };

    // The native form: the group's pointer and its callback as a native
    // function pointer.
    struct NativeForm
    {
        void* m_Ptr;
        void* onStateChanged;
    };

    void* m_Ptr = nullptr;
    CullingStateChanged* m_OnStateChanged = nullptr;

    static void MarshalToNative(CullingGroup* managed, void* native);
    static void MarshalFromNative(void* native, CullingGroup* managed);
    static void CleanUpNative(void*) {}

    CullingStateChanged* get_onStateChanged() { return m_OnStateChanged; }
    void set_onStateChanged(CullingStateChanged* value) { m_OnStateChanged = value; }
    void Dispose();
    // Runs on the collector's finalizer thread.
    void Finalize() override;
    void FinalizerFailure();
    // Called by the engine after a culling of the group's target camera.
    static void SendEvents(CullingGroup* group, void* events, int32_t count);
};

void RegisterCullingGroupClasses(XentraImage* image);
} // namespace VelmoEngine

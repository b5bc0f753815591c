#pragma once
// VelmoEngine.Display: the list of displays the engine reports, each a
// native display pointer, with their system and rendering sizes; and the
// cursor's lock state.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraAsyncCallback;
class XentraIAsyncResult;
class XentraImage;

namespace VelmoEngine
{
class Display : public XentraObject
{
public:
    // Display.DisplaysUpdatedHandler.
    class DisplaysUpdatedHandler : public XentraMulticastDelegate
    {
    public:
        // A native function as a handler, called directly.
        typedef void (*NativeFunction)();
        static DisplaysUpdatedHandler* FromNativeFunction(NativeFunction function);

        void Invoke();
        XentraIAsyncResult* BeginInvoke(XentraAsyncCallback* callback, XentraObject* state);
        void EndInvoke(XentraIAsyncResult* result);
    };

    void* nativeDisplay = nullptr;

    // Before the engine reports displays: one placeholder with a zero pointer.
    static XentraArrayRef<Display*> displays;
    static Display* mainDisplay;
    static DisplaysUpdatedHandler* onDisplaysUpdated;

    static Display* New(void* nativeDisplay);
    void Construct() { nativeDisplay = nullptr; }
    void ConstructWithPointer(void* pointer) { nativeDisplay = pointer; }
    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    int32_t get_systemWidth();
    int32_t get_systemHeight();
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    // Called by the engine with the pointers of the displays it has (an
    // array of System.IntPtr).
    static void RecreateDisplayList(XentraArray* nativeDisplays);
    static void FireDisplaysUpdated();
    static void add_onDisplaysUpdated(DisplaysUpdatedHandler* value);
    static void remove_onDisplaysUpdated(DisplaysUpdatedHandler* value);

    static void GetSystemExtImpl(void* nativeDisplay, int32_t* w, int32_t* h);
    static void GetRenderingExtImpl(void* nativeDisplay, int32_t* w, int32_t* h);
    static int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry);
};

enum class CursorLockMode : int32_t
{
    None = 0,
    Locked = 1,
    Confined = 2
};

class Cursor : public XentraObject
{
public:
    static CursorLockMode get_lockState();
};

void RegisterDisplayClasses(XentraImage* image);
} // namespace VelmoEngine

#pragma once
// Small platform handles of the scripting API: the device generation, the
// local and remote notification handles (each releases its native
// notification when collected), the driven-property tracker the UI library
// calls, and the bridge through which the native layout engine asks a
// script to measure a layout node.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraAsyncCallback;
class XentraIAsyncResult;
class XentraImage;

namespace VelmoEngine
{
class Object;
class RectTransform;

namespace iOS
{
class Device : public XentraObject
{
public:
    static int32_t get_generation();
};

// The release calls of the two notification handles, safe on the
// collector's finaliser thread.
class NotificationHelper : public XentraObject
{
public:
    static void DestroyLocal(void* notification);
    static void DestroyRemote(void* notification);
};

class LocalNotification : public XentraObject
{
public:
    void* notificationWrapper = nullptr;
    // 2001-01-01 00:00:00 UTC in 100-nanosecond ticks since 0001-01-01.
    static int64_t referenceDateTicks;

    static void Cctor();
    void Finalize() override;
};

class RemoteNotification : public XentraObject
{
public:
    void* notificationWrapper = nullptr;

    void Finalize() override;
};
} // namespace iOS

// Layout bookkeeping of the UI library; the player keeps none.
struct DrivenPropertyTracker
{
    uint8_t m_Unused = 0;

    void Add(Object* driver, RectTransform* rectTransform, int32_t drivenProperties) {}
    void Clear() {}
};

namespace CSSLayout
{
struct MeasureOutput
{
    float width = 0;
    float height = 0;
};

// (node, width, width mode, height, height mode) -> the node's size.
class LayoutMeasureFunc : public XentraMulticastDelegate
{
public:
    // A native function as a measure function, called directly.
    typedef MeasureOutput (*NativeFunction)(void* node, float width, int32_t widthMode, float height, int32_t heightMode);
    static LayoutMeasureFunc* FromNativeFunction(NativeFunction function);

    MeasureOutput Invoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode);
    // The call on a runtime worker, the numbers boxed; the end waits for the size.
    XentraIAsyncResult* BeginInvoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode,
                                    XentraAsyncCallback* callback, XentraObject* state);
    MeasureOutput EndInvoke(XentraIAsyncResult* result);
};

class Native : public XentraObject
{
public:
    // Called by the native layout engine: the node's measure function, when
    // one is known and alive, writes its size (two floats) to the result.
    static void CSSNodeMeasureInvoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode, void* result);
    // The entry a layout client keeps for a node; held weakly (null removes it).
    static void SetMeasureFunction(void* node, LayoutMeasureFunc* function);
};
} // namespace CSSLayout

void RegisterDeviceAndLayoutClasses(XentraImage* image);
} // namespace VelmoEngine

/*
 * Connects render plug-in delegates to the main display. MainDisplayInited stores the surface and
 * puts the delegate on the shell's notification centre. The array delegate does this for itself
 * first, then passes the surface to its elements. Later surface, frame and lifecycle calls reach
 * an element if its own RespondsTo accepts that method.
 */
#include "Classes/RenderPluginDelegate.h"

void RenderPluginDelegate::MainDisplayInited(VelmoDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    RegisterLifeCycleListener(this);
}

bool RenderPluginArrayDelegate::RespondsTo(ShellListenerMethod method) const
{
    // Everything it forwards; launch is not among them.
    switch (method)
    {
        case kDidBecomeActive:
        case kWillResignActive:
        case kDidEnterBackground:
        case kWillEnterForeground:
        case kWillTerminate:
        case kOnBeforeMainDisplaySurfaceRecreate:
        case kOnAfterMainDisplaySurfaceRecreate:
        case kOnFrameResolved:
            return true;
        // The launch and view controller methods end here, so RegisterLifeCycleListener adds no
        // launch observer for the array.
        default:
            return false;
    }
}

void RenderPluginArrayDelegate::MainDisplayInited(VelmoDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::MainDisplayInited(surface);
    // Required of every delegate.
    for (RenderPluginDelegate* d : delegateArray)
        d->MainDisplayInited(surface);
}

// Expands to a loop in array order that reads delegateArray at the time of the call. Elements are
// dereferenced unchecked, so the array must not hold null.
#define VELMO_FORWARD(method, call)                 \
    for (RenderPluginDelegate* d : delegateArray)   \
        if (d->RespondsTo(method))                  \
            d->call;

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // The elements get the same params pointer one after another, so a change made through it by
    // one is seen by the next.
    VELMO_FORWARD(kOnBeforeMainDisplaySurfaceRecreate, OnBeforeMainDisplaySurfaceRecreate(params))
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    VELMO_FORWARD(kOnAfterMainDisplaySurfaceRecreate, OnAfterMainDisplaySurfaceRecreate())
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    VELMO_FORWARD(kOnFrameResolved, OnFrameResolved())
}

void RenderPluginArrayDelegate::DidBecomeActive(const ShellNotification& n)
{
    VELMO_FORWARD(kDidBecomeActive, DidBecomeActive(n))
}

void RenderPluginArrayDelegate::WillResignActive(const ShellNotification& n)
{
    VELMO_FORWARD(kWillResignActive, WillResignActive(n))
}

void RenderPluginArrayDelegate::DidEnterBackground(const ShellNotification& n)
{
    VELMO_FORWARD(kDidEnterBackground, DidEnterBackground(n))
}

void RenderPluginArrayDelegate::WillEnterForeground(const ShellNotification& n)
{
    VELMO_FORWARD(kWillEnterForeground, WillEnterForeground(n))
}

void RenderPluginArrayDelegate::WillTerminate(const ShellNotification& n)
{
    VELMO_FORWARD(kWillTerminate, WillTerminate(n))
}

#undef VELMO_FORWARD

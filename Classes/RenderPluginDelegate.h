#pragma once
// Render plug-in delegates: told about the main display's surface, its
// rebuilds and each resolved frame, and (from the moment rendering is set
// up) the application's lifecycle. The application controller holds at most
// one; an array delegate fans every call out to several.
#include "Classes/ShellNotifications.h"

#include <vector>

struct VelmoDisplaySurfaceBase;
struct RenderingSurfaceParams;

class RenderPluginDelegate : public LifeCycleListener
{
public:
    // Stores the surface and registers the delegate as lifecycle listener.
    virtual void MainDisplayInited(VelmoDisplaySurfaceBase* surface);
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {}
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    virtual void OnFrameResolved() {}

    VelmoDisplaySurfaceBase* GetMainDisplaySurface() const { return mainDisplaySurface; }

protected:
    VelmoDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    // Elements are not owned.
    std::vector<RenderPluginDelegate*> delegateArray;

    bool RespondsTo(ShellListenerMethod method) const override;
    void MainDisplayInited(VelmoDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    void DidBecomeActive(const ShellNotification& n) override;
    void WillResignActive(const ShellNotification& n) override;
    void DidEnterBackground(const ShellNotification& n) override;
    void WillEnterForeground(const ShellNotification& n) override;
    void WillTerminate(const ShellNotification& n) override;
};

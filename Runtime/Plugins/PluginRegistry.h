#pragma once
// Native plug-ins that hear about the graphics device's life, render on the
// device's thread at a script's request and contribute audio effects. The
// backends and the audio system call the dispatch at fixed points; entries
// come from RegisterNativePlugin, meant to be called before the device exists.
#include <cstdint>

class GfxDevice;

struct NativePluginEntry
{
    const char* name = nullptr;
    void (*deviceEvent)(void* nativeDevice, int renderer, int eventType) = nullptr;
    void (*renderEvent)(int eventID) = nullptr;
    int32_t (*audioEffectDefinitions)(void** definitions) = nullptr;
};

// Adds an entry; answers its index.
int RegisterNativePlugin(const NativePluginEntry& entry);
// Removes the entry at the index (later ones move down).
void UnregisterNativePlugin(int index);

// Event 0 after the device is made, 1 before it goes.
void PluginsSetGraphicsDevice(void* nativeDevice, int renderer, int eventType);
void PluginsRenderEvent(int eventID);
int GetPluginCount();
int32_t GetPluginAudioEffectDefinitions(int index, void** definitions);
// The renderer of the device that last announced itself (0 before any).
int GetPluginRendererID();

// The OpenGL ES backend's device-event hook: no native handle is passed.
void PluginsDeviceEventHookGLES(GfxDevice* device, int renderer, int eventType);
// The device hook that hands the plug-ins' render callbacks to the device.
int GetPluginRenderEventCallbacks(void (**callbacks)(int), int max);

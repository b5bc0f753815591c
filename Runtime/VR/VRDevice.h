#pragma once
// The interface through which a native plug-in registers a VR device: the
// engine keeps a copy of the descriptor of every device whose name the
// build settings enable (ASCII letters compared without case), one per
// name; a device registered again replaces the older copy at the end. No
// plug-in of this build registers one, and nothing reads the descriptors.

#include <cstddef>
#include <cstdint>

enum { kVRDeviceDescriptorSize = 832 };

// Copied as a whole; begins with the device name (NUL-terminated within the
// record). The rest belongs to the plug-in.
struct VRDeviceDescriptor
{
    char bytes[kVRDeviceDescriptorSize];
};

struct VRDeviceInterface
{
    void (*RegisterDevice)(const VRDeviceDescriptor* descriptor);
    void* (*QueryStereo)();
};

inline constexpr uint64_t kVRDeviceInterfaceHigh = 0x3C1FEEFF22F14E65ull;
inline constexpr uint64_t kVRDeviceInterfaceLow = 0x80CCBA4F19682DF3ull;

void VRRegisterDevice(const VRDeviceDescriptor* descriptor);
// The stereo module's answer, null without a stereo module.
void* VRQueryStereo();

// The registered descriptors, in order (none before start-up).
size_t GetVRDeviceCount();
const VRDeviceDescriptor* GetVRDevice(size_t index);
// The position of the descriptor of that name, or the count.
size_t FindVRDevice(const char* name);

// Registers the start-up and clean-up steps (once per process).
void RegisterVRModule();

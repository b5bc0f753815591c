#pragma once
// The managed values of the legacy networking that native code fills when a
// network call arrives or a view's state is packed: the player, the view
// id, the message info, and the stream a script packs its view's state
// through (its pointer names the native packer while the call runs).

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
struct NetworkPlayer
{
    int32_t index;
};

struct NetworkViewID
{
    int32_t a, b, c;
};

struct NetworkMessageInfo
{
    double m_TimeStamp;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;
};

class BitStream : public XentraObject
{
public:
    void* m_Ptr = nullptr;
};

void RegisterManagedNetworkingClasses(XentraImage* image);
} // namespace VelmoEngine

#include "Managed/VelmoEngine/NetworkingTypes.h"

#include <cstddef>

#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
static_assert(sizeof(NetworkViewID) == 12 && sizeof(NetworkMessageInfo) == 24, "the native forms' layouts");
// BitStream extends the managed object header, so it is not standard-layout;
// both compilers we build with lay it out as the runtime expects, and the
// check below is what guards that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BitStream, m_Ptr) == 16, "the packer pointer is the first field");
#pragma GCC diagnostic pop

void RegisterManagedNetworkingClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine";
    const uint32_t kPublic = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<NetworkPlayer>(image, ns, "NetworkPlayer", kPublic).Field("index", &NetworkPlayer::index);
    XentraClassBuilder<NetworkViewID>(image, ns, "NetworkViewID", kPublic)
        .Field("a", &NetworkViewID::a)
        .Field("b", &NetworkViewID::b)
        .Field("c", &NetworkViewID::c);
    XentraClassBuilder<NetworkMessageInfo>(image, ns, "NetworkMessageInfo", kPublic)
        .Field("m_TimeStamp", &NetworkMessageInfo::m_TimeStamp)
        .Field("m_Sender", &NetworkMessageInfo::m_Sender)
        .Field("m_ViewID", &NetworkMessageInfo::m_ViewID);
    XentraClassBuilder<BitStream, XentraObject>(image, ns, "BitStream", kPublic).Field("m_Ptr", &BitStream::m_Ptr, kXentraFieldPrivate);
}
} // namespace VelmoEngine

/*
 * Registers the two runtime types the ObjectPool template builds on, the item interface and the
 * factory delegate, and keeps the interface class, which PoolItemInterface returns as null until
 * RegisterObjectPoolClasses has run.
 */
#include "Managed/Game/Framework/ObjectPool.h"

namespace Game
{
namespace
{
XentraClass* s_PoolItem = nullptr;

// These bodies only lend their signatures to the registration below; the slots are abstract, and
// ObjectPool calls the item class's own methods instead.
class PoolItemMembers : public XentraObject
{
public:
    void OnReleased() {}
    void OnFirstUpdate() {}
    void OnTaken() {}
    bool IsInUse() { return false; }
};
} // namespace

XentraObject* PoolFactory::Invoke() { return InvokeDelegateOrRaise(this, nullptr); }

PoolFactory* PoolFactory::Create(XentraObject* target, const char* methodName)
{
    return static_cast<PoolFactory*>(NewDelegate(XentraClassBinding<PoolFactory>::klass, target, methodName, 0));
}

XentraClass* PoolItemInterface() { return s_PoolItem; }

void RegisterObjectPoolClasses(XentraImage* image)
{
    constexpr uint16_t abstractSlot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClassBuilder<PoolItemMembers, XentraObject>(image, "", "PoolItem", kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .Method("OnReleased", &PoolItemMembers::OnReleased, abstractSlot)
        .Method("OnFirstUpdate", &PoolItemMembers::OnFirstUpdate, abstractSlot)
        .Method("OnTaken", &PoolItemMembers::OnTaken, abstractSlot)
        .Method("IsInUse", &PoolItemMembers::IsInUse, abstractSlot);
    // Item classes that declare the interface have to be registered after this line.
    s_PoolItem = XentraClassBinding<PoolItemMembers>::klass;
    XentraClassBuilder<PoolFactory, XentraMulticastDelegate>(image, "", "PoolFactory", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &PoolFactory::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game

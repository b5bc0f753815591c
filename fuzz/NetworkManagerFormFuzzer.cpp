// The stored forms of the legacy networking's managers (the network manager
// with its prefab table, the master-server client) from edited bytes,
// through the stream and the type tree, woken and written back.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "fuzz/FuzzForms.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Written once by the initializer and reused by every input: slot 0 holds the network manager's
// form, slot 1 the master-server client's. The index chosen from the input must name the same
// class in both places.
fuzzforms::Form* s_Forms[2];

template<class T>
T* New()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    return object;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    NamedObject::RegisterClass();
    RegisterNetworkingClasses();
    RegisterPseudoTypes();
    // Follows the registrations above, so that each of those classes is in the registry when
    // indices are given out.
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();

    NetworkManager* manager = New<NetworkManager>();
    manager->SetDebugLevel(2);
    AssetToPrefabEntry prefab;
    prefab.first.data[0] = 0x12345678;
    prefab.first.data[3] = 0x9ABCDEF0;
    manager->GetAssetToPrefab().push_back(prefab);
    // The same entry goes in twice, so the stored table starts with a repeated key.
    manager->GetAssetToPrefab().push_back(prefab);
    s_Forms[0] = new fuzzforms::Form();
    fuzzforms::WriteObject(*manager, *s_Forms[0]);
    DestroyObject(manager);
    MasterServerInterface* master = New<MasterServerInterface>();
    s_Forms[1] = new fuzzforms::Form();
    fuzzforms::WriteObject(*master, *s_Forms[1]);
    DestroyObject(master);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Bit 0 picks the object and bit 1 the read mode; the upper six bits are ignored. A first byte
    // of 3 gives the master-server client in mode 1, 2 the network manager in mode 1.
    const int which = data[0] & 1;
    const int mode = (data[0] >> 1) & 1;
    Object* object = which == 0 ? static_cast<Object*>(New<NetworkManager>()) : static_cast<Object*>(New<MasterServerInterface>());
    fuzzforms::ReadEdited(*s_Forms[which], mode, data + 1, size - 1, *object);
    object->AwakeAfterLoad(kDidLoadFromDisk);
    // The result is dropped: writing serves only to walk the state that the edited read and the
    // wake left.
    fuzzforms::Form again;
    fuzzforms::WriteObject(*object, again);
    DestroyObject(object);
    return 0;
}

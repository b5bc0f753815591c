#pragma once
// References between engine objects. `PPtr<T>` holds the target's instance id
// (0 is null) and finds the object through the instance-id registry when
// dereferenced; `DirectPPtr<T>` holds a plain pointer, for the links the
// object model follows every frame (a game object's components and a
// component's game object). Both are stored the same way: "m_FileID" (int)
// and "m_PathID" (SInt64) inside a node of type "PPtr<ClassName>".

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // The target when it exists (loading it when it belongs to a file) and
    // is of class T; null otherwise.
    T* Dereference() const { return dynamic_pptr_cast<T>(DereferenceInstanceID(m_InstanceID)); }
    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }
    // Whether the target is loaded or can be loaded.
    bool IsValid() const { return IsInstanceIDLoadedOrLoadable(m_InstanceID); }

    bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
    bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }
    static bool MightContainPPtr() { return true; }
    // m_FileID and m_PathID.
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(int32_t) + sizeof(int64_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }

private:
    int32_t m_InstanceID;
};

// Whether a reference just read should be resolved through the loading
// thread's path: only file reads on the loading thread.
template<class TransferFunction>
bool ResolvesOnLoadingThread(TransferFunction& transfer)
{
    return !transfer.IsRemapPPtrTransfer() && transfer.NeedsInstanceIDRemapping() && transfer.IsThreadedSerialization();
}

template<class T>
class DirectPPtr
{
public:
    DirectPPtr() : m_Ptr(nullptr) {}
    DirectPPtr(T* object) : m_Ptr(object) {}

    T* Get() const { return m_Ptr; }
    operator T*() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    int32_t GetInstanceID() const { return m_Ptr ? m_Ptr->GetInstanceID() : 0; }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }
    static bool MightContainPPtr() { return true; }
    static constexpr size_t GetMinimumSerializedSize() { return PPtr<T>::GetMinimumSerializedSize(); }
    // Writes the target's id; reading resolves the id and keeps the object
    // only when it is of class T.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int32_t instanceID = GetInstanceID();
        transfer.TransferPPtr(instanceID);
        if (transfer.IsReadingPPtr())
            m_Ptr = dynamic_pptr_cast<T>(ResolveInstanceID(instanceID, ResolvesOnLoadingThread(transfer)));
    }

private:
    T* m_Ptr;
};

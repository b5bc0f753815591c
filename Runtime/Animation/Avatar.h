#pragma once
// The Avatar asset: owns an avatar's run-time blob in its block allocator,
// the table naming the bone path of each identifier, and the list of the
// animators that use it, which hear of every change before the blob goes.

#include <map>

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"

class MessageIdentifier;

const MessageIdentifier& GetDidModifyAvatarMessage();

class Avatar : public NamedObject
{
    DECLARE_OBJECT_CLASS(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Rebuilds the human-to-avatar index array when its size does not fit
    // the human skeleton, then checks the blob: damaged skeletons drop the
    // blob, an unusable human description leaves the avatar generic.
    void CheckConsistency() override;

    const kinetra::AvatarConstant* GetAsset() const { return m_Avatar; }
    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const { return m_Avatar && m_Avatar->IsHuman(); }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    const std::map<uint32_t, core::string>& GetTOS() const { return m_TOS; }
    core::string GetBonePath(uint32_t id) const;
    orvane::memory::ChainedAllocator& GetBlobAllocator() { return m_BlobAllocator; }

    // For builders (the data tool, tests): the blob is made in this avatar's
    // allocator inside the function, which fills it; false without memory.
    typedef void (*BuildFunction)(kinetra::AvatarConstant& root, void* userData);
    bool BuildAvatar(BuildFunction build, void* userData);
    void SetTOS(const std::map<uint32_t, core::string>& tos) { m_TOS = tos; }
    void SetAvatarSize(uint32_t size) { m_AvatarSize = size; }

    void AddUser(Object& user);
    void RemoveUser(Object& user);
    int GetUserCount() const { return static_cast<int>(m_Users.size()); }
    void NotifyUsers();

    static void InitializeClass();

private:
    void ResetAvatar();

    orvane::memory::ChainedAllocator m_BlobAllocator;
    kinetra::AvatarConstant* m_Avatar = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    uint32_t m_AvatarSize = 0;
    dynamic_array<int32_t> m_Users{kMemDynamicArray};
};

void RegisterAvatarClasses();

/*
 * Keeps an avatar's blob, its bone path table and its list of users. A blob arrives either from a
 * stream in Transfer or from a builder function in BuildAvatar. Both drop the old blob, make a new
 * root inside a BlobTransferScope on the avatar's own allocator, and finish with CheckConsistency,
 * which may still drop the blob or detach its human part. Code that calls either must therefore
 * look at m_Avatar again afterwards. Users are held by instance ID and get a message after loading
 * and before destruction.
 */
#include "Runtime/Animation/Avatar.h"

#include <algorithm>

#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Utilities/Word.h"

using namespace kinetra;

namespace
{
MessageIdentifier s_DidModifyAvatar("OnDidModifyAvatar", MessageIdentifier::kNoOptions);

// The most a stored blob size may reserve: a fixed bound, and no more than
// the rest of the stream can describe.
template<class TransferFunction>
uint64_t AvatarReserveLimit(TransferFunction& transfer)
{
    // The bound is 67,108,864 bytes. A transfer with a cached reader is also held to eight times
    // the bytes left, so 1,000 remaining bytes allow a reserve of 8,000.
    const uint64_t bound = 64u << 20;
    if constexpr (requires { transfer.GetCachedReader().GetBytesLeft(); })
        return std::min<uint64_t>(bound, static_cast<uint64_t>(transfer.GetCachedReader().GetBytesLeft()) * 8);
    else
        return bound;
}
} // namespace

const MessageIdentifier& GetDidModifyAvatarMessage() { return s_DidModifyAvatar; }

TypeRecord Avatar::s_TypeRecord;

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_BlobAllocator(4096, label) {}

Avatar::~Avatar()
{
    m_Users.clear_dealloc();
    m_TOS.clear();
    m_BlobAllocator.Reset();
}

// The pointer is cleared along with the memory it points into: skeletons, poses and the human
// description go with the allocator's reset. Users are not told from here.
void Avatar::ResetAvatar()
{
    m_Avatar = nullptr;
    m_BlobAllocator.Reset();
}

void Avatar::CleanupBeforeDestroy()
{
    // Users are told while the blob still exists, ahead of the base class cleanup.
    NotifyUsers();
    Super::CleanupBeforeDestroy();
}

void Avatar::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    NotifyUsers();
}

// An unknown identifier gives an empty string, which is also the path the avatar builder stores
// for the root.
core::string Avatar::GetBonePath(uint32_t id) const
{
    auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

// Adding a user twice keeps one entry, so a single RemoveUser undoes any number of adds. The
// instance ID is stored and not the pointer, so a destroyed user is simply not found later.
void Avatar::AddUser(Object& user)
{
    const int32_t id = user.GetInstanceID();
    if (std::find(m_Users.begin(), m_Users.end(), id) == m_Users.end())
        m_Users.push_back(id);
}

void Avatar::RemoveUser(Object& user)
{
    auto found = std::find(m_Users.begin(), m_Users.end(), user.GetInstanceID());
    if (found != m_Users.end())
        m_Users.erase(found);
}

void Avatar::NotifyUsers()
{
    // Last first; a receiver may leave the list while it hears.
    int i = static_cast<int>(m_Users.size()) - 1;
    while (i >= 0)
    {
        if (Object* user = FindLiveObjectNoLock(m_Users[i]))
        {
            MessageData data;
            GetMessageHandler().HandleMessage(user, user->GetRuntimeTypeIndex(), s_DidModifyAvatar.messageIndex, data);
        }
        // The index is clamped to the shrunken list before it steps down. If the receiver at 4 of
        // 5 removes itself, min(4, 4) - 1 continues at 3; if the list shrinks to 1 while i is 2,
        // the next index is 0.
        i = std::min(static_cast<int>(m_Users.size()), i) - 1;
    }
}

bool Avatar::BuildAvatar(BuildFunction build, void* userData)
{
    // The old blob goes before the new one is attempted, so a failed build leaves the avatar
    // without a blob.
    ResetAvatar();
    if (m_AvatarSize)
        m_BlobAllocator.Reserve(m_AvatarSize);
    BlobTransferScope scope(m_BlobAllocator);
    m_Avatar = NewBlobRecord<AvatarConstant>();
    if (!m_Avatar)
        return false;
    build(*m_Avatar, userData);
    // The build function returns nothing, so an allocation that failed anywhere inside it is
    // noticed here through the scope.
    if (scope.Failed())
    {
        ResetAvatar();
        return false;
    }
    CheckConsistency();
    // CheckConsistency may have dropped the blob, so the pointer is tested again.
    return m_Avatar != nullptr;
}

void Avatar::CheckConsistency()
{
    if (!m_Avatar)
        return;
    core::string reason;
    if (!ValidateAvatarSkeleton(*m_Avatar, reason))
    {
        ErrorStringWithInstanceID(FormatString("The Avatar '%s' has damaged data (%s); it will not be used.", GetName(), reason.c_str()).c_str(),
                                  GetInstanceID());
        ResetAvatar();
        return;
    }
    if (!m_Avatar->IsHuman())
        return;
    // The human-to-avatar index array, rebuilt when its size does not fit.
    const Skeleton* humanSkeleton = m_Avatar->m_Human.Get()->m_Skeleton.Get();
    const uint32_t n = humanSkeleton->GetNodeCount();
    // Only the size is compared here. The array is filled completely before it is attached, with
    // -1 for a node that has no identifier or when there is no avatar skeleton. If memory runs
    // out, the old array stays.
    if (n != m_Avatar->m_HumanSkeletonIndexArray.Size())
    {
        BlobTransferScope scope(m_BlobAllocator);
        int32_t* entries = NewBlobElements<int32_t>(n);
        if (entries)
        {
            const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
            for (uint32_t i = 0; i < n; ++i)
                entries[i] = avatarSkeleton && i < humanSkeleton->m_ID.Size() ? SkeletonFindNode(*avatarSkeleton, humanSkeleton->m_ID.Begin()[i]) : -1;
            m_Avatar->m_HumanSkeletonIndexArray.count = n;
            m_Avatar->m_HumanSkeletonIndexArray.data.Set(entries);
        }
    }
    // This runs after the rebuild, so it judges the array that will be used.
    if (!ValidateHuman(*m_Avatar, reason))
    {
        ErrorStringWithInstanceID(
            FormatString("The Avatar '%s' has an unusable human description (%s); it is used as a generic avatar.", GetName(), reason.c_str()).c_str(),
            GetInstanceID());
        // The avatar skeleton stays in use. The human part and both index arrays are detached
        // together, since the arrays refer to human nodes.
        m_Avatar->m_Human.Set(nullptr);
        m_Avatar->m_HumanSkeletonIndexArray = BlobArray<int32_t>();
        m_Avatar->m_HumanSkeletonReverseIndexArray = BlobArray<int32_t>();
    }
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Align();
    // The size precedes the blob in the stream, because reading needs it for the reserve.
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    bool blobFailed = false;
    {
        BlobTransferScope scope(m_BlobAllocator);
        // Takes the data when no root could be allocated, so the stream still advances past the
        // blob and m_TOS is read from the right place.
        AvatarConstant fallback;
        if (transfer.IsReading())
        {
            ResetAvatar();
            // A size above the limit is not an error in itself; it only skips the reserve, and the
            // blob then allocates as it is read.
            if (m_AvatarSize <= AvatarReserveLimit(transfer))
                m_BlobAllocator.Reserve(m_AvatarSize);
            m_Avatar = NewBlobRecord<AvatarConstant>();
        }
        else if (!m_Avatar)
        {
            // An avatar without a blob writes a default one.
            m_Avatar = NewBlobRecord<AvatarConstant>();
        }
        transfer.Transfer(m_Avatar ? *m_Avatar : fallback, "m_Avatar");
        blobFailed = scope.Failed() || (transfer.IsReading() && !m_Avatar);
    }
    TOSRef tos{&m_TOS};
    transfer.Transfer(tos, "m_TOS");
    if (!transfer.IsReading())
        return;
    bool damaged = blobFailed;
    if constexpr (requires { transfer.GetCachedReader().IsOutOfBounds(); })
        damaged = damaged || transfer.GetCachedReader().IsOutOfBounds();
    // Damage is handled before CheckConsistency, so a partly read blob is not validated. The path
    // table that was read stays.
    if (damaged)
    {
        ErrorStringWithInstanceID(FormatString("The Avatar '%s' has damaged data; it will not be used.", GetName()).c_str(), GetInstanceID());
        ResetAvatar();
        return;
    }
    CheckConsistency();
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar);

void Avatar::InitializeClass() {}

void Avatar::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Avatar>("Avatar", "", 90, 0);
    desc.init.module = "Animation";
    desc.initCallback = &Avatar::InitializeClass;
    GetTypeRegistry().RegisterType(desc);
    // Data that names these fields m_Skeleton and m_SkeletonPose is matched to the members with
    // the longer names.
    TypeTreeReader::RegisterRenamedField("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    TypeTreeReader::RegisterRenamedField("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

void RegisterAvatarClasses()
{
    Avatar::RegisterClass();
}

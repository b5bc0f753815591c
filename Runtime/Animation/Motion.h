#pragma once
// The base of every asset an animation can play: a named object with the
// queries the animator runtime asks of its motions, and the list of objects
// that use it (told about changes by message).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/MutualLinkList.h"

class AnimationClip;
class MessageIdentifier;

// Messages without argument sent to the users of a motion.
const MessageIdentifier& GetDidModifyMotionMessage();
const MessageIdentifier& GetDidDeleteMotionMessage();

class Motion : public NamedObject
{
    DECLARE_OBJECT_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode);
    ~Motion() override;
    // Unlinks every user, on the thread that destroys the motion: its memory
    // may be freed later on another thread, which must not touch the users'
    // lists. A motion tells its users first.
    void CleanupBeforeDestroy() override;

    virtual float GetMuscleDuration() const = 0;
    virtual float GetMuscleAngularSpeed() const = 0;
    virtual Vector3f GetMuscleVelocity() const = 0;
    virtual float GetMuscleApparentSpeed() const = 0;
    virtual bool AnimatesHumanoid() const = 0;
    virtual bool LoopsTime() const = 0;
    virtual bool IsLegacyClip() const = 0;
    // The objects that play this motion link their own lists to this one
    // (LinkObjectsMutually) and clear them when they let go.
    MutualLinkList& GetUserLinks() { return m_Users; }

    // Sends a message to each user, from the last to the first: a user that
    // unlinks itself from its handler leaves the walk intact.
    void NotifyUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    int GetUserCount() const { return static_cast<int>(m_Users.size()); }

private:
    MutualLinkList m_Users;
};

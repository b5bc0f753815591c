#pragma once
// AudioBehaviour, the abstract base of the audio components, and
// AudioListener, the ears of the scene: while enabled it is in the audio
// manager's listeners list and gives the kit its position, velocity and
// orientation as listener 0.
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Transform;

class AudioBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
};

class AudioListener : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;

    void UpdateListener3D();
    void ApplyFilters();
    void ReleaseFilters();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }

    // Extension properties (none are added by the engine; read and cleared by scripts).
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

    AudioListNode<AudioListener> m_ListenerNode;

private:
    Transform* GetTransform() const;
    int DecideUpdateMode();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
    AudioExtensionProperties m_ExtensionProperties;
};

// Whether the game object or one of its ancestors carries a rigid body.
bool HasRigidbodyInHierarchy(const Transform* transform);

void RegisterAudioBehaviourClasses();

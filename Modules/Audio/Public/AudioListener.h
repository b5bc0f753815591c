#pragma once
// AudioBehaviour, the abstract base of the audio components, and
// AudioListener, the ears of the scene: while enabled it is in the audio
// manager's listeners list and gives the kit its position, velocity and
// orientation as listener 0.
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

    // Extension properties (none are added in this engine; read and cleared only).
    struct ExtensionProperty
    {
        int32_t extensionName;
        int32_t propertyName;
        float value;
    };
    int GetNumExtensionProperties() const { return static_cast<int>(m_ExtensionCount); }
    int32_t ReadExtensionName(int index) const;
    int32_t ReadExtensionPropertyName(int index) const;
    float ReadExtensionPropertyValue(int index) const;
    void ClearExtensionProperties(int32_t extensionName);

    AudioListNode<AudioListener> m_ListenerNode;

private:
    Transform* GetTransform() const;
    int DecideUpdateMode();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal;
    ExtensionProperty m_Extensions[4] = {};
    unsigned m_ExtensionCount = 0;
};

// Whether the game object or one of its ancestors carries a rigid body.
bool HasRigidbodyInHierarchy(const Transform* transform);

void RegisterAudioBehaviourClasses();

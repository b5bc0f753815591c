#pragma once
// The mixer asset: AudioMixer owns the compiled constant and the runtime
// graph built from it on first use; AudioMixerGroup and AudioMixerSnapshot
// carry only the identity (GUID, name) by which the constant is searched.
// A mixer may route its master group into a group of another mixer.
#include <memory>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace AudioKit
{
class ChannelGroup;
}
struct AudioMixerRuntime;
class AudioMixer;
class AudioMixerSnapshot;

class AudioMixerGroup : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    AudioMixer* GetAudioMixer() const;
    int32_t GetAudioMixerID() const { return m_AudioMixer.GetInstanceID(); }
    const GUID& GetGroupID() const { return m_GroupID.value; }
    void SetAudioMixer(AudioMixer* mixer);
    void SetGroupID(const GUID& id) { m_GroupID.value = id; }
    void SetChildren(const dynamic_array<PPtr<AudioMixerGroup>>& children) { m_Children = children; }

private:
    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    MixerGUID m_GroupID;
};

class AudioMixerSnapshot : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    AudioMixer* GetAudioMixer() const;
    void SetAudioMixer(AudioMixer* mixer);
    const GUID& GetSnapshotID() const { return m_SnapshotID.value; }
    void SetSnapshotID(const GUID& id) { m_SnapshotID.value = id; }

private:
    PPtr<AudioMixer> m_AudioMixer;
    MixerGUID m_SnapshotID;
};

class AudioMixer : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    ~AudioMixer() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    virtual void SnapshotApplied(PPtr<AudioMixerSnapshot>) {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool AllowsParameterChanges() const { return true; }
    virtual int GetStartSnapshotIndex();
    virtual void RuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearAllExposedParameters();
    // The constant comes only from the loaded asset.
    virtual AudioMixerConstant* BuildMixerConstant() { return nullptr; }

    bool EnsureInitialized();
    int FindSnapshotIndex(AudioMixerSnapshot* snapshot);
    void ApplySnapshot(PPtr<AudioMixerSnapshot> snapshot);
    // Moves to the snapshot over `duration` seconds of the mixer's time.
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float duration);
    bool GetFloat(const char* name, float& value);
    AudioKit::ChannelGroup* GetGroupChannelGroup(const GUID& group);
    void ConnectOutput();
    void ReconnectOutputs();
    void WakeUp();
    void Update(float deltaTime);
    void ReleaseRuntime();
    void ReleaseRuntimeAndConstant();

    // The mixer whose group receives this one's output, or null.
    AudioMixer* GetOutputMixer() const;
    bool OutputsInto(const AudioMixer* mixer) const;
    bool UsesUnscaledTime() const { return m_UpdateMode != 0; }
    const AudioMixerConstant* GetConstant() const { return m_Constant.get(); }
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }

    // Setters for the data tool and tests.
    void SetConstant(std::unique_ptr<AudioMixerConstant> constant);
    void SetOutputGroup(AudioMixerGroup* group);
    void SetMasterGroup(AudioMixerGroup* group);
    void SetSnapshots(const dynamic_array<PPtr<AudioMixerSnapshot>>& snapshots) { m_Snapshots = snapshots; }
    void SetStartSnapshot(AudioMixerSnapshot* snapshot);
    void SetSuspendSettings(bool enable, float thresholdDB) { m_EnableSuspend = enable, m_SuspendThreshold = thresholdDB; }
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }

    AudioListNode<AudioMixer> m_MixerNode;

private:
    void ApplyMuteAndSolo();
    bool AudioOff() const;
    bool ConstantUsable();

    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    std::unique_ptr<AudioMixerConstant> m_Constant;
    AudioMixerRuntime* m_Runtime = nullptr;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int m_UpdateMode = 0;
    // The constant was checked (once per constant) and found broken.
    bool m_ConstantChecked = false;
    bool m_ConstantInvalid = false;
};

void RegisterAudioMixerClasses();

#pragma once
// A property sheet that collects floats, vectors and matrices quickly: each
// value goes to the value buffer at once while its name and descriptor wait
// in a pending list, merged into the kind runs in one pass before use.

#include "Runtime/Shaders/ShaderPropertySheet.h"

class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingProperty
    {
        int32_t kind;
        int32_t name;
        uint32_t descriptor;
    };

    explicit DynamicPropertySheet(MemLabelId label = kMemShader) : ShaderPropertySheet(label), m_Pending(label) {}

    // Queued properties not merged yet.
    bool HasDynamicProperties() const override { return !m_Pending.empty(); }

    // Appends the value and queues the property (no search: the caller adds
    // each name once). False, logged, when the value buffer is full.
    bool QueueFloat(int32_t name, float value);
    bool QueueVector(int32_t name, const float value[4]);
    bool QueueMatrix(int32_t name, const float value[16]);

    void MergePendingProperties();
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    bool Queue(int32_t name, ShaderPropertyKind kind, const void* value, size_t bytes);

    dynamic_array<PendingProperty> m_Pending;
};

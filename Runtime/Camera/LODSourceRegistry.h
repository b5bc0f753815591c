#pragma once
// Level-of-detail sources as culling sees them: each registered source
// selects, per camera, the drawn level mask and fade of every group it
// keeps; a scene node names its source by its LOD data index and its group
// by the low 28 bits of its flags.

#include <cstdint>

struct LODParameters;

enum { kMaxLODSources = 4 };

struct LODSelectionRecord
{
    const uint8_t* activeMasks = nullptr;
    const float* fadeValues = nullptr;
    uint32_t slotCount = 0;
};

struct LODSource
{
    void* userData = nullptr;
    void (*select)(void* userData, int32_t cameraInstanceID, const LODParameters& parameters, float frameTime,
                   LODSelectionRecord& out) = nullptr;
    void (*forgetCamera)(void* userData, int32_t cameraInstanceID) = nullptr;
};

// False when the table is full or the source has no select function.
bool RegisterLODSource(const LODSource& source);
void UnregisterLODSource(void* userData);
int GetLODSourceCount();

// The selections of every source for a camera, in registration order;
// returns how many were written (at most capacity).
int ComputeLODSelections(int32_t cameraInstanceID, const LODParameters& parameters, float frameTime,
                         LODSelectionRecord* out, int capacity);
void ForgetCameraInLODSources(int32_t cameraInstanceID);

// A group's selected level mask, 0 when the index or slot is not there.
uint8_t GetSelectedLODMask(const LODSelectionRecord* selections, int count, uint32_t dataIndex, uint32_t group);

// The fade a renderer of the given level mask draws with while its group
// shows the active mask with the group's fade (negative: percentage).
float ComputeLODFade(uint8_t rendererMask, uint8_t activeMask, float fade);

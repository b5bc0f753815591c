#pragma once
// The engine's notion of time. Once per frame the player loop advances the
// frame clock from the start-up clock (clamped, smoothed and scaled); within
// the frame the fixed-step loop runs while StepFixedTime answers true, and
// readers see the fixed clock during a step and the frame clock otherwise.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"

struct TimeClock
{
    double time = 0.0;
    double previousTime = 0.0;
    double unscaledTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float inverseDeltaTime = 0.0f;
};

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);
    ~TimeManager() override;

    // Once per frame (player-loop time slot).
    virtual void Update();
    // The fixed-step loop repeats while this answers true.
    bool StepFixedTime();
    // Whether StepFixedTime would run a step now; changes nothing.
    bool IsFixedStepDue() const;

    void ResetTime();
    void OnLevelLoaded();
    void OnPauseChanged();
    // Clamped to [0.0001, 10]; raises the maximum frame step to at least it.
    void SetFixedDeltaTime(float seconds);
    double GetRealtimeSinceStartup() const;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Readers.
    const TimeClock& GetCurrentClock() const { return m_CurrentClock; }
    const TimeClock& GetFrameClock() const { return m_FrameClock; }
    const TimeClock& GetFixedClock() const { return m_FixedClock; }
    double GetCurTime() const { return m_CurrentClock.time; }
    float GetDeltaTime() const { return m_CurrentClock.deltaTime; }
    float GetSmoothDeltaTime() const { return m_CurrentClock.smoothDeltaTime; }
    float GetInverseDeltaTime() const { return m_CurrentClock.inverseDeltaTime; }
    float GetUnscaledDeltaTime() const { return m_CurrentClock.unscaledDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    double GetTimeSinceLevelLoad() const { return m_CurrentClock.time + m_LevelLoadOffset; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInsideFixedStep() const { return m_InsideFixedStep; }

    // The stored settings (loading sets them through the transfer; tests
    // and the data tool set them directly).
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    void SetMaximumDeltaTime(float seconds) { m_MaximumDeltaTime = seconds; }
    void SetMaximumParticleDeltaTime(float seconds) { m_MaximumParticleDeltaTime = seconds; }

private:
    TimeClock m_FixedClock;
    TimeClock m_FrameClock;
    TimeClock m_CurrentClock;
    bool m_FirstFrame;
    bool m_NominalStepNext;
    bool m_FirstFixedStep;
    bool m_InsideFixedStep;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_FrameClockOrigin;
    double m_StartupOrigin;
    double m_LevelLoadOffset;
    float m_TimeScale;
    float m_MaximumDeltaTime;
    float m_MaximumParticleDeltaTime;
};

// The manager in slot 7 of the manager table, or null.
TimeManager* GetTimeManagerPtr();
TimeManager& GetTimeManager();
TimeManager& GetTimeManagerByIndex();

#include "Runtime/Misc/TimeManager.h"

#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/Word.h"

TypeRecord TimeManager::s_TypeRecord;

namespace
{
const float kDefaultFixedDeltaTime = 0.02f;
const float kDefaultMaximumDeltaTime = 0.33333334f;
const float kDefaultMaximumParticleDeltaTime = 0.03f;
const float kMinimumFixedDeltaTime = 0.0001f;
const float kMaximumFixedDeltaTime = 10.0f;
const double kMinimumFrameStep = 0.00001;
const float kNominalFrameStep = 0.02f;

float ClampFixedDeltaTime(float v)
{
    if (!(v >= kMinimumFixedDeltaTime))
        return kMinimumFixedDeltaTime;
    return v > kMaximumFixedDeltaTime ? kMaximumFixedDeltaTime : v;
}

float InverseOf(float deltaTime)
{
    return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f;
}

// The delayed-call scheduler reads its clocks from the time manager of slot 7.
class TimeManagerDelayedCallClock : public IDelayedCallClock
{
public:
    double GetCurTime() override
    {
        TimeManager* t = GetTimeManagerPtr();
        return t ? t->GetCurTime() : 0.0;
    }
    double GetFixedTime() override
    {
        TimeManager* t = GetTimeManagerPtr();
        return t ? t->GetFixedClock().time : 0.0;
    }
    double GetFrameTime() override
    {
        TimeManager* t = GetTimeManagerPtr();
        return t ? t->GetFrameClock().time : 0.0;
    }
    int32_t GetFrameCount() override
    {
        TimeManager* t = GetTimeManagerPtr();
        return t ? t->GetFrameCount() : 0;
    }
};
TimeManagerDelayedCallClock s_DelayedCallClock;
}

void TimeManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TimeManager>("TimeManager", "", 5, 0));
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_FirstFrame(false),
      m_NominalStepNext(false),
      m_FirstFixedStep(false),
      m_InsideFixedStep(false),
      m_FrameCount(0),
      m_RenderFrameCount(0),
      m_FrameClockOrigin(0.0),
      m_StartupOrigin(0.0),
      m_LevelLoadOffset(0.0),
      m_TimeScale(1.0f),
      m_MaximumDeltaTime(kDefaultMaximumDeltaTime),
      m_MaximumParticleDeltaTime(kDefaultMaximumParticleDeltaTime)
{
    m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    ResetTime();
    if (GetDelayedCallClock() == nullptr)
        SetDelayedCallClock(&s_DelayedCallClock);
}

TimeManager::~TimeManager()
{
    if (GetDelayedCallClock() == &s_DelayedCallClock && GetTimeManagerPtr() == nullptr)
        SetDelayedCallClock(nullptr);
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    AdvanceVirtualClock();
    const double now = GetTimeSinceStartup();
    const double unscaled = now - m_StartupOrigin;
    m_FrameClock.unscaledDeltaTime = static_cast<float>(unscaled - m_FrameClock.unscaledTime);
    m_FrameClock.unscaledTime = unscaled;

    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }

    const double old = m_FrameClock.time;
    double next;
    const bool nominal = m_NominalStepNext;
    if (nominal)
        next = old + kNominalFrameStep * m_TimeScale;
    else
    {
        const double raw = (now - m_FrameClockOrigin) - old;
        if (raw > m_MaximumDeltaTime)
            next = old + m_MaximumDeltaTime * m_TimeScale;
        else if (raw < kMinimumFrameStep)
            next = old + static_cast<float>(kMinimumFrameStep) * m_TimeScale;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            next = now - m_FrameClockOrigin;
        else
            next = old + static_cast<float>(raw) * m_TimeScale;
    }

    m_FrameClock.previousTime = old;
    m_FrameClock.time = next;
    m_FrameClock.deltaTime = static_cast<float>(next - old);
    m_FrameClock.inverseDeltaTime = InverseOf(m_FrameClock.deltaTime);

    m_FrameClock.smoothingWeight = m_FrameClock.smoothingWeight * 0.8f + 0.2f;
    const float a = 0.2f / m_FrameClock.smoothingWeight;
    m_FrameClock.smoothDeltaTime = m_FrameClock.deltaTime * a + m_FrameClock.smoothDeltaTime * (1.0f - a);

    m_CurrentClock = m_FrameClock;
    m_FrameClockOrigin = now - next;

    if (nominal)
    {
        m_NominalStepNext = false;
        m_FrameClock.smoothingWeight = 0.0f;
    }
}

bool TimeManager::IsFixedStepDue() const
{
    return m_FixedClock.time + m_FixedClock.deltaTime <= m_FrameClock.time || m_FirstFixedStep;
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedClock.time + m_FixedClock.deltaTime;
    if (next <= m_FrameClock.time)
    {
        m_FixedClock.previousTime = m_FixedClock.time;
        if (!m_FirstFixedStep)
            m_FixedClock.time = next;
    }
    else if (m_FirstFixedStep)
        m_FixedClock.previousTime = m_FixedClock.time;
    else
    {
        m_CurrentClock = m_FrameClock;
        m_InsideFixedStep = false;
        return false;
    }

    if (m_TimeScale != 0.0f)
    {
        const double u = m_FrameClock.unscaledTime + (m_FixedClock.time - m_FrameClock.time) / m_TimeScale;
        m_FixedClock.unscaledDeltaTime = static_cast<float>(u - m_FixedClock.unscaledTime);
        m_FixedClock.unscaledTime = u;
    }
    m_CurrentClock = m_FixedClock;
    m_InsideFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

void TimeManager::ResetTime()
{
    m_FrameClock.time = m_FrameClock.previousTime = m_FrameClock.unscaledTime = 0.0;
    m_FrameClock.deltaTime = m_FrameClock.unscaledDeltaTime = kNominalFrameStep;
    m_FrameClock.smoothDeltaTime = 0.0f;
    m_FrameClock.smoothingWeight = 0.0f;
    m_FrameClock.inverseDeltaTime = 50.0f;

    m_FixedClock.time = m_FixedClock.previousTime = m_FixedClock.unscaledTime = 0.0;
    m_FixedClock.unscaledDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;

    m_CurrentClock = m_FrameClock;
    m_FirstFrame = m_NominalStepNext = m_FirstFixedStep = true;
    m_InsideFixedStep = false;
    m_FrameCount = m_RenderFrameCount = 0;

    const double now = GetTimeSinceStartup();
    m_FrameClockOrigin = m_StartupOrigin = now;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::OnLevelLoaded()
{
    m_LevelLoadOffset = -m_FrameClock.time;
    m_FirstFrame = true;
    m_NominalStepNext = true;
}

void TimeManager::OnPauseChanged()
{
    m_NominalStepNext = true;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    const float v = ClampFixedDeltaTime(seconds);
    m_FixedClock.deltaTime = v;
    m_FixedClock.inverseDeltaTime = 1.0f / v;
    m_FixedClock.smoothDeltaTime = v;
    if (m_MaximumDeltaTime < v)
        m_MaximumDeltaTime = v;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeSinceStartup() - m_StartupOrigin;
}

void TimeManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A stored step of 0 (or one that is not a number) would make the fixed
    // loop run for ever; such data is brought into range here.
    const float stored = m_FixedClock.deltaTime;
    const float clamped = ClampFixedDeltaTime(stored);
    if (!(clamped == stored))
    {
        WarningString(FormatString("TimeManager: the stored fixed timestep %g is outside 0.0001 to 10 and was clamped to %g",
                                   static_cast<double>(stored), static_cast<double>(clamped)).c_str());
        m_FixedClock.deltaTime = clamped;
        if (m_MaximumDeltaTime < clamped)
            m_MaximumDeltaTime = clamped;
    }
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
    m_FixedClock.smoothDeltaTime = m_FixedClock.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedClock.deltaTime = ClampFixedDeltaTime(m_FixedClock.deltaTime);
    if (m_MaximumDeltaTime < m_FixedClock.deltaTime)
        m_MaximumDeltaTime = m_FixedClock.deltaTime;
    if (m_MaximumParticleDeltaTime < m_FixedClock.deltaTime)
        m_MaximumParticleDeltaTime = m_FixedClock.deltaTime;
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    m_TimeScale = 1.0f;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager);

TimeManager* GetTimeManagerPtr()
{
    return dynamic_pptr_cast<TimeManager>(GetGameManager(kTimeManager));
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

TimeManager& GetTimeManagerByIndex()
{
    return GetTimeManager();
}

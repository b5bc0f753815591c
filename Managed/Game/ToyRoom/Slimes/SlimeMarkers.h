#pragma once
// Field-less tags that scene objects carry so that code finds them by type
// (MarkerA to MarkerP, and the plain PlainTagA to PlainTagE), and two
// behaviours that answer fixed values: FixedAnswerA answers 0, false and
// (0, 0) whatever its value; FixedAnswerB answers its value, false and
// (0, 0).

#include <cstdint>
#include <utility>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class FixedAnswerA : public VelmoEngine::MonoBehaviour
{
public:
    int32_t answerValue = 3;

    void Ctor() { answerValue = 3; }
    int32_t GetValue() { return 0; }
    bool GetFlag() { return false; }
    VelmoEngine::Vector2 GetPoint() { return {0.0f, 0.0f}; }
};

class FixedAnswerB : public VelmoEngine::MonoBehaviour
{
public:
    int32_t answerValue = 5;

    void Ctor() { answerValue = 5; }
    int32_t GetValue() { return answerValue; }
    bool GetFlag() { return false; }
    VelmoEngine::Vector2 GetPoint() { return {0.0f, 0.0f}; }
};

void RegisterSlimeMarkerClasses(XentraImage* image);
} // namespace Game

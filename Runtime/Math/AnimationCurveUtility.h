#pragma once
// Operations that derive keys and slopes from an existing animation curve:
// segment and key lookup by time, splitting a segment with a key, range
// extraction, loop keys and slopes, linear slopes and quaternion sign
// continuity.

#include "Runtime/Math/AnimationCurve.h"

// Index of the left key of the segment holding the time, or -1.
template<class T> int FindSegmentIndex(const AnimationCurveTpl<T>& curve, float time);
// Index of the key nearest the time (ties go to the earlier key); -1 without keys.
template<class T> int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float time);
// A key at the time lying on the segment between two neighbouring keys.
template<class T> KeyframeTpl<T> SplitKeyAt(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);
// Replaces the destination's keys by the source's part between begin and end,
// shifted to start at 0. False, with the destination untouched, when the
// source is unusable or the range is empty.
template<class T> bool ExtractSubCurve(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float begin, float end);
template<class T> void AddLoopKey(AnimationCurveTpl<T>& curve, float time);
template<class T> void RecalculateSplineSlopeLoop(AnimationCurveTpl<T>& curve, int keyIndex, float bias);
void EnsureLastKeyContinuity(AnimationCurveQuaternion& curve);
void SetLinearSlopes(AnimationCurve& curve);
template<class T> void AssignKeys(AnimationCurveTpl<T>& curve, const KeyframeTpl<T>* first, const KeyframeTpl<T>* last);

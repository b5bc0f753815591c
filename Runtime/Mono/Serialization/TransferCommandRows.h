#pragma once
// The rows of every stream's command table, written once. Each row says what
// its fields hold: a scalar of a C++ type, a string, an inline engine value
// of a byte size (its layout is in EngineValueLayouts.h), or an engine value
// held by a managed wrapper of a native type. A stream supplies a row
// builder that turns each of these into its operations, plus its generic
// operations, and fills its table with FillTransferCommandTableFrom:
//
//   struct Rows
//   {
//       template<int Row, class T> static TransferRowOperations Scalar();
//       static TransferRowOperations String();
//       template<int Row, int Size> static TransferRowOperations Inline();
//       template<class Native> static TransferRowOperations Wrapped();
//       static constexpr TransferOperation callback = ..., arrayDispatch = ..., nested = ..., reference = ...;
//       static constexpr TransferElementOperation nestedArray = ..., referenceArray = ...;
//   };
//
// Only the stream files include this header.

#include <cstddef>

#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/SerializeTypes.h"

// The unsigned integer of a value's width: the binary streams move scalars
// as raw words of their size.
template<size_t Size>
struct TransferRawWord;
template<>
struct TransferRawWord<1>
{
    typedef UInt8 type;
};
template<>
struct TransferRawWord<2>
{
    typedef UInt16 type;
};
template<>
struct TransferRawWord<4>
{
    typedef UInt32 type;
};
template<>
struct TransferRawWord<8>
{
    typedef UInt64 type;
};
template<class T>
using TransferRawOf = typename TransferRawWord<sizeof(T)>::type;

template<class Rows>
void FillTransferCommandTableFrom(TransferCommandTable& table)
{
    TransferTableOperations ops = {};
    TransferRowOperations* rows = ops.rows;
    rows[kRowInt32] = Rows::template Scalar<kRowInt32, SInt32>();
    rows[kRowBoolean] = Rows::template Scalar<kRowBoolean, UInt8>();
    rows[kRowSingle] = Rows::template Scalar<kRowSingle, float>();
    rows[kRowString] = Rows::String();
    rows[kRowVector3] = Rows::template Inline<kRowVector3, 12>();
    rows[kRowVector3Int] = Rows::template Inline<kRowVector3Int, 12>();
    rows[kRowVector2] = Rows::template Inline<kRowVector2, 8>();
    rows[kRowVector2Int] = Rows::template Inline<kRowVector2Int, 8>();
    rows[kRowQuaternion] = Rows::template Inline<kRowQuaternion, 16>();
    rows[kRowColor] = Rows::template Inline<kRowColor, 16>();
    rows[kRowBounds] = Rows::template Inline<kRowBounds, 24>();
    rows[kRowBoundsInt] = Rows::template Inline<kRowBoundsInt, 24>();
    rows[kRowInt16] = Rows::template Scalar<kRowInt16, SInt16>();
    rows[kRowInt64] = Rows::template Scalar<kRowInt64, SInt64>();
    rows[kRowChar] = Rows::template Scalar<kRowChar, UInt16>();
    rows[kRowVector4] = Rows::template Inline<kRowVector4, 16>();
    rows[kRowRect] = Rows::template Inline<kRowRect, 16>();
    rows[kRowRectInt] = Rows::template Inline<kRowRectInt, 16>();
    rows[kRowMatrix4x4] = Rows::template Inline<kRowMatrix4x4, 64>();
    rows[kRowColor32] = Rows::template Inline<kRowColor32, 4>();
    rows[kRowLayerMask] = Rows::template Inline<kRowLayerMask, 4>();
    rows[kRowPropertyName] = Rows::template Inline<kRowPropertyName, 4>();
    rows[kRowAnimationCurve] = Rows::template Wrapped<AnimationCurve>();
    rows[kRowGradient] = Rows::template Wrapped<Gradient>();
    rows[kRowRectOffset] = Rows::template Wrapped<RectOffset>();
    rows[kRowSByte] = Rows::template Scalar<kRowSByte, SInt8>();
    rows[kRowUInt32] = Rows::template Scalar<kRowUInt32, UInt32>();
    rows[kRowUInt64] = Rows::template Scalar<kRowUInt64, UInt64>();
    rows[kRowDouble] = Rows::template Scalar<kRowDouble, double>();
    rows[kRowGUIStyle] = Rows::template Wrapped<GUIStyle>();
    // Byte shares the operations of Boolean and UInt16 those of Char (but
    // not their extra meta flags).
    rows[kRowByte] = rows[kRowBoolean];
    rows[kRowUInt16] = rows[kRowChar];
    ops.serializationCallback = Rows::callback;
    ops.arrayDispatch = Rows::arrayDispatch;
    ops.nestedClass = Rows::nested;
    ops.nestedClassArray = Rows::nestedArray;
    ops.objectReference = Rows::reference;
    ops.objectReferenceArray = Rows::referenceArray;
    FillTransferCommandTable(table, ops);
}

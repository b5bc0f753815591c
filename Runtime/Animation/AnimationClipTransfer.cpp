// The stored form of an AnimationClip: one field list for the type-tree
// builder, the converting type-tree reader, the plain streamed reader and
// writer and the reference remapper; the muscle clip is read into blocks of
// the clip's own allocator.

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
// The curve arrays and the event list carry these flags; plain settings such as m_SampleRate and
// m_WrapMode are transferred without them.
const TransferMetaFlags kCurveFlags = kHideInEditorMask;

// "Type*": the persistent class id, -1 for none; unknown ids become
// placeholder types.
template<class TransferFunction>
void TransferClassID(TransferFunction& transfer, const TypeRecord*& type)
{
    // A read starts from "none": a curve stored without the field has no
    // class, whatever the curve read over had.
    SInt32 id = type && !transfer.IsReading() ? type->GetPersistentTypeID() : -1;
    // The field is a plain integer, but the type tree records it under the type name "Type*". A
    // reader that finds no such field leaves id at -1, which ends as a null type below.
    transfer.TransferWithTypeString(id, "classID", "Type*");
    // Writing, building the tree and remapping stop here, so the caller's type pointer changes on
    // reads alone.
    if (!transfer.IsReading())
        return;
    // Three outcomes: -1 gives null, a registered id gives its type, and an unregistered id gives
    // a placeholder. With the placeholder the type pointer is not null, so a curve of an unknown
    // class stays distinct from a curve stored with no class.
    if (id == -1)
        type = nullptr;
    else if (const TypeRecord* found = FindTypeByPersistentID(id))
        type = found;
    else
        type = GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(id);
}

template<class TransferFunction>
void TransferScript(TransferFunction& transfer, PPtr<Object>& script)
{
    // The member is a PPtr<Object>, so the narrower stored type has to be named here for the type
    // tree to say "PPtr<MonoScript>".
    transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
}
}

template<class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    // The calls set the stored order, which is not the order of the struct's members: the curve
    // comes before the path. The streamed reader and writer go by position, so swapping two calls
    // makes existing data unreadable to them.
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
    // A curve read over another one keeps no key hash of the one it replaced.
    if (transfer.IsReading())
        hash = 0;
}

template<class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
    if (transfer.IsReading())
        hash = 0;
}

template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    // A float curve extends the layout of the vector curves with the attribute, ahead of the path,
    // and with the class and script after it. The hash is run-time state and is not stored.
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    TransferClassID(transfer, classID);
    TransferScript(transfer, script);
    if (transfer.IsReading())
        hash = 0;
}

template<class TransferFunction>
void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
}

template<class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    // The padding after the key array belongs to the stored layout of this record; FloatCurve has
    // none at the same place, so the two lists can't be merged without care.
    transfer.Align();
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    TransferClassID(transfer, classID);
    TransferScript(transfer, script);
}

template<class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    // The sender and the two info pointers are left out: they are filled while an event is being
    // sent and mean nothing in stored data. Adding a run-time member to AnimationEvent therefore
    // needs no change here.
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    transfer.Transfer(data, "data");
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.Transfer(intParameter, "intParameter");
    transfer.Transfer(messageOptions, "messageOptions");
}

template<class TransferFunction>
void GenericBinding::Transfer(TransferFunction& transfer)
{
    // Version 2 stores the bound type as a plain integer; version 1 data goes through the branch
    // below. The version must be set before it is asked about.
    transfer.SetVersion(2);
    transfer.Transfer(path, "path");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(script, "script");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 stored the type under "classID", so it is read as a type first and then turned
        // back into its number. A stored 95 that resolves to a registered type gives typeID 95,
        // and a missing field or a stored -1 gives -1.
        const TypeRecord* type = nullptr;
        TransferClassID(transfer, type);
        typeID = type ? type->GetPersistentTypeID() : -1;
    }
    else
        transfer.Transfer(typeID, "typeID");
    transfer.Transfer(customType, "customType");
    transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    // Two single bytes precede this, so without the padding the next binding in the array would
    // start off its boundary. isEnumCurve is run-time state and is not stored.
    transfer.Align();
}

template<class TransferFunction>
void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    // Both arrays are followed by padding, and the order of the two is fixed by the stored layout.
    // The muscle clip comes before this record in the clip's own field list.
    transfer.Transfer(genericBindings, "genericBindings");
    transfer.Align();
    transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    transfer.Align();
}

// ---- muscle clip ---------------------------------------------------------

namespace kinetra
{
template<class TransferFunction>
void float3::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

template<class TransferFunction>
void float4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

template<class TransferFunction>
void xform::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(t, "t");
    transfer.Transfer(q, "q");
    transfer.Transfer(s, "s");
}

template<class TransferFunction>
void ValueConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Index, "m_Index");
}

template<class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}
} // namespace kinetra

namespace
{
// A fixed-capacity array: stored as a count and that many elements, written
// at full length; a stored count above the capacity keeps the first
// capacity entries and steps over the rest.
template<class T, int N>
struct StaticVectorRef
{
    // Points at the owner's array, which must outlive this short-lived reference; elements are
    // copied to and from it, never allocated.
    T* items;
    // Stays -1 unless a read passes through Transfer, so a caller can tell "nothing was read" from
    // a stored empty array, which gives 0.
    int storedCount = -1;

    static const char* GetTypeString() { return "staticvector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The generic array transfer works on a resizable array, so the fixed one is staged
        // through a temporary. This also lets a stored count of any size be consumed in full,
        // keeping the stream in step for the next field.
        dynamic_array<T> temp(kMemTempAlloc);
        if (!transfer.IsReading())
            temp.assign(items, items + N);
        transfer.TransferSTLStyleArray(temp);
        if (transfer.IsReading())
        {
            // The count is recorded before clamping. With a capacity of 4 and 6 stored elements,
            // storedCount is 6 and items 0 to 3 are filled. With 2 stored, items 2 and 3 keep what
            // they held, so a caller that wants them cleared must do it itself, as HumanPose does
            // for its translation entries.
            storedCount = static_cast<int>(temp.size());
            const size_t n = std::min<size_t>(temp.size(), N);
            for (size_t i = 0; i < n; ++i)
                items[i] = temp[i];
        }
    }
};

template<class T, int N, class TransferFunction>
int TransferStatic(TransferFunction& transfer, T (&items)[N], const char* name)
{
    // N is deduced from the array reference, so the capacity can't drift from the member's
    // declaration. The result is the stored count on a read and -1 for the other transfers; most
    // callers have no use for it.
    StaticVectorRef<T, N> ref{items};
    transfer.Transfer(ref, name);
    return ref.storedCount;
}

// An array in the blob: a count and an offset; each read makes a new array.
template<class T>
struct BlobArrayRef
{
    // Neither the array header nor the allocator is owned. The elements go into the allocator's
    // memory, so the array stays valid as long as that allocator keeps its blocks.
    BlobArray<T>* array;
    orvane::memory::ChainedAllocator* allocator;

    static const char* GetTypeString() { return "vector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Elements are staged here and copied into the blob once the stored count is known. Since
        // the whole array has been taken from the stream by then, a failed allocation loses the
        // elements but not the position of the following fields.
        dynamic_array<T> temp(kMemTempAlloc);
        if (!transfer.IsReading() && array->Size())
            temp.assign(array->Begin(), array->Begin() + array->Size());
        transfer.TransferSTLStyleArray(temp);
        if (!transfer.IsReading())
            return;
        // Count and pointer are cleared before anything can return early, so an empty stored array
        // or a failed allocation leaves a consistent empty array and not the former count. The
        // former elements are not freed one by one; they stay in the chained allocator.
        array->count = 0;
        array->data.Set(nullptr);
        if (temp.empty())
            return;
        void* memory = allocator->Allocate(sizeof(T) * temp.size(), 4);
        if (!memory)
            return;
        T* elements = static_cast<T*>(memory);
        // The block is raw memory, so each element is constructed in place and not assigned.
        for (size_t i = 0; i < temp.size(); ++i)
            new (elements + i) T(temp[i]);
        // The header is filled in after the elements exist, so count and pointer describe finished
        // data.
        array->count = static_cast<uint32_t>(temp.size());
        array->data.Set(elements);
    }
};

template<class T, class TransferFunction>
void TransferBlob(TransferFunction& transfer, BlobArray<T>& array, orvane::memory::ChainedAllocator& allocator, const char* name)
{
    // The wrapper exists because Transfer receives nothing but the transfer object; it carries the
    // target and the allocator along. It lives for this one call.
    BlobArrayRef<T> ref{&array, &allocator};
    transfer.Transfer(ref, name);
}

// Pairs a value array with the allocator its elements go to. The type string names the wrapped
// record, so the wrapper itself does not show up in the type tree.
struct ValueArrayConstantRef
{
    kinetra::ValueArrayConstant* value;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlob(transfer, value->m_ValueArray, *allocator, "m_ValueArray"); }
};

struct ClipRef
{
    kinetra::Clip* value;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "Clip"; }
    static bool MightContainPPtr() { return false; }
    // Declared here and defined further down, because the body uses the three clip wrappers and
    // OffsetPtrRef, which follow.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StreamedClipRef
{
    kinetra::StreamedClip* value;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "StreamedClip"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, value->data, *allocator, "data");
        transfer.Transfer(value->curveCount, "curveCount");
    }
};

struct DenseClipRef
{
    kinetra::DenseClip* value;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "DenseClip"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The counts and timing precede the samples in the stored order, and TransferBlob sizes
        // the sample array from its own stored count, not from these fields.
        transfer.Transfer(value->m_FrameCount, "m_FrameCount");
        transfer.Transfer(value->m_CurveCount, "m_CurveCount");
        transfer.Transfer(value->m_SampleRate, "m_SampleRate");
        transfer.Transfer(value->m_BeginTime, "m_BeginTime");
        TransferBlob(transfer, value->m_SampleArray, *allocator, "m_SampleArray");
    }
};

struct ConstantClipRef
{
    kinetra::ConstantClip* value;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "ConstantClip"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlob(transfer, value->data, *allocator, "data"); }
};

// A self-relative pointer: a node "OffsetPtr" holding "data"; a reader or
// a writer makes a zeroed target when the pointer is null.
template<class T, class Ref>
struct OffsetPtrRef
{
    OffsetPtr<T>* pointer;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "OffsetPtr"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Stands in for the target when there is none to use: after a failed allocation, or when
        // the remapper meets a null pointer. A reader then still steps over the stored fields, and
        // the fields after this node keep their place.
        T fallback;
        // A target that already exists is reused and read over; the arrays below it get new blocks
        // from BlobArrayRef.
        T* target = pointer->Get();
        // A writer makes the missing record as a reader of its bytes would,
        // and the clip keeps it.
        if (!target && !transfer.IsRemapPPtrTransfer())
        {
            // The remapper never gets here: it looks for references, and a null pointer holds
            // none, so it has no reason to allocate.
            void* memory = allocator->Allocate(sizeof(T), 8);
            if (memory)
            {
                // The bytes are zeroed before the constructor runs, so padding and members without
                // an initializer are zero too, while the constructor's own defaults are kept.
                memset(memory, 0, sizeof(T));
                target = new (memory) T();
                pointer->Set(target);
            }
        }
        if (!target)
            target = &fallback;
        // The wrapper is built last because the target may be the existing record, a new one or
        // the fallback. Its type must fit T, as ClipRef fits Clip.
        Ref ref{target, allocator};
        transfer.Transfer(ref, "data");
    }
};

template<class TransferFunction>
void ClipRef::Transfer(TransferFunction& transfer)
{
    // The three sub-clips are embedded in the Clip and transferred in place, while the binding is
    // reached through a pointer and may have to be created. The wrappers hold addresses into
    // value, so it must not move during the call.
    StreamedClipRef streamed{&value->m_StreamedClip, allocator};
    transfer.Transfer(streamed, "m_StreamedClip");
    DenseClipRef dense{&value->m_DenseClip, allocator};
    transfer.Transfer(dense, "m_DenseClip");
    ConstantClipRef constant{&value->m_ConstantClip, allocator};
    transfer.Transfer(constant, "m_ConstantClip");
    OffsetPtrRef<kinetra::ValueArrayConstant, ValueArrayConstantRef> binding{&value->m_Binding, allocator};
    transfer.Transfer(binding, "m_Binding");
}
} // namespace

namespace kinetra
{
template<class TransferFunction>
void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}

template<class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferStatic(transfer, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

template<class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer)
{
    // Version 2 marks the present layout of m_TDoFArray; the steps at the end move version 1
    // entries to their new places.
    transfer.SetVersion(2);
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferStatic(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferStatic(transfer, m_DoFArray, "m_DoFArray");
    // The stored count is kept because the conversion below needs to know where the read entries
    // end. It is -1 when no read took place, and the condition then skips the conversion.
    const int stored = TransferStatic(transfer, m_TDoFArray, "m_TDoFArray");
    // Older poses had fewer translation entries, at other places.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1) && stored >= 0 && stored <= 20)
    {
        // The static array read leaves entries past the stored count untouched, so they are
        // cleared up to index 20 first. With 8 stored entries, 8 to 20 become zero; without this,
        // the moves below could mix with values of the pose read over.
        for (int i = stored; i <= 20; ++i)
            m_TDoFArray[i] = float3();
        // The order of the moves matters where entry 5 is concerned: it is both a source and a
        // destination. It goes to 9 before entry 4 overwrites it; the other way round, 9 would
        // receive the old entry 4.
        m_TDoFArray[17] = m_TDoFArray[7];
        m_TDoFArray[13] = m_TDoFArray[6];
        m_TDoFArray[9] = m_TDoFArray[5];
        m_TDoFArray[5] = m_TDoFArray[4];
    }
}
} // namespace kinetra

namespace
{
struct ClipMuscleRef
{
    kinetra::ClipMuscleConstant* value;
    orvane::memory::ChainedAllocator* allocator;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        kinetra::ClipMuscleConstant& m = *value;
        // Version 3 is the current layout. Two conversions follow: version 1 takes its loop-time
        // flag from the blend flag, and versions 1 and 2 have their index array shifted.
        transfer.SetVersion(3);
        transfer.Transfer(m.m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m.m_StartX, "m_StartX");
        transfer.Transfer(m.m_StopX, "m_StopX");
        transfer.Transfer(m.m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m.m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m.m_AverageSpeed, "m_AverageSpeed");
        // The clip is held through a self-relative pointer, so a missing one is made here for
        // readers and writers, in the same allocator as the record.
        OffsetPtrRef<kinetra::Clip, ClipRef> clip{&m.m_Clip, allocator};
        transfer.Transfer(clip, "m_Clip");
        transfer.Transfer(m.m_StartTime, "m_StartTime");
        transfer.Transfer(m.m_StopTime, "m_StopTime");
        transfer.Transfer(m.m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m.m_Level, "m_Level");
        transfer.Transfer(m.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m.m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferStatic(transfer, m.m_IndexArray, "m_IndexArray");
        TransferBlob(transfer, m.m_ValueArrayDelta, *allocator, "m_ValueArrayDelta");
        TransferBlob(transfer, m.m_ValueArrayReferencePose, *allocator, "m_ValueArrayReferencePose");
        transfer.Transfer(m.m_Mirror, "m_Mirror");
        transfer.Transfer(m.m_LoopTime, "m_LoopTime");
        transfer.Transfer(m.m_LoopBlend, "m_LoopBlend");
        // Must come after both flags have been transferred, since it copies the one just read over
        // the other. A version 1 clip stored with m_LoopBlend set thus also gets m_LoopTime set.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            m.m_LoopTime = m.m_LoopBlend;
        transfer.Transfer(m.m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m.m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m.m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m.m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(m.m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m.m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m.m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m.m_HeightFromFeet, "m_HeightFromFeet");
        // Pads after the run of single-byte flags; a flag added to the run belongs before this
        // call.
        transfer.Align();
        // Older index arrays lack three entries from 48 on, so entries 48 to 196 move up to 51 to
        // 199. The loop runs downwards because the ranges overlap: 196 goes to 199 first, and
        // going upwards would copy 48 into 51 and then carry that same value on to 54, 57 and so
        // forth.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
            for (int k = 196; k >= 48; --k)
                m.m_IndexArray[k + 3] = m.m_IndexArray[k];
    }
};

// The most a stored muscle-clip size may reserve: the bytes the stream has
// left where the stream can tell, else a fixed bound.
template<class TransferFunction>
uint64_t MuscleReserveLimit(TransferFunction& transfer)
{
    // The check is made at compile time per transfer type: one with a cached reader that can tell
    // gives the bytes left, the others give 64 << 20, which is 67108864 bytes. The limit stops a
    // wrong stored size from causing a huge reservation.
    if constexpr (requires { transfer.GetCachedReader().GetBytesLeft(); })
        return transfer.GetCachedReader().GetBytesLeft();
    else
        return 64u << 20;
}
} // namespace

template<class TransferFunction>
bool AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // The size comes ahead of the record because a reader reserves its memory from it. The
    // remapper leaves right after this, as the muscle records hold no object references.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if (transfer.IsRemapPPtrTransfer())
        return true;
    if (transfer.IsReading())
    {
        if (!m_MuscleClip)
        {
            // A stored size above the limit is not trusted as a reservation: with 3000 bytes left,
            // a size of 2000 reserves 2000, while a size of 5000 reserves 0. This runs only when
            // the clip has no record yet; an existing one is read over in place.
            const uint64_t limit = MuscleReserveLimit(transfer);
            const uint64_t reserve = m_MuscleClipSize <= limit ? m_MuscleClipSize : 0;
            CreateMuscleClip(static_cast<uint32_t>(reserve));
        }
        if (!m_MuscleClip)
        {
            // No memory: the stored fields go into a temporary and are dropped.
            orvane::memory::ChainedAllocator scratch(4096, kMemTempAlloc);
            // Reading into a throwaway record keeps the stream in step, so the binding constant
            // and events that follow can still be read. The zero size and the false result make
            // the caller empty the clip.
            kinetra::ClipMuscleConstant dropped;
            ClipMuscleRef ref{&dropped, &scratch};
            transfer.Transfer(ref, "m_MuscleClip");
            m_MuscleClipSize = 0;
            return false;
        }
        ClipMuscleRef ref{m_MuscleClip, &m_BlobAllocator};
        transfer.Transfer(ref, "m_MuscleClip");
        return true;
    }
    // The builder describes a default record; a writer without a muscle clip
    // writes a default one, which the clip then keeps.
    orvane::memory::ChainedAllocator scratch(4096, kMemTempAlloc);
    // Serves the type-tree builder, and also a writer whose CreateMuscleClip call yields nothing.
    kinetra::ClipMuscleConstant defaults;
    if constexpr (std::is_same<TransferFunction, TypeTreeBuilder>::value)
    {
        // The builder uses the local record and scratch memory, so describing the layout leaves
        // the clip itself unchanged.
        ClipMuscleRef ref{&defaults, &scratch};
        transfer.Transfer(ref, "m_MuscleClip");
    }
    else
    {
        // Made as a reader of these bytes makes it: one block of the
        // stored size first.
        if (!m_MuscleClip)
            CreateMuscleClip(m_MuscleClipSize);
        // Record and allocator are chosen by the same test and must stay paired. Blocks hung on
        // the clip's record have to live as long as the clip, and those for the local record may
        // vanish with scratch at return.
        ClipMuscleRef ref{m_MuscleClip ? m_MuscleClip : &defaults, m_MuscleClip ? &m_BlobAllocator : &scratch};
        transfer.Transfer(ref, "m_MuscleClip");
    }
    return true;
}

// ---- the clip ------------------------------------------------------------------

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    // The base fields come first in the stored order.
    Super::Transfer(transfer);
    // Version 6 is current. Data of version 4 or lower gets curve renames below, and version 5 or
    // lower reads an extra animation type field.
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    // Has to be known before the rotation curves, because it decides which of the two stored
    // arrays is used.
    transfer.Transfer(m_Compressed, "m_Compressed", static_cast<TransferMetaFlags>(0x10));
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", static_cast<TransferMetaFlags>(0x10));
    transfer.Align();

    // Evaluated after m_Compressed is transferred, since a reader has its value from then on. When
    // true, the packed array is left out of the stream entirely, so reading and writing must run
    // with the same flag to agree on the layout.
    const bool skipCompressed = (transfer.GetFlags() & 0x2000000) != 0 && m_Compressed;
    if constexpr (std::is_same<TransferFunction, TypeTreeBuilder>::value)
    {
        // Empty temporaries are enough to describe both arrays, and the clip's own curves stay out
        // of it.
        QuaternionCurves rotations(kMemTempAlloc);
        transfer.Transfer(rotations, "m_RotationCurves", kCurveFlags);
        transfer.Align();
        if (!skipCompressed)
        {
            dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveFlags);
            transfer.Align();
        }
    }
    else if (transfer.IsReading())
    {
        // Both arrays are present in the stream whichever one is in use, so the unused one is read
        // into a temporary and dropped. Skipping that read would shift the fields that follow.
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveFlags);
            transfer.Align();
            dynamic_array<CompressedAnimationCurve> dropped(kMemTempAlloc);
            transfer.Transfer(dropped, "m_CompressedRotationCurves", kCurveFlags);
            transfer.Align();
        }
        else
        {
            QuaternionCurves dropped(kMemTempAlloc);
            transfer.Transfer(dropped, "m_RotationCurves", kCurveFlags);
            transfer.Align();
            if (!skipCompressed)
            {
                dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveFlags);
                transfer.Align();
                bool present = true;
                // Only a transfer type that can report a missing field is asked. If the packed
                // array was absent from the stored type tree, decompression is skipped, and the
                // present rotation curves are not replaced from an empty array.
                if constexpr (requires { transfer.DidReadLastProperty(); })
                    present = transfer.IsSafeRead() ? transfer.DidReadLastProperty() : true;
                if (present)
                    DecompressRotationCurves(compressed);
            }
        }
    }
    else if (transfer.IsRemapPPtrTransfer())
    {
        // Rotation curves hold no references.
    }
    else
    {
        // A writer: compressed clips store their rotations packed.
        if (!m_Compressed)
        {
            // A writer mirrors the reader: the array not in use is written empty, so both fields
            // appear at their places.
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveFlags);
            transfer.Align();
            dynamic_array<CompressedAnimationCurve> none(kMemTempAlloc);
            transfer.Transfer(none, "m_CompressedRotationCurves", kCurveFlags);
            transfer.Align();
        }
        else
        {
            QuaternionCurves none(kMemTempAlloc);
            transfer.Transfer(none, "m_RotationCurves", kCurveFlags);
            transfer.Align();
            if (!skipCompressed)
            {
                dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
                // The packed form is made for this write and then dropped; m_RotationCurves keeps
                // the full curves.
                CompressRotationCurves(compressed);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveFlags);
                transfer.Align();
            }
        }
    }

    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kCurveFlags);
    transfer.Align();
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kCurveFlags);
    transfer.Align();
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kCurveFlags);
    transfer.Align();
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kCurveFlags);
    transfer.Align();
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kCurveFlags);
    transfer.Align();
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    TRANSFER(m_Bounds);

    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4) && !AnimatesHumanoid())
    {
        // Pairs of old and new attribute names. No new name is also an old one, so a curve can't
        // be renamed twice.
        static const char* const kRenames[7][2] = {{"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"},
                                                   {"MotionQ.x", "RootQ.x"}, {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"},
                                                   {"MotionQ.w", "RootQ.w"}};
        // Curves are compared by type pointer, so the type is looked up once. If it is not
        // registered, the loop leaves all curves as they are.
        const TypeRecord* animator = FindTypeByPersistentID(95);
        for (FloatCurve& curve : m_FloatCurves)
        {
            if (!animator || curve.classID != animator)
                continue;
            for (const auto& rename : kRenames)
                if (curve.attribute == rename[0])
                {
                    curve.attribute = rename[1];
                    break;
                }
        }
    }
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(5))
    {
        // Starts at 1, so data without the field yields a legacy clip. The value replaces the
        // m_Legacy transferred earlier: 1 makes the clip legacy, while 2, for example, does not.
        SInt32 animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }

    // A failure is remembered and not acted on at once, so the binding constant and events are
    // still taken from the stream; the clip is emptied at the end.
    const bool muscleRead = TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kCurveFlags);
    transfer.Align();

    // Stored data that ran past its object's bytes, or a muscle clip that
    // got no memory, leaves an empty clip.
    bool damaged = !muscleRead;
    // Compiled in only for transfers with a cached reader. It is checked after the last field, so
    // an overrun in any of the fields above is caught.
    if constexpr (requires { transfer.GetCachedReader().IsOutOfBounds(); })
        damaged = damaged || transfer.GetCachedReader().IsOutOfBounds();
    // Curves, events, muscle clip and bindings are emptied together, so no binding refers to a
    // clip that is gone. Sample rate, wrap mode, bounds and flags keep the values read.
    if (transfer.IsReading() && damaged)
    {
        ErrorString(FormatString("The AnimationClip '%s' has damaged data; it is left empty.", GetName()).c_str());
        m_RotationCurves.clear();
        m_EulerCurves.clear();
        m_PositionCurves.clear();
        m_ScaleCurves.clear();
        m_FloatCurves.clear();
        m_PPtrCurves.clear();
        m_Events.clear();
        // The record lies in the blob allocator's memory, so the pointer and size are dropped
        // together with the Reset below; otherwise GetMuscleClip would hand out memory the
        // allocator has taken back.
        m_MuscleClip = nullptr;
        m_MuscleClipSize = 0;
        m_BlobAllocator.Reset();
        m_ClipBindingConstant.genericBindings.clear();
        m_ClipBindingConstant.pptrCurveMapping.clear();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip);

// The vector and value records are shared with the animator's blobs.
INSTANTIATE_TEMPLATE_TRANSFER(kinetra::float3);
// The template bodies are in this .cpp, so code elsewhere can link to them only through explicit
// instantiations like these.
INSTANTIATE_TEMPLATE_TRANSFER(kinetra::float4);
INSTANTIATE_TEMPLATE_TRANSFER(kinetra::xform);
INSTANTIATE_TEMPLATE_TRANSFER(kinetra::ValueConstant);

void AnimationClip::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AnimationClip>("AnimationClip", "", 74, 0);
    desc.init.module = "Animation";
    GetTypeRegistry().RegisterType(desc);
    // Stored trees that use the older name feed the field now called m_Compressed. The new name
    // must match the string passed in Transfer, so renaming the field there means changing it here
    // as well.
    TypeTreeReader::RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    TypeTreeReader::RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void RegisterAnimationClipClasses()
{
    // The base type is registered before the type that derives from it.
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
}

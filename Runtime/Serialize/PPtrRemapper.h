#pragma once
// The stream that visits every object reference an object holds, without
// moving data: each reference is handed, with the meta flags of the place
// where it sits, to a GenerateIDFunctor, and with write-back the functor's
// answer replaces it.

#include <set>

#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferBase.h"

class GenerateIDFunctor
{
public:
    virtual SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

class PPtrRemapper : public TransferBase
{
public:
    PPtrRemapper(TransferInstructionFlags flags, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    bool IsRemapPPtrTransfer() const { return true; }
    bool IsReadingPPtr() const { return m_WriteBack; }
    bool IsWritingPPtr() const { return true; }

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if (!SerializeTraits<T>::MightContainPPtr())
            return;
        if (metaFlags != kNoTransferFlags)
            PushMetaFlag(metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags != kNoTransferFlags)
            PopMetaFlag();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferRoot(T& data, const char* typeName) { data.Transfer(*this); }

    template<class T>
    void TransferBasicData(T&) {}
    void TransferString(core::string&) {}

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data)
    {
        typedef typename ArrayType::value_type T;
        if (!SerializeTraits<T>::MightContainPPtr())
            return;
        for (size_t i = 0; i < data.size(); ++i)
            Transfer(data[i], "data");
    }

    void TransferPPtr(SInt32& instanceID);

    void TransferTypeless(UInt32*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(UInt32, void*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferResourceImage(const char*, StreamingInfo&) {}

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<UInt32> m_MetaFlagStack;
    TransferMetaFlags m_CurrentMetaFlags;
    bool m_WriteBack;
};

// Runs the remapper transfer of the object with that instance id (resolving
// or loading it); false when there is no such object. Installed by the object
// model, used by the id collector.
typedef bool RemapObjectTransferFunction(SInt32 instanceID, PPtrRemapper& remapper);
void SetRemapObjectTransferFunction(RemapObjectTransferFunction* function);
RemapObjectTransferFunction* GetRemapObjectTransferFunction();

// Collects the transitive set of objects reachable through strong references.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<SInt32>& ids) : m_IDs(ids) {}
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;

private:
    std::set<SInt32>& m_IDs;
};

// The object and everything it strongly reaches, in the order met.
void CollectReferencedObjects(SInt32 instanceID, std::set<SInt32>& ids);

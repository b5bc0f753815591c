#pragma once
// The core library's System.Text.RegularExpressions.Regex as far as it is
// called: a pattern compiled once (PCRE2, whose syntax the patterns used
// here share with the class library's; its matcher keeps its backtracking
// on the heap, so a long text cannot exhaust the stack), and the match test
// over a text. Options: 1 IgnoreCase; the others are accepted and change
// nothing here. A match that hits the matcher's limits counts as no match.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

class XentraRegex : public XentraObject
{
public:
    XentraString* m_Pattern = nullptr;
    int32_t m_Options = 0;
    void* m_Compiled = nullptr; // the pcre2_code, freed by the finalizer

    // A null pattern raises System.ArgumentNullException, a malformed one
    // System.ArgumentException with the compiler's message.
    static XentraRegex* New(XentraString* pattern, int32_t options);
    // A null input raises System.ArgumentNullException.
    bool IsMatch(XentraString* input);
    void Finalize() override;
};

void XentraRegisterRegex(XentraImage* image, const XentraCoreClasses& core);

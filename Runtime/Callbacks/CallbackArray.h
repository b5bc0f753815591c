#pragma once
// Fixed-capacity list of callbacks, invoked in registration order. An entry
// holds either a plain function (called with the list's arguments) or a
// function that takes a user-data pointer first, with its user data.

#include <cstdint>

enum { kMaxCallback = 65 };

// Logs "Callback registration failed. Increase kMaxCallback.".
void ReportCallbackRegistrationFailed();

template<class... Args>
class CallbackArrayBase
{
public:
    typedef void (*FunctionType)(Args...);
    typedef void (*FunctionWithUserDataType)(const void* userData, Args...);

    CallbackArrayBase() : m_Callbacks(), m_NumRegistered(0) {}

    // Appends the plain function when given, else the user-data function with
    // its user data. A full list refuses the entry (logged) and answers false.
    bool Register(FunctionType plain, FunctionWithUserDataType withUserData = nullptr, const void* userData = nullptr)
    {
        if (plain == nullptr && withUserData == nullptr)
            return false;
        if (m_NumRegistered >= kMaxCallback)
        {
            ReportCallbackRegistrationFailed();
            return false;
        }
        Entry& entry = m_Callbacks[m_NumRegistered];
        if (plain != nullptr)
        {
            entry.function.plain = plain;
            entry.userData = nullptr;
            entry.hasUserData = false;
        }
        else
        {
            entry.function.withUserData = withUserData;
            entry.userData = userData;
            entry.hasUserData = true;
        }
        ++m_NumRegistered;
        return true;
    }

    bool Register(FunctionWithUserDataType withUserData, const void* userData)
    {
        return Register(static_cast<FunctionType>(nullptr), withUserData, userData);
    }

    // Removes the first matching entry; later entries move down one place.
    void Unregister(FunctionType plain) { RemoveAt(Find(plain)); }
    void Unregister(FunctionWithUserDataType withUserData, const void* userData) { RemoveAt(Find(withUserData, userData)); }

    bool IsRegistered(FunctionType plain) const { return Find(plain) >= 0; }
    bool IsRegistered(FunctionWithUserDataType withUserData, const void* userData) const { return Find(withUserData, userData) >= 0; }

    // Calls every entry in order; the count is read again after each call.
    // A callback that unregisters itself (or an entry before it) moves the
    // next entry into its place: that one is called next, not skipped.
    void Invoke(Args... args)
    {
        for (unsigned i = 0; i < m_NumRegistered;)
        {
            const Entry called = m_Callbacks[i];
            if (called.hasUserData)
                called.function.withUserData(called.userData, args...);
            else
                called.function.plain(args...);
            if (i < m_NumRegistered && m_Callbacks[i].SameAs(called))
                ++i;
        }
    }

    unsigned GetNumRegistered() const { return m_NumRegistered; }
    // The plain function of an entry; null for an entry with user data or
    // past the end.
    FunctionType GetPlainFunction(unsigned index) const
    {
        if (index >= m_NumRegistered || m_Callbacks[index].hasUserData)
            return nullptr;
        return m_Callbacks[index].function.plain;
    }
    void Clear()
    {
        for (unsigned i = 0; i < m_NumRegistered; ++i)
            m_Callbacks[i] = Entry();
        m_NumRegistered = 0;
    }

private:
    struct Entry
    {
        union
        {
            FunctionType plain;
            FunctionWithUserDataType withUserData;
        } function;
        const void* userData;
        bool hasUserData;

        bool SameAs(const Entry& other) const
        {
            return hasUserData == other.hasUserData && userData == other.userData &&
                   (hasUserData ? function.withUserData == other.function.withUserData : function.plain == other.function.plain);
        }
    };

    int Find(FunctionType plain) const
    {
        for (unsigned i = 0; i < m_NumRegistered; ++i)
            if (!m_Callbacks[i].hasUserData && m_Callbacks[i].function.plain == plain)
                return static_cast<int>(i);
        return -1;
    }

    int Find(FunctionWithUserDataType withUserData, const void* userData) const
    {
        for (unsigned i = 0; i < m_NumRegistered; ++i)
            if (m_Callbacks[i].hasUserData && m_Callbacks[i].function.withUserData == withUserData && m_Callbacks[i].userData == userData)
                return static_cast<int>(i);
        return -1;
    }

    void RemoveAt(int index)
    {
        if (index < 0)
            return;
        for (unsigned i = static_cast<unsigned>(index); i + 1 < m_NumRegistered; ++i)
            m_Callbacks[i] = m_Callbacks[i + 1];
        --m_NumRegistered;
        m_Callbacks[m_NumRegistered] = Entry();
    }

    Entry m_Callbacks[kMaxCallback];
    unsigned m_NumRegistered;
};

// The plain list: callbacks without arguments.
typedef CallbackArrayBase<> CallbackArray;
// Lists whose callbacks receive one, two or three arguments.
template<class A> using CallbackArray1 = CallbackArrayBase<A>;
template<class A, class B> using CallbackArray2 = CallbackArrayBase<A, B>;
template<class A, class B, class C> using CallbackArray3 = CallbackArrayBase<A, B, C>;

#pragma once
// Intrusive circular lists: the head lives in the owner, the nodes in the
// entries. Insertion is always at the tail; linking a linked node first
// unlinks it, so it moves to the end. Walks visit the earliest-linked entry
// first.

template<class T>
struct AudioListNode
{
    AudioListNode* previous = nullptr;
    AudioListNode* next = nullptr;
    T* owner = nullptr;

    AudioListNode() = default;
    explicit AudioListNode(T* o) : owner(o) {}
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;
    ~AudioListNode() { Unlink(); }

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (!next)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
};

template<class T>
class AudioList
{
public:
    AudioList() { m_Head.previous = m_Head.next = &m_Head; }
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;
    ~AudioList() { Clear(); }

    bool Empty() const { return m_Head.next == &m_Head; }
    void PushBack(AudioListNode<T>& node)
    {
        node.Unlink();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }
    // Unlinks every node without touching the entries.
    void Clear()
    {
        while (!Empty())
            m_Head.next->Unlink();
    }
    AudioListNode<T>* First() { return Empty() ? nullptr : m_Head.next; }
    AudioListNode<T>* Last() { return Empty() ? nullptr : m_Head.previous; }
    AudioListNode<T>* Next(AudioListNode<T>* node) { return node->next == &m_Head ? nullptr : node->next; }
    int Count() const
    {
        int n = 0;
        for (const AudioListNode<T>* p = m_Head.next; p != &m_Head; p = p->next)
            ++n;
        return n;
    }
    // Calls f(owner) for every entry; the next node is taken first, so f may
    // unlink the entry it is given.
    template<class F>
    void ForEach(F&& f)
    {
        for (AudioListNode<T>* p = m_Head.next; p != &m_Head;)
        {
            AudioListNode<T>* next = p->next;
            f(p->owner);
            p = next;
        }
    }

private:
    AudioListNode<T> m_Head;
};

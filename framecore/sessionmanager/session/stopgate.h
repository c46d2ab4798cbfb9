// The way in for the component's users to the operations that keep hold of a session after
// the table lock is released (closing one, changing its notify, creating one). Stop closes the
// gate before it frees the sessions: from then on such calls are refused, and the calls still
// on their way are waited for, so none of them works on a session that Stop frees or that the
// pool destroys under it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace sessionlayer {

class CStopGate
{
public:
    // Closed until opened: a component that never started refuses these calls.
    CStopGate() = default;
    CStopGate(const CStopGate&) = delete;
    CStopGate& operator=(const CStopGate&) = delete;

    // False once the gate is closed: the call must be refused.
    bool Enter();
    void Leave();
    // Refuses further calls and returns once the calls in progress on other threads have
    // left. A call of the closing thread itself (a notification it raised stops the component)
    // is not waited for: it could only end after this returns.
    void Close();
    void Open();

    // One pass through the gate for the life of a scope.
    class Pass
    {
    public:
        explicit Pass(CStopGate& gate) : m_gate(gate), m_bIn(gate.Enter()) {}
        ~Pass()
        {
            if (m_bIn)
                m_gate.Leave();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return m_bIn; }

    private:
        CStopGate& m_gate;
        bool m_bIn;
    };

private:
    bool OnlyThisThreadInside() const;

    std::mutex m_mutex;
    std::condition_variable m_left;
    bool m_bOpen = false;
    // Calls inside, by thread (a call may nest another through a notification it raises).
    std::unordered_map<std::thread::id, int> m_inside;
};

} // namespace sessionlayer

// The one weak reference from the bridge to a UI object. UI objects are QObjects that implement
// a delegate interface; the reference empties itself when the QObject is destroyed, so a core
// callback that arrives after its window has gone reaches nobody. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

template <class Delegate>
class UIWeakRef
{
public:
    // A delegate that is not a QObject cannot be watched and is not held.
    void reset(Delegate* delegate)
    {
        m_object = dynamic_cast<QObject*>(delegate);
        m_delegate = m_object ? delegate : nullptr;
    }
    // The delegate while its QObject lives, else null.
    Delegate* get() const { return m_object ? m_delegate : nullptr; }

private:
    QPointer<QObject> m_object;
    Delegate* m_delegate = nullptr;
};

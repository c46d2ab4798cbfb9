// A delegate held without owning it: the reference empties when the delegate object is
// destroyed. Delegates are abstract interfaces; the object behind one is normally a QObject,
// which is what lets the reference notice its end. A delegate that is not a QObject is held
// plainly and must outlive its holder.
#pragma once

#include <QObject>
#include <QPointer>

namespace platform::ui {

template <class Interface>
class WeakDelegate
{
public:
    WeakDelegate() = default;
    explicit WeakDelegate(Interface* delegate) { Set(delegate); }

    void Set(Interface* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_tracked = m_object != nullptr;
    }

    // The delegate, or null once it is gone.
    Interface* Get() const
    {
        if (m_tracked && !m_object)
            return nullptr;
        return m_delegate;
    }
    Interface* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    Interface* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_tracked = false;
};

} // namespace platform::ui

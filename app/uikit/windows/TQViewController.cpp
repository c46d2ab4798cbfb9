// The view-controller base.
#include "uikit/windows/TQViewController.h"

TQViewController::TQViewController(QWidget* view, QObject* parent) : QObject(parent), m_view(view) {}

TQViewController::~TQViewController()
{
    // A view that has a parent is left for that parent to delete.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget* TQViewController::view()
{
    if (!m_view)
    {
        // Stored before the hook runs, so viewDidLoad can call view() without loading a second
        // one.
        m_view = loadView();
        viewDidLoad();
    }
    return m_view.data();
}

QWidget* TQViewController::loadView()
{
    return new QWidget;
}

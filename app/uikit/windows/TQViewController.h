// The base of the meeting window's panels: a view loaded on first access and the hook that sets
// the panel's texts.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class TQViewController : public QObject
{
public:
    explicit TQViewController(QWidget* view = nullptr, QObject* parent = nullptr);
    // The view lives as long as its controller unless a window took it in.
    ~TQViewController() override;

    // The controller's view, loaded on first access.
    QWidget* view();

    virtual void viewDidLoad() {}
    virtual void languageChanged() {}

protected:
    // Makes the view; a subclass loads its layout here. The base makes a plain view.
    virtual QWidget* loadView();

private:
    QPointer<QWidget> m_view;
};

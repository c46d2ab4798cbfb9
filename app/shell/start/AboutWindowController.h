// The About window: the product's name, what it is, the client's version, the copyright and a
// link to the privacy page, over the window it was asked from. It is built when it is first shown, never during the launch, where building it
// made the launch's first window wait for the font configuration before anything else was done.
// Its texts are set on every showing and, once it is built, on every language change.
#pragma once

#include "uikit/windows/TQWindowController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>

class AboutWindowController final : public TQWindowController
{
public:
    // `openPrivacy` runs when the privacy link is clicked.
    explicit AboutWindowController(std::function<void()> openPrivacy);

    // Null until the window is built.
    QLabel* programName() const { return m_programName; }
    QLabel* programVersion() const { return m_programVersion; }
    QLabel* programRight() const { return m_programRight; }
    QPushButton* privacyButton() const { return m_privacyButton; }

    void languageChanged() override;
    // Shows the window over `over` (the window the person asked from), or centred on the
    // screen without one.
    void showOver(QWidget* over);

    QLabel* aboutInfo() const { return m_aboutInfo; }

protected:
    QWidget* loadWindow() override;
    QRect centreArea(QWidget& shown) override;

private:
    std::function<void()> m_openPrivacy;
    QLabel* m_programName = nullptr;
    QLabel* m_programVersion = nullptr;
    QLabel* m_programRight = nullptr;
    QLabel* m_aboutInfo = nullptr;
    QPointer<QWidget> m_over;
    QPushButton* m_privacyButton = nullptr;
};

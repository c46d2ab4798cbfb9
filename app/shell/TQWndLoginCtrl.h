// The login window: one per process, reached through instance. For now an empty window with the
// product's name as its title and the application's menus; its controls come with the login
// flow.
#pragma once

#include "uikit/TQWindowController.h"

class TQWndLoginCtrl : public TQWindowController
{
public:
    static TQWndLoginCtrl& instance();
    // Null until instance was first called: a language change reaches only windows that exist.
    static TQWndLoginCtrl* existing();

    void initAction();
    void languageChanged() override;

protected:
    QWidget* loadWindow() override;

private:
    TQWndLoginCtrl() = default;
};

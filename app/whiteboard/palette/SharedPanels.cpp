#include "whiteboard/palette/SharedPanels.h"

#include "whiteboard/palette/TextSizePanel.h"

#include <QColorDialog>
#include <QPointer>

namespace whiteboard {

namespace {

struct ColorTarget
{
    QPointer<QObject> object;
    std::function<void(const QColor&)> action;
};

ColorTarget& Target()
{
    static ColorTarget target;
    return target;
}

// The panels live as long as the program, like the desktop's shared panels.
QColorDialog* g_colorPanel = nullptr;
TextSizePanel* g_fontPanel = nullptr;

} // namespace

QColorDialog& SharedColorPanel()
{
    if (!g_colorPanel)
    {
        g_colorPanel = new QColorDialog;
        g_colorPanel->setObjectName(QStringLiteral("SharedColorPanel"));
        // A panel, not a question: every pick counts at once and nothing needs confirming.
        g_colorPanel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        g_colorPanel->setModal(false);
        QObject::connect(g_colorPanel, &QColorDialog::currentColorChanged, g_colorPanel, [](const QColor& color) {
            // Copied first: the action may set another target.
            const ColorTarget target = Target();
            if (target.object && target.action)
                target.action(color);
        });
    }
    return *g_colorPanel;
}

void OrderFrontColorPanel()
{
    QColorDialog& panel = SharedColorPanel();
    panel.show();
    panel.raise();
    panel.activateWindow();
}

void SetColorPanelTarget(QObject* target, std::function<void(const QColor&)> action)
{
    Target() = ColorTarget{target, std::move(action)};
}

TextSizePanel& SharedFontPanel()
{
    if (!g_fontPanel)
        g_fontPanel = new TextSizePanel;
    return *g_fontPanel;
}

bool FontPanelVisible()
{
    return g_fontPanel && g_fontPanel->isVisible();
}

} // namespace whiteboard

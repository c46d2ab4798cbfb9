// The text box of the whiteboard page view: a plain-text editor in a thin box, without scroll
// bars, that grows downwards as the text needs. Its editing ends on Return or when it loses the keyboard; the end
// is reported once per editing.
#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace whiteboard {

class WBTextField final : public QPlainTextEdit
{
public:
    explicit WBTextField(QWidget* parent);

    void setTextDidChange(std::function<void()> closure) { m_didChange = std::move(closure); }
    void setTextDidEndEditing(std::function<void()> closure) { m_didEnd = std::move(closure); }
    // Starts an editing: the field takes the keyboard and a later end is reported again.
    void BeginEditing();
    // The height in font units the text needs at that width in the font.
    static double HeightForText(const QString& text, const QFont& font, double width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void EndEditing();

    std::function<void()> m_didChange;
    std::function<void()> m_didEnd;
    bool m_editing = false;
};

} // namespace whiteboard

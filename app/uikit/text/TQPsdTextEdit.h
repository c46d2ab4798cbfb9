// The password field: a view with a rounded border around a borderless secure text field.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QWidget>

class TQPsdTextEdit : public QWidget
{
public:
    // Loaded from a layout file: the secure field takes the view's frame; no border colour until
    // the owner sets one.
    explicit TQPsdTextEdit(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent: the secure field at (5, 5), the view's
    // width less 7 wide and 22 high (y-up); a blue border.
    TQPsdTextEdit(const QRectF& frame, QWidget* parent);

    void setPlaceholderString(const QString& text) { m_psdEdit->setPlaceholderText(text); }
    void setStringValue(const QString& text) { m_psdEdit->setText(text); }
    QString stringValue() const { return m_psdEdit->text(); }
    // Stores the colour and redraws.
    void setBorderColor(const QColor& color);
    const QColor& color_Border() const { return m_colorBorder; }
    QLineEdit* psdEdit() const { return m_psdEdit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_psdEdit;
    QColor m_colorBorder;
    // Created in code the field keeps its y-up frame; loaded from a layout it fills the view.
    bool m_fromLayout;
    QRectF m_fieldFrame;
};

// One item of the layout chooser: a picture button standing for a layout mode and split, its
// caption, and the mark shown while it is the layout in force. A click on an item that is not in
// force reports it to the delegate. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class TQImageStateButton;
class TQViewLayoutItemArea;

class TQViewLayoutItemDelegate
{
public:
    virtual void itemChange(TQViewLayoutItemArea* item) = 0;

protected:
    ~TQViewLayoutItemDelegate() = default;
};

class TQViewLayoutItemArea final : public QWidget
{
public:
    static constexpr qint64 kBtnWidth = 150;
    static constexpr qint64 kBtnHeight = 112;
    static constexpr qint64 kLabFontHeight = 12;
    // The caption's row under the button.
    static constexpr int kCaptionHeight = 20;

    explicit TQViewLayoutItemArea(QWidget* parent = nullptr);

    void bandLayout(qint32 layoutMode, quint64 split);
    // Shows the mark exactly when set.
    void setIsChanged(bool changed);
    void btnAction();

    bool b_IsChanged() const { return m_isChanged; }
    qint32 layoutMode() const { return m_layoutMode; }
    quint64 split() const { return m_split; }
    QLabel* imgView() const { return m_imgView; }
    TQImageStateButton* imgBtn() const { return m_imgBtn; }
    QLabel* label() const { return m_label; }
    void setItemChangeDelegate(TQViewLayoutItemDelegate* delegate) { m_delegate = delegate; }
    qint64 int_BtnWidth() const { return kBtnWidth; }
    qint64 int_BtnHeight() const { return kBtnHeight; }
    qint64 int_LabHeight() const { return 0; }
    qint64 int_LabFontHeight() const { return kLabFontHeight; }

private:
    bool m_isChanged = false;
    qint32 m_layoutMode = 0;
    quint64 m_split = 0;
    QLabel* m_imgView = nullptr;
    TQImageStateButton* m_imgBtn = nullptr;
    QLabel* m_label = nullptr;
    TQViewLayoutItemDelegate* m_delegate = nullptr;
};

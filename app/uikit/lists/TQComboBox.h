// The entry windows' combo box: a thin rounded border and a picture arrow instead of the
// platform's bezel, its text inset by the cell's margins. Loaded from a layout file it owns a
// delegate that keeps the arrow pressed while the list is open; created in code it has none.
#pragma once

#include "uikit/lists/TQComboBoxCell.h"
#include "uikit/lists/Temp_ComboBoxDelegate.h"

#include <QComboBox>

#include <memory>

class TQComboBox : public QComboBox
{
public:
    // Loaded from a layout file: makes its Temp_ComboBoxDelegate and points it at the cell.
    explicit TQComboBox(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent, without a delegate.
    TQComboBox(const QRectF& frame, QWidget* parent);
    ~TQComboBox() override;

    // Gives the colour to the cell and redraws.
    void setBorderColor(const QColor& color);

    // Told when the list opens and closes.
    Temp_ComboBoxDelegate* delegate_Cmb() const { return m_delegate.get(); }
    void setDelegate_Cmb(std::unique_ptr<Temp_ComboBoxDelegate> delegate);

    TQComboBoxCell& cell() { return m_cell; }
    const TQComboBoxCell& cell() const { return m_cell; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Initialise();
    void PlaceEditor();
    void ListClosing();

    TQComboBoxCell m_cell;
    std::unique_ptr<Temp_ComboBoxDelegate> m_delegate;
    QObject* m_watchedList = nullptr;
    bool m_listOpen = false;
};

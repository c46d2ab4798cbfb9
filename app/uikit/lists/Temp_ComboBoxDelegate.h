// What the combo box tells about its list: the cell's popup flag follows the list, so the arrow
// shows pressed while the list is open.
#pragma once

#include "uikit/lists/TQComboBoxCell.h"

class QComboBox;

class Temp_ComboBoxDelegate
{
public:
    virtual ~Temp_ComboBoxDelegate() = default;

    virtual void comboBoxWillPopUp(QComboBox*)
    {
        if (m_cell)
            m_cell->setB_IsPopup(true);
    }
    virtual void comboBoxWillDismiss(QComboBox*)
    {
        if (m_cell)
            m_cell->setB_IsPopup(false);
    }

    // Not owned: the combo box that owns this delegate owns the cell too.
    TQComboBoxCell* cell() const { return m_cell; }
    void setCell(TQComboBoxCell* cell) { m_cell = cell; }

private:
    TQComboBoxCell* m_cell = nullptr;
};

// What the pen, line-type and rectangle-type pop-overs share: a row of picture buttons, one per
// variant of a drawing tool, each with its tool tip from the string table, reporting the chosen
// variant's tool code through returnObjectType. Main thread only.
#pragma once

#include "uikit/windows/TQViewController.h"
#include "whiteboard/palette/MarkToolButton.h"
#include "whiteboard/palette/MarkToolTable.h"

#include <QList>

#include <functional>
#include <span>

namespace whiteboard {

class TypeChoicePopVC : public TQViewController
{
public:
    using TypeClosure = std::function<void(qint64 type)>;

    const TypeClosure& returnObjectType() const { return m_returnObjectType; }
    void setReturnObjectType(TypeClosure closure) { m_returnObjectType = std::move(closure); }

    void viewDidLoad() override;
    // The buttons' tool tips again, from the current string table.
    void languageChanged() override;

protected:
    // One button per variant; the variant's sub-type is the code it reports.
    explicit TypeChoicePopVC(std::span<const marktool::Variant> choices);

    QWidget* loadView() override;
    // The button of the choice at that index (the view is loaded first).
    MarkToolButton* ButtonAt(int index);
    // Fires returnObjectType, when set, with the code.
    void Choose(qint64 code);

private:
    std::span<const marktool::Variant> m_choices;
    QList<MarkToolButton*> m_buttons;
    TypeClosure m_returnObjectType;
};

// Pencil (3) or highlighter (4).
class TQPenPopVC final : public TypeChoicePopVC
{
public:
    TQPenPopVC();
    MarkToolButton* pencilBtn() { return ButtonAt(0); }
    MarkToolButton* maskPencilBtn() { return ButtonAt(1); }
    void clickPencilBtn() { Choose(3); }
    void clickMarkerBtn() { Choose(4); }
};

// Straight line (1) or arrow (2).
class TQLineTypePopVC final : public TypeChoicePopVC
{
public:
    TQLineTypePopVC();
    MarkToolButton* beelineBtn() { return ButtonAt(0); }
    MarkToolButton* arrowBtn() { return ButtonAt(1); }
    void clickBeeLineBtn() { Choose(1); }
    void clickArrowBtn() { Choose(2); }
};

// Rectangle (5), rounded rectangle (6) or ellipse (7).
class TQRectTypePopVC final : public TypeChoicePopVC
{
public:
    TQRectTypePopVC();
    MarkToolButton* rectBtn() { return ButtonAt(0); }
    MarkToolButton* roundrectBtn() { return ButtonAt(1); }
    MarkToolButton* ellipseBtn() { return ButtonAt(2); }
    void clickRectangleBtn() { Choose(5); }
    void clickRoundRectBtn() { Choose(6); }
    void clickEllipseBtn() { Choose(7); }
};

} // namespace whiteboard

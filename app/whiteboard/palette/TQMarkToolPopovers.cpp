// The palette's pop-overs: each made on first use with its controller, whose closures hold the
// palette weakly and store the choice, close the pop-over and reset the page view.
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

namespace whiteboard {

namespace {

// Makes the controller and its pop-over once; wire installs the controller's closures.
template <class Controller, class Wire>
TQPopover& MakeOnce(std::unique_ptr<Controller>& controller, std::unique_ptr<TQPopover>& popover, Wire wire)
{
    if (!popover)
    {
        controller = std::make_unique<Controller>();
        wire(*controller);
        popover = std::make_unique<TQPopover>(*controller);
    }
    return *popover;
}

} // namespace

TypeChoicePopVC::TypeClosure TQMarkToolWhiteBoardCtrl::ChooseVariant(void (TQMarkToolWhiteBoardCtrl::*setType)(qint64),
                                                                   std::unique_ptr<TQPopover> TQMarkToolWhiteBoardCtrl::*popover)
{
    return [self = QPointer(this), setType, popover](qint64 type) {
        if (!self)
            return;
        ((*self).*setType)(type);
        ((*self).*popover)->close();
        self->m_objectType = type;
        self->Reset();
    };
}

TQPopover& TQMarkToolWhiteBoardCtrl::PenPopover()
{
    return MakeOnce(m_penPopVC, m_penPopover, [this](TQPenPopVC& vc) {
        vc.setReturnObjectType(ChooseVariant(&TQMarkToolWhiteBoardCtrl::setPenType, &TQMarkToolWhiteBoardCtrl::m_penPopover));
    });
}

TQPopover& TQMarkToolWhiteBoardCtrl::LinetypePopover()
{
    return MakeOnce(m_linetypePopVC, m_linetypePopover, [this](TQLineTypePopVC& vc) {
        vc.setReturnObjectType(
            ChooseVariant(&TQMarkToolWhiteBoardCtrl::setLineType, &TQMarkToolWhiteBoardCtrl::m_linetypePopover));
    });
}

TQPopover& TQMarkToolWhiteBoardCtrl::RectTypePopover()
{
    return MakeOnce(m_rectTypePopVC, m_rectTypePopover, [this](TQRectTypePopVC& vc) {
        vc.setReturnObjectType(
            ChooseVariant(&TQMarkToolWhiteBoardCtrl::setRectType, &TQMarkToolWhiteBoardCtrl::m_rectTypePopover));
    });
}

TQPopover& TQMarkToolWhiteBoardCtrl::LineStylePopover()
{
    return MakeOnce(m_lineStylePopVC, m_lineStylePopover, [this](TQLineStylePopVC& vc) {
        // Each choice is stored as it comes, then the pop-over closes.
        const auto store = [self = QPointer(this)](qint64 TQMarkToolWhiteBoardCtrl::*field) {
            return [self, field](qint64 value) {
                if (!self)
                    return;
                (*self).*field = value;
                self->m_lineStylePopover->close();
                self->Reset();
            };
        };
        vc.setReturnLineWidth(store(&TQMarkToolWhiteBoardCtrl::m_lineWidth));
        vc.setReturnLineStyle(store(&TQMarkToolWhiteBoardCtrl::m_lineStyle));
        vc.setReturnFillMode(store(&TQMarkToolWhiteBoardCtrl::m_fillMode));
    });
}

TQPopover& TQMarkToolWhiteBoardCtrl::ColorPopover()
{
    return MakeOnce(m_colorPopVC, m_colorPopover, [this](TQColorPopVC& vc) {
        // The colours keep coming after the pop-over closed; it stays as it is for them.
        vc.setReturnStrokeColor([self = QPointer(this)](const QColor& color) {
            if (!self)
                return;
            self->m_strokeColor = color;
            self->Reset();
        });
        vc.setReturnFillColor([self = QPointer(this)](const QColor& color) {
            if (!self)
                return;
            self->m_fillColor = color;
            self->Reset();
        });
        vc.setClosePopover([self = QPointer(this)] {
            if (!self)
                return;
            self->m_colorPopover->close();
            self->Reset();
        });
    });
}

} // namespace whiteboard

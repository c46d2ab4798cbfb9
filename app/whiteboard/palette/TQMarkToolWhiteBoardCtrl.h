// The annotation tool palette: a small floating window with one button per drawing tool, and the
// one current tool state of the whole program (tool code, stroke width, line style, fill mode,
// stroke and fill colours, text font and colour). The whiteboard page views read that state
// whenever they start, draw or finish a shape; the palette pushes nothing to them but the reset
// closure the last of them installed, after most changes. It also inserts pictures: the user
// picks a file, the palette copies it into a fresh folder of the whiteboard folder and hands the
// copy to the page view.
//
// One palette per process (shareInstance). The whiteboard controller shows and hides it and
// takes drawing away (tool code 0). The window is a frameless tool window kept above the meeting
// window (its transient, not above every window), placed on the top-left corner of the whiteboard's drawing area (resetOriginRect) each
// time it is shown and whenever the meeting window asks (entering or leaving full screen, a
// full-window state), following the meeting window until it has its new frame; it never keeps
// the keyboard: when it becomes active the meeting window is activated again.
//
// Main thread only; shareInstance may be called from any thread.
#pragma once

#include "platform/ui/OpenPanel.h"
#include "uikit/windows/TQWindowController.h"
#include "whiteboard/palette/MarkToolButton.h"
#include "whiteboard/palette/TQColorPopVC.h"
#include "whiteboard/palette/TQLineStylePopVC.h"
#include "whiteboard/palette/TQPopover.h"
#include "whiteboard/palette/TypeChoicePopVC.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace whiteboard {

class TQMarkToolWhiteBoardCtrl final : public TQWindowController
{
public:
    using PictureClosure = std::function<void(const QString& path, const QString& pictureID)>;

    // The palette, made on the first call. It is always made on the main thread: a first call
    // from another thread waits until the main thread's event loop has made it (so the main
    // thread must not be waiting for that thread meanwhile). Null without an application.
    static TQMarkToolWhiteBoardCtrl* shareInstance();
    // Ends the palette (tests; otherwise it lives as long as the program).
    static void destroyShareInstance();
    ~TQMarkToolWhiteBoardCtrl() override;

    // --- Tool state --------------------------------------------------------------------------
    bool bShowMarkTool() const { return m_bShowMarkTool; }
    void setBShowMarkTool(bool show) { m_bShowMarkTool = show; }
    qint64 objectType() const { return m_objectType; }
    void setObjectType(qint64 type) { m_objectType = type; }
    qint64 lineWidth() const { return m_lineWidth; }
    void setLineWidth(qint64 width) { m_lineWidth = width; }
    qint64 lineStyle() const { return m_lineStyle; }
    void setLineStyle(qint64 style) { m_lineStyle = style; }
    qint64 fillMode() const { return m_fillMode; }
    void setFillMode(qint64 mode) { m_fillMode = mode; }
    const QColor& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor& color) { m_strokeColor = color; }
    const QColor& fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color) { m_fillColor = color; }
    const QFont& font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    const QColor& textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    const QString& pictureName() const { return m_pictureName; }
    void setPictureName(const QString& name) { m_pictureName = name; }

    // --- Closures others install (the last one set receives the calls) -------------------------
    const PictureClosure& addPictureObjectBlock() const { return m_addPictureObjectBlock; }
    void setAddPictureObjectBlock(PictureClosure closure) { m_addPictureObjectBlock = std::move(closure); }
    const std::function<void()>& resetWBGraphicsBlock() const { return m_resetWBGraphicsBlock; }
    void setResetWBGraphicsBlock(std::function<void()> closure) { m_resetWBGraphicsBlock = std::move(closure); }
    const std::function<void()>& markToolWindowBlock() const { return m_markToolWindowBlock; }
    void setMarkToolWindowBlock(std::function<void()> closure) { m_markToolWindowBlock = std::move(closure); }

    // --- Buttons -----------------------------------------------------------------------------
    MarkToolButton* closeBtn() const { return m_closeBtn; }
    MarkToolButton* selectObjBtn() const { return m_selectObjBtn; }
    MarkToolButton* eraserBtn() const { return m_eraserBtn; }
    MarkToolButton* penBtn() const { return m_penBtn; }
    MarkToolButton* lineBtn() const { return m_lineBtn; }
    MarkToolButton* rectBtn() const { return m_rectBtn; }
    MarkToolButton* textBtn() const { return m_textBtn; }
    MarkToolButton* pictureBtn() const { return m_pictureBtn; }
    MarkToolButton* modeSettingsBtn() const { return m_modeSettingsBtn; }
    MarkToolButton* colorSettingsBtn() const { return m_colorSettingsBtn; }
    MarkToolButton* fontSettingsBtn() const { return m_fontSettingsBtn; }
    // Any of the fourteen by its tag (the hand and rotate buttons have no outlet of their own).
    MarkToolButton* buttonWithTag(qint64 tag) const;

    // The tag of the highlighted tool button.
    qint64 currentTag() const { return m_currentTag; }
    void setCurrentTag(qint64 tag) { m_currentTag = tag; }

    // The variants the pen, line and rectangle buttons stand for; a known value also puts that
    // variant's highlighted picture and tool tip on the button.
    qint64 penType() const { return m_penType; }
    void setPenType(qint64 type);
    qint64 lineType() const { return m_lineType; }
    void setLineType(qint64 type);
    qint64 rectType() const { return m_rectType; }
    void setRectType(qint64 type);

    // The normal picture of a tag (pen, line and rectangle by their variant); the empty name
    // for any other tag or an unknown variant.
    QString imageViewTag(qint64 tag) const;

    // --- Pop-overs (each made on first use) --------------------------------------------------
    TQPopover* penPopover() const { return m_penPopover.get(); }
    TQPenPopVC* penPopVC() const { return m_penPopVC.get(); }
    TQPopover* linetypePopover() const { return m_linetypePopover.get(); }
    TQLineTypePopVC* linetypePopVC() const { return m_linetypePopVC.get(); }
    TQPopover* rectTypePopover() const { return m_rectTypePopover.get(); }
    TQRectTypePopVC* rectTypePopVC() const { return m_rectTypePopVC.get(); }
    TQPopover* lineStylePopover() const { return m_lineStylePopover.get(); }
    TQLineStylePopVC* lineStylePopVC() const { return m_lineStylePopVC.get(); }
    TQPopover* colorPopover() const { return m_colorPopover.get(); }
    TQColorPopVC* colorPopVC() const { return m_colorPopVC.get(); }

    // --- Window ------------------------------------------------------------------------------
    void windowDidLoad() override;
    // Places the window first (resetOriginRect), then shows it above the meeting window without
    // activating it (in place of the base's showWindow, which would).
    void showWindow();
    void closeWindow();
    // The palette became active: the meeting window gets the keyboard back at once.
    void windowDidBecomeKey();
    void languageChanged() override;
    // Puts the window's top-left corner on the top-left corner of the whiteboard's drawing area
    // of the meeting window; nothing without a meeting window.
    void resetOriginRect();
    // The meeting window, while one exists; watched from then on.
    QWidget* meetingWindow();
    // Makes the palette the meeting window's transient: the window manager keeps it above that
    // window, in full screen too, and above no other.
    void KeepAboveMeetingWindow(QWidget& meeting);

    // --- Actions (each sent by its button) ---------------------------------------------------
    void clickCloseBtn(MarkToolButton& sender);
    void clickSelectBtn(MarkToolButton& sender);
    void clickHandBtn(MarkToolButton& sender);
    void clickEraserBtn(MarkToolButton& sender);
    void clickPencilBtn(MarkToolButton& sender);
    void clickLineBtn(MarkToolButton& sender);
    void clickRectangleBtn(MarkToolButton& sender);
    void clickTextBtn(MarkToolButton& sender);
    void clickPictureBtn(MarkToolButton& sender);
    void clickLineTypeBtn(MarkToolButton& sender);
    void clickColorBtn(MarkToolButton& sender);
    void clickFontBtn(MarkToolButton& sender);
    void clickRotateLeftBtn(MarkToolButton& sender);
    void clickRotateRightBtn(MarkToolButton& sender);

    // --- Pictures and fonts ------------------------------------------------------------------
    // Lets the user pick a picture of a format the board shows (ignored while the panel of an
    // earlier request is up); a file of another format is refused with a sentence.
    void openDocument();
    // The whiteboard folder, made when missing.
    QString wbFolderName();
    // The panel of the picture being chosen, kept after use.
    platform::ui::OpenPanel* Panel_SelectPic() const { return m_panelSelectPic.get(); }
    // Shows the text panel at the palette's size; a size picked there becomes the font's.
    void openFont();
    // The text font from now on.
    void changeFont(const QFont& current);
    // A colour picked in the colour panel: the text colour while the text panel is up.
    void changeColor();

protected:
    QWidget* loadWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TQMarkToolWhiteBoardCtrl();

    // Tells the user that the picked file is not a picture the board shows.
    void RefusePicture(const QString& name);
    // The tool of a plain button (select, hand, eraser, text) highlighted and chosen.
    void PressPlainTool(MarkToolButton& sender);
    // The pen, line or rectangle button highlighted with its variant, and its pop-over shown.
    void PressVariantTool(MarkToolButton& sender, qint64 subType, TQPopover& popover);
    // The previous highlighted button back to its normal picture, the sender highlighted.
    void MoveHighlight(MarkToolButton& sender, const QString& selectedImage);
    // A known variant's highlighted picture and tool tip on its button.
    void ShowVariant(MarkToolButton* button, qint64 tag, qint64 subType);
    void Reset();
    void FinishPictureChoice(int response);
    void WatchMeetingWindow(QWidget& window);
    void WatchedMeetingWindowEvent(const QEvent& event);
    // The meeting window's request: placed now, and again at each step the window system moves
    // the meeting window by until it has the frame it is going to.
    void FollowMeetingWindow();

    // A variant pop-over's choice: the sub-type set, the pop-over closed, the tool chosen, the
    // page view reset.
    TypeChoicePopVC::TypeClosure ChooseVariant(void (TQMarkToolWhiteBoardCtrl::*setType)(qint64),
                                               std::unique_ptr<TQPopover> TQMarkToolWhiteBoardCtrl::*popover);
    TQPopover& PenPopover();
    TQPopover& LinetypePopover();
    TQPopover& RectTypePopover();
    TQPopover& LineStylePopover();
    TQPopover& ColorPopover();

    bool m_bShowMarkTool = true;
    qint64 m_objectType = 0;
    qint64 m_lineWidth = 0;
    qint64 m_lineStyle = 0;
    qint64 m_fillMode = 0;
    QColor m_strokeColor;
    QColor m_fillColor;
    QFont m_font;
    QColor m_textColor;
    QString m_pictureName;

    PictureClosure m_addPictureObjectBlock;
    std::function<void()> m_resetWBGraphicsBlock;
    std::function<void()> m_markToolWindowBlock;

    QPointer<MarkToolButton> m_closeBtn;
    QPointer<MarkToolButton> m_selectObjBtn;
    QPointer<MarkToolButton> m_eraserBtn;
    QPointer<MarkToolButton> m_penBtn;
    QPointer<MarkToolButton> m_lineBtn;
    QPointer<MarkToolButton> m_rectBtn;
    QPointer<MarkToolButton> m_textBtn;
    QPointer<MarkToolButton> m_pictureBtn;
    QPointer<MarkToolButton> m_modeSettingsBtn;
    QPointer<MarkToolButton> m_colorSettingsBtn;
    QPointer<MarkToolButton> m_fontSettingsBtn;

    qint64 m_currentTag = 0;
    qint64 m_penType = 0;
    qint64 m_lineType = 0;
    qint64 m_rectType = 0;

    // Each controller outlives its pop-over, which holds the controller's view.
    std::unique_ptr<TQPenPopVC> m_penPopVC;
    std::unique_ptr<TQPopover> m_penPopover;
    std::unique_ptr<TQLineTypePopVC> m_linetypePopVC;
    std::unique_ptr<TQPopover> m_linetypePopover;
    std::unique_ptr<TQRectTypePopVC> m_rectTypePopVC;
    std::unique_ptr<TQPopover> m_rectTypePopover;
    std::unique_ptr<TQLineStylePopVC> m_lineStylePopVC;
    std::unique_ptr<TQPopover> m_lineStylePopover;
    std::unique_ptr<TQColorPopVC> m_colorPopVC;
    std::unique_ptr<TQPopover> m_colorPopover;

    // The window loadWindow made (the base holds it too).
    QPointer<QWidget> m_palette;
    // The meeting window the palette follows after its requests.
    QPointer<QWidget> m_watchedMeetingWindow;
    // The meeting window asked while changing and has not yet reached the frame it is going to
    // (m_meetingTarget); its frame before full screen is m_normalMeetingFrame.
    bool m_followMeetingWindow = false;
    QRect m_meetingTarget;
    QRect m_normalMeetingFrame;
    std::unique_ptr<platform::ui::OpenPanel> m_panelSelectPic;
};

} // namespace whiteboard

// The desktop-share panel's access to the meeting's desktop-share viewer (IVncViewMP): started
// and stopped through the data container, its settings exchanged with the component, and its
// size reports turned into onVNCCallBack calls on the main thread.
//
// The component reports on its own thread. The report carries a token of this start, never the
// adaptor: it is handed to the main thread through the installed hand-over, and it reaches the
// delegate only while that start is still the adaptor's. stopView (and the adaptor's end) revoke
// the token, so a report that is late, queued or still being made goes nowhere. The delegate is
// held weakly. Everything but the notification function runs on the main thread.
#pragma once

#include "bridge/desktopshare/VNCViewConfigObj.h"
#include "bridge/states/UIWeakRef.h"

#include <QList>
#include <QSizeF>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class IVncViewMP;
struct VncViewConfig;

// What receives the viewer's size reports: the desktop-share panel.
class VNCViewDelegate
{
public:
    virtual ~VNCViewDelegate() = default;
    // The shared picture's size in pixels, as the viewer last reported it.
    virtual void onVNCCallBack(const QSizeF& size) = 0;
};

class VncViewMPAdaptor
{
public:
    // The message id the adaptor's reports carry.
    static constexpr uint32_t kNotifyMsgID = 207;
    // The viewer's event code for a changed picture size.
    static constexpr uint32_t kViewChangedEvent = 5;

    VncViewMPAdaptor();
    // Revokes the running start's token; the viewer itself is the owner's to stop first.
    ~VncViewMPAdaptor();
    VncViewMPAdaptor(const VncViewMPAdaptor&) = delete;
    VncViewMPAdaptor& operator=(const VncViewMPAdaptor&) = delete;

    // The object into the record: the rectangle's edges truncated
    // ("bridge/converters/RectEdges.h"), the pointers and the five switches copied, the zoom taken
    // over. False for a null object or record (untouched).
    static bool OCTOCPP(const std::shared_ptr<VNCViewConfigObj>& obj, VncViewConfig* outObj);
    // The record into the object: origin (left, top), size (right - left, bottom - top), the
    // pointers and the five switches; the object's zoom is kept. False for a null object.
    static bool CPPTOOC(const VncViewConfig& obj, const std::shared_ptr<VNCViewConfigObj>& outObj);

    VNCViewDelegate* delegate_CallBack() const { return m_delegate.get(); }
    // The running viewer, or null; not owned.
    IVncViewMP* vncViewMP() const { return m_vncViewMP; }

    // Has the container start a viewer of the sharer with the settings (stopping any earlier
    // one, whose token is revoked); true when a viewer runs afterwards. False for a null
    // settings object, with nothing started.
    bool startView(quint64 userID, const std::shared_ptr<VNCViewConfigObj>& config, VNCViewDelegate* obj);
    // The viewer's SetConfig result; 0 without a viewer or for a null object.
    qint64 setConfig(const std::shared_ptr<VNCViewConfigObj>& config);
    // Fills the object from the viewer's settings; false without a viewer or for a null object.
    bool getConfig(const std::shared_ptr<VNCViewConfigObj>& config);
    // Revokes the token, then has the container stop the viewer; answers 0.
    qint64 stopView();
    // A size report on the main thread: exactly two numbers, width and height, reach the
    // delegate; anything else is dropped.
    void onVncNotifyCallBack(const QList<quint64>& size);

    // The viewer's notification function (its own thread): 0 for a second value of 0, 1 for
    // any other message or event; a size report of message 207 and event 5 is handed to the
    // main thread and answers 1.
    static bool OnVncNotify(uint32_t msgID, void* first, uint64_t second, uint32_t event, void* user);

private:
    void Revoke();
    static void Deliver(uint64_t token, const QList<quint64>& size);

    UIWeakRef<VNCViewDelegate> m_delegate;
    IVncViewMP* m_vncViewMP = nullptr;
    uint64_t m_token = 0; // of the running start; 0 for none
};

#include "shell/TQLogAdaptor.h"

#include "meetingcore/ConfLog.h"

#include <QDebug>

namespace {

void ToTraceLog(const QString& text)
{
    // ConfLog writes nothing while the core's log does not exist.
    ConfLog("%s\n", text.toUtf8().constData());
}

} // namespace

void TQLogAdaptor::Log(const QString& text)
{
    qInfo().noquote() << "TQLog:" + text;
    ToTraceLog(text);
}

void TQLogAdaptor::LogWithFormat(const QString& text)
{
    qInfo().noquote() << "TQLogWithFormat:" + text;
    ToTraceLog(text);
}

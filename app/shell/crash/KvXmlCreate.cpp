/*
 * Builds Report.xml from the crash facts and gathers it with the logs in "logDoc". createXml fills
 * an XMLDataSource, has ReportXml turn it into bytes and saves them; createLogDoc copies the
 * result, so it has to run after createXml.
 */
#include "shell/crash/KvXmlCreate.h"

#include "shell/crash/CrashFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <tinyxml2.h>

namespace {

// The document owns the new element, so the returned pointer is valid only as long as the
// document. The parent may be the document itself, as for the root.
tinyxml2::XMLElement* Add(tinyxml2::XMLNode& parent, const char* name, const std::optional<QString>& text = std::nullopt)
{
    tinyxml2::XMLElement* element = parent.GetDocument()->NewElement(name);
    // An empty text is an empty element ("<cpuinfo/>"), as the printer writes a re-read one.
    if (text && !text->isEmpty())
        element->SetText(text->toUtf8().constData());
    parent.InsertEndChild(element);
    return element;
}

} // namespace

QByteArray KvXmlCreate::ReportXml(const XMLDataSource& source)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = Add(document, "root");
    const QString none;
    Add(*root, "time", source.time);
    Add(*root, "osinfo", source.osinfo);
    Add(*root, "cpuinfo", none);
    Add(*root, "meminfo", none);
    Add(*root, "productid", source.productid);
    Add(*root, "product", source.product);
    Add(*root, "version", source.version);
    Add(*root, "runinfo", source.runinfo);
    // A device list that is too short gives an empty element instead of an index out of range.
    auto device = [&source](int i) { return i < source.device.size() ? source.device[i] : QString(); };
    tinyxml2::XMLElement* audiocap = Add(*root, "audiocap");
    Add(*audiocap, "device", device(0));
    Add(*audiocap, "device", none);
    Add(*Add(*root, "audioplay"), "device", device(1));
    Add(*Add(*root, "videocap"), "device", device(2));
    tinyxml2::XMLElement* error = Add(*root, "error");
    tinyxml2::XMLElement* item = Add(*error, "item");
    Add(*item, "code", source.code);
    Add(*item, "text", source.text);
    Add(*error, "desc", source.desc.value_or(none));
    Add(*root, "contact", source.contact.value_or(none));
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // The printer's size counts the terminating zero.
    return QByteArray(printer.CStr(), printer.CStrSize() - 1);
}

bool KvXmlCreate::createXml(const QString& documents, const CrashReportFacts& facts, const std::optional<QString>& desc,
                            const std::optional<QString>& contact, bool withManual)
{
    XMLDataSource source(facts);
    source.desc = desc;
    source.contact = contact;
    // The constructor presets a crash's code and text, which a manual report must not carry.
    if (withManual)
    {
        source.code.clear();
        source.text.clear();
    }
    source.userRight = facts.userRight;
    source.dataState = facts.dataState;
    source.roomId = facts.roomId;
    source.roomName = facts.roomName;
    source.roomSrvAddr = facts.roomSrvAddr;
    source.loginSrvAddr = facts.loginSrvAddr;
    // The constructor composed runinfo from its start values, so it has to be rebuilt after the
    // fields above are set.
    source.runInfo();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an older Report.xml whole.
    QSaveFile file(QDir(documents).filePath(QStringLiteral("Report.xml")));
    return file.open(QIODevice::WriteOnly) && file.write(ReportXml(source)) >= 0 && file.commit();
}

// Existing copies are kept, so a "logDoc" left from an earlier run keeps its old Report.xml.
void KvXmlCreate::createLogDoc(const QString& documents)
{
    const QDir d(documents);
    const QString logDoc = d.filePath(QStringLiteral("logDoc"));
    QDir().mkpath(logDoc);
    CopyTreeIfAbsent(d.filePath(QStringLiteral("log")), QDir(logDoc).filePath(QStringLiteral("log")));
    CopyTreeIfAbsent(d.filePath(QStringLiteral("Report.xml")), QDir(logDoc).filePath(QStringLiteral("Report.xml")));
}

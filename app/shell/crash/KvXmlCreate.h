// Report.xml and the "logDoc" folder of a crash archive, in the data folder D. Files only: safe
// on the packing's worker thread.
#pragma once

#include "shell/crash/XMLDataSource.h"

#include <QByteArray>
#include <QString>

class KvXmlCreate
{
public:
    KvXmlCreate() = delete;

    // The document as tinyxml2's printer writes it: no declaration, four spaces per level.
    static QByteArray ReportXml(const XMLDataSource& source);
    // Writes D/Report.xml (replacing an older one) from the facts, the description and the
    // contact (none: empty); a manual report has no error code and text. False when the file
    // could not be written.
    static bool createXml(const QString& documents, const CrashReportFacts& facts, const std::optional<QString>& desc,
                          const std::optional<QString>& contact, bool withManual);
    // Makes D/logDoc/ and copies D/log/ and D/Report.xml into it; a copy whose target exists or
    // whose source is missing is skipped.
    static void createLogDoc(const QString& documents);
};

// A sub-file of a transfer as the file panel shows it: any object of the panel's that offers
// these four properties. The file manager adaptor reads them into the core's sub-file record
// and writes the record the core filled back into them.
#pragma once

#include <QString>
#include <QtGlobal>

class ISubFileObject
{
public:
    virtual ~ISubFileObject() = default;
    virtual QString wszFilePath() const = 0;
    virtual void setWszFilePath(const QString& path) = 0;
    virtual qint64 dwFileSize() const = 0;
    virtual void setDwFileSize(qint64 size) = 0;
    virtual qint64 dwTransferedSize() const = 0;
    virtual void setDwTransferedSize(qint64 size) = 0;
    virtual bool bMainFile() const = 0;
    virtual void setBMainFile(bool mainFile) = 0;
};

// Small operations the whole application shares: the edition and build tests, the product
// version, the application key for the service back end, the language code those services
// expect, a GMT-to-local date shift, a file size, random digits and the shortening of a title to
// a view's width. No state; the client configuration is read anew at every call.
#pragma once

#include "bridge/features/FeatureServices.h"

#include <QDateTime>
#include <QString>

#include <optional>

class GlobalMethods
{
public:
    GlobalMethods() = delete;

    static bool isKestruneStand();
    static bool isKestrunePX();
    static QString productVersion();
    // A development build (the build option KES_TEST_APP, off), unless a test says otherwise.
    static bool isTestApp();
    static QString appKey(bool isPublic);
    // "zh_cn", "zh_tw" or "en".
    static QString currentLanguage();
    static QString randomNumberStringWithLength(qint32 count);
    static QDateTime getNowDateFromatGMTDate(const QDateTime& date);
    static qint64 fileSizeAtPath(const QString& path);
    // Measured in the application font at 12 pixels; needs a QGuiApplication.
    static QString getSuitableStringByViewWidth(double viewWidth, const QString& title);

    // Tests: answer isTestApp with this value (none: the build's).
    static void SetTestAppForTesting(std::optional<bool> value);
};

// GlobalMethods as the feature switches ask for it.
class GlobalMethodsService final : public IGlobalMethods
{
public:
    QString appKey(bool isPublic) override { return GlobalMethods::appKey(isPublic); }
    QString productVersion() override { return GlobalMethods::productVersion(); }
    bool isTestApp() override { return GlobalMethods::isTestApp(); }
};

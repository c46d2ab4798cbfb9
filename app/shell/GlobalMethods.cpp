/*
 * Answers application-wide questions from the client configuration, the login type and the system.
 * Edition, version and key lookups go through ReadClientConfig or the deployment settings at each
 * call, so a change shows at the next call. The one value held here is the test override of the
 * build kind, an atomic that isTestApp consults before the compiled-in answer.
 */
#include "shell/GlobalMethods.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "shell/DeploymentSettings.h"
#include "shell/TQCommonString.h"
#include "shell/login/MeetingFrontManager.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimeZone>

#include <atomic>
#include <cmath>

#ifndef KES_TEST_APP
#define KES_TEST_APP 0
#endif

namespace {

// -1: the build's answer; 0 or 1: a test's.
std::atomic<int> g_testApp{-1};

std::shared_ptr<ClientConfigObj> ReadClientConfig()
{
    auto client = std::make_shared<ClientConfigObj>();
    // The container must already exist, as its pointer is used unchecked; a missing configuration
    // merely leaves the object as constructed.
    if (auto config = ConfDataContainerAdaptor::getInstance()->config())
        config->ReadClientConfig(client);
    return client;
}

int TextWidth(const QFontMetricsF& metrics, const QString& text)
{
    return static_cast<int>(std::floor(metrics.horizontalAdvance(text)));
}

} // namespace

bool GlobalMethods::isKestruneStand()
{
    return ReadClientConfig()->edition == 1;
}

bool GlobalMethods::isKestrunePX()
{
    return ReadClientConfig()->edition == 2;
}

QString GlobalMethods::productVersion()
{
    return ReadClientConfig()->strClientVersion;
}

bool GlobalMethods::isTestApp()
{
    const int forced = g_testApp.load();
    return forced >= 0 ? forced == 1 : KES_TEST_APP != 0;
}

void GlobalMethods::SetTestAppForTesting(std::optional<bool> value)
{
    g_testApp.store(value ? (*value ? 1 : 0) : -1);
}

QString GlobalMethods::appKey(bool isPublic)
{
    const shell::DeploymentSettings keys = shell::DeploymentSettings::Read();
    // The private cloud key needs both conditions: a caller passing isPublic as true gets an
    // edition key even while the login type is private.
    if (!isPublic && !MeetingFrontManager::instance().isPublicLoginType())
        return keys.privateCloudKey;
    if (isKestruneStand())
        return isTestApp() ? keys.standardDevelopmentKey : keys.standardReleaseKey;
    return isTestApp() ? keys.otherDevelopmentKey : keys.otherReleaseKey;
}

QString GlobalMethods::currentLanguage()
{
    QString code = ConfDataContainerAdaptor::getInstance()->str_appLanCodeString();
    // Only a null code falls back to the default language; an empty but non-null one matches no
    // prefix below and ends as "en".
    if (code.isNull())
        code = TQCommonString::instance().getDefaultLanguage();
    // Matching by prefix lets "zh-Hans-CN" give "zh_cn", whereas "zh-CN" has no script part and
    // gives "en".
    if (code.startsWith(QLatin1String("zh-Hans")))
        return QStringLiteral("zh_cn");
    if (code.startsWith(QLatin1String("zh-Hant")))
        return QStringLiteral("zh_tw");
    return QStringLiteral("en");
}

QString GlobalMethods::randomNumberStringWithLength(qint32 count)
{
    QString digits;
    // Digits are drawn one by one from the system's random source, so leading zeros can occur; a
    // count of zero or less gives an empty string.
    for (qint32 i = 0; i < count; ++i)
        digits.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
    return digits;
}

QDateTime GlobalMethods::getNowDateFromatGMTDate(const QDateTime& date)
{
    // The offset is the one valid on that date, so daylight saving is respected. The result is a
    // shifted clock reading, not the same instant: 10:00 UTC in a zone eight hours ahead becomes
    // 18:00, still marked UTC.
    const int localOffset = date.toTimeZone(QTimeZone::systemTimeZone()).offsetFromUtc();
    return date.addSecs(localOffset);
}

qint64 GlobalMethods::fileSizeAtPath(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : 0;
}

QString GlobalMethods::getSuitableStringByViewWidth(double viewWidth, const QString& title)
{
    // 12 layout units, the size of the labels it fits names to: in points the measure would run
    // a third wider than the text drawn and cut names that fit.
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const int limit = static_cast<int>(viewWidth) - 20;
    if (TextWidth(metrics, title) <= limit)
        return title;
    // Returns the first cut whose width reaches the limit, so it may pass the limit by part of a
    // character, which the 20 units held back are there to absorb. With a view of 120 the limit is
    // 100; if characters are 10 wide and the dots 9, nine characters measure 99 and ten measure
    // 109, so ten are kept.
    for (qsizetype i = 0; i < title.size(); ++i)
    {
        const QString candidate = title.left(i) + QStringLiteral("...");
        if (TextWidth(metrics, candidate) >= limit)
            return candidate;
    }
    return title;
}

/*
 * Looks up display text by key in the table of one language at a time. onLanguage loads that table
 * from JSON, lookups read it, and the language dictionary is built from its "LanguageData" entry,
 * so the table has to be loaded before the dictionary is filled. Both the constructor and
 * languageChanged keep that order. The table folder is shared by the whole process and is
 * consulted when a language is loaded.
 */
#include "shell/TQCommonString.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "shell/TQLogAdaptor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cstdlib>

namespace {

QString g_tableFolder;

// The order must match the fields array in readOemInfo, which pairs the two by index.
const char* const kOemKeys[] = {"ProductName", "CopyRight", "CopyRightURL", "MainTitle", "HotLine",
                                "ServiceLink", "ManualFile", "Version",     "AboutInfo"};

// The file of a language's table; none for a code that is no folder name.
std::optional<QString> TablePath(const QString& code)
{
    // A code is a folder name: nothing that could step out of the tables' folder.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString root = g_tableFolder.isEmpty() ? QStringLiteral(":/lang") : g_tableFolder;
    return root + "/" + code + ".lproj/TQCommonString.json";
}

bool IsCompiledIn(const QString& path)
{
    return path.startsWith(QLatin1String(":/"));
}

// A file that cannot be opened gives no table, while one with invalid JSON gives an empty table;
// lookups then answer a null string in the first case and the key itself in the second.
std::optional<QHash<QString, QString>> LoadTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QHash<QString, QString> table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

QString LocaleOfEnvironment()
{
    // The order is the POSIX precedence for messages: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG. An empty variable counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return {};
}

} // namespace

TQCommonString& TQCommonString::instance()
{
    static TQCommonString strings;
    return strings;
}

TQCommonString::TQCommonString()
{
    initDefaultLanguage();
    resetLanguageDictionary();
}

void TQCommonString::SetTableFolderForTesting(const QString& folder)
{
    // Nothing is reloaded here; the folder counts from the next onLanguage call, including the one
    // in the constructor.
    g_tableFolder = folder;
}

QString TQCommonString::getCommonStringByKey(const QString& key)
{
    return instance().TQLocalizedString(key);
}

QString TQCommonString::getMessageStringByKey(const QString& key)
{
    return instance().TQLocalizedString(key);
}

QString TQCommonString::ErrorKey(bool custom, qint64 errorCode)
{
    // Tested from the highest range down, so the first match decides: 5000 gives
    // "Protocol_Error_5000", 300 gives "Client_Error_300", 20 gives "File_Error_20", and zero or a
    // negative code falls to the last family. A custom error skips the ranges.
    const char* family = custom               ? "Custom_Error_"
                         : errorCode >= 4097 ? "Protocol_Error_"
                         : errorCode >= 256  ? "Client_Error_"
                         : errorCode >= 1    ? "File_Error_"
                                             : "Exeption_Error_";
    return QLatin1String(family) + QString::number(errorCode);
}

QString TQCommonString::getErrorMsgStringByErrorCode(bool custom, qint64 errorCode)
{
    const QString key = ErrorKey(custom, errorCode);
    const QString text = getMessageStringByKey(key);
    // A person reads a sentence, never a key: a code the table does not list (a server may
    // answer any) gets the general one, with the code for whoever looks into it.
    if (!text.isEmpty() && text != key)
        return text;
    QString general = getMessageStringByKey(QLatin1String(kUnknownErrorKey));
    // The built-in English sentence covers a table that lacks the general entry as well, or no
    // table at all.
    if (general.isEmpty() || general == QLatin1String(kUnknownErrorKey))
        general = QStringLiteral("The request failed (error %1).");
    return general.arg(errorCode);
}

void TQCommonString::readOemInfo(const std::shared_ptr<tagOEMInfoObj>& info)
{
    if (!info)
        return;
    QString* const fields[] = {&info->sProductName, &info->sCopyRight, &info->sCopyRightURL,
                               &info->sMainTitle,   &info->sHotLine,   &info->sServiceLink,
                               &info->sManualFile,  &info->sVersion,   &info->sAboutInfo};
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = getCommonStringByKey(QLatin1String(kOemKeys[i]));
}

QString TQCommonString::TQLocalizedString(const QString& key) const
{
    if (!m_table)
        return QString();
    const auto it = m_table->constFind(key);
    // A missing entry answers its own key, which callers compare against to tell it from real
    // text.
    return it == m_table->constEnd() ? key : *it;
}

void TQCommonString::onLanguage(const QString& code)
{
    TQLogAdaptor::Log(QStringLiteral("onLanguage:%1").arg(code));
    const std::optional<QString> path = TablePath(code);
    // The launch names its language twice, before and after the settings are read; a
    // compiled-in table cannot have changed in between, and reading it is a decompression and
    // a parse on the way to the first window.
    if (path && m_table && *path == m_tablePath && IsCompiledIn(*path))
        return;
    // A failed load or an unusable code discards the previous table rather than keeping the old
    // language. The path is then cleared too, so asking for the same language again tries the file
    // anew.
    m_table = path ? LoadTable(*path) : std::nullopt;
    m_tablePath = m_table ? *path : QString();
}

void TQCommonString::initDefaultLanguage()
{
    onLanguage(QStringLiteral("en"));
}

QString TQCommonString::PreferredLanguage()
{
    QString name = LocaleOfEnvironment();
    // Drops the encoding and the modifier: "zh_CN.UTF-8" becomes "zh_CN", and "de_DE@euro" becomes
    // "de_DE".
    name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QStringLiteral("en");
    const QLocale locale(name);
    if (locale.language() == QLocale::C)
        return QStringLiteral("en");
    QString code = QLocale::languageToCode(locale.language());
    // Chinese alone gets its script, which the Simplified and Traditional tests in
    // getDefaultLanguage look for. "zh_CN" ends as "zh-Hans-CN", "de_DE" as "de-DE".
    if (locale.language() == QLocale::Chinese)
        code += "-" + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        code += "-" + QLocale::territoryToCode(locale.territory());
    return code;
}

QString TQCommonString::getDefaultLanguage() const
{
    // A table may fix the language outright; getting the key back means that it does not.
    const QString fixed = TQLocalizedString(QStringLiteral("DefaultLanguage"));
    if (!fixed.isEmpty() && fixed != QLatin1String("DefaultLanguage"))
        return fixed;
    const QString preferred = PreferredLanguage();
    QString candidate = preferred;
    // Chinese is cut to its script, so "zh-Hant-TW" is looked for as "zh-Hant"; other codes are
    // looked for whole, territory included.
    if (preferred.contains(QLatin1String("zh-Hans")))
        candidate = QStringLiteral("zh-Hans");
    else if (preferred.contains(QLatin1String("zh-Hant")))
        candidate = QStringLiteral("zh-Hant");
    if (TQLocalizedString(QStringLiteral("LanguageData")).contains(candidate))
        return candidate;
    return QStringLiteral("en");
}

void TQCommonString::resetLanguageDictionary()
{
    const QString data = TQLocalizedString(QStringLiteral("LanguageData"));
    // Each part reads name, code, number: "English|en|3" files code "en" and name "English" under
    // 3. Entries are added or replaced by number, and none are removed.
    for (const QString& part : data.split(QLatin1Char(';')))
    {
        const QStringList fields = part.split(QLatin1Char('|'));
        // Reading stops at the first part without exactly three fields, such as the empty one
        // after a closing semicolon.
        if (fields.size() != 3)
            break;
        bool ok = false;
        qint64 number = fields[2].toLongLong(&ok);
        // An unreadable number files the entry under 0, where a later entry with the same number
        // replaces it.
        if (!ok)
            number = 0;
        m_languageDictionary.insert(number, {{QStringLiteral("lanCodeString"), fields[1]},
                                             {QStringLiteral("lanInfoString"), fields[0]}});
    }
}

void TQCommonString::languageChanged()
{
    onLanguage(ConfDataContainerAdaptor::getInstance()->str_appLanCodeString());
    resetLanguageDictionary();
}

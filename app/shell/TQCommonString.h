// Every visible text by key, from the string table of the current language: a JSON object (key
// to text) per language, "<code>.lproj/TQCommonString.json" among the application's compiled-in
// resources. It also knows the languages the product offers ("LanguageData"), the language to
// start with, the message key of a result code and the OEM branding texts. Main thread only.
#pragma once

#include "bridge/objects/tagOEMInfoObj.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class TQCommonString
{
public:
    // Made on first use with the English table current and the language list read.
    static TQCommonString& instance();

    static QString getCommonStringByKey(const QString& key);
    static QString getMessageStringByKey(const QString& key);
    // The sentence of a result code: the table's text under its key (ErrorKey), or the general
    // sentence (kUnknownErrorKey, "%1" the code) when the table lists no text for it.
    static QString getErrorMsgStringByErrorCode(bool custom, qint64 errorCode);
    // "Custom_Error_7", "Protocol_Error_8472" …: the family of the code and the code.
    static QString ErrorKey(bool custom, qint64 errorCode);
    static constexpr char kUnknownErrorKey[] = "Error_Unknown";
    // Fills the nine branding fields; the others are left as they are.
    static void readOemInfo(const std::shared_ptr<tagOEMInfoObj>& info);

    // Null without a table for the current language; the key itself when the table lacks it.
    QString TQLocalizedString(const QString& key) const;
    void onLanguage(const QString& code);
    void initDefaultLanguage();
    QString getDefaultLanguage() const;
    void resetLanguageDictionary();
    // The language code the container adaptor holds becomes current.
    void languageChanged();

    // Language number to its entry: "lanCodeString" and "lanInfoString".
    const QMap<qint64, QMap<QString, QString>>& languageDictionary() const { return m_languageDictionary; }
    bool hasLanguageTable() const { return m_table.has_value(); }

    // The user's first preferred language from the locale of the environment (LC_ALL,
    // LC_MESSAGES, LANG), Chinese with its script: "zh-Hans-CN", "zh-Hant-TW", "fr-FR".
    static QString PreferredLanguage();
    // Tests: the tables are read from "<folder>/<code>.lproj/TQCommonString.json" (empty: the
    // compiled-in ones).
    static void SetTableFolderForTesting(const QString& folder);

private:
    TQCommonString();

    QMap<qint64, QMap<QString, QString>> m_languageDictionary;
    std::optional<QHash<QString, QString>> m_table;
    // The file m_table was read from.
    QString m_tablePath;
};

// The text of a key written as a literal in the code.
inline QString CommonText(const char* key)
{
    return TQCommonString::getCommonStringByKey(QLatin1String(key));
}

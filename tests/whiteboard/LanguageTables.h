// String tables of two made-up languages for the texts' tests: every key the annotation tools
// use, with the text "<language>:<key>", in a folder of the test's own that the string tables
// read while the object lives.
#pragma once

#include "shell/TQCommonString.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

namespace palettetest {

// Supplies string tables whose texts name their own language and key, so a test can tell which
// table a text came from. LanguageTables writes one JSON file per language from this key list and
// points TQCommonString at the folder; Use then picks the language, and TextOf builds the text to
// expect.
inline const QStringList& MarkToolKeys()
{
    static const QStringList keys{
        "whiteBoardMarkTool_Title",     "whiteBoardMarkTool_Close",       "whiteBoardMarkTool_Select",
        "whiteBoardMarkTool_Eraser",    "whiteBoardMarkTool_Stylus",      "whiteBoardMarkTool_Highlighter",
        "whiteBoardMarkTool_Straight",  "whiteBoardMarkTool_Arrow",       "whiteBoardMarkTool_Rect",
        "whiteBoardMarkTool_RoundRect", "whiteBoardMarkTool_Ellipse",     "whiteBoardMarkTool_Text",
        "whiteBoardMarkTool_Picture",   "whiteBoardMarkTool_Mode",        "whiteBoardMarkTool_Color",
        "whiteBoardMarkTool_Font"};
    return keys;
}

class LanguageTables
{
public:
    explicit LanguageTables(const QStringList& languages)
    {
        for (const QString& language : languages)
        {
            QJsonObject table;
            for (const QString& key : MarkToolKeys())
                table.insert(key, language + QLatin1Char(':') + key);
            QDir(m_dir.path()).mkpath(language + QStringLiteral(".lproj"));
            QFile file(m_dir.path() + QLatin1Char('/') + language + QStringLiteral(".lproj/TQCommonString.json"));
            file.open(QIODevice::WriteOnly);
            file.write(QJsonDocument(table).toJson());
        }
        // Comes after the loop, so the folder is complete before any lookup reads it.
        TQCommonString::SetTableFolderForTesting(m_dir.path());
    }
    ~LanguageTables() { TQCommonString::SetTableFolderForTesting(QString()); }
    // A copy's destructor would change the table folder while the first object still needs it.
    LanguageTables(const LanguageTables&) = delete;
    LanguageTables& operator=(const LanguageTables&) = delete;

    // Acts on the shared instance, so the chosen language outlasts this object.
    static void Use(const QString& language) { TQCommonString::instance().onLanguage(language); }
    static QString TextOf(const QString& language, const char* key)
    {
        // Must stay in step with the constructor's texts, for example "xx:whiteBoardMarkTool_Text"
        // for language xx.
        return language + QLatin1Char(':') + QLatin1String(key);
    }

private:
    // Removed with its files only after the destructor's body has turned the string tables away
    // from it.
    QTemporaryDir m_dir;
};

} // namespace palettetest

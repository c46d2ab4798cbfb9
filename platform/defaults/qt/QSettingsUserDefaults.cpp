#include "platform/defaults/qt/QSettingsUserDefaults.h"

#include "platform/defaults/PlistJson.h"

#include "log/Log.h"

#include <QFile>
#include <QIODevice>
#include <QSettings>
#include <QVariant>

namespace platform
{

namespace
{

QVariant ToVariant(const PlistValue& value)
{
    if (value.IsBool())
        return QVariant(value.BoolValue());
    if (value.IsInteger())
        return QVariant(static_cast<qlonglong>(value.IntegerValue()));
    if (value.IsDouble())
        return QVariant(value.DoubleValue());
    if (value.IsString())
        return QVariant(QString::fromStdString(value.StringValue()));
    if (value.IsArray())
    {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.ArrayValue().size()));
        for (const auto& element : value.ArrayValue())
            list.append(ToVariant(element));
        return list;
    }
    if (value.IsDictionary())
    {
        QVariantMap map;
        for (const auto& [key, element] : value.DictionaryValue())
            map.insert(QString::fromStdString(key), ToVariant(element));
        return map;
    }
    return QVariant();
}

PlistValue FromVariant(const QVariant& variant)
{
    switch (variant.typeId())
    {
    case QMetaType::Bool:
        return PlistValue(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return PlistValue(static_cast<int64_t>(variant.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistValue(variant.toDouble());
    case QMetaType::QString:
        return PlistValue(variant.toString().toStdString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    {
        // Const, so that walking the list never detaches (copies) it.
        const QVariantList list = variant.toList();
        PlistValue::Array array;
        array.reserve(static_cast<size_t>(list.size()));
        for (const auto& element : list)
            array.push_back(FromVariant(element));
        return PlistValue(std::move(array));
    }
    case QMetaType::QVariantMap:
    {
        PlistValue::Dictionary dictionary;
        const QVariantMap map = variant.toMap();
        // QMap walks its keys in order, and for the keys we write (ASCII) that is std::map's
        // order too: each entry goes in at the end without a search.
        for (auto it = map.begin(); it != map.end(); ++it)
            dictionary.emplace_hint(dictionary.end(), it.key().toStdString(),
                                    FromVariant(it.value()));
        return PlistValue(std::move(dictionary));
    }
    default:
        return PlistValue();
    }
}

// An unreadable file is left as it is and read as empty, so an edited file that went wrong
// cannot stop the program; the next synchronisation with a change replaces it.
bool ReadJsonSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    std::string error;
    auto value = ParsePlistJson(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &error);
    if (!value || !value->IsDictionary())
    {
        KES_LOGW("user defaults: settings file unreadable (%s); using the defaults\n",
                 value ? "not a dictionary" : error.c_str());
        return true;
    }
    for (const auto& [key, element] : value->DictionaryValue())
        map.insert(QString::fromStdString(key), ToVariant(element));
    return true;
}

bool WriteJsonSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    PlistValue::Dictionary dictionary;
    for (auto it = map.begin(); it != map.end(); ++it)
        dictionary[it.key().toStdString()] = FromVariant(it.value());
    const std::string text = WritePlistJson(PlistValue(std::move(dictionary)));
    return device.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}

} // namespace

int QSettingsUserDefaults::JsonFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat("json", ReadJsonSettings, WriteJsonSettings);
    return static_cast<int>(format);
}

QSettingsUserDefaults::QSettingsUserDefaults(const std::string& path)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(path),
                                             static_cast<QSettings::Format>(JsonFormat())))
{
}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

std::optional<PlistValue> QSettingsUserDefaults::UserObject(const std::string& key) const
{
    const QVariant variant = m_settings->value(QString::fromStdString(key));
    if (!variant.isValid())
        return std::nullopt;
    return FromVariant(variant);
}

// A value set to what the file holds already, or a removal of what it lacks, leaves the file
// alone: the launch sets some values on every start, and each write of the file waits for the
// disk (the file is replaced whole and flushed), at times for longer than the whole launch.
void QSettingsUserDefaults::SetObject(const std::string& key, const PlistValue& value)
{
    const QString name = QString::fromStdString(key);
    QVariant variant = ToVariant(value);
    if (m_settings->contains(name) && m_settings->value(name) == variant)
        return;
    m_settings->setValue(name, variant);
}

void QSettingsUserDefaults::RemoveObject(const std::string& key)
{
    const QString name = QString::fromStdString(key);
    if (m_settings->contains(name))
        m_settings->remove(name);
}

bool QSettingsUserDefaults::Synchronize()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace platform

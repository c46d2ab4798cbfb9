/*
 * Passes switches and local feature rules to the core's configuration channel and reads values
 * back. The JSON forms run through the single ones: setConfigDic through set,
 * localFeatureSetWithDic through ReadFeatureRule and localSet. Both getters share ReadValue and
 * differ only in the channel call they hand it. The adaptor holds two pointers it does not own,
 * the channel and the property inquiry; without a channel nothing is stored or read.
 */
#include "bridge/features/ConfigChannelAdapter.h"

#include "bridge/converters/ConfigConverters.h"
#include "bridge/converters/TextConverters.h"
#include "bridge/features/FeatureJson.h"
#include "bridge/features/IGetClientPropertyAdaptor.h"
#include "bridge/objects/ValueObject.h"
#include "bridge/states/NotifyKeeper.h"

#include "meetingcore/confctrl/ConfigChannel.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QtGlobal>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What get and localGet read into: 1,023 bytes of text and a zero.
constexpr uint32_t kValueBufferSize = 1024;

// The key's UTF-8 bytes; false for a null key and for one holding a zero character.
bool KeyBytes(const QString& key, QByteArray* bytes)
{
    // Null and empty differ: an empty key that is not null passes, with zero bytes.
    if (key.isNull())
        return false;
    *bytes = key.toUtf8();
    return !bytes->contains('\0');
}

// A value read from the channel: its text, or null when the read failed.
template <typename Read> QString ReadValue(ConfigChannel* channel, const QString& key, Read read)
{
    QByteArray keyBytes;
    if (!channel || !KeyBytes(key, &keyBytes))
        return QString();
    char buffer[kValueBufferSize] = {};
    uint32_t length = kValueBufferSize;
    if (!read(*channel, keyBytes.constData(), buffer, &length))
        return QString();
    QString text = NewText();
    // The length the channel writes back is not used. The text is measured up to its first zero,
    // and strnlen stops at the buffer's end if there is none.
    CPPTOOC_String(std::string(buffer, strnlen(buffer, sizeof(buffer))), &text);
    return text;
}

} // namespace

ConfigChannelAdapter* ConfigChannelAdapter::getInstance()
{
    static ConfigChannelAdapter instance(CConfDataContainer::GetInstance());
    // A static of its own, placed after the instance it needs: the hand-over runs once, on the
    // first call, and a refused one is not repeated by later calls.
    static const bool handedOver = instance.SetPropInquiryInterface();
    (void)handedOver;
    return &instance;
}

ConfigChannelAdapter::ConfigChannelAdapter(CConfDataContainer* container)
{
    if (container)
    {
        m_config = container->GetConfigChannel();
        m_config->Init(container);
    }
    // Once handed over, the centre keeps the inquiry for as long as it lives, which may be past
    // this adaptor: the keeper holds it from the start, and is made before the process-wide
    // adaptor is, so it is still there when that adaptor goes at exit.
    auto inquiry = std::make_unique<IGetClientPropertyAdaptor>();
    // Taken before the move below, which leaves the local pointer empty.
    m_getClientProperty = inquiry.get();
    RetireNotify(std::move(inquiry));
}

ConfigChannelAdapter::~ConfigChannelAdapter()
{
    m_getClientProperty = nullptr;
    m_config = nullptr;
}

bool ConfigChannelAdapter::set(const QString& key, const QString& value)
{
    QByteArray keyBytes;
    if (!m_config || !KeyBytes(key, &keyBytes))
        return false;
    // The comparison is exact: "1" stores "True", while "01", "true" and an empty text store
    // "False".
    return m_config->Set(keyBytes.constData(), value == QLatin1StringView("1") ? "True" : "False") != 0;
}

bool ConfigChannelAdapter::setConfigDic(const QJsonObject& dic)
{
    // With keys a, b and c, a refused b leaves a stored and c untried.
    for (auto it = dic.begin(); it != dic.end(); ++it)
        if (!set(it.key(), FeatureValueText(it.value())))
            return false;
    return true;
}

QString ConfigChannelAdapter::get(const QString& key)
{
    return ReadValue(m_config, key, [](ConfigChannel& channel, const char* k, char* buffer, uint32_t* length) {
        return channel.Get(k, buffer, length) != 0;
    });
}

QMap<QString, QString> ConfigChannelAdapter::getConfigDicWithKeys(const QStringList& keys)
{
    QMap<QString, QString> values;
    for (const QString& key : keys)
    {
        const QString value = get(key);
        // Null stands for a failed read and a refused key alike. A key listed twice is read twice
        // but takes one entry.
        if (!value.isNull())
            values.insert(key, value);
    }
    return values;
}

bool ConfigChannelAdapter::localFeatureSetWithDic(const QJsonObject& dic)
{
    const QJsonValue features = dic.value(QStringLiteral("features"));
    if (!features.isUndefined() && !features.isObject())
        qWarning("local feature description: features that are not an object, skipped");
    // A missing or mistyped member gives an empty object here, so the loop below simply has no
    // rounds.
    const QJsonObject featuresObject = features.toObject();
    for (auto feature = featuresObject.begin(); feature != featuresObject.end(); ++feature)
    {
        const QString name = feature.key();
        if (!feature.value().isArray())
        {
            qWarning("local feature %s: rules that are not an array, skipped", qUtf8Printable(name));
            continue;
        }
        const QJsonArray rules = feature.value().toArray();
        for (const QJsonValue& rule : rules)
        {
            QList<std::shared_ptr<FeatureConfigCondition>> conditions;
            QString value;
            // The result of localSet is not looked at, so a rule the channel refuses does not hold
            // back the ones after it.
            if (ReadFeatureRule(name, rule, &conditions, &value))
                localSet(name, conditions, conditions.size(), value);
        }
    }
    return false;
}

bool ConfigChannelAdapter::localSet(const QString& name,
                                    const QList<std::shared_ptr<FeatureConfigCondition>>& conditions,
                                    qint64 /*conditionNumber*/, const QString& value)
{
    QByteArray nameBytes;
    // An empty value is accepted; only a null one is refused.
    if (!m_config || !KeyBytes(name, &nameBytes) || value.isNull())
        return false;
    const QByteArray valueBytes = value.toUtf8();
    // The records own the condition texts and the list only points at them, so the records have to
    // live until LocalSet has returned.
    std::vector<ClientProperty> records(static_cast<size_t>(conditions.size()));
    std::vector<CONFIG_CONDITION> list(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        OCTOCPP_ClientProperty(conditions[static_cast<qsizetype>(i)], &records[i]);
        list[i] = {records[i].property.get(), records[i].value.get()};
    }
    // The channel refuses a missing list even for a rule without conditions.
    static const CONFIG_CONDITION kNoConditions{"", ""};
    // An empty vector's data() may be null, hence the stand-by entry. The count passed with it is
    // still 0, so it does not count as a condition.
    const CONFIG_CONDITION* first = list.empty() ? &kNoConditions : list.data();
    return m_config->LocalSet(nameBytes.constData(), first, static_cast<int32_t>(list.size()),
                              valueBytes.constData()) != 0;
}

QString ConfigChannelAdapter::localGet(const QString& name)
{
    return ReadValue(m_config, name, [](ConfigChannel& channel, const char* k, char* buffer, uint32_t* length) {
        return channel.LocalGet(k, buffer, length) != 0;
    });
}

bool ConfigChannelAdapter::SetPropInquiryInterface()
{
    if (!m_config || !m_getClientProperty)
        return false;
    // The channel gets a bare pointer; the object behind it belongs to the keeper since the
    // constructor, not to this adaptor.
    return m_config->SetPropInquiryInterface(m_getClientProperty) != 0;
}

bool ConfigChannelAdapter::remove(const QString& /*key*/)
{
    return false;
}

bool ConfigChannelAdapter::clear()
{
    return m_config && m_config->Clear() != 0;
}

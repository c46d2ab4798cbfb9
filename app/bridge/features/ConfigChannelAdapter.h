// The application's one door to the core's configuration centre, through the data container's
// configuration channel: plain switches (on only for the text "1"), local feature rules whose
// value depends on the client's properties, and the property inquiry the centre asks when it
// evaluates a rule. Main thread only; the inquiry itself answers on any thread.
//
// Texts cross as UTF-8. A key or feature name holding a zero character is refused, since the
// channel would read it only up to that character and store under another key.
#pragma once

#include "bridge/objects/FeatureConfigCondition.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class CConfDataContainer;
class ConfigChannel;
class IGetClientPropertyAdaptor;

class ConfigChannelAdapter
{
public:
    // The process-wide adaptor over the process-wide container, made on first call, which also
    // hands the property inquiry to the configuration centre.
    static ConfigChannelAdapter* getInstance();

    // init: takes the container's channel, binds it to the container's configuration centre and
    // makes the property inquiry. A null container leaves every operation answering false or nil.
    explicit ConfigChannelAdapter(CConfDataContainer* container);
    // dealloc: forgets the channel and the inquiry; neither is freed (the container owns the one,
    // the keeper the other).
    ~ConfigChannelAdapter();
    ConfigChannelAdapter(const ConfigChannelAdapter&) = delete;
    ConfigChannelAdapter& operator=(const ConfigChannelAdapter&) = delete;

    ConfigChannel* config() const { return m_config; }
    IGetClientPropertyAdaptor* getClientProperty() const { return m_getClientProperty; }

    // Stores "True" when the value is "1", "False" otherwise; the channel's result.
    bool set(const QString& key, const QString& value);
    // set for every key in the object's key order, each value as its value text (a boolean
    // "True" or "False", a number its shortest decimal form, a string itself); stops at the first
    // key that cannot be stored and answers false, the keys before it staying stored. True for
    // an empty object.
    bool setConfigDic(const QJsonObject& dic);
    // The stored text, or null when there is none or it does not fit 1,023 bytes.
    QString get(const QString& key);
    // Key to get for every key that has a value; keys without one are left out.
    QMap<QString, QString> getConfigDicWithKeys(const QStringList& keys);

    // Registers every rule of a local feature description:
    //   {"features": {name: [{"conditions": {property: value, ...}, "value": value}, ...]}}
    // A rule without "conditions" has none. A member of the wrong JSON type (features not an
    // object, rules not an array, a rule or its conditions not an object, a condition's or the
    // rule's value not a boolean, number or string) is skipped with a log line; the well-formed
    // rules are still registered. Answers false, always.
    bool localFeatureSetWithDic(const QJsonObject& dic);
    // One rule: each condition at its index in the list (texts cut to 1,023 bytes), their number
    // taken from the list (conditionNumber is not used). The channel's result; false for a null
    // value.
    bool localSet(const QString& name, const QList<std::shared_ptr<FeatureConfigCondition>>& conditions,
                  qint64 conditionNumber, const QString& value);
    // The value of the feature's rule that matches the client's properties, as get.
    QString localGet(const QString& name);

    // Hands the property inquiry to the configuration centre; false without one.
    bool SetPropInquiryInterface();
    // Does nothing: false.
    bool remove(const QString& key);
    // Empties the centre's plain switches (local rules stay); the channel's result.
    bool clear();

private:
    ConfigChannel* m_config = nullptr;
    IGetClientPropertyAdaptor* m_getClientProperty = nullptr;
};

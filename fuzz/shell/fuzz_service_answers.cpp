// The service back end's JSON answers, as the back end or anyone between may send them: the
// server addresses ("result", a list of purposes with their addresses and credentials), the
// update information, and the feature rules. Whatever the document, the records are built
// without a crash or an over-read, and every feature rule read has a value text.
#include "FuzzCheck.h"

#include "bridge/features/FeatureJson.h"
#include "shell/services/ServerResult.h"
#include "shell/update/UpdateVersionModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The readers' warnings about bad members would cost more than the reading.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QJsonObject answer = document.object();

    for (const QJsonValue& element : answer.value(QLatin1String("result")).toArray())
        if (element.isObject())
        {
            const ServerResult result(element.toObject());
            for (const std::shared_ptr<ServerAddresses>& address : result.addresses)
            {
                FUZZ_CHECK(address != nullptr);
                const AddressesAttrs attrs(address->attrs ? QJsonValue(*address->attrs) : QJsonValue());
                (void)attrs;
            }
        }

    const UpdateVersionModel update(answer);
    (void)update;

    const QJsonObject features = answer.value(QLatin1String("features")).toObject();
    for (auto feature = features.begin(); feature != features.end(); ++feature)
        for (const QJsonValue& rule : feature.value().toArray())
        {
            QList<std::shared_ptr<FeatureConfigCondition>> conditions;
            QString value;
            if (ReadFeatureRule(feature.key(), rule, &conditions, &value))
            {
                FUZZ_CHECK(!value.isNull());
                for (const auto& condition : conditions)
                    FUZZ_CHECK(condition != nullptr);
            }
            (void)FeatureValueText(rule);
        }
    return 0;
}

// The device UUID in the desktop's secret store: one secret named after the service (the
// application id), whose value is the UUID text. The store is the desktop's unless the program
// or a test installs another. Safe on any thread.
#pragma once

#include "platform/ISecretStore.h"

#include <QString>

#include <memory>
#include <optional>

class KeychainStore
{
public:
    KeychainStore() = delete;

    // Stores the UUID under the service's name; "success" is logged when the store takes it.
    static void saveUuid(const QString& uuid, const QString& service);
    // The stored text, or nothing when none is stored or no store runs.
    static std::optional<QString> readUuidWithService(const QString& service);

    // Null: back to the desktop's store.
    static void SetSecretStore(std::shared_ptr<platform::ISecretStore> store);
};

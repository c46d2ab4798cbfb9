// The login front manager as far as the login type goes: whether the service is a public or a
// private cloud, whether the program was started by a launch link, the login type to go back to
// after a link login, and the saving of the cached login into the user configuration. The
// query of the service's server addresses joins it later; until then it knows no address.
// Main thread only.
#pragma once

#include "bridge/features/FeatureServices.h"

#include <QString>

class MeetingFrontManager final : public ILoginFrontManager
{
public:
    // Made on first use; lives until the process ends.
    static MeetingFrontManager& instance();

    // 0 public cloud, 1 private cloud.
    qint64 loginType() const { return m_loginType; }

    // Absent "privateNetworkLogin" means public.
    bool isPublicLoginType() override;
    bool isOpenByLink();
    void setLoginType(qint64 type);
    void recoveryUrlLoginType();
    void saveLoginParamToConfig();

    QString serverAddressByUrlKey(const QString& key) override;
    QString configUrl() override;

    // Tests: the login type read again from the user defaults, as a new manager would.
    void ReloadForTesting();

private:
    MeetingFrontManager();

    qint64 m_loginType = 0;
};

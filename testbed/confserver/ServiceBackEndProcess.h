// The testbed's Python service back end (testbed/servicebackend.py) as a child of confserver, so
// that the entrance reply can name it as the configuration server: started on a free loopback
// port with its default answers, and ended (its standard input closed) with this object.
#pragma once

#include "testbed/conf/LoginTestServer.h"

#include <string>
#include <sys/types.h>

namespace confserver {

class ServiceBackEndProcess
{
public:
    ServiceBackEndProcess() = default;
    ~ServiceBackEndProcess();
    ServiceBackEndProcess(const ServiceBackEndProcess&) = delete;
    ServiceBackEndProcess& operator=(const ServiceBackEndProcess&) = delete;

    // False, with the reason, when python3 or the script cannot be started or never says where
    // it listens.
    bool Start(std::string* problem);
    // "http://127.0.0.1:<port>" once started.
    const std::string& Base() const { return m_base; }

private:
    void Stop();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_base;
};

// Starts the back end and has the login site's entrance reply name it as the configuration
// server. The line to print: where it serves, or why there is none (the login works without).
std::string NameServiceBackEnd(testbed::conf::LoginTestServer& login, ServiceBackEndProcess& backEnd);

} // namespace confserver

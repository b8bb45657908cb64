#pragma once
// Runs a throwaway MIT Kerberos KDC for a test (tests/support/test_kdc.sh):
// its own realm, PLEXOR.TEST, in a temporary folder, on a free loopback port.
//
//   plexor::test::TestKdc kdc;            // sets KRB5_CONFIG for this process
//   kdc.kinit("alice", cache);            // a ticket for alice into the cache file
//   kdc.keytab("service")                 // hive/localhost's keytab for the test server
//   plexor::test::TestServer server(kdc.serverOptions("auth-conf"));
//
// The destructor stops the KDC by its PID and removes the folder. The
// constructor throws std::runtime_error when the KDC does not come up.
#include <sys/types.h>

#include <string>

#include "test_server.h"

namespace plexor::test {

class TestKdc {
  public:
    static constexpr const char* kRealm = "PLEXOR.TEST";
    static constexpr const char* kServicePrincipal = "hive/localhost@PLEXOR.TEST";

    TestKdc();
    ~TestKdc();
    TestKdc(const TestKdc&) = delete;
    TestKdc& operator=(const TestKdc&) = delete;

    const std::string& folder() const { return folder_; }
    int port() const { return port_; }
    // The keytab of "service" (hive/localhost), "alice" or "brief" (tickets live 4 s).
    std::string keytab(const std::string& name) const { return folder_ + "/" + name + ".keytab"; }
    // Gets user a ticket from its keytab into the ticket cache file cache.
    void kinit(const std::string& user, const std::string& cache) const;
    // A test server that signs clients on with GSSAPI as hive/localhost, demanding qop.
    TestServerOptions serverOptions(const std::string& qop = "auth") const;

  private:
    bool start();
    void stop();

    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace plexor::test

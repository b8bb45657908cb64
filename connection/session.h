#pragma once
// The server session of a connection: the session opened over a transport,
// the generated client that speaks through it, and the reply a thread of the
// session's own reads ahead. A connection record holds it (driver::Connection::session).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TCLIService.h"
#include "connection/reply_reader.h"
#include "connection/transport.h"
#include "driver/handles.h"

namespace hive = apache::hive::service::rpc::thrift;

namespace plexor::connection {

// The number the wire carried in a field of the bindings' enum type. Thrift
// stores whatever number came, known or not, and reading a number outside an
// enum's values as that enum is undefined: it is read as the number it is.
template <typename Enum>
int32_t wireNumber(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int32_t), "the bindings' enums are 32-bit");
    int32_t number = 0;
    std::memcpy(&number, &field, sizeof number);
    return number;
}

// True for SUCCESS and SUCCESS_WITH_INFO.
inline bool statusSucceeded(const hive::TStatus& status) {
    const int32_t code = wireNumber(status.statusCode);
    return code == hive::TStatusCode::SUCCESS_STATUS || code == hive::TStatusCode::SUCCESS_WITH_INFO_STATUS;
}

class MessageChannel;

// The protocol the generated client writes its requests into and reads its
// replies from: whole messages of transport.
std::shared_ptr<apache::thrift::protocol::TProtocol> messageProtocol(Transport& transport);

class Session {
  public:
    // With the standard client over transport.
    explicit Session(std::unique_ptr<Transport> transport);
    // With a client of the caller's (one that speaks through messageProtocol(*transport)),
    // or the standard one when client is null.
    Session(std::unique_ptr<Transport> transport, std::unique_ptr<hive::TCLIServiceClient> client);
    // Closes the server session when it is open and the transport alive
    // (errors are logged, never raised), then the transport.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    hive::TCLIServiceClient& client() { return *client_; }
    Transport& transport() { return *transport_; }

    // The session the server opened; set once OpenSession succeeded.
    hive::TSessionHandle handle;
    bool opened = false;
    // What the server's GetInfo answered for its product's name and version
    // (CLI_DBMS_NAME, CLI_DBMS_VER); empty when it did not say.
    std::string dbmsName;
    std::string dbmsVersion;

    // Closes a server operation whose answer nobody waits for (with the
    // request lock held). A drained one (it has ended and the server holds
    // nothing more of it: no result, or one read to its end) is held back
    // over a binary transport, to go out in the same write as the next
    // request on the session, which saves a round trip: its reply is read,
    // and a failure logged, before that request's reply (before the reply
    // reader takes over, when the next request is a block asked for ahead).
    // One close is held at a time; over HTTP, with one held already, or for
    // an operation whose rows the server would keep meanwhile, it is sent at
    // once. A held close goes out with CloseSession at the latest; a child
    // process (fork) never sends one its parent held.
    void closeOperation(const hive::TOperationHandle& operation, bool drained);
    // Over a binary transport with nothing held: the next count requests
    // the client sends wait to go out in the same write as the one after
    // them, and the caller reads every reply, in order; true then. False
    // (each goes out at once) where each request is sent alone or a close is
    // held.
    bool holdNextRequests(int count);
    // Sends a close held back (if any) alone and reads its reply, once that
    // begins to come within wait: false when it does not (SQLCancel then
    // drops the connection).
    bool sendHeldCloseWithin(std::chrono::milliseconds wait);

    // Whether the session's reader thread runs (it is started by the first
    // call); without it no reply is read ahead.
    bool readerReady() { return reader_.ready(); }
    // Reading ahead (with the request lock held, the reader ready and no
    // reply being read ahead): the reply to the request just sent is read,
    // and handed to target, by the reader thread while the caller goes on.
    void readAhead(ReplyAhead& target);
    // Whether a reply is being read ahead and not yet taken.
    bool readingAhead() const { return ahead_ != nullptr; }
    // Waits for the reply read ahead (if any) and hands it to its target's
    // taken(), so the next reply read is the next request's own.
    void takeReplyAhead();
    // Whether the reply read ahead (if any) has come within wait.
    bool replyAheadEndsWithin(std::chrono::milliseconds wait);

  private:
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<hive::TCLIServiceClient> client_;
    // The channel under client_ where closes can be held back; null where
    // each request is sent alone.
    MessageChannel* channel_;
    ReplyReader reader_;
    ReplyAhead* ahead_ = nullptr;
};

// Takes the connection's request lock for a request, and the reply read ahead first.
std::unique_lock<driver::RequestMutex> lockRequests(driver::Connection& conn);

// The limits in seconds (0: none) a connect and each request run under: the
// application's attribute when it set one, else the connection key, else the
// key's default.
int32_t loginTimeoutSeconds(const driver::Connection& conn);
int32_t requestTimeoutSeconds(const driver::Connection& conn);
// A statement's limit: its own SQL_ATTR_QUERY_TIMEOUT, else the QUERYTIMEOUT key.
int32_t queryTimeoutSeconds(const driver::Connection& conn, int32_t statementTimeout);

// Drops the transport after a reply that could not be read or decoded: the
// bytes still on the wire would be read as the next reply. The connection is
// dead from then on (connectionLost set).
void closeTransport(driver::Connection& conn);

// Whether a reply has begun to arrive on conn's transport within wait.
bool replyWaiting(driver::Connection& conn, std::chrono::milliseconds wait);

// Shuts the transport down under a request that another thread waits on, so
// that request fails at once. Safe from any thread.
void interruptTransport(driver::Connection& conn);

// Closes the server session (errors are logged, never raised) and the
// transport: afterwards conn has no session.
void closeSession(driver::Connection& conn);

}  // namespace plexor::connection

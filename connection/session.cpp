#include "connection/session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>

#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

#include "connection/checked_protocol.h"
#include "connection/connection_keys.h"
#include "connection/sasl_transport.h"
#include "driver/log.h"

namespace plexor::connection {
using namespace driver;

using apache::thrift::transport::TTransportException;

namespace {

// The generated client's transport: what it writes is one request, sent whole
// when it flushes; what it reads is one reply, received whole when it begins
// to read. Thrift checks every length and count the reply announces against
// the bytes the reply has, so no reply makes the client allocate more than it
// holds.
class MessageChannel : public apache::thrift::transport::TVirtualTransport<MessageChannel> {
  public:
    explicit MessageChannel(Transport& transport)
        : TVirtualTransport(sasl::saslTransportConfiguration()), transport_(transport) {}

    bool isOpen() const override { return !transport_.dead(); }
    void open() override {}
    void close() override {}

    void write(const uint8_t* bytes, uint32_t length) { request_.insert(request_.end(), bytes, bytes + length); }
    void flush() override {
        // A reply left partly read belongs to no request any more.
        position_ = reply_.size();
        // A request may carry a password or the values bound to a statement:
        // its bytes are wiped once sent, or once the send failed.
        struct Wiped {
            std::vector<uint8_t>& bytes;
            ~Wiped() {
                OPENSSL_cleanse(bytes.data(), bytes.size());
                bytes.clear();
            }
        } wiped{request_};
        transport_.send(request_.data(), uint32_t(request_.size()));
    }

    uint32_t read(uint8_t* buffer, uint32_t length) {
        if (position_ == reply_.size()) receive();
        const uint32_t served = std::min(length, uint32_t(reply_.size() - position_));
        std::copy_n(reply_.data() + position_, served, buffer);
        consume(served);
        return served;
    }
    const uint8_t* borrow(uint8_t*, uint32_t* length) {
        if (reply_.size() - position_ < *length) return nullptr;
        *length = uint32_t(reply_.size() - position_);
        return reply_.data() + position_;
    }
    void consume(uint32_t length) {
        countConsumedMessageBytes(length);
        position_ += length;
    }
    uint32_t readEnd() override {
        const auto read = uint32_t(position_);
        position_ = reply_.size();
        return read;
    }

  private:
    void receive() {
        transport_.receive(reply_);
        position_ = 0;
        // Thrift lets a known size only shrink: forget the last reply's first.
        resetConsumedMessageSize();
        resetConsumedMessageSize(long(reply_.size()));
        if (reply_.empty()) throw TTransportException(TTransportException::END_OF_FILE, "No more data to read.");
    }

    Transport& transport_;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> reply_;
    size_t position_ = 0;
};

int32_t keyDefault(ConnectionKey key) { return std::atoi(keyRule(key).defaultValue); }

int32_t effectiveTimeout(int32_t attribute, int32_t key, ConnectionKey name) {
    if (attribute >= 0) return attribute;
    return key != kTimeoutNotGiven ? key : keyDefault(name);
}

}  // namespace

std::shared_ptr<apache::thrift::protocol::TProtocol> messageProtocol(Transport& transport) {
    return std::make_shared<CheckedBinaryProtocol>(std::make_shared<MessageChannel>(transport));
}

Session::Session(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)), client_(std::make_unique<hive::TCLIServiceClient>(messageProtocol(*transport_))) {}

Session::Session(std::unique_ptr<Transport> transport, std::unique_ptr<hive::TCLIServiceClient> client)
    : transport_(std::move(transport)), client_(std::move(client)) {}

Session::~Session() {
    takeReplyAhead();
    if (opened && !transport_->dead()) {
        try {
            hive::TCloseSessionReq request;
            request.__set_sessionHandle(handle);
            hive::TCloseSessionResp response;
            client_->CloseSession(response, request);
        } catch (const std::exception&) {
            logPrint(LOG_ERROR, "error close session");
        }
    }
    transport_->close();
}

void Session::readAhead(ReplyAhead& target) {
    reader_.start(*transport_, target);
    ahead_ = &target;
}

void Session::takeReplyAhead() {
    if (ahead_ == nullptr) return;
    ReplyAhead& target = *ahead_;
    ahead_ = nullptr;
    std::exception_ptr failure;
    try {
        reader_.finish();
    } catch (...) {
        failure = std::current_exception();
    }
    target.taken(failure);
}

bool Session::replyAheadEndsWithin(std::chrono::milliseconds wait) {
    return ahead_ == nullptr || reader_.endsWithin(wait);
}

std::unique_lock<RequestMutex> lockRequests(Connection& conn) {
    std::unique_lock<RequestMutex> lock(conn.requestLock);
    if (conn.session) conn.session->takeReplyAhead();
    return lock;
}

int32_t loginTimeoutSeconds(const Connection& conn) {
    return effectiveTimeout(conn.loginTimeout, conn.settings.loginTimeout, ConnectionKey::LoginTimeout);
}

int32_t requestTimeoutSeconds(const Connection& conn) {
    return effectiveTimeout(conn.connectionTimeout, conn.settings.connectionTimeout,
                            ConnectionKey::ConnectionTimeout);
}

int32_t queryTimeoutSeconds(const Connection& conn, int32_t statementTimeout) {
    if (statementTimeout > 0) return statementTimeout;
    return conn.settings.queryTimeout != kTimeoutNotGiven ? conn.settings.queryTimeout
                                                          : keyDefault(ConnectionKey::QueryTimeout);
}

void closeTransport(Connection& conn) {
    std::lock_guard<RequestMutex> lock(conn.requestLock);
    conn.connectionLost = true;
    if (!conn.session) return;
    // A reply read ahead cannot come any more: its read is ended before the
    // transport under it goes (its target then holds the failure).
    if (conn.session->readingAhead()) conn.session->transport().interrupt();
    conn.session->takeReplyAhead();
    conn.session->transport().close();
}

bool replyWaiting(Connection& conn, std::chrono::milliseconds wait) {
    return conn.session && conn.session->transport().replyWaiting(wait);
}

void interruptTransport(Connection& conn) {
    if (conn.session) conn.session->transport().interrupt();
}

void closeSession(Connection& conn) {
    auto lock = lockRequests(conn);
    conn.session.reset();
}

}  // namespace plexor::connection

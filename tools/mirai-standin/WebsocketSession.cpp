#include "tools/mirai-standin/WebsocketSession.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include <websocketpp/config/core.hpp>
#include <websocketpp/processors/hybi13.hpp>
#include <websocketpp/server.hpp>

#include "tools/mirai-standin/ConnectionStream.h"

namespace vkr::standin {

namespace {

using Endpoint = websocketpp::server<websocketpp::config::core>;
using Config = websocketpp::config::core;

// The library's own frame writer, with its generic control-frame builder
// made reachable: its close() refuses codes outside RFC 6455's range, which
// the plug-in sends (4 and 10).
class ControlFrameWriter : public websocketpp::processor::hybi13<Config> {
public:
    using hybi13::hybi13;
    using hybi13::prepare_control;
};

// A client that stops reading must not stall the threads that send to it.
constexpr int kSendTimeoutSeconds = 5;

}  // namespace

struct WebsocketSession::Engine {
    Endpoint endpoint;
    Endpoint::connection_ptr connection;
};

WebsocketSession::WebsocketSession(ConnectionStream& connection, std::string requestHead)
    : connection_(connection), requestHead_(std::move(requestHead)), engine_(std::make_unique<Engine>()) {
    engine_->endpoint.clear_access_channels(websocketpp::log::alevel::all);
    engine_->endpoint.clear_error_channels(websocketpp::log::elevel::all);
}

WebsocketSession::~WebsocketSession() = default;

bool WebsocketSession::WriteAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(connection_.socket(), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

void WebsocketSession::Serve(Handlers handlers) {
    int sock = connection_.socket();
    timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string pending = requestHead_ + connection_.TakeBuffered();
    connection_.MarkTakenOver();
    {
        std::lock_guard lock(mutex_);
        Endpoint::connection_ptr con = engine_->endpoint.get_connection();
        engine_->connection = con;
        // After a close the library does not know of, its answer to the
        // peer's close would be a second close: it is dropped, and the
        // library ends the connection as usual.
        con->set_write_handler([this](websocketpp::connection_hdl, const char* data, size_t size) {
            return closing_ || WriteAll(data, size) ? websocketpp::lib::error_code()
                                                    : websocketpp::transport::iostream::error::make_error_code(
                                                          websocketpp::transport::iostream::error::general);
        });
        // The library ends the connection here (close handshake done or a
        // protocol error): the socket is shut down, which ends the read loop.
        con->set_shutdown_handler([sock](websocketpp::connection_hdl) {
            ::shutdown(sock, SHUT_RDWR);
            return websocketpp::lib::error_code();
        });
        con->set_open_handler([this, opened = handlers.opened](websocketpp::connection_hdl) {
            if (opened) deliveries_.push_back(opened);
        });
        con->set_message_handler(
            [this, received = handlers.received](websocketpp::connection_hdl, Endpoint::message_ptr message) {
                if (!received) return;
                bool text = message->get_opcode() == websocketpp::frame::opcode::text;
                deliveries_.push_back([received, payload = message->get_payload(), text] { received(payload, text); });
            });
        con->start();
    }
    char buffer[16 * 1024];
    while (true) {
        if (!pending.empty()) {
            Feed(pending);
            pending.clear();
        }
        ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.assign(buffer, static_cast<size_t>(got));
    }
    std::lock_guard lock(mutex_);
    engine_->connection->eof();
    ::shutdown(sock, SHUT_RDWR);
}

void WebsocketSession::Feed(const std::string& bytes) {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        engine_->connection->read_all(bytes.data(), bytes.size());
        ready.swap(deliveries_);
    }
    for (const auto& deliver : ready) deliver();
}

bool WebsocketSession::Send(const std::string& payload, bool text) {
    std::lock_guard lock(mutex_);
    if (closing_ || !engine_->connection || engine_->connection->get_state() != websocketpp::session::state::open) {
        return false;
    }
    websocketpp::lib::error_code error = engine_->connection->send(
        payload, text ? websocketpp::frame::opcode::text : websocketpp::frame::opcode::binary);
    return !error;
}

void WebsocketSession::Close(uint16_t code, const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (closing_ || !engine_->connection || engine_->connection->get_state() != websocketpp::session::state::open) {
        return;
    }
    websocketpp::lib::error_code ignored;
    if (!websocketpp::close::status::invalid(code)) {
        engine_->connection->close(code, reason, ignored);
        return;
    }
    // Sent as a prepared frame; the peer's answering close then ends the
    // connection as any close from the peer does.
    auto manager = websocketpp::lib::make_shared<Config::con_msg_manager_type>();
    Config::rng_type random;
    ControlFrameWriter writer(false, true, manager, random);
    std::string payload{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    payload += reason;
    Config::message_type::ptr frame = manager->get_message(websocketpp::frame::opcode::close, payload.size());
    if (!writer.prepare_control(websocketpp::frame::opcode::close, payload, frame)) {
        engine_->connection->send(frame);
    }
    closing_ = true;
}

}  // namespace vkr::standin

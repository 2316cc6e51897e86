/*
 * Gives tests a blocking websocket client on top of the websocketpp asio client. The constructor
 * starts the connection and runs its event loop on a separate thread. That thread's handlers
 * record frames, pongs, the handshake status and the close details in State under one mutex and
 * notify a condition variable. The test thread's Wait and Next methods block on that variable with
 * timeouts. The destructor stops the loop and joins the thread.
 */
#include "tests/tools/WebsocketClient.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace vkr::test {

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;

}  // namespace

// State lives on the heap behind a unique_ptr, so the handler lambdas can hold a reference to it
// that stays valid for the client's lifetime.
struct WebsocketClient::State {
    Client client;
    Client::connection_ptr connection;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> received;
    // Empty while the handshake is pending. True once open; false on a bad URI or when the
    // connection ends before opening.
    std::optional<bool> opened;
    bool ended = false;
    bool ponged = false;
    int handshakeStatus = 0;
    int closeCode = 0;
    std::string closeReason;

    // wait_for with a predicate returns the predicate's final value, so false means the timeout
    // ran out first.
    template <typename Predicate>
    bool WaitFor(std::chrono::milliseconds timeout, Predicate ready) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, ready);
    }

    void Update(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        // The notify comes after the lock is released, so woken waiters can take the mutex at
        // once.
        changed.notify_all();
    }

    // Runs for both close and failure. Marking opened false only when it is still empty lets
    // WaitOpen return on a failed handshake without undoing a successful open.
    void Ended() {
        Update([this] {
            ended = true;
            if (!opened) opened = false;
            handshakeStatus = static_cast<int>(connection->get_response().get_status_code());
            closeCode = connection->get_remote_close_code();
            closeReason = connection->get_remote_close_reason();
        });
    }
};

WebsocketClient::WebsocketClient(int port, const std::string& target) : state_(std::make_unique<State>()) {
    State& state = *state_;
    // Library logging is silenced to keep test output readable.
    state.client.clear_access_channels(websocketpp::log::alevel::all);
    state.client.clear_error_channels(websocketpp::log::elevel::all);
    state.client.init_asio();
    websocketpp::lib::error_code error;
    state.connection = state.client.get_connection("ws://127.0.0.1:" + std::to_string(port) + target, error);
    // On a bad URI no thread is started: every wait returns at once, and the destructor skips the
    // join.
    if (error) {
        state.opened = false;
        state.ended = true;
        return;
    }
    // The handlers run on the loop thread and touch shared fields only through Update.
    state.connection->set_open_handler([&state](websocketpp::connection_hdl) {
        state.Update([&state] {
            state.opened = true;
            state.handshakeStatus = static_cast<int>(state.connection->get_response().get_status_code());
        });
    });
    state.connection->set_message_handler([&state](websocketpp::connection_hdl, Client::message_ptr message) {
        state.Update([&state, message] { state.received.push_back(message->get_payload()); });
    });
    state.connection->set_pong_handler(
        [&state](websocketpp::connection_hdl, std::string) { state.Update([&state] { state.ponged = true; }); });
    state.connection->set_close_handler([&state](websocketpp::connection_hdl) { state.Ended(); });
    state.connection->set_fail_handler([&state](websocketpp::connection_hdl) { state.Ended(); });
    state.client.connect(state.connection);
    // The loop runs on its own thread so the constructor returns before the connection opens.
    state.thread = std::thread([&state] { state.client.run(); });
}

// The thread is not joinable only when get_connection failed.
WebsocketClient::~WebsocketClient() {
    if (!state_->thread.joinable()) return;
    state_->client.stop();
    state_->thread.join();
}

// Returns false both on a timeout and on a failed or ended connection.
bool WebsocketClient::WaitOpen(std::chrono::milliseconds timeout) {
    state_->WaitFor(timeout, [this] { return state_->opened.has_value(); });
    std::lock_guard lock(state_->mutex);
    return state_->opened.value_or(false);
}

int WebsocketClient::HandshakeStatus() {
    std::lock_guard lock(state_->mutex);
    return state_->handshakeStatus;
}

// Frames already queued are still handed out after the connection ends. nullopt means the queue
// was empty after the timeout or after the end.
std::optional<std::string> WebsocketClient::Next(std::chrono::milliseconds timeout) {
    state_->WaitFor(timeout, [this] { return !state_->received.empty() || state_->ended; });
    std::lock_guard lock(state_->mutex);
    if (state_->received.empty()) return std::nullopt;
    std::string payload = std::move(state_->received.front());
    state_->received.pop_front();
    return payload;
}

// Errors are discarded, so a failed send shows only as a reply that never arrives.
void WebsocketClient::Send(const std::string& payload, bool binary) {
    websocketpp::lib::error_code ignored;
    state_->client.send(state_->connection->get_handle(), payload,
                        binary ? websocketpp::frame::opcode::binary : websocketpp::frame::opcode::text, ignored);
}

void WebsocketClient::Ping() {
    websocketpp::lib::error_code ignored;
    state_->client.ping(state_->connection->get_handle(), "are you there", ignored);
}

// ponged is never reset, so after the first pong every later WaitPong returns true at once.
bool WebsocketClient::WaitPong(std::chrono::milliseconds timeout) {
    return state_->WaitFor(timeout, [this] { return state_->ponged; });
}

void WebsocketClient::Close() {
    websocketpp::lib::error_code ignored;
    state_->client.close(state_->connection->get_handle(), websocketpp::close::status::normal, "bye", ignored);
}

// nullopt only on a timeout. Otherwise this is the remote close code that Ended recorded.
std::optional<int> WebsocketClient::WaitClosed(std::chrono::milliseconds timeout) {
    if (!state_->WaitFor(timeout, [this] { return state_->ended; })) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->closeCode;
}

std::string WebsocketClient::CloseReason() {
    std::lock_guard lock(state_->mutex);
    return state_->closeReason;
}

}  // namespace vkr::test

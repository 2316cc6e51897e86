#include "tests/common/HeldPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vkr::test {

HeldPort::HeldPort(int port) : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
    // A port just given up by a test's earlier listener may still linger in TIME_WAIT.
    const int yes = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    held_ = socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(socket_, 1) == 0;
}

HeldPort::~HeldPort() { Release(); }

void HeldPort::Release() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    held_ = false;
}

}  // namespace vkr::test

/*
 * Finds a free loopback port by binding a throwaway socket to port 0 and reading back the kernel's
 * choice.
 */
#include "tests/common/FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vkr::test {

int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const int port = BindToFreePort(probe);
    close(probe);
    return port;
}

int BindToFreePort(int socket) {
    // The zeroed address leaves sin_port 0, which asks the kernel to pick; getsockname then
    // reports it in network order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace vkr::test

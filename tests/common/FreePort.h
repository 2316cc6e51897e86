#pragma once
// A loopback port nobody listens on right now: the kernel's pick for a socket
// that is closed again at once.

namespace vkr::test {

int FreePort();
// Binds a TCP socket to 127.0.0.1 on a port the kernel picks; returns the port.
int BindToFreePort(int socket);

}  // namespace vkr::test

#pragma once
// A loopback port held by this test process, as a foreign program would hold
// it: a socket bound to 127.0.0.1:port and listening.
namespace vkr::test {

class HeldPort {
public:
    explicit HeldPort(int port);
    // False when the port could not be bound or listened on.
    bool held() const { return held_; }
    // Lets the port go before the object does.
    void Release();

    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

private:
    int socket_ = -1;
    bool held_ = false;
};

}  // namespace vkr::test

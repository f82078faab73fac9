#pragma once
// A port on 127.0.0.1 where nobody answers, held for as long as the object lives: bound, never read
// (UDP) or never listening (TCP, so a connection there is refused). No other process can take it
// meanwhile, as it could a port bound and released again.

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct SilentPort
{
    int fd = -1;
    uint16_t port = 0; // 0 when no socket could be bound

    explicit SilentPort(int type = SOCK_DGRAM)
    {
        fd = socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        if (fd >= 0)
            close(fd);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
};

#pragma once
// Writes all of a buffer to a connected socket of a test's helper thread; a closed peer is an
// error, never a signal.

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

inline bool SendAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

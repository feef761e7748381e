#pragma once
// The process's umask set for a scope; the old one comes back at its end.

#include <sys/stat.h>

namespace kvr::testsupport {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t Mask) : Old(::umask(Mask)) {}
    ~ScopedUmask() { ::umask(Old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t Old;
};

} // namespace kvr::testsupport

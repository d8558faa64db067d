// A disk with room for a few more bytes while it lives: no file may grow past that, which
// holds for root too. Writes beyond it fail as on a full disk.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace koldan {

struct DiskRoom {
    explicit DiskRoom(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit room = saved;
        room.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &room);
    }
    ~DiskRoom() { setrlimit(RLIMIT_FSIZE, &saved); }
    DiskRoom(const DiskRoom&) = delete;
    DiskRoom& operator=(const DiskRoom&) = delete;

    rlimit saved{};
};

} // namespace koldan

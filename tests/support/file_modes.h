// File modes that bind root too. Root reads and writes any file whatever
// its mode, so a test of a file or folder that cannot be read or written
// would prove nothing when run as root, as CI runs: while a FileModesBind
// lives, root's file accesses from the calling thread are checked as the
// user nobody's, in the group nogroup (a file-system user other than 0
// sets aside root's power over file modes). For any other user nothing
// changes.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace test {

class FileModesBind {
public:
    static constexpr uid_t nobody = 65534;
    static constexpr gid_t nogroup = 65534;

    FileModesBind()
    {
        if (::geteuid() == 0) {
            ::setfsgid(nogroup);
            ::setfsuid(nobody);
        }
    }
    ~FileModesBind()
    {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(::getegid());
        }
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

    // Whether the thread's file accesses are now checked by file modes.
    static bool in_force() { return ::setfsuid(static_cast<uid_t>(-1)) != 0; }
};

}  // namespace test

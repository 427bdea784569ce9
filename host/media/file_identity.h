// Which file a path names, whatever its spelling: "k", "./k", a symbolic
// link to k and a hard link to it are all one file. A path that names
// nothing yet is known by its folder and its name, so that two paths that
// would create one file are one too.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace host {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;     // empty for a file that exists; the new file's name in the folder otherwise
    bool stream = false;  // a character device (a terminal, /dev/null): nothing written there is kept
    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.device == b.device && a.inode == b.inode && a.name == b.name;
    }
};

// The file path names, through its links as write_file_atomically follows
// them; nullopt when not even its folder exists.
std::optional<FileIdentity> identity_of_path(const std::string& path);
// The file an open descriptor is; nullopt when it is not open.
std::optional<FileIdentity> identity_of_descriptor(int descriptor);

}  // namespace host

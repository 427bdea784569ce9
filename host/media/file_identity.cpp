/*
 * Identifies a file by the device and inode numbers that stat reports once links are followed.
 * Where the target cannot be examined, the folder's numbers and the target's file name stand in.
 */
#include "host/media/file_identity.h"

#include <sys/stat.h>

#include <filesystem>

#include "host/media/file_output.h"

namespace host {

namespace {

FileIdentity identity_of(const struct stat& status, std::string name = {})
{
    // With a name given, status describes the folder, not the file, so the stream test applies
    // only without one.
    const bool stream = name.empty() && S_ISCHR(status.st_mode);
    return {status.st_dev, status.st_ino, std::move(name), stream};
}

}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path)
{
    const std::filesystem::path target = link_target(path);
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        return identity_of(status);
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        // A bare "k" has an empty parent path, which stat would refuse.
        folder = ".";
    }
    if (::stat(folder.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identity_of(status, target.filename().string());
}

std::optional<FileIdentity> identity_of_descriptor(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return identity_of(status);
}

}  // namespace host

/*
 * Writes output under a temporary name beside the target and renames it into place on commit. The
 * constructor resolves links, then opens a pipe or device directly or creates the temporary; the
 * writes fill it, and commit comes last, since the destructor unlinks a temporary that was not
 * committed. Two lock-free globals tie the objects to signal handlers: a flag that makes opening,
 * sequential writing and committing throw, and a table of temporary names to unlink.
 */
#include "host/media/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace host {

namespace {

// Attempts at a free temporary name before giving up: with 36^6 names, a
// clash even once means someone else writes beside us.
constexpr int temporary_name_attempts = 100;

// Lock-free, so that a signal handler may set it.
std::atomic<bool> abandoned{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The temporaries being written, for remove_temporary_files: each slot the
// name of one, or null. A file beyond the slots is only removed as usual.
constexpr std::size_t temporary_slots = 64;
// The slots point into the temporary_ strings of live OutputFile objects, not at copies, so such a
// string must not change or go away before its slot is cleared.
std::array<std::atomic<const char*>, temporary_slots> temporaries{};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Claims the first null slot by compare-exchange, so two threads cannot take the same one. With
// all slots taken it returns without noting the name.
void note_temporary(const char* name)
{
    for (std::atomic<const char*>& slot : temporaries) {
        // A failed exchange stores the slot's present value here, so it must be null again for
        // each slot.
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name)) {
            return;
        }
    }
}

std::string random_suffix(std::mt19937& generator)
{
    static constexpr std::string_view characters = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Both bounds are inclusive, hence size() - 1: indices 0 to 35.
    std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = characters[pick(generator)];
    }
    return suffix;
}

}  // namespace

// Follows at most 40 links and returns the last path reached, so a loop comes back still naming a
// link, which the constructor tests for.
std::string link_target(const std::string& path)
{
    std::filesystem::path target = path;
    std::error_code error;
    for (int depth = 0; depth < 40 && std::filesystem::is_symlink(target, error); ++depth) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) {
            break;
        }
        // A relative link counts from the folder it lies in: out/k pointing to ../data/k becomes
        // out/../data/k.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

OutputFile::OutputFile(const std::string& path) : shown_path_(path), target_(link_target(path))
{
    fail_if_abandoned();
    struct stat status {};
    // Links that still lead to a link go round in a loop (or too deep to
    // follow): writing a file in their place would break them.
    if (::lstat(target_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        fail("its symbolic links go round in a loop");
    }
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        // A pipe or a device cannot be replaced by a file: it is written as it is.
        descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            fail(errno);
        }
        // With temporary_ left empty, seekable() is false, commit() renames nothing and the
        // destructor unlinks nothing.
        return;
    }
    if (exists && S_ISDIR(status.st_mode)) {
        fail(EISDIR);
    }
    if (exists && S_ISREG(status.st_mode)) {
        mode_ = static_cast<int>(status.st_mode & 0777);
    }
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        const std::string name = target_ + "." + random_suffix(generator) + ".tmp";
        // Never more open than the target while it is written.
        const mode_t mode = mode_ >= 0 ? static_cast<mode_t>(mode_) : 0666;
        // O_EXCL makes a taken name fail with EEXIST, which leads to another suffix. Reading is
        // asked for too, as read_at needs it.
        descriptor_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor_ >= 0) {
            temporary_ = name;
            // Only after the assignment above, since the slot keeps a pointer into temporary_
            // itself.
            note_temporary(temporary_.c_str());
            return;
        }
        if (errno != EEXIST) {
            fail(errno);
        }
    }
    fail(EEXIST);
}

OutputFile::~OutputFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!temporary_.empty()) {
        // The slot must be cleared while the string it points to still exists.
        forget_temporary();
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::forget_temporary()
{
    for (std::atomic<const char*>& slot : temporaries) {
        // Fetched anew each turn, because a failed exchange overwrites name with another file's
        // pointer.
        const char* name = temporary_.c_str();
        slot.compare_exchange_strong(name, nullptr);
    }
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    fail_if_abandoned();
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        // The system may take only part: if 4 of 10 bytes were written, the last 6 go round again.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void OutputFile::write(std::string_view text)
{
    write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void OutputFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!seekable()) {
        fail(ESPIPE);
    }
    while (!bytes.empty()) {
        // pwrite leaves the file position alone, so a later write() still carries on where the
        // last one ended.
        const ssize_t written = ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

std::size_t OutputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (!seekable()) {
        fail(ESPIPE);
    }
    std::size_t count = 0;
    while (count < bytes.size()) {
        const ssize_t got =
            ::pread(descriptor_, bytes.data() + count, bytes.size() - count, static_cast<off_t>(offset + count));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        // The end of the file: asking for 16 bytes at offset 90 of a 100-byte file returns 10.
        if (got == 0) {
            break;
        }
        count += static_cast<std::size_t>(got);
    }
    return count;
}

void OutputFile::commit()
{
    fail_if_abandoned();
    // The umask may have taken bits away when the temporary was created, so they are set again
    // here, while the descriptor is still open.
    if (mode_ >= 0 && ::fchmod(descriptor_, static_cast<mode_t>(mode_)) != 0) {
        fail(errno);
    }
    const int descriptor = descriptor_;
    // Cleared before closing, so that the destructor does not close the same number a second time
    // if this throws.
    descriptor_ = -1;
    // An error reported only on closing still stops the rename, leaving the old target in place.
    if (::close(descriptor) != 0) {
        fail(errno);
    }
    if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
    }
    // First the slot, then the string: clearing temporary_ while a slot points to it would change
    // the name a signal handler reads.
    forget_temporary();
    temporary_.clear();
}

void OutputFile::fail(int error)
{
    fail(std::generic_category().message(error));
}

void OutputFile::fail(const std::string& reason) const
{
    throw std::runtime_error("cannot write " + shown_path_ + ": " + reason);
}

void OutputFile::fail_if_abandoned() const
{
    if (abandoned.load()) {
        fail("abandoned, as the program ends at once");
    }
}

void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    OutputFile file(path);
    file.write(bytes);
    file.commit();
}

void abandon_output_files()
{
    abandoned.store(true);
}

void remove_temporary_files()
{
    for (std::atomic<const char*>& slot : temporaries) {
        // Loaded once, so that the pointer tested is the one unlinked.
        if (const char* name = slot.load()) {
            ::unlink(name);
        }
    }
}

}  // namespace host

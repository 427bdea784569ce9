#include "host/run/input_log.h"

#include <stdexcept>

#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace host {

InputLog::InputLog(const std::string& record_path, std::uint32_t clock_s, std::span<const std::string> arguments)
    : record_path_(record_path), course_(clock_s, arguments)
{
    if (!record_path.empty()) {
        record([&] { journal_.emplace(record_path, clock_s, arguments); });
    }
}

void InputLog::count_call()
{
    ++calls_;
    course_.call_begins(calls_, pc::machine().now_us);
}

void InputLog::restart(std::uint32_t clock_s)
{
    calls_ = 0;
    course_.clear(clock_s);
    if (journal_) {
        journal_.reset();  // first, so that its temporary goes before the new one is made
        record([&] { journal_.emplace(record_path_, course_.clock_s(), course_.arguments()); });
    }
}

void InputLog::deliver(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return;
    }
    course_.delivered(calls_, pc::machine().now_us, bytes);
    if (journal_) {
        bool recorded = true;
        record([&] { recorded = journal_->keys(calls_, pc::machine().now_us, bytes); });
        if (!recorded) {
            // Recording on would make a journal that no replay reads.
            throw pc::ProgramStopped{3, "the journal " + journal_->path() + " holds as much as a replay reads (" +
                                            std::to_string(largest_text_bytes) + " bytes); the run was cut"};
        }
    }
    for (std::uint8_t byte : bytes) {
        pc::deliver_key_byte(byte);
    }
}

void InputLog::exited(int exit_status)
{
    if (journal_) {
        record([&] { journal_->exited(calls_, pc::machine().now_us, exit_status); });
    }
}

void InputLog::stopped(const pc::ProgramStopped& stopped)
{
    if (journal_) {
        record([&] { journal_->stopped(calls_, pc::machine().now_us, stopped.exit_status, stopped.message); });
    }
}

// A journal that cannot be made or written is dropped, its temporary
// removed with it; the run goes on.
template <typename Record>
void InputLog::record(const Record& write)
{
    // Once reset, journal_ is empty and later calls skip recording, so failure_ keeps the first
    // reason.
    try {
        write();
    } catch (const std::runtime_error& error) {
        failure_ = error.what();
        journal_.reset();
    }
}

}  // namespace host

#include "host/run/input_log.h"

#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace host {

InputLog::InputLog(const std::string& record_path, std::uint32_t clock_s, std::span<const std::string> arguments)
{
    if (!record_path.empty()) {
        journal_.emplace(record_path, clock_s, arguments);
    }
}

void InputLog::deliver(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return;
    }
    if (journal_) {
        journal_->keys(calls_, pc::machine().now_us, bytes);
    }
    for (std::uint8_t byte : bytes) {
        pc::deliver_key_byte(byte);
    }
}

void InputLog::exited(int exit_status)
{
    if (journal_) {
        journal_->exited(calls_, pc::machine().now_us, exit_status);
    }
}

void InputLog::stopped(const pc::ProgramStopped& stopped)
{
    if (journal_) {
        journal_->stopped(calls_, pc::machine().now_us, stopped.exit_status, stopped.message);
    }
}

}  // namespace host

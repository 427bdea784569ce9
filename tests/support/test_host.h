// A host for tests: the clock jumps to each target at once, keyboard bytes
// are scheduled at virtual instants, and the program's standard output is
// collected. A getch with nothing left to deliver stops the program.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace test {

class TestHost : public pc::Host {
public:
    // Bytes delivered, in order, once the clock reaches at_us.
    void schedule(std::uint64_t at_us, std::vector<std::uint8_t> bytes)
    {
        auto& slot = scheduled_[at_us];
        slot.insert(slot.end(), bytes.begin(), bytes.end());
    }

    void advance_to(std::uint64_t target_us) override
    {
        deliver_through(target_us);
        pc::machine().set_clock(target_us);
    }

    void kbhit_poll() override { deliver_through(pc::machine().now_us); }

    void wait_for_input() override
    {
        if (scheduled_.empty()) {
            throw pc::ProgramStopped{3, "input ended while the program waited for a key"};
        }
        deliver_through(scheduled_.begin()->first);
    }

    void standard_output(std::string_view text) override { output.append(text); }

    std::string output;

private:
    void deliver_through(std::uint64_t time_us)
    {
        while (!scheduled_.empty() && scheduled_.begin()->first <= time_us) {
            auto [at_us, bytes] = *scheduled_.begin();
            scheduled_.erase(scheduled_.begin());
            if (at_us > pc::machine().now_us) {
                pc::machine().set_clock(at_us);
            }
            for (std::uint8_t byte : bytes) {
                pc::deliver_key_byte(byte);
            }
        }
    }

    std::map<std::uint64_t, std::vector<std::uint8_t>> scheduled_;
};

// Powers the machine on with a fresh TestHost; the host lives as long as the
// fixture that owns it.
inline void power_on(TestHost& host, std::uint32_t calendar_s = 0)
{
    pc::machine().power_on(host, calendar_s);
}

}  // namespace test

// Running the example programs on the virtual PC: a host that can cut a run
// at a virtual instant and look at the machine at every wait, a scratch
// folder that is the current folder while a test runs, the pictures as the
// script drew them, and views of the screen, the DAC and the text screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "tests/support/test_host.h"

namespace examples_test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t us_per_ms = 1000;

// The test host, cut at cut_us as the headless runner's --until cuts: the
// first wait that would reach it stops the program there. at_wait sees the
// machine at the start of every wait.
class ExampleHost : public test::TestHost {
public:
    void advance_to(std::uint64_t target_us) override
    {
        if (at_wait) {
            at_wait();
        }
        if (target_us >= cut_us) {
            TestHost::advance_to(cut_us);
            throw pc::ProgramStopped{3, "cut"};
        }
        TestHost::advance_to(target_us);
    }

    // A key without a prefix, pressed and released.
    void tap(std::uint64_t at_ms, std::uint8_t make_code)
    {
        schedule(at_ms * us_per_ms, {make_code, static_cast<std::uint8_t>(make_code | 0x80)});
    }

    // A grey key of the enhanced keyboard: each code after the 0xE0 prefix.
    void tap_grey(std::uint64_t at_ms, std::uint8_t make_code)
    {
        schedule(at_ms * us_per_ms, {0xE0, make_code, 0xE0, static_cast<std::uint8_t>(make_code | 0x80)});
    }

    std::uint64_t cut_us = UINT64_MAX;
    std::function<void()> at_wait;
};

// Make codes.
inline constexpr std::uint8_t key_escape = 0x01;
inline constexpr std::uint8_t key_backspace = 0x0E;
inline constexpr std::uint8_t key_q = 0x10;
inline constexpr std::uint8_t key_enter = 0x1C;
inline constexpr std::uint8_t key_left_shift = 0x2A;
inline constexpr std::uint8_t key_x = 0x2D;
inline constexpr std::uint8_t key_space = 0x39;
inline constexpr std::uint8_t key_page_up = 0x49;
inline constexpr std::uint8_t key_left = 0x4B;
inline constexpr std::uint8_t key_right = 0x4D;
inline constexpr std::uint8_t key_page_down = 0x51;

struct Outcome {
    int exit_status = 0;
    bool stopped = false;  // by the host: the input ended in getch, or the cut
};

// Calls a program's loader with the command line args (args[0] its name).
inline Outcome run(int (*program)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    try {
        return {program(static_cast<int>(args.size()), argv.data()), false};
    } catch (const pc::ProgramStopped& stop) {
        return {stop.exit_status, true};
    }
}

inline Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline const std::filesystem::path tree = QUADROVEX_TREE;
inline const std::filesystem::path pictures = tree / "examples/show/pictures";
inline const std::filesystem::path cut_short = tree / "tests/examples/cut-short.pcx";
inline const std::filesystem::path drawn = EXAMPLE_PICTURES_DRAWN;

// A picture as the script drew it: its 64000 pixels and its DAC entries.
struct Drawn {
    Bytes pixels;
    pc::Palette dac{};
};

inline Drawn drawn_picture(const std::string& name)
{
    Drawn picture{read_file(drawn / (name + ".pixels")), {}};
    const Bytes dac = read_file(drawn / (name + ".dac"));
    EXPECT_EQ(picture.pixels.size(), 64000u) << name;
    EXPECT_EQ(dac.size(), 768u) << name;
    for (std::size_t i = 0; i < 256 && 3 * i + 2 < dac.size(); ++i) {
        picture.dac[i] = {dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]};
    }
    return picture;
}

inline Bytes screen()
{
    Bytes bytes(pc::screen_bytes);
    for (int i = 0; i < pc::screen_bytes; ++i) {
        bytes[i] = pc::video_window[static_cast<std::uint16_t>(i)];
    }
    return bytes;
}

inline pc::Palette& dac()
{
    return pc::machine().adapter.dac;
}

inline std::string text_row(int row)
{
    std::string text;
    for (int column = 0; column < pc::text_columns; ++column) {
        text += static_cast<char>(pc::text_buffer[static_cast<std::uint16_t>(2 * (row * pc::text_columns + column))]);
    }
    return text;
}

inline std::uint8_t text_attribute(int row, int column)
{
    return pc::text_buffer[static_cast<std::uint16_t>(2 * (row * pc::text_columns + column) + 1)];
}

// A row as the text screen holds it: the text, then blanks to 80 columns.
inline std::string padded(const std::string& text)
{
    return text + std::string(pc::text_columns - text.size(), ' ');
}

// A powered-on machine on an ExampleHost and a scratch folder that is the
// current folder until the test ends.
class ExampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        }
        folder =
            std::filesystem::temp_directory_path() / ("quadrovex-examples-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous_folder);
        std::filesystem::remove_all(folder);
    }

    // Powers on afresh for another run in the same test.
    void power_on_again(std::uint32_t calendar_s = 0)
    {
        host = ExampleHost();
        test::power_on(host, calendar_s);
    }

    ExampleHost host;
    std::filesystem::path folder;
    std::filesystem::path previous_folder;
};

}  // namespace examples_test

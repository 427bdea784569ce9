// A powered-on machine in mode 13h, one library object on the screen, a
// scratch directory for files, and views of the video window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfxlib/mode13h.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "tests/support/test_host.h"

namespace gfxtest {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)
using Bytes = std::vector<std::uint8_t>;

// Every pixel of the rectangle from (x0, y0) to (x1, y1) inclusive.
inline Pixels cells(int x0, int y0, int x1, int y1)
{
    Pixels pixels;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            pixels.insert({x, y});
        }
    }
    return pixels;
}

// The 128-byte header of a 320 x 200 picture with 8 bits per pixel.
inline Bytes pcx_header()
{
    Bytes header(128, 0);
    header[0] = 10;                                  // manu
    header[1] = 5;                                   // version
    header[2] = 1;                                   // encoding
    header[3] = 8;                                   // bitstopixel
    header[8] = 319 & 0xFF, header[9] = 319 >> 8;    // w
    header[10] = 199;                                // h
    header[12] = 320 & 0xFF, header[13] = 320 >> 8;  // horizontalres
    header[14] = 200;                                // verticalres
    return header;
}

// Header, picture codes, then the 768 palette bytes.
inline Bytes pcx_file(const Bytes& codes, const Bytes& palette, Bytes header = pcx_header())
{
    header.insert(header.end(), codes.begin(), codes.end());
    header.insert(header.end(), palette.begin(), palette.end());
    return header;
}

class GfxlibTest : public ::testing::Test {
public:
    void SetUp() override
    {
        test::power_on(host);
        lib.SetMode13h();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = std::filesystem::temp_directory_path() /
                    ("quadrovex-gfxlib-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }

    void TearDown() override { std::filesystem::remove_all(directory); }

    static std::uint8_t& screen(int x, int y) { return pc::video_window[static_cast<std::uint16_t>(y * 320 + x)]; }

    // All 64 KiB of a segment window, the part beyond the picture included.
    static Bytes window(pc::far_ptr start)
    {
        Bytes bytes(0x10000);
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = start[static_cast<std::uint16_t>(i)];
        }
        return bytes;
    }

    // Pixels of the screen that are not 0; a byte set beyond the picture
    // shows as a row of 200 or more.
    static Pixels painted()
    {
        Pixels pixels;
        const Bytes bytes = window(pc::video_window);
        for (int offset = 0; offset < 0x10000; ++offset) {
            if (bytes[offset] != 0) {
                pixels.insert({offset % 320, offset / 320});
            }
        }
        return pixels;
    }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    std::string write_file(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    Bytes read_file(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    test::TestHost host;
    Mode13hLib lib;
    std::filesystem::path directory;
};

}  // namespace gfxtest

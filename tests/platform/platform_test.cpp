/*
 * Drives the emulated PC through the DOS-style calls, ports and interrupts a program uses, then
 * checks what they leave in memory, the video adapter, the clock, the speaker log and the heap.
 * The machine is one global object, so the fixture powers it on again before each test with a test
 * host attached. That host supplies timed key input and collects standard output. Time is
 * simulated: delays, port reads and waits for keys advance a microsecond counter, which lets the
 * tests expect exact times.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/rom_font.h"
#include "tests/support/test_host.h"

namespace {

using pc::machine;

class PlatformTest : public ::testing::Test {
protected:
    // The second argument is the calendar time in seconds at power-on; the microsecond clock
    // itself starts at 0. The generator test relies on this start value.
    void SetUp() override { test::power_on(host, 1'000'000); }

    // Indexes memory by linear address, with no segment arithmetic, so a test can see where a
    // wrapped far pointer really landed. It returns a reference so that tests can also plant bytes
    // and form ranges.
    std::uint8_t& linear(std::uint32_t address) { return machine().memory.bytes[address]; }

    test::TestHost host;
};

TEST_F(PlatformTest, FarPointersWrapInsideTheirSegment)
{
    const pc::far_ptr p{0x2000, 0xFFFF};
    p[0] = 0x11;
    p[1] = 0x22;  // offset 0x0000 of the same segment, not 0x30000
    EXPECT_EQ(linear(0x2FFFF), 0x11);
    EXPECT_EQ(linear(0x20000), 0x22);
    EXPECT_EQ(linear(0x30000), 0x00);
    // 0xFFFF * 16 + 0x10 is 0x100000, which 20 address bits cut to 0.
    EXPECT_EQ((pc::far_ptr{0xFFFF, 0x0010}.linear()), 0x00000u);  // the 1 MiB wrap
    EXPECT_EQ((pc::far_ptr{0xA000, 0xFFF0} + 0x20).offset, 0x0010);
}

TEST_F(PlatformTest, DacWritesAndReadsThreeComponentsAndAutoIncrements)
{
    // Port 0x3C8 sets the write index and 0x3C9 takes red, green and blue in turn; after the third
    // component the index moves on, so six writes fill two entries.
    dos::outportb(0x3C8, 254);
    for (std::uint8_t v : {1, 2, 3, 4, 5, 0xFF}) {  // entries 254 and 255; 0xFF keeps its low 6 bits
        dos::outportb(0x3C9, v);
    }
    EXPECT_EQ(machine().adapter.dac[254], (pc::DacEntry{1, 2, 3}));
    EXPECT_EQ(machine().adapter.dac[255], (pc::DacEntry{4, 5, 63}));
    EXPECT_EQ(dos::inportb(0x3C7), 0x00);

    // Port 0x3C7 sets a separate read index when written. Read back, it tells which direction was
    // set last: 0 for writing, 3 for reading.
    dos::outportb(0x3C7, 255);
    EXPECT_EQ(dos::inportb(0x3C7), 0x03);
    EXPECT_EQ(dos::inportb(0x3C9), 4);
    EXPECT_EQ(dos::inportb(0x3C9), 5);
    EXPECT_EQ(dos::inportb(0x3C9), 63);
    EXPECT_EQ(dos::inportb(0x3C9), machine().adapter.dac[0].red);  // the index wrapped to 0

    dos::outportb(0x3C6, 0x0F);
    EXPECT_EQ(dos::inportb(0x3C6), 0x0F);
}

TEST_F(PlatformTest, ModeSetsClearMemoryAndLoadTheirPalettes)
{
    // Fill the graphics window with a nonzero byte first, or the check for cleared memory would
    // pass without the mode set doing anything.
    std::fill_n(&linear(0xA0000), 0x10000, std::uint8_t{7});
    pc::Registers regs;
    regs.set_ax(0x00, 0x13);
    dos::int86(0x10, regs);
    EXPECT_EQ(machine().adapter.mode, pc::VideoMode::graphics_320x200);
    EXPECT_TRUE(std::all_of(&linear(0xA0000), &linear(0xA0000) + 0x10000, [](std::uint8_t b) { return b == 0; }));

    const pc::Palette& dac = machine().adapter.dac;
    EXPECT_EQ(dac[16], (pc::DacEntry{0, 0, 0}));
    EXPECT_EQ(dac[31], (pc::DacEntry{63, 63, 63}));
    for (int i = 17; i < 32; ++i) {
        EXPECT_GT(dac[i].red, dac[i - 1].red);
        EXPECT_EQ(dac[i].red, dac[i].green);
        EXPECT_EQ(dac[i].green, dac[i].blue);
    }
    EXPECT_EQ(dac[15], (pc::DacEntry{63, 63, 63}));
    EXPECT_EQ(dac[1], (pc::DacEntry{0, 0, 42}));
    for (int i = 248; i < 256; ++i) {
        EXPECT_EQ(dac[i], (pc::DacEntry{}));
    }
    EXPECT_EQ(dac[32], (pc::DacEntry{0, 0, 63}));  // the first hue run starts at full blue

    regs.set_ax(0x00, 0x03);
    dos::int86(0x10, regs);
    EXPECT_EQ(machine().adapter.mode, pc::VideoMode::text_80x25);
    EXPECT_EQ(linear(0xB8000), ' ');
    EXPECT_EQ(linear(0xB8001), 0x07);
    // The last attribute byte of the screen: 80 * 25 cells of two bytes are 4000 bytes, so offset
    // 0xF9F is 3999.
    EXPECT_EQ(linear(0xB8F9F), 0x07);
    // Text colours through their DAC entries: brown, light grey, dark grey, white.
    EXPECT_EQ(dac[pc::text_colour_dac_entry[6]], (pc::DacEntry{42, 21, 0}));
    EXPECT_EQ(dac[pc::text_colour_dac_entry[7]], (pc::DacEntry{42, 42, 42}));
    EXPECT_EQ(dac[pc::text_colour_dac_entry[8]], (pc::DacEntry{21, 21, 21}));
    EXPECT_EQ(dac[pc::text_colour_dac_entry[15]], (pc::DacEntry{63, 63, 63}));

    // The answer comes back in BX, so BX starts with a value that an unhandled call would leave in
    // place.
    regs.ax = 0x101A;
    regs.bx = 0xFFFF;
    dos::int86(0x10, regs);
    EXPECT_NE(regs.bx, 0xFFFF);
}

TEST_F(PlatformTest, StatusPortReadsTakeAMicrosecondAndShowA70HzRetrace)
{
    EXPECT_TRUE(pc::in_vertical_retrace(0));
    EXPECT_TRUE(pc::in_vertical_retrace(63));
    EXPECT_FALSE(pc::in_vertical_retrace(64));
    EXPECT_FALSE(pc::in_vertical_retrace(14'285));
    EXPECT_TRUE(pc::in_vertical_retrace(14'286));     // the second frame starts at 1e6 / 70 us
    EXPECT_TRUE(pc::in_vertical_retrace(1'000'000));  // 70 frames a second, exactly

    // Moves the clock to 10000 us, past the first frame's retrace. The 14286 reads that follow,
    // one microsecond apiece, then span a single retrace, the one starting at 14286, and so count
    // its 64 microseconds once.
    dos::delay(10);
    const std::uint64_t before = machine().now_us;
    int retrace_reads = 0;
    for (int i = 0; i < 14'286; ++i) {
        retrace_reads += (dos::inportb(0x3DA) & 0x08) != 0;
    }
    EXPECT_EQ(machine().now_us, before + 14'286);
    EXPECT_EQ(retrace_reads, 64);
}

struct Translation {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<int> getch_results;  // what getch gives, in order, until the buffer is empty
    // Lets GoogleTest print the case's name in messages instead of a dump of the struct.
    friend void PrintTo(const Translation& c, std::ostream* out) { *out << c.name; }
};

class KeyTranslation : public PlatformTest, public ::testing::WithParamInterface<Translation> {};

TEST_P(KeyTranslation, EntersWhatAUsKeyboardEnters)
{
    // The bytes go in before anything is read, so a case must not enter more keys than the
    // buffer's fifteen entries. The loop below also collects the second half of a key without a
    // character, because kbhit reports it as pending.
    for (std::uint8_t byte : GetParam().bytes) {
        pc::deliver_key_byte(byte);
    }
    std::vector<int> results;
    while (dos::kbhit()) {
        results.push_back(dos::getch());
    }
    EXPECT_EQ(results, GetParam().getch_results);
}

// The bytes are scan codes, with the top bit set on release. In the Shift case 0x2A presses Shift,
// 0x10 gives 'Q', 0xAA releases Shift, and the same 0x10 then gives 'q'. The names become test
// names, so they must be plain letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslation,
    ::testing::Values(
        Translation{"BreakEntersNothing", {0x10, 0x90}, {'q'}},
        Translation{"ShiftGivesUsSymbols", {0x2A, 0x10, 0x0D, 0x0C, 0x02, 0xAA, 0x10}, {'Q', '+', '_', '!', 'q'}},
        Translation{
            "ControlCharactersWithOrWithoutShift", {0x36, 0x39, 0x1C, 0x01, 0x0E, 0x0F, 0xB6}, {32, 13, 27, 8, 9}},
        Translation{"CtrlAndAltChangeNothing", {0x1D, 0x38, 0x10, 0x0D}, {'q', '='}},
        Translation{"KeypadSigns", {0x4E, 0x4A, 0x0B, 0x0C}, {'+', '-', '0', '-'}},
        Translation{
            "NoCharacterGivesZeroThenTheCode", {0xE0, 0x48, 0xE0, 0xC8, 0x4B, 0x3B}, {0, 0x48, 0, 0x4B, 0, 0x3B}},
        Translation{"APrefixDoesNotChangeTheNextByte", {0xE0, 0x2A, 0x1E, 0xE0, 0xAA}, {'A'}},
        Translation{"ModifiersEnterNothing", {0x2A, 0x36, 0x1D, 0x38, 0x3A}, {}}),
    [](const ::testing::TestParamInfo<Translation>& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, KeyBufferHoldsFifteenEntriesAndDropsTheRest)
{
    // Codes 0x10 to 0x19 are the keys q to p, sent twice over. The fifteen entries kept are the
    // earliest, ending with the second round's 't'; later keys are lost rather than pushing out
    // older ones.
    for (int i = 0; i < 20; ++i) {
        pc::deliver_key_byte(static_cast<std::uint8_t>(0x10 + i % 10));
    }
    int entries = 0;
    while (dos::kbhit()) {
        EXPECT_EQ(dos::getch(), "qwertyuiop"[entries % 10]);
        ++entries;
    }
    EXPECT_EQ(entries, 15);
}

TEST_F(PlatformTest, KbhitReportsThePendingScanCodeOfAKeyWithoutCharacter)
{
    pc::deliver_key_byte(0x4D);
    // The first call takes the entry out of the BIOS buffer and returns 0; the scan code is then
    // held outside that buffer until the next getch, which is why the two availability checks
    // below differ.
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_FALSE(pc::bios_key_available());  // the entry is freed
    EXPECT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 0x4D);
    EXPECT_FALSE(dos::kbhit());
}

// An interrupt vector holds a plain function, which cannot capture a test's locals, so the bytes
// it sees are gathered here. The test clears it before use.
std::vector<std::uint8_t> seen_by_silent_routine;

// Reads the key byte but sends no end of interrupt to port 0x20, which leaves the keyboard
// interrupt in service.
void silent_routine()
{
    seen_by_silent_routine.push_back(dos::inportb(0x60));
}

TEST_F(PlatformTest, ARoutineThatNeverAcknowledgesBlocksLaterKeys)
{
    seen_by_silent_routine.clear();
    dos::setvect(9, silent_routine);
    pc::deliver_key_byte(0x10);
    pc::deliver_key_byte(0x11);
    pc::deliver_key_byte(0x12);
    EXPECT_EQ(seen_by_silent_routine, (std::vector<std::uint8_t>{0x10}));

    dos::outportb(0x20, 0x20);  // the end of interrupt lets the waiting bytes in, one interrupt each
    EXPECT_EQ(seen_by_silent_routine, (std::vector<std::uint8_t>{0x10, 0x11}));
    dos::outportb(0x20, 0x20);
    EXPECT_EQ(seen_by_silent_routine, (std::vector<std::uint8_t>{0x10, 0x11, 0x12}));
    // The installed routine replaced the BIOS one, so none of the three bytes became a buffer
    // entry.
    EXPECT_FALSE(dos::kbhit());
}

TEST_F(PlatformTest, GetchWaitsForTheNextInputOnTheClock)
{
    host.schedule(250'000, {0x2A});        // a Shift press enters nothing
    host.schedule(400'000, {0x1E, 0x9E});  // then A
    // The wait runs past the Shift press at 250000, as it enters nothing, and ends at 400000;
    // Shift is still down, hence the capital. With no input left, the next wait ends by exception.
    EXPECT_EQ(dos::getch(), 'A');
    EXPECT_EQ(machine().now_us, 400'000u);
    EXPECT_THROW(dos::getch(), pc::ProgramStopped);
}

// Known answers, not the formula again: the sequence this generator is
// known by (seed 1), and random(150) from another seed, worked out by hand
// from state = state * 22695477 + 1.
TEST_F(PlatformTest, GeneratorGivesItsKnownSequences)
{
    // With seed 1 the state becomes 22695478, and its upper 16 bits are 346, the first result.
    dos::srand(1);
    for (const int expected : {346, 130, 10982, 1090, 11656}) {
        EXPECT_EQ(dos::rand(), expected);
    }
    dos::srand(0x1234);
    for (const int expected : {37, 51, 40, 91, 92, 127, 45, 86, 66, 97, 145, 23}) {
        // random scales the 15-bit value and does not take a remainder. From 0x1234 the state's
        // upper half is 40919, or 8151 without its top bit; 8151 * 150 / 32768 gives 37, where a
        // remainder would give 51.
        EXPECT_EQ(dos::random(150), expected);
    }
    // A seed is 16 bits.
    dos::srand(0x10001);
    EXPECT_EQ(dos::rand(), 346);

    // randomize seeds from the low 16 bits of the calendar seconds.
    dos::delay(2'500);  // 1'000'000 + 2 seconds
    dos::randomize();
    const int first = dos::random(256);
    dos::srand((1'000'002) & 0xFFFF);
    EXPECT_EQ(dos::random(256), first);
    for (int i = 0; i < 1000; ++i) {
        const int r = dos::random(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
    }
}

TEST_F(PlatformTest, SpeakerKeepsEveryCallAndIgnoresTonesBelow19Hz)
{
    dos::sound(1000);
    dos::delay(4);
    dos::nosound();
    // 1193181 / 18 is about 66288, too large for the timer's 16-bit divisor, while 19 Hz gives
    // 62799. The ignored call leaves no entry in the log either.
    dos::sound(18);  // ignored: the speaker stays silent
    dos::delay(1);
    dos::sound(19);
    const std::vector<pc::SpeakerCall> expected{{0, 1000, 1193}, {4000, 0, 0}, {5000, 19, 62799}};
    EXPECT_EQ(machine().speaker.calls, expected);
    EXPECT_TRUE(machine().speaker.gate);
}

TEST_F(PlatformTest, HeapHandsOutFirstFitParagraphBlocks)
{
    EXPECT_TRUE(dos::farmalloc(0).is_null());
    EXPECT_TRUE(dos::farmalloc(0xFFFFFFFFu).is_null());
    const pc::far_ptr a = dos::farmalloc(64000);
    const pc::far_ptr b = dos::farmalloc(17);
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(a.offset, 0);
    // 64000 bytes are exactly 4000 paragraphs of 16 bytes, and the next block follows with nothing
    // in between.
    EXPECT_EQ(b.segment, a.segment + 4000);
    dos::farfree(a);
    EXPECT_EQ(dos::farmalloc(100).segment, a.segment);  // the freed run is found first
    EXPECT_EQ(machine().heap.blocks_in_use(), 2u);

    void* object = dos::heap_new(10);
    EXPECT_EQ(machine().heap.blocks_in_use(), 3u);
    dos::heap_delete(object);
    EXPECT_EQ(machine().heap.blocks_in_use(), 2u);

    std::vector<pc::far_ptr> blocks;
    // The gap that a left is under 65536 bytes, so these blocks must come from above b, and the
    // loop ends at the first null pointer.
    for (pc::far_ptr p = dos::farmalloc(65536); !p.is_null(); p = dos::farmalloc(65536)) {
        blocks.push_back(p);
    }
    EXPECT_EQ(blocks.size(), 8u);  // 576 KiB of conventional memory: nine, less the room that is held
    // Unlike farmalloc, which returns a null pointer, heap_new reports a lack of room by throwing.
    EXPECT_THROW(dos::heap_new(machine().heap.largest_free_bytes() + 1), std::bad_alloc);
}

TEST_F(PlatformTest, BlockFillAndMoveStayInsideTheirSegment)
{
    dos::_fmemset(pc::far_ptr{0x3000, 0xFFFE}, 0xAB, 4);
    EXPECT_EQ(linear(0x3FFFE), 0xAB);
    EXPECT_EQ(linear(0x3FFFF), 0xAB);
    EXPECT_EQ(linear(0x30000), 0xAB);
    EXPECT_EQ(linear(0x30001), 0xAB);
    EXPECT_EQ(linear(0x40000), 0x00);

    dos::_fmemcpy(pc::far_ptr{0x5000, 0}, pc::far_ptr{0x3000, 0xFFFE}, 4);
    EXPECT_EQ(linear(0x50003), 0xAB);
    // An overlapping forward move repeats the first bytes, as a string move does.
    linear(0x60000) = 1;
    linear(0x60001) = 2;
    // Bytes move one at a time upwards, so offsets 4 to 7 read what this same move has just
    // written. A copy that allowed for overlap would leave zeros at offsets 6 and 7.
    dos::_fmemcpy(pc::far_ptr{0x6000, 2}, pc::far_ptr{0x6000, 0}, 6);
    EXPECT_EQ((std::vector<int>{linear(0x60002), linear(0x60003), linear(0x60006), linear(0x60007)}),
              (std::vector<int>{1, 2, 1, 2}));
}

// Characters are the even bytes of the text cells. On a blank row the search finds nothing, and
// npos + 1 is 0, so the result is an empty string.
std::string row_text(int row)
{
    std::string text;
    for (int column = 0; column < pc::text_columns; ++column) {
        text += static_cast<char>(machine().memory.bytes[0xB8000 + 2 * (row * 80 + column)]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::uint8_t attribute_at(int row, int column)
{
    return machine().memory.bytes[0xB8000 + 2 * (row * 80 + column) + 1];
}

TEST_F(PlatformTest, ConsoleWritesAtTheCursorInItsColourAndScrolls)
{
    dos::textcolor(12);
    // After "ab" the line feed goes down to row 1 at column 2, "cd" lands there, and the carriage
    // return puts 'e' at column 0. Column 1 stays unwritten and keeps its old attribute.
    dos::cprintf("ab\ncd\r%c", 'e');
    EXPECT_EQ(row_text(0), "ab");
    EXPECT_EQ(row_text(1), "e cd");  // the line feed kept the column
    EXPECT_EQ(attribute_at(0, 0), 12);
    EXPECT_EQ(attribute_at(1, 2), 12);
    EXPECT_EQ(attribute_at(1, 1), 0x07);

    machine().dos.text_attribute = 0x1F;  // white on blue
    dos::textcolor(4);
    EXPECT_EQ(machine().dos.text_attribute, 0x14);  // the background stays

    dos::cprintf("\r\n%s", std::string(80, 'x').c_str());  // a full row wraps the cursor
    EXPECT_EQ(machine().adapter.cursor_row, 3);
    EXPECT_EQ(machine().adapter.cursor_column, 0);
    // From row 3, 22 line feeds would reach row 25, one past the last row, so the screen scrolls
    // exactly once.
    for (int i = 0; i < 22; ++i) {
        dos::cprintf("\r\n");
    }
    EXPECT_EQ(row_text(0), "e cd");  // scrolled up by one
    EXPECT_EQ(machine().adapter.cursor_row, 24);
}

TEST_F(PlatformTest, StandardOutputGoesToTheHostAndOntoTheScreen)
{
    dos::textcolor(14);
    dos::cprintf("You");
    dos::cout << "Score = [ " << 300 << " ]" << std::endl;
    dos::cout << "next";
    // cprintf writes to the screen alone, so "You" is missing from the host's output.
    EXPECT_EQ(host.output, "Score = [ 300 ]\nnext");
    EXPECT_EQ(row_text(0), "YouScore = [ 300 ]");
    // Here the newline also returns to column 0, unlike the bare line feed in cprintf.
    EXPECT_EQ(row_text(1), "next");
    EXPECT_EQ(attribute_at(0, 3), 0x07);  // teletype output keeps the cell's colour
}

TEST_F(PlatformTest, ItoaWritesSixteenBitDecimals)
{
    char buffer[10];
    EXPECT_STREQ(dos::itoa(0, buffer, 10), "0");
    EXPECT_STREQ(dos::itoa(-10, buffer, 10), "-10");
    EXPECT_STREQ(dos::itoa(-32768, buffer, 10), "-32768");
    EXPECT_STREQ(dos::itoa(255, buffer, 16), "ff");
}

TEST_F(PlatformTest, FileReadsLandInMachineMemory)
{
    // The process id keeps test processes running at the same time from sharing one file.
    const auto path = std::filesystem::temp_directory_path() / ("quadrovex_platform_" + std::to_string(::getpid()));
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("hello", out);
        std::fclose(out);
    }
    dos::FILE* in = dos::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(dos::filelength(dos::fileno(in)), 5);
    // The result counts items, here one of five bytes. "hel" fills offsets 0xFFFD to 0xFFFF, and
    // "lo" continues at offset 0.
    EXPECT_EQ(dos::fread(pc::far_ptr{0x4000, 0xFFFD}, 5, 1, in), 1u);
    dos::fclose(in);
    std::filesystem::remove(path);
    EXPECT_EQ(linear(0x4FFFD), 'h');
    EXPECT_EQ(linear(0x40001), 'o');  // wrapped inside the segment
}

// However many items are asked for, a transfer holds what the far
// pointer's segment window holds, and a read what the file holds: 65535
// items of 65535 bytes are one item, not 4 GiB of the host's memory.
TEST_F(PlatformTest, FileTransfersHoldOneSegmentWindowAtMost)
{
    const auto path = std::filesystem::temp_directory_path() / ("quadrovex_window_" + std::to_string(::getpid()));
    const pc::far_ptr block{0x4000, 0};
    // The counter is wider than 16 bits because it has to reach 0x10000 for the loop to end.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        block[static_cast<std::uint16_t>(i)] = static_cast<std::uint8_t>(i * 7);
    }
    dos::FILE* out = dos::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dos::fwrite(block, 65535, 65535, out), 1u);
    // The window is 65536 bytes, so 32768 two-byte items fit, however many are asked for.
    EXPECT_EQ(dos::fwrite(block, 2, 65535, out), 32768u);
    dos::fclose(out);
    EXPECT_EQ(std::filesystem::file_size(path), 65535u + 65536u);

    dos::FILE* in = dos::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const pc::far_ptr into{0x5000, 0};
    EXPECT_EQ(dos::fread(into, 65535, 65535, in), 1u);
    EXPECT_EQ(into[65534], static_cast<std::uint8_t>(65534 * 7));
    // After the first read 65536 bytes remain in the file, which is exactly 16384 items of four;
    // this read both fills the window and uses up the file.
    EXPECT_EQ(dos::fread(into, 4, 65535, in), 16384u);  // the window is full
    EXPECT_EQ(dos::fread(into, 65535, 65535, in), 0u);  // the file is at its end
    dos::fclose(in);

    // A one-byte file: no whole item.
    out = dos::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dos::fwrite(block, 1, 1, out), 1u);
    dos::fclose(out);
    in = dos::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(dos::fread(into, 65535, 65535, in), 0u);
    dos::fclose(in);
    std::filesystem::remove(path);
}

TEST_F(PlatformTest, PowerOnRestoresTheMachine)
{
    // Disturb the clock, speaker, heap and keyboard vector first, so that the checks after the
    // second power-on show a real reset.
    dos::delay(5);
    dos::sound(440);
    dos::farmalloc(100);
    dos::setvect(9, silent_routine);
    test::TestHost other;
    test::power_on(other, 7);
    EXPECT_EQ(machine().now_us, 0u);
    EXPECT_TRUE(machine().speaker.calls.empty());
    EXPECT_EQ(machine().heap.blocks_in_use(), 0u);
    EXPECT_EQ(dos::getvect(9), &pc::bios_keyboard_interrupt);
    EXPECT_EQ(machine().calendar_seconds(), 7u);
    // The ROM font is in place, at F000:FA6E, linear 0xFFA6E: code 0 is
    // blank, 'A' is not.
    EXPECT_EQ(pc::rom_font.linear(), 0xFFA6Eu);
    EXPECT_EQ(machine().memory.bytes[0xFFA6E + 'A' * 8 + 1], pc::rom_font_8x8['A' * 8 + 1]);
    int a_bits = 0;
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(pc::rom_font[static_cast<std::uint16_t>(row)], 0);
        a_bits += pc::rom_font[static_cast<std::uint16_t>('A' * 8 + row)] != 0;
    }
    EXPECT_GT(a_bits, 4);
}

}  // namespace

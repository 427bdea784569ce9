/*
 * Runs the keyboard routine that XKey puts on interrupt 9 by handing scan codes to the virtual PC.
 * Arrow codes have to end in the four Cursor flags and stay out of the key buffer; other bytes
 * have to reach the routine that was in force before. The fixture therefore installs a recording
 * routine first and calls XKey after it, so a test can compare the flags, the bytes passed on and
 * what getch returns. All of this is global state, which SetUp resets for each test.
 */
#include "keyboard/kb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

// The routine in force before KeyCheck: notes each byte it is handed, then
// does the BIOS's work with it.
std::vector<std::uint8_t> bytes_chained;

void previous_handler()
{
    bytes_chained.push_back(pc::machine().keyboard.data);
    pc::bios_keyboard_interrupt();
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host);
        reset_keyboard_globals();
        bytes_chained.clear();
        // XKey saves whatever routine it finds on vector 9, so previous_handler has to be there
        // first. It also has to follow power_on, which puts the BIOS routine back on the vector.
        dos::setvect(9, previous_handler);
        XKey();
    }

    static void deliver(std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t byte : bytes) {
            pc::deliver_key_byte(byte);
        }
    }

    static std::vector<int> flags() { return {CursorUp, CursorDown, CursorLeft, CursorRight}; }

    test::TestHost host;
};

TEST_F(KeyboardTest, XKeyRemembersThePreviousRoutineAndInstallsKeyCheck)
{
    EXPECT_EQ(BIOSHandler, previous_handler);
    EXPECT_EQ(dos::getvect(9), KeyCheck);
    NKey();
    EXPECT_EQ(dos::getvect(9), previous_handler);
}

TEST_F(KeyboardTest, EachArrowSetsAndClearsItsOwnFlag)
{
    struct Case {
        const char* name;
        std::uint8_t make;
        std::vector<int> held;  // up, down, left, right
    };
    const Case cases[] = {
        {"up", 0x48, {1, 0, 0, 0}},
        {"down", 0x50, {0, 1, 0, 0}},
        {"left", 0x4B, {0, 0, 1, 0}},
        {"right", 0x4D, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deliver({c.make});
        EXPECT_EQ(flags(), c.held);
        // A release code is the press code plus 0x80: up is 0x48 pressed and 0xC8 released.
        deliver({static_cast<std::uint8_t>(c.make + 0x80)});
        EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 0}));
    }
    EXPECT_TRUE(bytes_chained.empty());
    EXPECT_FALSE(dos::kbhit());
}

TEST_F(KeyboardTest, HeldKeysRepeatAndSeveralAreHeldAtOnce)
{
    deliver({0x4B, 0x4B, 0x4B, 0x4D, 0x4D});
    EXPECT_EQ(CursorLeft, 1);
    EXPECT_EQ(CursorRight, 1);
    deliver({0xCB});  // left up, right still held
    EXPECT_EQ(CursorLeft, 0);
    EXPECT_EQ(CursorRight, 1);
    deliver({0x48, 0xCD});
    EXPECT_EQ(flags(), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_FALSE(dos::kbhit());
}

TEST_F(KeyboardTest, GreyArrowPrefixIsChainedAndTheCodeSwallowed)
{
    deliver({0xE0, 0x4D});
    EXPECT_EQ(CursorRight, 1);
    deliver({0xE0, 0xCD});
    EXPECT_EQ(CursorRight, 0);
    EXPECT_EQ(bytes_chained, (std::vector<std::uint8_t>{0xE0, 0xE0}));
    EXPECT_FALSE(dos::kbhit());
    // A swallowed byte must still end its interrupt, or later bytes would be held back.
    EXPECT_FALSE(pc::machine().keyboard.in_service);
}

TEST_F(KeyboardTest, OtherKeysReachTheKeyBufferAndArrowsNever)
{
    // space, left arrow, q, keypad 6 (the right arrow's code), shifted '='
    deliver({0x39, 0xB9, 0x4B, 0x10, 0x90, 0x4D, 0xCB, 0x2A, 0x0D, 0x8D, 0xAA});
    // The left arrow was released by 0xCB, but 0x4D never got its 0xCD, so right is still held.
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(bytes_chained, (std::vector<std::uint8_t>{0x39, 0xB9, 0x10, 0x90, 0x2A, 0x0D, 0x8D, 0xAA}));
    ASSERT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), ' ');
    EXPECT_EQ(dos::getch(), 'q');
    EXPECT_EQ(dos::getch(), '+');
    EXPECT_FALSE(dos::kbhit());
}

TEST_F(KeyboardTest, AfterNKeyArrowsReachTheBufferAndTheFlagsStay)
{
    deliver({0x4B});
    NKey();
    // Both bytes now go to the BIOS routine: the press enters 0 and then 0x4B, the release enters
    // nothing.
    deliver({0x4B, 0xCB});
    EXPECT_EQ(CursorLeft, 1);  // nothing resets the flags
    ASSERT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x4B);
    EXPECT_FALSE(dos::kbhit());
}

}  // namespace

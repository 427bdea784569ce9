// The DOS runtime's keys, speaker and time, random numbers, memory,
// interrupts and ports.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/video_bios.h"

namespace dos {

using pc::machine;

// Due key bytes are delivered before the buffer is checked. A scan code held back by getch also
// counts as a waiting key, so a kbhit/getch loop collects both halves of such a key.
int kbhit()
{
    machine().host().kbhit_poll();
    return machine().dos.scan_code_pending || pc::bios_key_available();
}

int getch()
{
    pc::DosRuntime& runtime = machine().dos;
    if (runtime.scan_code_pending) {
        runtime.scan_code_pending = false;
        return runtime.pending_scan_code;
    }
    pc::Host& host = machine().host();
    // A target equal to the present reading delivers what is due without moving the clock.
    host.advance_to(machine().now_us);
    // Loops because a delivered byte may enter nothing in the buffer, such as a Shift press.
    while (!pc::bios_key_available()) {
        host.wait_for_input();
    }
    const std::uint16_t entry = pc::bios_read_key();
    const int character = entry & 0xFF;
    // An entry of 0x4800 returns 0 now and leaves 0x48 for the next call, which takes it before
    // looking at the buffer.
    if (character == 0) {
        runtime.scan_code_pending = true;
        runtime.pending_scan_code = static_cast<std::uint8_t>(entry >> 8);
    }
    return character;
}

int tolower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int toupper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// With value -1, radix 10 gives "-1" and radix 16 gives "ffff". Radix 2 can fill 16 digits, so the
// buffer then needs 17 bytes with the terminator.
char* itoa(int value, char* buffer, int radix)
{
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // The runtime's int is 16 bits: radix 10 is signed, others unsigned, so
    // no number needs more than seven characters in base 10.
    const auto signed_value = static_cast<std::int16_t>(value);
    const bool negative = radix == 10 && signed_value < 0;
    unsigned magnitude =
        radix == 10 ? static_cast<unsigned>(std::abs(int{signed_value})) : static_cast<std::uint16_t>(value);
    char digits[17];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse; testing at the end lets zero
    // still produce one digit.
    do {
        const unsigned digit = magnitude % static_cast<unsigned>(radix);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    char* out = buffer;
    if (negative) {
        *out++ = '-';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    *out = 0;
    return buffer;
}

void sound(int hz)
{
    if (hz < 19) {
        return;  // the timer cannot divide that far down
    }
    machine().speaker.start(machine().now_us, hz);
}

void nosound()
{
    machine().speaker.stop(machine().now_us);
}

void delay(unsigned ms)
{
    machine().wait_until(machine().now_us + std::uint64_t{ms} * 1000);
}

namespace {

// The state wraps at 32 bits. From state 1 the next is 22695478, and its upper half gives a draw
// of 346.
int draw()
{
    std::uint32_t& state = machine().dos.random_state;
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace

int rand()
{
    return draw();
}

void srand(unsigned seed)
{
    machine().dos.random_state = static_cast<std::uint16_t>(seed);
}

int random(int n)
{
    // Scales the draw instead of taking a remainder: a draw of 16384 with n = 10 gives 163840 /
    // 32768 = 5.
    return static_cast<int>(static_cast<std::int32_t>(draw()) * n / 32768);
}

void randomize()
{
    srand(machine().calendar_seconds() & 0xFFFF);
}

pc::far_ptr farmalloc(std::uint32_t bytes)
{
    return machine().heap.allocate(bytes);
}

void farfree(pc::far_ptr block)
{
    machine().heap.release(block);
}

namespace {

// True when count bytes from p lie in one straight run of the array.
bool contiguous(pc::far_ptr p, std::uint16_t count)
{
    // Offset 0xFFF0 with count 0x20 reaches 0x10010, so it would wrap in its segment and must go
    // byte by byte.
    return std::uint32_t{p.offset} + count <= 0x10000 && p.linear() + count <= pc::address_space_bytes;
}

}  // namespace

void _fmemset(pc::far_ptr destination, int value, std::uint16_t count)
{
    const auto byte = static_cast<std::uint8_t>(value);
    if (contiguous(destination, count)) {
        std::memset(&machine().memory.bytes[destination.linear()], byte, count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        destination[i] = byte;
    }
}

void _fmemcpy(pc::far_ptr destination, pc::far_ptr source, std::uint16_t count)
{
    const std::uint32_t to = destination.linear();
    const std::uint32_t from = source.linear();
    // Compared as linear addresses, since different segment:offset pairs can name the same byte;
    // memcpy must not be given overlapping ranges.
    const bool overlapping = to < from + count && from < to + count;
    if (!overlapping && contiguous(destination, count) && contiguous(source, count)) {
        std::memcpy(&machine().memory.bytes[to], &machine().memory.bytes[from], count);
        return;
    }
    // A string move: byte by byte from the lowest address up.
    for (std::uint16_t i = 0; i < count; ++i) {
        // Copying three bytes of A B C D from offset 0 to offset 1 leaves A A A A, because each
        // read sees the byte just written.
        destination[i] = source[i];
    }
}

void* heap_new(std::size_t bytes)
{
    // A size beyond 32 bits counts as a failed allocation rather than being cut to a smaller one.
    const pc::far_ptr block = bytes > UINT32_MAX ? pc::null_far : farmalloc(static_cast<std::uint32_t>(bytes));
    if (block.is_null()) {
        throw std::bad_alloc();
    }
    return &machine().memory.bytes[block.linear()];
}

void heap_delete(void* object)
{
    if (object == nullptr) {
        return;
    }
    // Turns the host pointer back into the far pointer that allocate gave: linear 0x12340 becomes
    // 0x1234:0, as blocks start on a paragraph.
    const auto linear = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(object) - machine().memory.bytes.data());
    farfree({static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF)});
}

pc::interrupt_routine getvect(int number)
{
    // The mask keeps the index inside the 256 vectors. After power-on all but the keyboard's are
    // null until set.
    return machine().vectors[number & 0xFF];
}

void setvect(int number, pc::interrupt_routine routine)
{
    machine().vectors[number & 0xFF] = routine;
}

std::uint8_t inportb(std::uint16_t port)
{
    return machine().in(port);
}

void outportb(std::uint16_t port, std::uint8_t value)
{
    machine().out(port, value);
}

void int86(int number, pc::Registers& regs)
{
    // Other interrupt numbers do nothing and leave the registers unchanged.
    if (number == 0x10) {
        pc::video_bios(regs);
    }
}

}  // namespace dos

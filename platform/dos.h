// The DOS runtime routines the program calls by name: console and keys,
// speaker and time, random numbers, the far heap, interrupts and ports, the
// standard output stream and files. They live in namespace dos, so that
// names shared with the C library (random, tolower, fopen, ...) never clash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "platform/far_ptr.h"
#include "platform/interrupts.h"

namespace dos {

// Console (text mode, at the cursor, in the current colour). A line feed
// moves down one line without returning to the left edge; a carriage return
// goes to the left edge; the screen scrolls up at the bottom.
void textcolor(int color);  // foreground 0..15; the background stays
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clrscr();

// Keys.
int kbhit();  // non-zero when a key waits
int getch();  // waits, no echo; a key without a character gives 0, then its scan code
int tolower(int c);
int toupper(int c);
char* itoa(int value, char* buffer, int radix);

// Speaker and time.
void sound(int hz);  // below 19 Hz: ignored
void nosound();
void delay(unsigned ms);

// Random numbers: state = state * 22695477 + 1; a draw is (state >> 16) & 32767.
int random(int n);  // 0..n-1
void randomize();   // seed with the low 16 bits of the calendar seconds
void srand(unsigned seed);
int rand();

// Far heap and block moves. Counts are 16-bit; addresses wrap in their segment.
pc::far_ptr farmalloc(std::uint32_t bytes);
void farfree(pc::far_ptr block);
void _fmemset(pc::far_ptr destination, int value, std::uint16_t count);
void _fmemcpy(pc::far_ptr destination, pc::far_ptr source, std::uint16_t count);

// new and delete of the program's own objects, from the DOS heap.
void* heap_new(std::size_t bytes);  // throws std::bad_alloc when the heap is full
void heap_delete(void* object);

// Interrupts and ports.
pc::interrupt_routine getvect(int number);
void setvect(int number, pc::interrupt_routine routine);
std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
void int86(int number, pc::Registers& regs);

// The standard output stream: to the process's standard output (through the
// host) and onto the text screen at the cursor.
extern std::ostream cout;

// Files, buffered streams on the host's file system.
using FILE = std::FILE;
inline constexpr int seek_end = SEEK_END;
FILE* fopen(const char* name, const char* mode);
int fclose(FILE* stream);
int fgetc(FILE* stream);
std::size_t fread(pc::far_ptr buffer, std::uint16_t size, std::uint16_t count, FILE* stream);
std::size_t fwrite(pc::far_ptr data, std::uint16_t size, std::uint16_t count, FILE* stream);
// The same from the program's own (near) data, such as a local byte.
std::size_t fwrite(const void* data, std::uint16_t size, std::uint16_t count, FILE* stream);
int fseek(FILE* stream, long offset, int whence);
int fileno(FILE* stream);
long filelength(int handle);

}  // namespace dos

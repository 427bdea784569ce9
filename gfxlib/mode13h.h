// The mode-13h graphics library: one class that draws into a 320 x 200
// surface of palette indices, either the screen at 0xA000:0000 or an
// off-screen page on the far heap. Runs, bars, lines, ROM-font text,
// sprites and PCX pictures all address pixels from `vram`, so pointing it at
// a page sends every method there. Nothing is clipped: a pixel offset is
// y x 320 + x in 16 bits, which keeps every store inside the surface's own
// 64 KiB segment window.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"
#include "platform/interrupts.h"

// One DAC entry, 6-bit intensities 0..63.
struct ColorStruct {
    unsigned char r, g, b;
};

// Width x height palette indices, row by row, no header: the caller keeps
// the size. Null is pc::null_far.
typedef pc::far_ptr Sprite;

// The 128 bytes at the start of a PCX file, little-endian, in file order.
struct PCXHeaderStruct {
    char manu;
    char version;
    char encoding;
    char bitstopixel;
    std::int16_t x;
    std::int16_t y;
    std::int16_t w;
    std::int16_t h;
    std::int16_t horizontalres;
    std::int16_t verticalres;
    char ega_palette[48];
    char reserved;
    char colplanes;
    std::int16_t bytetoline;
    std::int16_t palette;
    char buff[58];
};
static_assert(sizeof(PCXHeaderStruct) == 128, "the header is read byte for byte");

class Mode13hLib {
public:
    pc::far_ptr vram;  // the current surface: the screen or a page

    Mode13hLib();  // draws on the screen; touches neither the mode nor the screen

    void PlotPixel(int x, int y, unsigned char col);
    void GetPaletteColor(int index, ColorStruct& ColStr);
    void SetPaletteColor(int index, const ColorStruct& ColStr);
    // xx + 1 pixels from (x, y) to the right.
    void HorizontalLine(int x, int y, int xx, unsigned char color);
    // yy + 1 pixels from (x, y) downwards; at most 256.
    void VerticalLine(int x, int y, int yy, unsigned char color);
    // Returns at the start of a vertical retrace, never inside one.
    void WaitVerticalRetrace();
    // Byte 0 of the sprite is transparent.
    void DrawSprite(int x, int y, int width, int height, const Sprite Sprte);
    void DrawSpriteNoTrans(int x, int y, int width, int height, const Sprite Sprte);
    void ClearScreen(unsigned char color);
    // 512 fixed-point steps from (x1, y1) towards (x2, y2).
    void Line(int x1, int y1, int x2, int y2, unsigned char color);
    // width + 1 columns, height rows.
    void Bar(int x, int y, int width, int height, unsigned char color);
    // The outline from (x, y) to (x + width, y + height) inclusive.
    void Rectangle(int x, int y, int width, int height, unsigned char color);
    void SetMode13h();
    void CloseMode13h();  // back to 80 x 25 colour text
    void CopyPageToScreen();
    void ClosePage();
    // 8 x 8 ROM glyphs, 8 pixels apart; 0 bits leave the background.
    void BltText(const char* text, int x, int y, unsigned char color);
    unsigned char GetPixel(int x, int y);
    int DetectVGA();
    // 1 written, 0 the file cannot be created.
    int WriteSpriteToDisk(const char* filename, int width, int height, const Sprite Sprte);
    // 1 picture and palette loaded, 0 no file or not a 320 x 200 x 8 picture.
    int LoadPCXFile(const char* filename);
    // The last 768 bytes of any file into the DAC.
    int LoadPalette(const char* filename);
    int SavePalette(const char* filename);
    // 1 drawing on a page (a new one, or the one already set up), 0 no
    // memory: still on the screen.
    int SetUpPage();
    int PageActive();
    // The whole file in a new block, or null; the caller frees it.
    Sprite ReadSpriteFromDisk(const char* filename);
    // The rectangle's pixels in a new block, or null; the caller frees it.
    Sprite GetSprite(int x, int y, int width, int height);
};

// The colour page service (int 0x10, AX 0x101A) exists only in a VGA BIOS,
// which overwrites BX; the caller presets BX to 0xFFFF. 1 if it answered.
int VGAAnswered(const pc::Registers& regs);

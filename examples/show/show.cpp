// The picture viewer. LoadPCXFile answers only yes or no, takes a file cut
// short for a picture (its missing bytes read as 255s) and any picture
// whose resolution fields say 320 x 200 for one of that size, so each file
// is read through once before it is loaded, to name what is wrong with it.
#include "examples/show/show.h"

#include <string>

#include "console/text.h"
#include "gfxlib/mode13h.h"
#include "palette/fade.h"
#include "platform/dos.h"

namespace show {

namespace {

constexpr int palette_entries = 256;
constexpr char pcx_maker = 10;
constexpr int header_bytes = 128;
constexpr long picture_width = 320;
constexpr long picture_height = 200;
constexpr long picture_pixels = picture_width * picture_height;
constexpr char run_length_coded = 1;
constexpr long palette_bytes = 768;
constexpr int run_code = 0xC0;

// The pace of the palette module's fades: 21 steps of 20 ms.
constexpr int fade_steps = 21;
constexpr unsigned fade_step_ms = 20;

// Keys as read_key gives them: the character, or 256 + the scan code of a
// key that has none.
constexpr int key_backspace = 8;
constexpr int key_escape = 27;
constexpr int key_space = ' ';
constexpr int key_page_up = 256 + 0x49;
constexpr int key_left = 256 + 0x4B;
constexpr int key_right = 256 + 0x4D;
constexpr int key_page_down = 256 + 0x51;

enum Action { other, previous, next, quit };

const rgb_color black[palette_entries] = {};

int read_key()
{
    const int key = dos::getch();
    return key != 0 ? key : 256 + dos::getch();
}

Action action(int key)
{
    switch (key) {
        case key_right:
        case key_page_down:
        case key_space:
            return next;
        case key_left:
        case key_page_up:
        case key_backspace:
            return previous;
        case key_escape:
        case 'q':
        case 'Q':
            return quit;
        default:
            return other;
    }
}

std::string size_text(long width, long height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// What keeps the open file from being shown as it was made, or empty when
// nothing does: the header as a 320 x 200 picture of 256 colours in one
// plane has it (LoadPCXFile itself tests only the maker, the bits and the
// resolution fields, and would draw any other picture as noise), then the
// picture's codes up to its 64000th pixel, then room for the palette.
std::string fault_in(dos::FILE* file)
{
    PCXHeaderStruct header;
    auto* bytes = reinterpret_cast<unsigned char*>(&header);
    for (int i = 0; i < header_bytes; ++i) {
        const int c = dos::fgetc(file);
        if (c == EOF) {
            return i > 0 && bytes[0] == pcx_maker ? "cut short inside its header" : "not a PCX picture";
        }
        bytes[i] = static_cast<unsigned char>(c);
    }
    if (header.manu != pcx_maker) {
        return "not a PCX picture";
    }
    if (header.bitstopixel != 8 || header.colplanes > 1) {
        return "not a picture of 256 colours";
    }
    const long width = long{header.w} - header.x + 1;
    const long height = long{header.h} - header.y + 1;
    if (width != picture_width || height != picture_height) {
        return size_text(width, height) + " pixels, not 320 x 200";
    }
    if (header.bytetoline != picture_width) {
        return "its lines are " + std::to_string(header.bytetoline) + " bytes long, not 320";
    }
    if (header.encoding != run_length_coded) {
        return "not run-length coded";
    }
    // The loader takes the fields for the dots per inch as the size.
    if (header.horizontalres != picture_width || header.verticalres != picture_height) {
        return "its resolution fields say " + size_text(header.horizontalres, header.verticalres) + ", not 320 x 200";
    }
    long pixels = 0;
    long position = header_bytes;
    while (pixels < picture_pixels) {
        const int code = dos::fgetc(file);
        ++position;
        if (code == EOF) {
            return "cut short inside the picture";
        }
        if (code < run_code) {
            ++pixels;
            continue;
        }
        if (dos::fgetc(file) == EOF) {
            return "cut short inside the picture";
        }
        ++position;
        pixels += code - run_code;
    }
    if (dos::filelength(dos::fileno(file)) - position < palette_bytes) {
        return "cut short before its palette";
    }
    return {};
}

std::string fault(const char* filename)
{
    dos::FILE* file = dos::fopen(filename, "rb");
    if (file == nullptr) {
        return "cannot be opened";
    }
    std::string reason = fault_in(file);
    dos::fclose(file);
    return reason;
}

void set_all(const rgb_color* colours)
{
    for (int index = 0; index < palette_entries; ++index) {
        set_palette(index, colours[index]);
    }
}

unsigned char part_way(unsigned char from, unsigned char to, int step)
{
    return static_cast<unsigned char>(from + (to - from) * step / fade_steps);
}

// Moves all 256 entries from what the DAC shows to target. fade_in and
// fade_out move only entries 0..63, the text screen's colours; a picture
// uses every entry.
void fade_to(const rgb_color* target)
{
    rgb_color start[palette_entries];
    for (int index = 0; index < palette_entries; ++index) {
        get_palette(index, &start[index]);
    }
    for (int step = 1; step <= fade_steps; ++step) {
        for (int index = 0; index < palette_entries; ++index) {
            const rgb_color colour = {part_way(start[index].red, target[index].red, step),
                                      part_way(start[index].green, target[index].green, step),
                                      part_way(start[index].blue, target[index].blue, step)};
            set_palette(index, colour);
        }
        dos::delay(fade_step_ms);
    }
}

// Onto a screen shown all black: the picture's palette reaches the DAC as
// LoadPCXFile ends and goes black again before anything waits, so the
// picture first appears as the fade brings it up.
int show_picture(Mode13hLib& lib, const char* filename)
{
    if (!lib.LoadPCXFile(filename)) {
        return 0;
    }
    rgb_color colours[palette_entries];
    for (int index = 0; index < palette_entries; ++index) {
        get_palette(index, &colours[index]);
    }
    set_all(black);
    fade_to(colours);
    return 1;
}

void show_fault(Mode13hLib& lib, const char* filename, const std::string& reason)
{
    lib.CloseMode13h();  // a fresh text screen, after a picture or another message
    dos::textcolor(12);
    dos::cprintf("show: ");
    dos::textcolor(15);
    dos::cprintf("%s", filename);
    dos::textcolor(7);
    dos::cprintf(": %s\r\n", reason.c_str());
    cprint("#DPress a key to go on, #EEsc#D to quit.\n");
}

}  // namespace

int run_program(int argc, char** argv)
{
    reset_palette_globals();
    return show_main(argc, argv);
}

int show_main(int argc, char** argv)
{
    if (argc < 2) {
        dos::cout << "usage: show PICTURE.PCX...\n";
        return 1;
    }
    char** files = argv + 1;
    const int count = argc - 1;
    Mode13hLib lib;
    int graphics = 0;  // mode 13h is set
    int current = 0;
    int direction = 1;
    for (;;) {
        std::string reason = fault(files[current]);
        if (reason.empty()) {
            if (graphics) {
                fade_to(black);
            } else {
                lib.SetMode13h();
                set_all(black);
                graphics = 1;
            }
            if (!show_picture(lib, files[current])) {
                reason = "cannot be loaded";
            }
        }
        Action todo = other;
        if (reason.empty()) {
            while (todo == other) {
                todo = action(read_key());
            }
        } else {
            if (graphics) {
                fade_to(black);
                graphics = 0;
            }
            show_fault(lib, files[current], reason);
            todo = action(read_key());
            if (todo == other) {
                todo = direction > 0 ? next : previous;  // any other key goes on the way it went
            }
        }
        if (todo == quit) {
            break;
        }
        direction = todo == next ? 1 : -1;
        current = (current + direction + count) % count;
    }
    if (graphics) {
        fade_to(black);
        lib.CloseMode13h();
    }
    return 0;
}

}  // namespace show

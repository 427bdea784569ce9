// The off-screen page: a block of the far heap that vram points at instead
// of the screen, shown with one block move.
#include "gfxlib/mode13h.h"
#include "gfxlib/surface.h"
#include "platform/dos.h"

namespace {

// A whole segment rather than the 64000 bytes of the picture: pixel offsets
// are 16 bits, so every store that misses the picture still lands in the
// page's own block, as on the screen it lands in the unseen video window,
// and never in the heap block after it.
constexpr std::uint32_t page_bytes = 0x10000;

}  // namespace

int Mode13hLib::SetUpPage()
{
    if (PageActive()) {
        return 1;  // keep the page already set up rather than lose it
    }
    vram = dos::farmalloc(page_bytes);
    if (vram.is_null()) {
        vram = mode13h::screen;
        return 0;
    }
    return 1;
}

int Mode13hLib::PageActive()
{
    return vram == mode13h::screen ? 0 : 1;
}

void Mode13hLib::ClosePage()
{
    if (PageActive()) {
        dos::farfree(vram);
    }
    vram = mode13h::screen;
}

void Mode13hLib::CopyPageToScreen()
{
    dos::_fmemcpy(mode13h::screen, vram, mode13h::surface_bytes);
}

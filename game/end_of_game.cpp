// After the last frame: back to text mode, the outcome, the report, the
// credits and a falling run of tones; then what the game set up is undone.
#include <ostream>

#include "console/text.h"
#include "enemies/bugs.h"
#include "game/quadrovex.h"
#include "keyboard/kb.h"
#include "palette/fade.h"
#include "platform/dos.h"
#include "vga/vga.h"

namespace game {

void end_of_game(game_state& g)
{
    fade_out();
    text_mode();
    // Only a second phase ended by its score leaves it above 295.
    if (score > 295) {
        dos::textcolor(14);
        dos::cprintf("You win!! You beat the boxes. heh.\n\r");
    }
    dos::cout << "Score = [ " << g.total << " ], Your Damage = [ " << hit << " ]" << std::endl;

    cprint("#EQuadrovex#d, #Eby the Quadrovex team#d.\n");
    cprint("#ELike my corny game#D? #EThey get better#d, #Echeck my page\n");
    cprint("#Efor more games as i make them or contact me by\n");
    cprint("#Ee-mail at quadrovex@example.org#d, #Eor\n");
    cprint("#dl8tz.\n");

    for (int z = 0; z < 256; z++) {
        get_palette(z, &original_pal[z]);
    }
    fade_in();

    // The last four (18 Hz and below) are too low to sound: silence.
    for (int k = 0; k < 20; k++) {
        tone(50 - 2 * k, 90, 10);
    }

    if (g.trig == 1) {
        delete_swarm(g);
    }
    NKey();
}

}  // namespace game

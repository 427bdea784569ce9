// The page's saves, as the program makes and reads them: a save (F2) and
// the course kept for Continue when the page is hidden or closed are
// journals, written with the window's journal writer into the page's
// in-memory files and kept by the page script in the browser's storage
// (quadrovex-saves.js); a load reads what the page staged (the newest save,
// a file, the course to continue) with the journal reader, and a journal
// it refuses leaves the game going on as it was.
#pragma once

#include "host/run/paced_clock.h"

namespace host {

// F2, Save: the game as it stands kept among the page's saves.
void save_game(PacedHost& host);
// The page hidden or closed: the game kept for Continue, unless nothing has
// been played yet (the story screen of a page just opened), the game has
// ended, or it is a replay, none of which is a game to continue.
void keep_course(PacedHost& host);
// F4, Load, Load file, Continue: what the page staged, loaded and paused at
// its instant.
void load_staged(PacedHost& host);

}  // namespace host

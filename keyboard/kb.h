// The keyboard handler: on vector 9 it keeps the four arrow keys as
// held-down flags and swallows their codes; every other code goes on to the
// routine that was there before, and so to the key buffer.
#pragma once

#include "platform/interrupts.h"

// 1 while the arrow is held, else 0.
extern int CursorUp, CursorDown, CursorLeft, CursorRight;
// The vector-9 routine found by XKey; NKey puts it back.
extern pc::interrupt_routine BIOSHandler;

void KeyCheck();  // the interrupt routine
void XKey();      // install KeyCheck (once)
void NKey();      // restore BIOSHandler (after XKey)

// The flags and BIOSHandler back to their start values.
void reset_keyboard_globals();

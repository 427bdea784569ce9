// Console text with inline colour codes: "#" and a code letter sets the text
// colour, "##" prints one "#", a line feed prints as carriage return and
// line feed. Letters: e b g c r m w D d B G C R M W E for the colours 0..15.
#pragma once

void cprint(const char* s);

// Prints prompt with cprint, then waits for a key whose upper-case form is
// one of the first a_size characters of a; echoes it and returns it.
char choice(char a[], int a_size, const char* prompt);

// Text tests and trims over 8-bit NUL-terminated texts. Case is ignored for
// the ASCII letters only; white space is blank, tab, LF, VT, FF and CR, and the
// trims treat Ctrl-Z like white space.
#pragma once

namespace util {

// 1 when a and b are the same text but for case, else 0.
int equalci(const char* a, const char* b);
// 1 when s begins with p, case aside (the empty p begins every text).
int prefixci(const char* p, const char* s);
// 1 when p stands anywhere in s, case aside.
int containsci(const char* p, const char* s);
// s past its leading blanks (only ' ', not the other white space).
const char* skipsp(const char* s);
char* skipsp(char* s);
// The length of s without its trailing white space and Ctrl-Z.
int textlen(const char* s);
// Cuts s at textlen(s); returns s.
char* trimend(char* s);
// Cuts s as trimend does; returns how many characters went.
int trimcount(char* s);
// Copies s into the n bytes at d, cut to n - 1 characters, the rest of d
// filled with NULs (so always terminated when n > 0); returns d.
char* boundcpy(char* d, const char* s, int n);

// White space as the message files know it (blank, tab, LF, VT, FF, CR).
inline bool is_white(int c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace util

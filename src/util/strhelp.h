// Text tests and trims over 8-bit NUL-terminated texts. Case is ignored for
// the ASCII letters only; white space is blank, tab, LF, VT, FF and CR, and the
// trims treat Ctrl-Z like white space.
#pragma once

namespace util {

int equalci(const char* a, const char* b);
int prefixci(const char* p, const char* s);
int containsci(const char* p, const char* s);
const char* skipsp(const char* s);
char* skipsp(char* s);
int textlen(const char* s);
char* trimend(char* s);
int trimcount(char* s);
char* boundcpy(char* d, const char* s, int n);

// White space as the message files know it (blank, tab, LF, VT, FF, CR).
inline bool is_white(int c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace util

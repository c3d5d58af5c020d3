// The language table of the host, read from the language lines of NORVEX.CFG.
#pragma once

#include <cstdint>

namespace msgfile {

struct Language {
  char name[16];
  char dsc[51];
  char ext[3][5];
  char edt[41];
  char yes[13];
  char no[13];
};

extern std::int16_t nlingo;   // number of configured languages, 0 until loaded
extern Language** langtab;    // nlingo records; null until loaded
extern std::int16_t curlang;  // the current language, 0 in this program

// Reads the language lines of NORVEX.CFG in the current directory on the
// first call; later calls do nothing. Every fault in the file ends the run.
void loadlangs();
// The language the name designates: an exact match (case ignored), else the
// one language whose name begins with it; -1 when none or several do.
int findlang(const char* name);
// Length of text from its start to the end of the first match of pattern, 0
// when none; a '-' in the pattern matches a run of non-alphanumerics.
int findpat(const char* pattern, const char* text);
// The "xxx/ANSI" and "English/yyy" variants of a language "xxx/yyy", or -1.
int ansilang(int lang);
int englang(int lang);
// The fallback candidates of a language: its ANSI variant, then its English
// variant, each only when configured and not the language itself; then 0.
void fallbeg(int lang);
int fallnext();

// For tests: release the table and its records and return to "not loaded".
void reset_langs();

}  // namespace msgfile

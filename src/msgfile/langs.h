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

void loadlangs();
int findlang(const char* name);
int findpat(const char* pattern, const char* text);
int ansilang(int lang);
int englang(int lang);
void fallbeg(int lang);
int fallnext();

// For tests: forget the table (the records are leaked, as they live for the run).
void reset_langs();

}  // namespace msgfile

// Reading compiled message files (.MCV).
#pragma once

#include <cstdint>

#include "platform/dosfile.h"

namespace msgfile {

struct MsgFile {
  platform::DosFile* fp;
  std::int32_t* ptrs;
  std::uint16_t* lens;
  std::int16_t* lmap;
  char* name;
  std::int16_t lastmsg;
  std::int32_t langoff, lenoff, ptroff;
  std::int16_t nlang, nmsgs;
};

void inimsg(std::uint16_t size);
MsgFile* mcvopen(const char* name);
char* mcvtext(int msgno);
void mcvclose(MsgFile* mf);
void mcvsetcur(MsgFile* mf);
void mcvprev();
const char* mcvwhere();
std::uint16_t mcvseek(int msgno);
int fgetsz(char* buf, int capacity, platform::DosFile* fp);

void reset_mcv();

}  // namespace msgfile

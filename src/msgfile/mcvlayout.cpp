/*
 * Builds the image in one forward pass, so each offset is simply the number of bytes written
 * before that table, and the order of the appends is the layout itself.
 */
#include "msgfile/mcvlayout.h"

namespace msgfile {

McvImage mcv_layout(const std::vector<std::string>& langs,
                    const std::vector<std::vector<McvText>>& msgs) {
  McvImage m;
  std::vector<std::uint32_t> ptrs;
  std::vector<std::uint32_t> lens;
  for (const auto& msg : msgs) {
    ptrs.push_back(static_cast<std::uint32_t>(m.bytes.size()));
    for (std::size_t f = 0; f < langs.size(); ++f) {
      const McvText none;
      const McvText& t = f < msg.size() ? msg[f] : none;
      // An absent text gets length 0 and no bytes, an empty one length 1 for its NUL, so the two
      // stay distinct.
      lens.push_back(t ? static_cast<std::uint32_t>(t->size() + 1) : 0);
      if (t) m.bytes.append(t->data(), t->size()).push_back('\0');
    }
  }
  // For one language with the texts "ab" and none, the pointers are 0, 3 and 3.
  ptrs.push_back(static_cast<std::uint32_t>(m.bytes.size()));
  m.langoff = m.bytes.size();
  for (const auto& l : langs) m.bytes.append(l).push_back('\0');
  m.ptroff = m.bytes.size();
  for (std::uint32_t p : ptrs) put_le32(m.bytes, p);
  m.lenoff = m.bytes.size();
  if (langs.size() > 1) {
    for (std::uint32_t l : lens) put_le16(m.bytes, l);
  }
  put_le32(m.bytes, static_cast<std::uint32_t>(m.langoff));
  put_le32(m.bytes, static_cast<std::uint32_t>(m.lenoff));
  put_le32(m.bytes, static_cast<std::uint32_t>(m.ptroff));
  put_le16(m.bytes, static_cast<std::uint32_t>(langs.size()));
  put_le16(m.bytes, static_cast<std::uint32_t>(msgs.size()));
  return m;
}

}  // namespace msgfile

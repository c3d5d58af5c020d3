// The module-name reader on arbitrary description-file bytes, against a model
// of what it must return: text mode (every CR dropped, Ctrl-Z ends the file),
// pieces of at most 39 characters ending at a line feed, the first piece that
// begins with "Module Name:" in any case, white space and Ctrl-Z cut from its
// end, blanks skipped after the prefix.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/gmdnam.h"
#include "host.h"

namespace {

constexpr std::size_t kPiece = 39;
constexpr std::string_view kPrefix = "Module Name:";

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool has_prefix(const std::string& s) {
  if (s.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (lower(s[i]) != lower(kPrefix[i])) return false;
  }
  return true;
}

std::optional<std::string> model(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\r') text.push_back(c);
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t len = 0;
    while (len < kPiece && at + len < text.size()) {
      if (text[at + len++] == '\n') break;
    }
    std::string piece = text.substr(at, len);
    at += len;
    // A NUL ends the piece as a C string does.
    piece = piece.substr(0, piece.find('\0'));
    if (!has_prefix(piece)) continue;
    while (!piece.empty() && (is_white(piece.back()) || piece.back() == '\x1a')) piece.pop_back();
    std::size_t start = kPrefix.size();
    while (start < piece.size() && piece[start] == ' ') ++start;
    return start < piece.size() ? piece.substr(start) : std::string();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::HostRun run;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::write_file("MODULE.MDF", bytes);
  std::string got;
  const bool ok = fuzz::survives([&] { got = app::gmdnam("MODULE.MDF"); });
  const std::optional<std::string> want = model(bytes);
  if (ok != want.has_value()) {
    fuzz::oracle_failed(ok ? "a name where the file has none" : "no name where the file has one");
  }
  if (ok && got != *want) fuzz::oracle_failed("name \"" + got + "\", not \"" + *want + "\"");
  return 0;
}

/*
 * Turns CP437 byte strings into UTF-8 and JSON text and prints finished reports on standard
 * output. Values become JSON first and are then joined as they stand, so add and json_array expect
 * pieces already escaped. A report starts with json_report's common fields, takes the caller's
 * own, and ends in write_json_report, which adds the warnings.
 */
#include "app/jsonout.h"

#include <cerrno>
#include <cstdio>

#include "platform/pc/cp437.h"
#include "platform/pc/system.h"
#include "util/warnings.h"

namespace app {

namespace {

void append_cp437(std::string& out, unsigned char c) {
  const platform::Utf8Glyph& glyph = platform::cp437_utf8(c);
  out.append(glyph.bytes, static_cast<std::size_t>(glyph.len));
}

}  // namespace

// Bytes below 0x80, control bytes and quotes included, pass unescaped, so the result cannot stand
// inside a JSON string as it is.
std::string utf8_text(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      append_cp437(out, c);
    }
  }
  return out;
}

std::string json_text(const std::string& bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c < 0x80) {
      out += ch;
    } else {
      append_cp437(out, c);
    }
  }
  return out + "\"";
}

std::string json_number(std::size_t n) { return std::to_string(n); }

JsonObject& JsonObject::add(const char* key, const std::string& json) {
  if (body_.size() > 1) body_ += ',';
  body_ += json_text(key);
  body_ += ':';
  body_ += json;
  return *this;
}

std::string json_array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    // The bracket alone has size 1, so the first item gets no comma.
    if (out.size() > 1) out += ',';
    out += item;
  }
  return out + "]";
}

JsonObject json_report(const char* report, const char* mode, const char* file) {
  JsonObject o;
  o.add_number("version", kJsonVersion)
      .add_text("report", report)
      .add_text("mode", mode)
      .add_text("text_encoding", "cp437")
      .add_text("file", file);
  return o;
}

void write_json_report(JsonObject& report) {
  std::vector<std::string> warnings;
  for (const std::string& w : util::warnings_given()) warnings.push_back(json_text(w));
  report.add("warnings", json_array(warnings));
  platform::write_stdout(report.str() + "\n");
  // Buffered output may fail only when flushed, so errno is taken right here.
  if (std::fflush(stdout) != 0) platform::note_stdout_error(errno);
}

}  // namespace app

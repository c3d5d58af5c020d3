// The pieces of the machine-readable reports (--format=json): one JSON object
// per run, written on one line to standard output at the end of the run.
//
// Every text taken from a file (names, base names, option texts, file names,
// warnings) is written as the file holds it, each byte decoded from code page
// 437: 00h-7Fh as the ASCII character (control characters as JSON escapes),
// 80h-FFh as the code page's character. The mapping is one to one, so a reader
// gets the bytes back by encoding the string in CP437; the object says so in
// its "text_encoding" member.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace app {

// The shape of the reports; raised whenever a member changes meaning or goes.
constexpr int kJsonVersion = 1;

// The bytes with 80h-FFh decoded as above, the rest as they are: how a text
// report writes a file's text.
std::string utf8_text(const std::string& bytes);

// A JSON string holding the bytes decoded as above.
std::string json_text(const std::string& bytes);

std::string json_number(std::size_t n);

// Members in the order added.
class JsonObject {
 public:
  JsonObject& add(const char* key, const std::string& json);
  JsonObject& add_text(const char* key, const std::string& bytes) {
    return add(key, json_text(bytes));
  }
  JsonObject& add_number(const char* key, std::size_t n) { return add(key, json_number(n)); }
  JsonObject& add_bool(const char* key, bool b) { return add(key, b ? "true" : "false"); }
  std::string str() const { return body_ + "}"; }

 private:
  std::string body_ = "{";
};

std::string json_array(const std::vector<std::string>& items);

// The members every report begins with: the version, which report
// ("list", "dry-run" or "check"), the mode ("build" or "save"), the
// encoding of its texts and the file it is about.
JsonObject json_report(const char* report, const char* mode, const char* file);

// Adds the warnings of the run so far and writes the object, with a line
// end, to standard output.
void write_json_report(JsonObject& report);

}  // namespace app

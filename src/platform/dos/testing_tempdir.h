// For the tests: a fresh directory made current for one test, with small
// helpers to lay out and read back files byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace platform::testing_support {

class TempDirTest : public ::testing::Test {
 protected:
  // Where a death test runs its child as a new process (Windows) rather than
  // a fork, the child works in the parent's directory, which the parent
  // names in the environment; it is the parent's to remove.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    const char* parents = std::getenv(kDirVariable);
    inherited_ = !GTEST_FLAG_GET(internal_run_death_test).empty() && parents != nullptr;
    dir_ = inherited_ ? std::filesystem::path(parents) : fresh_dir();
    ASSERT_FALSE(dir_.empty());
    std::filesystem::current_path(dir_);
    if (!inherited_) set_dir_variable(dir_.string().c_str());
  }

  void TearDown() override {
    std::filesystem::current_path(old_);
    if (inherited_) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void put(const std::filesystem::path& name, const std::string& bytes) {
    std::FILE* f = std::fopen(name.string().c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  static std::string get(const std::string& name) {
    std::string out;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }

  static bool present(const std::string& name) { return std::filesystem::exists(name); }

  // Whether the file system here finds a name in any case (as on Windows):
  // it then holds no two names that differ only in case.
  static bool case_blind() {
    put("case.probe", "");
    const bool blind = present("CASE.PROBE");
    std::filesystem::remove("case.probe");
    return blind;
  }

  std::filesystem::path dir_;

 private:
  static constexpr const char* kDirVariable = "MODCAT_TEST_TEMPDIR";

  static void set_dir_variable(const char* dir) {
#ifdef _WIN32
    ::_putenv_s(kDirVariable, dir);
#else
    ::setenv(kDirVariable, dir, 1);
#endif
  }

  // A new directory of its own under the temporary one (empty on failure).
  static std::filesystem::path fresh_dir() {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path p = base / ("modcat-plat-" + std::to_string(seed()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) return p;
    }
    return {};
  }

  std::filesystem::path old_;
  bool inherited_ = false;
};

}  // namespace platform::testing_support

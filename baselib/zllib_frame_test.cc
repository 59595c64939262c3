/*
 * Checks the version call both directly and as looked up in the built libzllib.so, then swaps the
 * global LogHook for a recording one and puts it back.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "baselib/zllib.h"

namespace {

TEST(Frame, VersionIs103) {
  EXPECT_EQ(ZLGETDLLVERSION(), 103);
  EXPECT_GE(ZLGETDLLVERSION(), kZllibMinVersion);
}

TEST(Frame, VersionCallIsAPlainCSymbolOfTheSharedLibrary) {
  const std::string path = std::string(ZELMOR_BINARY_DIR) + "/bin/libzllib.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using VersionFn = int32_t (*)();
  // The lookup by bare name works only because the function is declared extern "C"; a C++ name
  // would be mangled.
  auto version = reinterpret_cast<VersionFn>(dlsym(lib, "ZLGETDLLVERSION"));
  ASSERT_NE(version, nullptr) << dlerror();
  EXPECT_EQ(version(), 103);
  // Internal helpers stay hidden.
  EXPECT_EQ(dlsym(lib, "_ZN5zllib8ReadLongESt17basic_string_viewIcSt11char_traitsIcEERi"), nullptr);
  dlclose(lib);
}

std::string g_seen;
void CaptureHook(int16_t level, std::string_view text, uint16_t detail) {
  g_seen = std::to_string(level) + ":" + std::string(text) + ":" + std::to_string(detail);
}

TEST(Frame, LogHookStartsAsStdoutWriterAndCanBeReplaced) {
  EXPECT_EQ(LogHook, &WriteStdoutLine);
  LogHook = &CaptureHook;
  LogHook(2, "line", 3);
  EXPECT_EQ(g_seen, "2:line:3");
  // LogHook is global to the process, so without this the next call and later tests would still
  // reach CaptureHook.
  LogHook = &WriteStdoutLine;
  testing::internal::CaptureStdout();
  LogHook(0, "hello", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
}

}  // namespace

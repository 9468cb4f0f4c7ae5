// The end-to-end driver: each case runs the built gzpeek as a process of its own, in a
// fresh working directory, and checks the exact bytes of standard output, standard
// error and the exit status together.
//
//   gzpeek_e2e_tests --gzpeek=PATH [--launcher=WORD]...
//                    [--no-address-space-limit=REASON] [--stand-in=PATH]
//                    [GoogleTest flags]
//
// --launcher words go before PATH on the command line (valgrind and its flags, or an
// emulator and its own). --no-address-space-limit skips the cases that bound gzpeek's
// address space, giving the reason. --stand-in names gzpeek_stand_in, on which the
// expectations themselves are tried; without it, those cases skip.
//
// Built for Windows, the driver starts gzpeek.exe itself with CreateProcessW and
// expects every newline byte on standard output as CR LF, as the C runtime's text
// mode writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gzpeek_process.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gzpeek::e2e::DriverOptions& options = gzpeek::e2e::driverOptions();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto valueOf = [&](std::string_view flag) -> std::optional<std::string> {
      if (arg.substr(0, flag.size()) == flag) {
        return std::string(arg.substr(flag.size()));
      }
      return std::nullopt;
    };
    if (auto path = valueOf("--gzpeek=")) {
      options.gzpeek = std::filesystem::absolute(*path).string();
    } else if (auto word = valueOf("--launcher=")) {
      options.launcher.push_back(*word);
    } else if (auto reason = valueOf("--no-address-space-limit=")) {
      options.noAddressSpaceLimitReason = *reason;
    } else if (auto standIn = valueOf("--stand-in=")) {
      options.standIn = std::filesystem::absolute(*standIn).string();
    } else {
      static_cast<void>(std::fprintf(stderr, "gzpeek_e2e_tests: unknown argument %s\n", argv[i]));
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}

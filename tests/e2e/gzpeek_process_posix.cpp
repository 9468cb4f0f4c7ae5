// Runs gzpeek with fork and exec; the conditions of a case are set in the child.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "gzpeek_process.h"

namespace gzpeek::e2e {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwSystemError(const std::string& what) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the driver runs its cases on one thread
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

// The writing end of a pipe whose reader is gone, so that the first write meets EPIPE.
int pipeWithoutReader() {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) {
    throwSystemError("pipe");
  }
  close(ends[0]);
  return ends[1];
}

// The terminal side of a pseudo-terminal whose controlling side has been closed: the
// kernel hangs it up, so every write fails with EIO, yet the C runtime still takes it
// for a terminal and line-buffers it.
int hungUpTerminal() {
  const Descriptor controller(posix_openpt(O_RDWR | O_NOCTTY));
  if (controller.fd < 0 || grantpt(controller.fd) != 0 || unlockpt(controller.fd) != 0) {
    throwSystemError("posix_openpt");
  }
  char name[256];
  if (ptsname_r(controller.fd, name, sizeof name) != 0) {
    throwSystemError("ptsname_r");
  }
  const int terminal = open(name, O_WRONLY | O_NOCTTY);
  if (terminal < 0) {
    throwSystemError(std::string("open ") + name);
  }
  return terminal;  // the controller closes on return
}

}  // namespace

std::optional<std::string> outputUnavailable(Output output) {
  if (output == Output::HungUpTerminal) {
    // A bare build root or a minimal container mounts no /dev/pts: no pseudo-terminal.
    const Descriptor probe(posix_openpt(O_RDWR | O_NOCTTY));
    if (probe.fd < 0) {
      // NOLINTNEXTLINE(concurrency-mt-unsafe): the driver runs its cases on one thread
      return std::string("no pseudo-terminal here (posix_openpt: ") + std::strerror(errno) +
             "; is /dev/pts mounted?)";
    }
  }
  return std::nullopt;
}

int pipeWithoutReaderErrno() {
  return EPIPE;
}

std::function<void()> makeUnreadable(const fs::path& file, const fs::path& scratchDir,
                                     RunOptions& run) {
  fs::permissions(file, fs::perms::none);
  if (geteuid() == 0) {
    // root reads any file: run a copy of gzpeek as nobody instead, from a folder that
    // nobody may enter.
    const fs::path copy = scratchDir / "gzpeek";
    fs::copy_file(driverOptions().gzpeek, copy, fs::copy_options::overwrite_existing);
    fs::permissions(scratchDir,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    run.user = 65534;
    run.program = copy;
  }
  return [file] {
    std::error_code ignored;  // the folder is removed next, file and all
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ignored);
  };
}

namespace {

// In the forked child: sets up the conditions of the run and becomes gzpeek. Only
// async-signal-safe calls; a failure shows as status 126 (set-up) or 127 (exec).
[[noreturn]] void becomeGzpeek(char* const* argv, const fs::path& workDir, const fs::path& outPath,
                               const fs::path& errPath, int preparedOut, const RunOptions& run) {
  const int in = open("/dev/null", O_RDONLY);
  int out = preparedOut;
  if (run.output == Output::File) {
    out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
  } else if (run.output == Output::FullDevice) {
    out = open("/dev/full", O_WRONLY);
  }
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) {
    _exit(126);
  }
  if (run.output == Output::Closed ? close(1) != 0 : out < 0 || dup2(out, 1) < 0) {
    _exit(126);
  }
  // An ignored signal stays ignored across exec; a default one is reset to default.
  if (signal(SIGPIPE, run.output == Output::BrokenPipe ? SIG_IGN : SIG_DFL) == SIG_ERR) {
    _exit(126);
  }
  if (run.addressSpaceLimit != 0) {
    const rlimit limit{run.addressSpaceLimit, run.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(126);
    }
  }
  if (run.user &&
      (setgroups(0, nullptr) != 0 || setgid(*run.user) != 0 || setuid(*run.user) != 0)) {
    _exit(126);
  }
  execvp(argv[0], argv);
  _exit(127);
}

}  // namespace

namespace detail {

RunResult runProcess(std::vector<std::string> words, const fs::path& workDir,
                     const fs::path& outPath, const fs::path& errPath, const RunOptions& run) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // Descriptors that must exist before the child starts; the parent closes its copies.
  Descriptor prepared;
  if (run.output == Output::BrokenPipe || run.output == Output::BrokenPipeDefaultSignal) {
    prepared.fd = pipeWithoutReader();
  } else if (run.output == Output::HungUpTerminal) {
    prepared.fd = hungUpTerminal();
  }

  const pid_t child = fork();
  if (child < 0) {
    throwSystemError("fork");
  }
  if (child == 0) {
    becomeGzpeek(argv.data(), workDir, outPath, errPath, prepared.fd, run);
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throwSystemError("waitpid");
    }
  }
  RunResult result;
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace detail

}  // namespace gzpeek::e2e

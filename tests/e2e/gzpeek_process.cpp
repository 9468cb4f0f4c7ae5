/*
 * Puts together the command line and capture paths of a run, leaves starting the process to the
 * platform's detail::runProcess, then reads both captured streams back into the result.
 */
#include "gzpeek_process.h"

#include "e2e_support.h"

namespace gzpeek::e2e {

DriverOptions& driverOptions() {
  static DriverOptions options;
  return options;
}

std::ostream& operator<<(std::ostream& os, const RunResult& result) {
  if (result.exited) {
    return os << "exit code " << result.exitCode;
  }
  return os << "signal " << result.signal;
}

RunResult runGzpeek(const std::filesystem::path& workDir, const RunOptions& run) {
  const std::filesystem::path outPath = workDir.parent_path() / "stdout";
  const std::filesystem::path errPath = workDir.parent_path() / "stderr";
  std::vector<std::string> words = driverOptions().launcher;
  words.push_back(run.program ? run.program->string() : driverOptions().gzpeek);
  words.insert(words.end(), run.args.begin(), run.args.end());

  // Outputs other than File never write here, so this clears an earlier run's text; the POSIX
  // child also opens the file without O_CREAT and needs it to exist.
  writeFile(outPath, "");
  RunResult result = detail::runProcess(std::move(words), workDir, outPath, errPath, run);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

}  // namespace gzpeek::e2e

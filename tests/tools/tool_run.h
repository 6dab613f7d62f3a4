// Runs the built marvoy tool as a user would, capturing what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/scratch_dir.h"

namespace marvoy::testing {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool with `arguments` (already shell-quoted) and `input` on stdin.
inline ToolRun RunTool(const std::string& arguments, const std::string& input = "") {
  ScratchDir dir;
  const std::string in = dir.Write("stdin", input);
  const std::string command = std::string("'") + MARVOY_TOOL + "' " + arguments + " <'" + in +
                              "' >'" + dir.path() + "out' 2>'" + dir.path() + "err'";
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFileBytes(dir.path() + "out");
  run.err = ReadFileBytes(dir.path() + "err");
  return run;
}

}  // namespace marvoy::testing

// marvoy check and marvoy explain, run as an administrator runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/caps_generator.h"
#include "support/scratch_dir.h"
#include "tools/tool_run.h"

namespace marvoy {
namespace {

using testing::ReadFileBytes;
using testing::RunTool;
using testing::ScratchDir;
using testing::ToolRun;

// MARVOY_FIXTURES is the fixtures root given as a macro; the check fixtures live in its "check/"
// folder.
const std::string kCheck = std::string(MARVOY_FIXTURES) + "/check/";

// getline drops each '\n', so a trailing newline adds no empty last line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The exit status written on the first line of NAME.expected as "exit N".
int ExpectedStatus(const std::string& ini_path) {
  // Replaces ".ini" (four characters) with ".expected". The status is the number after the first
  // space: "exit 3" gives 3.
  const std::string expected = ReadFileBytes(ini_path.substr(0, ini_path.size() - 4) + ".expected");
  return std::stoi(expected.substr(expected.find(' ') + 1));
}

TEST(MarvoyCheck, ExitStatusOfEachFixture) {
  int fixtures = 0;
  // Files in check/ are passed as --caps. Files in check/config/ are passed as --config, with
  // config/marvoy.ini as the capabilities, so marvoy.ini itself is skipped.
  for (const char* folder : {"", "config/"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kCheck + folder)) {
      const std::string path = entry.path().string();
      if (entry.path().extension() != ".ini" || path == kCheck + "config/marvoy.ini") continue;
      const std::string arguments =
          *folder == '\0'
              ? "check --caps '" + path + "'"
              : "check --caps '" + kCheck + "config/marvoy.ini' --config '" + path + "'";
      const ToolRun run = RunTool(arguments);
      EXPECT_EQ(run.status, ExpectedStatus(path)) << path << '\n' << run.out << run.err;
      ++fixtures;
    }
  }
  // A floor on the fixture count keeps an empty or misplaced fixture folder from passing silently.
  EXPECT_GE(fixtures, 22);
  // A capabilities file that cannot be read gives status 2, the same as a file with errors.
  EXPECT_EQ(RunTool("check --caps '" + kCheck + "no-such-file.ini'").status, 2);
}

TEST(MarvoyCheck, PrintsOneCompilerStyleLinePerFindingThenASummary) {
  const std::string file = kCheck + "unclosed_section_line.ini";
  const ToolRun run = RunTool("check --caps '" + file + "'");
  // Warnings without errors give status 3. Notes alone leave it at 0, as the clean.ini run below
  // expects.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(LinesOf(run.out),
            (std::vector<std::string>{
                file + ":1: warning: '[Zen/*' is no section line (it does not end with ']'); "
                       "before the first section it is dropped",
                file + ":3: note: section 'DefaultProperties' is listed second and so is never "
                       "tried as a pattern",
                file + ":4: note: section 'Tool Family' is listed third and so is never tried "
                       "as a pattern",
                file + ":5: warning: '[Tool/*] ; tools' is no section line (a section line ends "
                       "with ']'); it is read as a line of section 'Tool Family'",
                file + ":7: warning: '[Kit/*' is no section line (a section line ends with ']'); "
                       "it is read as a line of section 'Tool Family'",
                file + ":8: warning: key 'Browser' repeats line 6 of section 'Tool Family': "
                       "lookups give the value of the last copy (line 8)",
                file + ":9: note: section '*' is listed last: it is the fallback and never "
                       "tried as a pattern",
                "0 errors, 4 warnings, 3 notes",
            }));
}

TEST(MarvoyCheck, PrintsOneJsonObjectPerFindingThenASummaryObject) {
  ScratchDir dir;
  const std::string caps = dir.Write("caps.ini", "[V]\n[DefaultProperties]\n[*]\n");
  const ToolRun run = RunTool("check --json --caps '" + caps + "'");
  // Three sections are under the four the filter needs, so this is an error with status 2 and no
  // line number. It is followed by a summary object.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "{\"file\": \"" + caps +
                         "\", \"line\": null, \"severity\": \"error\", \"code\": "
                         "\"too-few-sections\", \"message\": \"the file lists 3 section(s); the "
                         "filter needs at least four and refuses to load it (List index (0) out "
                         "of bounds)\"}\n"
                         "{\"summary\": {\"errors\": 1, \"warnings\": 0, \"notes\": 0, "
                         "\"exit_status\": 2}}\n");

  const ToolRun clean = RunTool("check --json --caps '" + kCheck + "clean.ini'");
  EXPECT_EQ(clean.status, 0);
  EXPECT_NE(clean.out.find("{\"file\": \"" + kCheck +
                           "clean.ini\", \"line\": 5, \"severity\": \"note\", \"code\": "
                           "\"never-tried\""),
            std::string::npos)
      << clean.out;
}

TEST(MarvoyExplain, ShowsTheStepTheChainAndTheSourceOfEachProperty) {
  const std::string caps = std::string(MARVOY_FIXTURES) + "/caps/catalogue.ini";
  // With no agent on the command line, explain reads agents from standard input, one per line.
  // Each property is printed with the section that supplied it.
  const ToolRun run = RunTool("explain --caps '" + caps + "'", "Kit/5.1\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "user agent: Kit/5.1\n"
            "  step: first wildcard pass, catalogue entry 2 'Kit/5*'\n"
            "  section: Kit/5*\n"
            "  chain: DefaultProperties > Kit/* > Kit/5* (ends: 'DefaultProperties' has no "
            "parent)\n"
            "    Browser=Kit  [Kit/*]\n"
            "    Platform=  [Kit/5*]\n"
            "    Cookies=false  [DefaultProperties]\n"
            "    parent=Kit/*  [Kit/5*]\n"
            "    Version=5  [Kit/5*]\n");

  // Agents given as arguments: "ab*" reaches the "exact-refused" step on pattern "Ab*" and ends at
  // "*", while "zx1" takes the plain fallback.
  const ToolRun json = RunTool("explain --json --caps '" + caps + "' 'ab*' zx1");
  EXPECT_EQ(LinesOf(json.out),
            (std::vector<std::string>{
                "{\"user_agent\": \"ab*\", \"section\": \"*\", \"properties\": "
                "[\"Browser=Unknown\", \"Platform=none\", \"Cookies=false\", "
                "\"parent=DefaultProperties\"], \"step\": \"exact-refused\", \"pattern\": "
                "\"Ab*\", \"generalised\": null, \"catalogue_index\": 5, \"chain\": "
                "[\"DefaultProperties\", \"*\"], \"chain_end\": \"no-parent\", "
                "\"chain_end_parent\": null, \"sources\": {\"Browser\": \"*\", \"Platform\": "
                "\"DefaultProperties\", \"Cookies\": \"DefaultProperties\", \"parent\": \"*\"}}",
                "{\"user_agent\": \"zx1\", \"section\": \"*\", \"properties\": "
                "[\"Browser=Unknown\", \"Platform=none\", \"Cookies=false\", "
                "\"parent=DefaultProperties\"], \"step\": \"fallback\", \"pattern\": null, "
                "\"generalised\": null, \"catalogue_index\": null, \"chain\": "
                "[\"DefaultProperties\", \"*\"], \"chain_end\": \"no-parent\", "
                "\"chain_end_parent\": null, \"sources\": {\"Browser\": \"*\", \"Platform\": "
                "\"DefaultProperties\", \"Cookies\": \"DefaultProperties\", \"parent\": \"*\"}}",
            }));
}

// Every explain object begins with exactly the object lookup prints.
TEST(MarvoyExplain, AgreesWithLookupOnAGeneratedFile) {
  // Seeds 31 and 32 fix the file and the 800 agents, so any failure can be reproduced.
  const testing::GeneratedCaps generated = testing::GenerateCapabilities(400, 31);
  ScratchDir dir;
  const std::string caps = dir.Write("caps.ini", generated.text);
  std::string input;
  for (const std::string& agent : testing::GenerateUserAgents(generated.patterns, 800, 32)) {
    input += agent + "\n";
  }
  const ToolRun lookup = RunTool("lookup --json --caps '" + caps + "'", input);
  const ToolRun explain = RunTool("explain --json --caps '" + caps + "'", input);
  ASSERT_EQ(lookup.status, 0) << lookup.err;
  ASSERT_EQ(explain.status, 0) << explain.err;
  const std::vector<std::string> looked_up = LinesOf(lookup.out);
  const std::vector<std::string> explained = LinesOf(explain.out);
  // Exactly one output line per input agent, in input order, is what lets the lines be paired by
  // index.
  ASSERT_EQ(looked_up.size(), 800u);
  ASSERT_EQ(explained.size(), looked_up.size());
  for (std::size_t i = 0; i < looked_up.size(); ++i) {
    // Drops the closing brace of the lookup object. Explain's line must continue right there with
    // its extra fields, starting with "step".
    const std::string prefix = looked_up[i].substr(0, looked_up[i].size() - 1) + ", \"step\": ";
    ASSERT_EQ(explained[i].compare(0, prefix.size(), prefix), 0) << looked_up[i] << "\n"
                                                                 << explained[i];
  }
}

TEST(MarvoyCheckAndExplain, HelpAndUsageErrors) {
  for (const char* command : {"check", "explain"}) {
    const ToolRun help = RunTool(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("--caps"), std::string::npos) << command;
    // Both a missing --caps and an unknown option are usage errors with status 1.
    EXPECT_EQ(RunTool(command).status, 1) << command << ": --caps is required";
    EXPECT_EQ(RunTool(std::string(command) + " --caps x --frobnicate").status, 1) << command;
  }
  EXPECT_NE(RunTool("check --help").out.find("--config"), std::string::npos);
  // A file that cannot be loaded gives status 2. In JSON mode the error appears both as an object
  // on standard output and as a text line on standard error.
  const ToolRun missing = RunTool("explain --json --caps /no/such/caps.ini x");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "{\"error\": \"List index (1) out of bounds\"}\n");
  EXPECT_EQ(missing.err,
            "marvoy: cannot load \"/no/such/caps.ini\": List index (1) out of bounds\n");
}

}  // namespace
}  // namespace marvoy

// Runs the built marvoy tool as a user would and checks what it prints.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"
#include "tools/marvoy/json_text.h"
#include "tools/tool_run.h"

namespace marvoy {
namespace {

using testing::RunTool;
using testing::ScratchDir;
using testing::ToolRun;

// The fixture path is wrapped in single quotes because RunTool hands its arguments to the shell as
// they are, so the path must not itself contain a single quote.
const std::string kCaps = std::string("--caps '") + MARVOY_FIXTURES + "/caps/catalogue.ini'";

TEST(MarvoyTool, PrintsOneJsonObjectPerUserAgentArgument) {
  // The second user agent combines a high byte, a double quote, a backslash and a control byte, so
  // one line exercises each escaping branch; it matches nothing and falls to the '*' section.
  const ToolRun run = RunTool("lookup --json " + kCaps + " 'Tool 2.0' 'x\xE9\"\\\x01'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"user_agent\": \"Tool 2.0\", \"section\": \"Tool 2.0\", \"properties\": "
            "[\"browser=Tool Two\", \"Platform=none\", \"Cookies=true\", \"parent=Group A\", "
            "\"Version=2.0\"]}\n"
            "{\"user_agent\": \"x\xC3\xA9\\\"\\\\\\u0001\", \"section\": \"*\", \"properties\": "
            "[\"Browser=Unknown\", \"Platform=none\", \"Cookies=false\", "
            "\"parent=DefaultProperties\"]}\n");
}

TEST(MarvoyTool, ReadsLinesOfStandardInputWhenNoUserAgentIsGiven) {
  // Three lines result: the CR before the LF is dropped, the empty line is still looked up and
  // falls to '*', and the last line is read although no LF ends it.
  const ToolRun run = RunTool("lookup " + kCaps, "Kit/5.1\r\n\nInfo");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "section: Kit/5*\n  Browser=Kit\n  Platform=\n  Cookies=false\n  parent=Kit/*\n  Version=5\n"
      "section: *\n  Browser=Unknown\n  Platform=none\n  Cookies=false\n  "
      "parent=DefaultProperties\n"
      "section: Info\n  Browser=Info Tool\n");
}

TEST(MarvoyTool, ReportsAFileThatCannotBeLoaded) {
  ScratchDir dir;
  const std::string caps = dir.Write("three.ini", "[A]\n[B]\n[C]\n");
  const ToolRun run = RunTool("lookup --json --caps '" + caps + "' x");
  // A load failure exits with 2, names the path on standard error, and with --json still puts one
  // error object on standard output.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "marvoy: cannot load \"" + caps + "\": List index (0) out of bounds\n");
  EXPECT_EQ(run.out, "{\"error\": \"List index (0) out of bounds\"}\n");
}

TEST(MarvoyTool, UsageErrorsExitWithOne) {
  // No arguments fail because a subcommand is required; a missing --caps, --caps with no value and
  // an unknown subcommand are parse errors that main maps to 1.
  EXPECT_EQ(RunTool("").status, 1);
  EXPECT_EQ(RunTool("lookup x").status, 1) << "--caps is required";
  EXPECT_EQ(RunTool("lookup --caps").status, 1);
  EXPECT_EQ(RunTool("frobnicate").status, 1);
  const ToolRun version = RunTool("--version");
  EXPECT_EQ(version.status, 0);
  // rfind starting at position 0 returns 0 only when the output begins with "marvoy ".
  EXPECT_EQ(version.out.rfind("marvoy ", 0), 0u) << version.out;
}

TEST(JsonText, MapsEachByteToTheCodePointOfTheSameNumber) {
  EXPECT_EQ(tools::JsonString(""), "\"\"");
  EXPECT_EQ(tools::JsonString(std::string("a\0\x1F\x7F", 4)), "\"a\\u0000\\u001f\x7F\"");
  // The slash is not escaped; only the quote, the backslash and control bytes are.
  EXPECT_EQ(tools::JsonString("\b\f\n\r\t\"\\/"), "\"\\b\\f\\n\\r\\t\\\"\\\\/\"");
  // 0x80 becomes C2 80 and 0xFF becomes C3 BF, the two ends of the two-byte range.
  EXPECT_EQ(tools::JsonString("\x80\xFF"), "\"\xC2\x80\xC3\xBF\"");
}

}  // namespace
}  // namespace marvoy

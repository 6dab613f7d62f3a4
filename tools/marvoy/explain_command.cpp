/*
 * Runs the explain subcommand. It loads the capabilities database once, asks ExplainLookup how the
 * lookup decided each user agent, and prints the answer as one JSON object or as an indented text
 * block. Step and ChainEnd turn the explanation's enum values into phrases for the text form. An
 * exception from ExplainLookup stops further output: the error goes to standard error, and also to
 * standard output as an error object with --json, and the exit status becomes 4.
 */
#include "tools/marvoy/explain_command.h"

#include <exception>
#include <iostream>

#include "database/lookup_explanation.h"
#include "tools/common/user_agent_source.h"
#include "tools/marvoy/exit_status.h"
#include "tools/marvoy/json_text.h"

namespace marvoy::tools {
namespace {

std::string Step(const TLookupExplanation& explanation) {
  // Index 3 with pattern Kit/5* reads "catalogue entry 3 'Kit/5*'"; the Fallback case does not use
  // it.
  const std::string entry = "catalogue entry " + std::to_string(explanation.CatalogueIndex) + " '" +
                            explanation.Pattern + "'";
  switch (explanation.Step) {
    case TLookupStep::Exact:
      return "exact hit on " + entry;
    case TLookupStep::ExactRefused:
      return "exact hit on " + entry +
             ", refused because its parent is DefaultProperties; the answer is '*'";
    case TLookupStep::Wildcard:
      return "first wildcard pass, " + entry;
    case TLookupStep::Digits:
      return "digit pass, " + entry + " read as '" + explanation.Generalised + "'";
    case TLookupStep::Fallback:
      return "fallback: no pattern matches";
  }
  // Reached only when Step holds a value that none of the cases lists, which gives empty text.
  return {};
}

std::string ChainEnd(const TLookupExplanation& explanation) {
  // Reads the first element of Chain, the root, so Chain must not be empty when this is called.
  const std::string& root = explanation.Chain.front();
  switch (explanation.ChainEnd) {
    case TChainEnd::NoParent:
      return "'" + root + "' has no parent";
    case TChainEnd::MissingSection:
      return "no section '" + root + "'";
    case TChainEnd::MissingParent:
      return "the parent '" + root + "' names no section";
    case TChainEnd::AlreadyOnChain:
      return "the parent '" + explanation.ChainEndParent + "' of '" + root +
             "' is already on the chain";
  }
  return {};
}

void PrintText(const TLookupExplanation& explanation) {
  std::cout << "user agent: " << explanation.UserAgent << '\n'
            << "  step: " << Step(explanation) << '\n'
            << "  section: " << explanation.Section << '\n'
            << "  chain: ";
  for (std::size_t i = 0; i < explanation.Chain.size(); ++i) {
    // A chain of A, B and C prints as "A > B > C", with no separator before the first element.
    std::cout << (i == 0 ? "" : " > ") << explanation.Chain[i];
  }
  std::cout << " (ends: " << ChainEnd(explanation) << ")\n";
  for (const TPropertySource& source : explanation.Sources) {
    // Each property line is indented four spaces and followed by the section that supplied it, in
    // brackets.
    std::cout << "    " << source.Line << "  [" << source.Section << "]\n";
  }
}

}  // namespace

int RunExplain(const UserAgentOptions& options) {
  const std::unique_ptr<TMarvoy> caps = LoadDatabase(options.caps_path, options.json);
  if (!caps) return kExitLoadError;

  int status = kExitDone;
  ForEachUserAgent(options.user_agents, std::cin, [&](const std::string& user_agent) {
    // After an exception the remaining user agents are still read from the input but are skipped
    // without output.
    if (status != kExitDone) return;
    try {
      const TLookupExplanation explanation = ExplainLookup(*caps, user_agent);
      if (options.json) {
        std::cout << ExplanationJson(explanation) << '\n';
      } else {
        PrintText(explanation);
      }
    } catch (const std::exception& error) {
      // Standard output is flushed first so that, when both streams go to one terminal, the error
      // appears after the explanations already printed.
      std::cout.flush();
      std::cerr << "marvoy: " << error.what() << '\n';
      if (options.json) std::cout << ErrorJson(error.what()) << '\n';
      status = kExitInternalError;
    }
  });
  std::cout.flush();
  return status;
}

}  // namespace marvoy::tools

/*
 * Builds the JSON lines the tool prints by string concatenation around JsonString, which quotes
 * raw bytes. LookupFields writes the lookup object without its closing brace. LookupJson closes it
 * at once, while ExplanationJson appends its extra fields first, so both objects begin with the
 * same three keys. Absent values become null through JsonStringOrNull or an inline check.
 */
#include "tools/marvoy/json_text.h"

#include "foundation/string_list.h"

namespace marvoy::tools {

std::string JsonString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Leaves room for the two quotes only; escaped bytes make the string grow past this.
  out.reserve(bytes.size() + 2);
  out += '"';
  for (const char c : bytes) {
    // The cast makes bytes 0x80 to 0xFF compare as 128 to 255 rather than as negative values,
    // which keeps them out of the below-0x20 branch.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else if (byte < 0x80) {
          out += c;
        } else {  // U+0080 .. U+00FF in UTF-8
          // Two-byte UTF-8 for U+0080 to U+00FF: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
          // A byte is at most 0xFF, so two bytes always suffice.
          out += static_cast<char>(0xC0 | (byte >> 6));
          out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
  }
  out += '"';
  return out;
}

namespace {

std::string JsonStringOrNull(std::string_view bytes, bool present) {
  return present ? JsonString(bytes) : std::string("null");
}

// The lookup's object without its closing brace.
std::string LookupFields(std::string_view user_agent, std::string_view section,
                         const std::vector<std::string>& properties) {
  std::string out = "{\"user_agent\": " + JsonString(user_agent) +
                    ", \"section\": " + JsonString(section) + ", \"properties\": [";
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonString(properties[i]);
  }
  out += "]";
  return out;
}

}  // namespace

std::string LookupJson(std::string_view user_agent, std::string_view section,
                       const std::vector<std::string>& properties) {
  return LookupFields(user_agent, section, properties) + "}";
}

std::string ErrorJson(std::string_view message) {
  return "{\"error\": " + JsonString(message) + "}";
}

std::string FindingJson(const TFinding& finding) {
  return "{\"file\": " + JsonString(finding.File) +
         ", \"line\": " + (finding.Line > 0 ? std::to_string(finding.Line) : std::string("null")) +
         ", \"severity\": " + JsonString(SeverityName(finding.Severity)) +
         ", \"code\": " + JsonString(finding.Code) +
         ", \"message\": " + JsonString(finding.Message) + "}";
}

std::string CheckSummaryJson(int errors, int warnings, int notes, int exit_status) {
  return "{\"summary\": {\"errors\": " + std::to_string(errors) +
         ", \"warnings\": " + std::to_string(warnings) + ", \"notes\": " + std::to_string(notes) +
         ", \"exit_status\": " + std::to_string(exit_status) + "}}";
}

std::string ExplanationJson(const TLookupExplanation& explanation) {
  // A negative CatalogueIndex means no catalogue entry matched; pattern and catalogue_index are
  // then null.
  const bool has_pattern = explanation.CatalogueIndex >= 0;
  std::string out =
      LookupFields(explanation.UserAgent, explanation.Section, explanation.Properties);
  out += ", \"step\": " + JsonString(StepName(explanation.Step));
  out += ", \"pattern\": " + JsonStringOrNull(explanation.Pattern, has_pattern);
  out += ", \"generalised\": " +
         JsonStringOrNull(explanation.Generalised, explanation.Step == TLookupStep::Digits);
  out += ", \"catalogue_index\": " +
         (has_pattern ? std::to_string(explanation.CatalogueIndex) : std::string("null"));
  out += ", \"chain\": [";
  for (std::size_t i = 0; i < explanation.Chain.size(); ++i) {
    if (i > 0) out += ", ";
    out += JsonString(explanation.Chain[i]);
  }
  out += "], \"chain_end\": " + JsonString(ChainEndName(explanation.ChainEnd));
  out += ", \"chain_end_parent\": " +
         JsonStringOrNull(explanation.ChainEndParent, !explanation.ChainEndParent.empty());
  out += ", \"sources\": {";
  for (std::size_t i = 0; i < explanation.Sources.size(); ++i) {
    const std::string& line = explanation.Sources[i].Line;
    if (i > 0) out += ", ";
    // The key is the text before the first '=', so "Version=2.0" gives "Version". A line with no
    // '=' makes find return npos, and substr then keeps the whole line. Repeated property names
    // produce repeated keys.
    out += JsonString(std::string_view(line).substr(0, line.find('='))) + ": " +
           JsonString(explanation.Sources[i].Section);
  }
  // Closes the sources object and then the outer object opened by LookupFields.
  out += "}}";
  return out;
}

}  // namespace marvoy::tools

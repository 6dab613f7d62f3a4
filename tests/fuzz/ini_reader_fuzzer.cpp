// The INI reader on arbitrary bytes: it must never fail on content, and its
// answers must hang together: every listed section is found by its own
// name, and its first named key reads back as that line's value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ini_file.h"
#include "fuzz/fuzz_input.h"

using namespace marvoy;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TIniFile ini(fuzz::WriteScratchFile(text));

  TStringList names;
  ini.ListSections(names);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names.LineAt(i);
    if (IsCommentText(name)) std::abort();  // comments are never listed
    TStringList lines;
    ini.ListSectionLines(name, lines);
    const TIniFileSection* section = ini.LookupSection(name);
    if (name.empty()) {
      // The empty name is listed but can never be looked up.
      if (section != nullptr || lines.Count() != 0) std::abort();
      continue;
    }
    if (section == nullptr || lines.Count() != static_cast<int>(section->Keys.size())) std::abort();
    for (const TIniFileKey& key : section->Keys) {
      if (key.KeyName.empty() || IsCommentText(key.KeyName)) continue;
      // The first key of that name wins, so only the first one is checked.
      if (TIniFile::LookupKey(*section, key.KeyName) != &key) continue;
      const std::string value = ini.ReadValue(name, key.KeyName, "\x01" "default");
      if (value != Unquote(key.KeyValue)) std::abort();
    }
  }
  return 0;
}

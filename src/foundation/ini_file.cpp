#include "foundation/ini_file.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "foundation/text_hash.h"
#include "platform/file_system.h"

namespace marvoy {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool IsCommentText(std::string_view text) { return !text.empty() && text.front() == ';'; }

bool AsciiTextEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool TCustomIniFile::ReadFlag(std::string_view section, std::string_view key,
                              bool default_value) const {
  const std::string value = ReadValue(section, key, "");
  if (value.empty()) return default_value;
  return value.front() == '1';
}

namespace {

// Walks the lines of an INI text and reports what each one is: Section(name)
// for a section line or the comment that opens the leading comment section,
// Key(name, value) for a line that belongs to the current section. Lines
// before the first section (and not a comment) are dropped here.
template <typename Sink>
void ScanIniText(std::string_view file_text, Sink& sink) {
  bool in_section = false;
  bool first_line = true;
  SplitLines(file_text, [&](std::string_view line) {
    if (first_line && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    first_line = false;
    const std::string_view text = TrimBlanks(line);
    if (text.empty()) return;
    const bool is_comment = IsCommentText(text);
    const bool is_section_line = text.size() >= 2 && text.front() == '[' && text.back() == ']';
    if ((is_comment && !in_section) || is_section_line) {
      // A comment before any section opens the leading comment section.
      sink.Section(is_section_line ? text.substr(1, text.size() - 2) : text);
      in_section = true;
    } else if (!in_section) {
      return;
    } else if (is_comment) {
      sink.Key(text, {});
    } else if (const std::size_t separator = text.find('='); separator == std::string_view::npos) {
      sink.Key({}, text);
    } else {
      sink.Key(TrimBlanks(text.substr(0, separator)), TrimBlanks(text.substr(separator + 1)));
    }
  });
}

struct CountingSink {
  std::size_t sections = 0;
  std::size_t keys = 0;
  void Section(std::string_view) { ++sections; }
  void Key(std::string_view, std::string_view) { ++keys; }
};

struct LineAndBracketCount {
  std::size_t lines;  // at least as many as SplitLines finds
  std::size_t brackets;
};

// Line breaks as SplitLines finds them (LF, and CR not followed by LF) and
// "[" bytes, in blocks of a fixed size with byte-wide counters and
// comparisons joined without short-circuits: a loop the compiler turns
// into vector compares. (std::count keeps a 64-bit counter per byte and
// was seven times slower; "&&" and "||" in the loop, fourteen times.)
LineAndBracketCount CountLinesAndBrackets(std::string_view text) {
  constexpr std::size_t kBlock = 128;  // below 256: a byte-wide counter cannot overflow
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  auto breaks_at = [](unsigned char c, unsigned char next) {
    return static_cast<unsigned char>((c == '\n') + ((c == '\r') & (next != '\n')));
  };
  LineAndBracketCount count{1, 0};
  std::size_t at = 0;
  // Each block reads one byte past itself.
  for (; at + kBlock < text.size(); at += kBlock) {
    unsigned char breaks = 0;
    unsigned char brackets = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      breaks = static_cast<unsigned char>(breaks + breaks_at(bytes[at + i], bytes[at + i + 1]));
      brackets = static_cast<unsigned char>(brackets + (bytes[at + i] == '['));
    }
    count.lines += breaks;
    count.brackets += brackets;
  }
  for (; at < text.size(); ++at) {
    count.lines += breaks_at(bytes[at], at + 1 < text.size() ? bytes[at + 1] : 0);
    count.brackets += bytes[at] == '[' ? 1 : 0;
  }
  return count;
}

}  // namespace

TIniFile::TIniFile(std::string path) : file_path_(std::move(path)) {
  if (!platform::FileExists(file_path_)) return;
  // Read as TStrings::LoadLines reads, but parse the lines straight from
  // the file's text, and keep that text as the one copy that names and
  // values point into.
  file_text_ = ReadFileText(file_path_);
  ParseText();
}

void TIniFile::ParseText() {
  // Every array is allocated once, never grown: growing by doubling would
  // briefly hold two copies. Its size is bounded from above by counting
  // bytes, far faster than a parse: each key takes a line, each section a
  // line with "[" (and one the leading comment). Capacity beyond what is
  // filled is never written, so its pages never become resident; but a
  // text of mostly blank or very short lines would reserve many times its
  // own size of address space that way, so such a text is counted exactly,
  // by a parse.
  const LineAndBracketCount bound = CountLinesAndBrackets(file_text_);
  std::size_t key_room = bound.lines;
  std::size_t section_room = std::min(bound.lines, bound.brackets + 1);
  if (key_room > (2 * file_text_.size() + 4096) / sizeof(TIniFileKey)) {
    CountingSink exact;
    ScanIniText(file_text_, exact);
    key_room = exact.keys;
    section_room = exact.sections;
  }
  keys_.reserve(key_room);
  sections_.reserve(section_room);

  struct FillingSink {
    TIniFile& ini;
    // Beyond the counted bounds a push would move the arrays and leave the
    // sections' views of their keys dangling; the bounds hold for every
    // text, and this keeps it so.
    static void CheckRoom(std::size_t size, std::size_t capacity) {
      if (size == capacity) throw std::logic_error("INI reader: more lines than counted");
    }
    void Section(std::string_view name) {
      CheckRoom(ini.sections_.size(), ini.sections_.capacity());
      ini.sections_.push_back(TIniFileSection{name, TIniFileKeyList(ini.keys_.data() + ini.keys_.size(), 0)});
    }
    void Key(std::string_view name, std::string_view value) {
      // The array was sized up front, so the views of earlier sections stay valid.
      CheckRoom(ini.keys_.size(), ini.keys_.capacity());
      ini.keys_.push_back(TIniFileKey{name, value});
      TIniFileKeyList& keys = ini.sections_.back().Keys;
      keys = TIniFileKeyList(keys.data(), keys.size() + 1);
    }
  };
  FillingSink fill{*this};
  ScanIniText(file_text_, fill);

  // The section index, in file order so that the first of a name wins.
  section_index_.Reserve(sections_.size());
  InsertAhead(
      section_index_, sections_.size(),
      [&](std::size_t position, std::uint64_t& hash) {
        const std::string_view name = sections_[position].SectionName;
        if (name.empty() || IsCommentText(name)) return false;
        hash = HashAsciiFolded(name);
        return true;
      },
      [&](std::size_t position, std::uint64_t hash) {
        const std::string_view name = sections_[position].SectionName;
        std::uint32_t first = static_cast<std::uint32_t>(position);
        const bool stored = section_index_.InsertFirst(hash, first, [&](std::uint32_t earlier) {
          if (!AsciiTextEqual(sections_[earlier].SectionName, name)) return false;
          first = earlier;
          return true;
        });
        if (!stored) later_namesakes_.push_back({static_cast<std::uint32_t>(position), first});
      });
}

std::ptrdiff_t TIniFile::LookupSectionIndex(std::string_view name) const {
  if (name.empty() || IsCommentText(name)) return -1;
  const std::uint32_t found =
      section_index_.Find(HashAsciiFolded(name), [&](std::uint32_t stored) {
        return AsciiTextEqual(sections_[stored].SectionName, name);
      });
  return found == FirstWinsIndex::kNone ? -1 : static_cast<std::ptrdiff_t>(found);
}

std::ptrdiff_t TIniFile::FirstNamesake(std::size_t index) const {
  const std::string_view name = sections_[index].SectionName;
  if (name.empty() || IsCommentText(name)) return -1;
  // Sections were parsed in order, so their record is sorted by position.
  const auto later = std::lower_bound(later_namesakes_.begin(), later_namesakes_.end(), index,
                                      [](const Namesake& namesake, std::size_t at) { return namesake.later < at; });
  if (later != later_namesakes_.end() && later->later == index) return later->first;
  return static_cast<std::ptrdiff_t>(index);
}

const TIniFileSection* TIniFile::LookupSection(std::string_view name) const {
  const std::ptrdiff_t found = LookupSectionIndex(name);
  return found < 0 ? nullptr : &sections_[static_cast<std::size_t>(found)];
}

std::size_t TIniFile::MemoryBytes() const {
  // The arrays' spare capacity is never written (see ParseText): what they
  // hold is what is filled.
  return file_text_.capacity() + keys_.size() * sizeof(TIniFileKey) +
         sections_.size() * sizeof(TIniFileSection) + section_index_.MemoryBytes() +
         later_namesakes_.capacity() * sizeof(Namesake);
}

const TIniFileKey* TIniFile::LookupKey(const TIniFileSection& section, std::string_view name) {
  if (name.empty() || IsCommentText(name)) return nullptr;
  for (const TIniFileKey& key : section.Keys) {
    if (AsciiTextEqual(key.KeyName, name)) return &key;
  }
  return nullptr;
}

std::string TIniFile::ReadValue(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const TIniFileSection* found_section = LookupSection(section);
  if (found_section == nullptr) return std::string(default_value);
  const TIniFileKey* found_key = LookupKey(*found_section, key);
  if (found_key == nullptr) return std::string(default_value);
  return std::string(Unquote(found_key->KeyValue));
}

void TIniFile::ListSections(TStrings& target) const {
  UpdateBracket bracket(target);
  target.Clear();
  for (const TIniFileSection& section : sections_) {
    if (!IsCommentText(section.SectionName)) target.Append(std::string(section.SectionName.View()));
  }
}

void TIniFile::ListSectionLines(std::string_view section, TStrings& target) const {
  UpdateBracket bracket(target);
  target.Clear();
  const TIniFileSection* found = LookupSection(section);
  if (found == nullptr) return;
  for (const TIniFileKey& key : found->Keys) {
    const std::string_view value = Unquote(key.KeyValue);
    if (key.KeyName.empty()) {
      target.Append(std::string(value));
    } else {
      std::string line;
      line.reserve(key.KeyName.size() + 1 + value.size());
      line.append(key.KeyName).append("=").append(value);
      target.Append(std::move(line));
    }
  }
}

}  // namespace marvoy

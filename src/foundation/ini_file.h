// Read-only INI files. Constructing a TIniFile reads and parses the whole
// file once; every query is answered from memory and never touches the file
// again. Nothing here ever writes a file.
//
// Syntax, in short: a line is trimmed of bytes 0x00-0x20 at both ends and
// ignored when empty; "[name]" (first and last byte) starts a section;
// a line starting with ";" is a comment; "key=value" splits at the first
// "=" with both sides trimmed; a line without "=" is a key line with an
// empty name. A comment before the first section opens a "leading comment
// section" that collects the lines up to the first section line; other
// lines before the first section are dropped. A UTF-8 byte order mark at
// the very start is dropped. There are no trailing comments and no line
// continuations. Values read through ReadValue lose one pair of matching
// enclosing quotes (" or ').
//
// Section and key names match with AsciiTextEqual; duplicates are kept and
// the first one wins. Construction is linear in the file size; section
// lookups are hashed, key lookups scan the section's lines.
//
// Storage: the reader holds the file's bytes once; every section name, key
// name and value is a view into them (no text is copied per line), and the
// key lines of all sections lie in one array. 24 bytes per key line and 24
// per section beside the file itself. The views live as long as the
// reader, which therefore can be neither copied nor moved.
//
// Thread safety: queries change nothing in the reader; the listings change
// only the target list passed in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/first_wins_index.h"
#include "foundation/string_list.h"

namespace marvoy {

// Removes every byte from 0x00 to 0x20 from both ends.
std::string_view TrimBlanks(std::string_view text);
// True when `text` is not empty and starts with ";".
bool IsCommentText(std::string_view text);
// Equal length and equal bytes once a-z are mapped to A-Z; all other bytes,
// 0x80-0xFF included, must be identical.
bool AsciiTextEqual(std::string_view a, std::string_view b);
// Drops one pair of matching enclosing quotes from a text of 2+ bytes.
std::string_view Unquote(std::string_view value);

// One line of a section. For a key line the trimmed name and value (value
// not unquoted); for a comment line the whole line as name, empty value;
// for a line without "=" an empty name and the whole line as value.
// A read-only view of text in the reader's copy of the file: reads as a
// std::string_view (it converts to one, compares with texts, prints), in
// 12 bytes instead of 16, since a file holds millions of them.
#pragma pack(push, 4)
class TIniText {
 public:
  constexpr TIniText() = default;
  constexpr TIniText(std::string_view text)  // NOLINT: converts like a view
      : data_(text.data()), size_(static_cast<std::uint32_t>(text.size())) {}
  constexpr operator std::string_view() const { return {data_, size_}; }
  constexpr std::string_view View() const { return {data_, size_}; }

  constexpr const char* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr std::size_t length() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }
  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr std::string_view substr(std::size_t pos, std::size_t count = std::string_view::npos) const {
    return View().substr(pos, count);
  }
  constexpr std::size_t find(std::string_view text, std::size_t pos = 0) const { return View().find(text, pos); }
  constexpr std::size_t find(char c, std::size_t pos = 0) const { return View().find(c, pos); }
  constexpr bool starts_with(std::string_view text) const { return View().starts_with(text); }

  friend constexpr bool operator==(TIniText a, std::string_view b) { return a.View() == b; }
  friend constexpr bool operator==(TIniText a, TIniText b) { return a.View() == b.View(); }
  friend std::ostream& operator<<(std::ostream& out, TIniText text) { return out << text.View(); }

 private:
  const char* data_ = nullptr;
  std::uint32_t size_ = 0;
};
#pragma pack(pop)

// Both texts are views into the reader's copy of the file.
struct TIniFileKey {
  TIniText KeyName;
  TIniText KeyValue;
};

// The key lines of one section, in file order: a range over the reader's
// array of key lines (begin, end, size, empty, [], front, back).
#pragma pack(push, 4)
class TIniFileKeyList {
 public:
  TIniFileKeyList() = default;
  TIniFileKeyList(const TIniFileKey* first, std::size_t count)
      : first_(first), count_(static_cast<std::uint32_t>(count)) {}
  const TIniFileKey* begin() const { return first_; }
  const TIniFileKey* end() const { return first_ + count_; }
  const TIniFileKey* data() const { return first_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const TIniFileKey& operator[](std::size_t i) const { return first_[i]; }
  const TIniFileKey& front() const { return first_[0]; }
  const TIniFileKey& back() const { return first_[count_ - 1]; }

 private:
  const TIniFileKey* first_ = nullptr;
  std::uint32_t count_ = 0;
};
#pragma pack(pop)

struct TIniFileSection {
  // The text between the brackets, not trimmed; for the leading comment
  // section the whole comment line. A view into the reader's file bytes.
  TIniText SectionName;
  // The section's key lines, in file order.
  TIniFileKeyList Keys;
};

class TCustomIniFile {
 public:
  virtual ~TCustomIniFile() = default;

  // Unquoted value of the first matching key line of the first matching
  // section; `default_value` when either is missing.
  virtual std::string ReadValue(std::string_view section, std::string_view key,
                                std::string_view default_value) const = 0;
  // `default_value` when the value is empty; otherwise true exactly when
  // the value starts with "1".
  bool ReadFlag(std::string_view section, std::string_view key, bool default_value) const;
  // Replaces the target's lines by the names of all sections that are not
  // comments, in file order (duplicates and the empty name included).
  virtual void ListSections(TStrings& target) const = 0;
  // Replaces the target's lines by the section's lines: "name=value" for a
  // named line, the bare value otherwise, values unquoted. The target stays
  // empty when there is no such section.
  virtual void ListSectionLines(std::string_view section, TStrings& target) const = 0;
};

class TIniFile : public TCustomIniFile {
 public:
  // Reads and parses the file. A missing file, or a directory at the path,
  // gives a reader without sections. Raises EFOpenError when the file
  // exists but cannot be opened.
  explicit TIniFile(std::string path);
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  std::string ReadValue(std::string_view section, std::string_view key,
                        std::string_view default_value) const override;
  void ListSections(TStrings& target) const override;
  void ListSectionLines(std::string_view section, TStrings& target) const override;

  const std::string& FilePath() const { return file_path_; }
  const std::vector<TIniFileSection>& Sections() const { return sections_; }
  // The file's bytes, which every name and value views (the byte order
  // mark included); empty for a missing file.
  std::string_view FileText() const { return file_text_; }
  // The position in Sections() of the first section named `name`, or -1
  // under the same rules as LookupSection.
  std::ptrdiff_t LookupSectionIndex(std::string_view name) const;
  // What LookupSectionIndex gives for the name of the section at `index`
  // (which must exist): -1 for the empty name or a comment, else the first
  // section of that name, `index` itself unless an earlier one has it.
  // Costs no hashing.
  std::ptrdiff_t FirstNamesake(std::size_t index) const;
  // Memory held by the reader beyond the object itself, in bytes.
  std::size_t MemoryBytes() const;

  // The first section named `name`; null for the empty name, a comment
  // name, or no match.
  const TIniFileSection* LookupSection(std::string_view name) const;
  // The first key line of `section` named `name`; null for the empty name,
  // a comment name, or no match.
  static const TIniFileKey* LookupKey(const TIniFileSection& section, std::string_view name);

 private:
  void ParseText();

  std::string file_path_;
  std::string file_text_;
  std::vector<TIniFileKey> keys_;
  std::vector<TIniFileSection> sections_;
  // Section names up to ASCII case -> position of their first section.
  FirstWinsIndex section_index_;
  // Each section whose name an earlier section has, in file order.
  struct Namesake {
    std::uint32_t later;
    std::uint32_t first;
  };
  std::vector<Namesake> later_namesakes_;
};

}  // namespace marvoy

/*
 * Implements the search and name-value operations of TStrings only through its virtual primitives,
 * and gives TStringList a vector of lines with bounds checks. A line's name and value come from
 * splitting it at its first "=", found by SeparatorOf. Searches walk the lines in order and
 * compare through the virtual LocaleTextEqual. Files are read whole through ReadFileText before
 * the list is touched.
 */
#include "foundation/string_list.h"

#include <utility>

#include "foundation/errors.h"
#include "platform/file_system.h"
#include "platform/text_collation.h"

namespace marvoy {
namespace {

// Position of the name-value separator, or npos for a line without one.
std::size_t SeparatorOf(const std::string& line) { return line.find('='); }

}  // namespace

std::string ReadFileText(const std::string& path) {
  std::string contents;
  if (!platform::ReadWholeFile(path, contents)) throw EFOpenError::CannotOpen(path);
  return contents;
}

void TStrings::SplitLines(std::string_view text) {
  // Closes the bracket on every path out, including a throw from Append.
  UpdateBracket bracket(*this);
  Clear();
  // Qualified so the free template is called rather than this member, which hides it.
  marvoy::SplitLines(text, [this](std::string_view line) { Append(std::string(line)); });
}

bool TStrings::LocaleTextEqual(std::string_view a, std::string_view b) const {
  return platform::LocaleTextEqual(a, b);
}

// Linear, first match wins; each comparison goes through the virtual LocaleTextEqual, so a
// subclass can change what counts as equal.
int TStrings::FindLine(std::string_view text) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (LocaleTextEqual(LineAt(i), text)) return i;
  }
  return -1;
}

int TStrings::FindName(std::string_view name) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const std::string& line = LineAt(i);
    // The name ends at the first "=", so "a=b=c" has the name "a"; lines without "=" are skipped.
    const std::size_t separator = SeparatorOf(line);
    if (separator != std::string::npos &&
        LocaleTextEqual(std::string_view(line).substr(0, separator), name)) {
      return i;
    }
  }
  return -1;
}

// ReadFileText throws before SplitLines runs, so a failed open leaves the list as it was.
void TStrings::LoadLines(const std::string& path) { SplitLines(ReadFileText(path)); }

std::string TStrings::NameAt(int index) const {
  const std::string& line = LineAt(index);
  const std::size_t separator = SeparatorOf(line);
  return separator == std::string::npos ? std::string() : line.substr(0, separator);
}

std::string TStrings::ValueAt(int index) const {
  const std::string& line = LineAt(index);
  const std::size_t separator = SeparatorOf(line);
  // For "a=b=c" the value is "b=c"; a line without "=" gives its whole text.
  return separator == std::string::npos ? line : line.substr(separator + 1);
}

std::string TStrings::ValueOf(std::string_view name) const {
  const int index = FindName(name);
  return index < 0 ? std::string() : ValueAt(index);
}

void TStrings::SetValueOf(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  // The new line carries the caller's name, so replacing "Key=1" through "KEY" stores "KEY=2".
  const int index = FindName(name);
  if (index < 0) {
    Append(std::move(line));
  } else {
    SetLineAt(index, std::move(line));
  }
}

void TStringList::CheckIndex(int index) const {
  // Called before any change, so a bad index leaves the list intact.
  if (index < 0 || index >= Count()) throw EStringListError::IndexOutOfBounds(index);
}

const std::string& TStringList::LineAt(int index) const {
  CheckIndex(index);
  return lines_[static_cast<std::size_t>(index)];
}

void TStringList::SetLineAt(int index, std::string text) {
  CheckIndex(index);
  lines_[static_cast<std::size_t>(index)] = std::move(text);
}

void TStringList::ReserveLines(int count) {
  // A count of zero or below is ignored; room is added on top of the current size.
  if (count > 0) lines_.reserve(lines_.size() + static_cast<std::size_t>(count));
}

int TStringList::Append(std::string text) {
  lines_.push_back(std::move(text));
  return Count() - 1;
}

int TStringList::AppendCopy(std::string_view text) {
  lines_.emplace_back(text);
  return Count() - 1;
}

void TStringList::DeleteAt(int index) {
  CheckIndex(index);
  // Later lines move up by one, shifting their positions.
  lines_.erase(lines_.begin() + index);
}

void TStringList::ExchangeLines(int i, int j) {
  CheckIndex(i);
  // With both indexes bad, the error names i.
  CheckIndex(j);
  std::swap(lines_[static_cast<std::size_t>(i)], lines_[static_cast<std::size_t>(j)]);
}

}  // namespace marvoy

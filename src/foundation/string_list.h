// Ordered lists of 8-bit text lines, each of which can also be read as a
// "name=value" pair: the name is the text before the first "=", the value
// the text after it; a line without "=" has an empty name and its whole text
// as value, and is never found by name.
//
// Positions count from 0. A position outside 0 .. Count() - 1 raises
// EStringListError("List index (N) out of bounds") before anything changes.
// Searches ignore letter case (LocaleTextEqual), take the first match in
// position order and return -1 when nothing matches. A list always keeps
// the order in which lines were added, moved or exchanged; there is no
// sorted mode.
//
// Thread safety: the reading operations change nothing, so any number of
// threads may read one list while nobody changes it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace marvoy {

// Calls `emit` for each line of `text`. CR LF, a lone CR and a lone LF each
// end one line (so LF CR ends two); a line break at the very end adds no
// empty line. Every other byte, the zero byte included, stays in the lines.
template <typename Emit>
void SplitLines(std::string_view text, Emit&& emit) {
  // The next CR and the next LF, each found with memchr and kept until the
  // scan passes it: a line costs a search or two, not a test per byte.
  const std::size_t size = text.size();
  auto next_of = [&](char c, std::size_t from) {
    const void* found = from < size ? std::memchr(text.data() + from, c, size - from) : nullptr;
    return found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  };
  std::size_t next_cr = next_of('\r', 0);
  std::size_t next_lf = next_of('\n', 0);
  std::size_t pos = 0;
  while (pos < size) {
    if (next_cr < pos) next_cr = next_of('\r', pos);
    if (next_lf < pos) next_lf = next_of('\n', pos);
    const std::size_t end = std::min(next_cr, next_lf);
    emit(text.substr(pos, end - pos));
    pos = end;
    if (pos < size && text[pos] == '\r') ++pos;
    if (pos < size && text[pos] == '\n') ++pos;
  }
}

// The whole file at `path`, byte for byte. Raises EFOpenError when the file
// cannot be opened. Both the list and the INI reader read files this way.
std::string ReadFileText(const std::string& path);

// The operations on lines and name-value pairs, expressed through the
// primitives that a concrete list provides.
class TStrings {
 public:
  virtual ~TStrings() = default;

  virtual const std::string& LineAt(int index) const = 0;
  virtual int Count() const = 0;
  // Replaces the text of the line at `index`.
  virtual void SetLineAt(int index, std::string text) = 0;
  // Replaces all lines by the lines of `text` (see SplitLines above).
  virtual void SplitLines(std::string_view text);
  virtual bool LocaleTextEqual(std::string_view a, std::string_view b) const;
  // Adds `text` as the new last line; returns its position.
  virtual int Append(std::string text) = 0;
  // The same for a copy of `text`, which a list may build in place.
  virtual int AppendCopy(std::string_view text) { return Append(std::string(text)); }
  // A hint that `count` lines are about to be appended: a list may make
  // room for them at once instead of growing line by line.
  virtual void ReserveLines(int count) { static_cast<void>(count); }
  virtual void Clear() = 0;
  // Removes the line; later lines move up by one.
  virtual void DeleteAt(int index) = 0;
  // Swaps two lines; `i` is validated before `j`.
  virtual void ExchangeLines(int i, int j) = 0;
  // First position whose whole line equals `text`, or -1.
  virtual int FindLine(std::string_view text) const;
  // First position whose line contains "=" and whose name equals `name`, or -1.
  virtual int FindName(std::string_view name) const;
  // Replaces all lines by the lines of the file at `path`.
  // Raises EFOpenError when the file cannot be opened; the list is then unchanged.
  virtual void LoadLines(const std::string& path);

  std::string NameAt(int index) const;
  std::string ValueAt(int index) const;
  // Value of the first line named `name`; empty when there is none.
  std::string ValueOf(std::string_view name) const;
  // Replaces the first line named `name` by name=value, in the caller's
  // letter case, or appends name=value when there is none.
  void SetValueOf(std::string_view name, std::string_view value);

  // Brackets around a series of changes. The list sends no notifications,
  // so the depth affects nothing but itself.
  void OpenUpdate() { ++update_depth_; }
  void CloseUpdate() {
    if (update_depth_ > 0) --update_depth_;
  }
  int UpdateDepth() const { return update_depth_; }

 private:
  int update_depth_ = 0;
};

// Opens an update bracket for its lifetime, so that the bracket is closed
// on every path out of a scope.
class UpdateBracket {
 public:
  explicit UpdateBracket(TStrings& list) : list_(list) { list_.OpenUpdate(); }
  ~UpdateBracket() { list_.CloseUpdate(); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TStrings& list_;
};

class TStringList : public TStrings {
 public:
  const std::string& LineAt(int index) const override;
  int Count() const override { return static_cast<int>(lines_.size()); }
  void SetLineAt(int index, std::string text) override;
  int Append(std::string text) override;
  int AppendCopy(std::string_view text) override;
  void ReserveLines(int count) override;
  void Clear() override { lines_.clear(); }
  void DeleteAt(int index) override;
  void ExchangeLines(int i, int j) override;

 private:
  void CheckIndex(int index) const;

  std::vector<std::string> lines_;
};

}  // namespace marvoy

// Findings about how the INI reader takes the lines of a file, for any INI
// file of the system: lines it drops, lines it reads otherwise than they
// look, sections it never reads, and repeated keys.
#pragma once

#include <string>

#include "database/finding.h"
#include "foundation/ini_line_scan.h"

namespace marvoy {

// Dropped lines, "[" lines that are no section lines, lines without "=",
// values with unbalanced quotes, sections that can never be read (an empty
// name, a name beginning with ";", a later copy of an earlier name) and
// names with blanks kept at their ends. Appends to `findings`.
void CheckIniLines(const std::string& file, const TIniLayout& layout, TFindings& findings);

// How the system reads the keys of a section, which decides which copy of a
// repeated key counts.
enum class TKeyReading {
  FirstCopy,   // ReadValue: the first copy; later ones are never read
  Properties,  // a capabilities section: merged line by line, so the last
               // copy of a property wins, while "parent" is read by ReadValue
};

// Key lines of the section at `section` (a position in layout.Sections)
// whose name repeats an earlier key line's. Appends to `findings`.
void CheckRepeatedKeys(const std::string& file, const TIniLayout& layout, std::size_t section,
                       TKeyReading reading, TFindings& findings);

// True for the sections that the reader finds by name: the first of each
// name, leaving out the empty name and names beginning with ";".
std::vector<bool> ReadableSections(const TIniLayout& layout);

}  // namespace marvoy

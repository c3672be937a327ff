#pragma once
// The words a program is started with, as DOS gives them: the rule every
// build follows, so that the nodes of one board name a door alike.

#include <string>
#include <string_view>
#include <vector>

namespace duvor {

/// The words of a command line's tail: runs of bytes above 0x20, parted by
/// blanks, tabs and the other control bytes. Quotes and every byte above
/// 0x7F stay as they are.
std::vector<std::string> DosCommandWords(std::string_view tail);
/// The same words, added behind `words`.
void AppendDosCommandWords(std::string_view tail, std::vector<std::string>& words);

/// What follows the program's name in a Windows command line: the name ends
/// at its closing quote when it begins with one, else at the first blank or
/// tab.
std::string_view WindowsCommandTail(std::string_view command_line);

}  // namespace duvor

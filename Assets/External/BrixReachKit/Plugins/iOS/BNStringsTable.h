#pragma once
// Strings tables: lines of the form "key" = "value"; with C-style escapes
// inside the quotes (\" \\ \n \t \r \uXXXX), comments (/* */ and //) and
// blank lines between entries. A malformed table is refused whole.
#include <map>
#include <string>

struct BNStringsTable
{
    std::map<std::string, std::string> entries;
};

// False with the reason (and the line number) in error for a malformed text.
bool ParseStringsTable(const std::string& text, BNStringsTable& table, std::string& error);

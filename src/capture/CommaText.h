#pragma once

#include <string>
#include <vector>

// Comma text: items separated by ",", an item with a space, a control
// character, a double quote or a comma written in double quotes (inner
// quotes doubled). Reading skips spaces and control characters around
// items, ends an unquoted item at the first of them or a comma, and a comma
// that ends the text adds an empty item.
std::string JoinCommaText(const std::vector<std::string>& items);
std::vector<std::string> SplitCommaText(const std::string& text);

// The value of the first "name=value" item whose name matches without regard
// to letter case; empty when there is none.
std::string CommaTextValue(const std::vector<std::string>& items, const std::string& name);

#pragma once

#include <string>

// The folder of the running executable, ending in '/'. KAVELO_HOME, when set,
// takes its place for every file the program keeps beside itself.
std::string ApplicationFolder();

// The executable's own folder, ignoring KAVELO_HOME (for sibling programs).
std::string ExecutableFolder();

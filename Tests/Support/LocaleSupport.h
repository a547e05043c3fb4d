#pragma once
// Switching a test process to a named locale (C library and C++ global locale), so tests can
// show that text does not follow the process locale. Machines often carry no compiled
// locales; the locale is then compiled once from the system's locale sources into a folder
// shared by the test processes.

#include <string>

namespace OstravinTest {

// True when the process now runs in the locale (for example "tr_TR.UTF-8").
bool ActivateLocale(const std::string& inName);

}  // namespace OstravinTest

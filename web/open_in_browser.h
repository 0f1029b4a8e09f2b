#pragma once
// Opening an address in the program that the registry associates with ".htm"
// files, and opening the program's local help page that way.

#include <optional>
#include <string>

#include "platform/base/result.h"

namespace ospreon::web {

// OpenInBrowser's answer when the program was started; like a Windows program
// launcher's, any answer above 31 means started.
inline constexpr int kBrowserStarted = 33;
// OpenInBrowser's answer when the ".htm" association cannot be read.
inline constexpr int kNoBrowserAssociation = 1;

// The command line that opens `address`, made from the ".htm" association's
// command line `command`: it is cut where the address goes (at the opening quote of
// the first "\"%1\""; else at the first "%1"; else at the first blank after the
// last "/", which drops options after the program's path; else at its end), and a
// blank and the address in double quotes are appended. Double quotes in the
// address, and backslashes before them or at its end, are escaped, so that
// splitting the line hands the program the address as one argument.
std::string BrowserCommandLine(const std::string& command, const std::string& address);

// Reads the default value of HKEY_CLASSES_ROOT\.htm (a file class) and that of
// HKEY_CLASSES_ROOT\<class>\shell\open\command (a command line), each a text of at
// most 259 characters, and starts BrowserCommandLine(command, address) without a
// shell and without waiting for it. A failure names the key (a Win32 error) or the
// program (the errno of the start) and says why.
Result<void> LaunchBrowser(const std::string& address);

// LaunchBrowser answered as a Windows program launcher answers: kBrowserStarted;
// kNoBrowserAssociation when a registry read fails; when the program cannot be
// started, 2 (not found), 3 (a folder of its path not found), 5 (access denied),
// 8 (out of resources), 11 (not an executable) or 0 (any other reason).
int OpenInBrowser(const std::string& address);

// The program's help file: <prefix>/share/ospreon/ospreon.hlp, where <prefix> is
// the folder above the one that holds the running program: /usr/bin/ospreon gives
// /usr/share/ospreon/ospreon.hlp, and in a build tree build/asan/bin/ospreon gives
// build/asan/share/ospreon/ospreon.hlp. The file itself need not exist: its folder
// holds "help.htm". Empty when the running program cannot be found.
std::string HelpFilePath();

// "file://" + the folder of `helpFilePath` (the part before its last "/") +
// "/help.htm"; nullopt when the path holds no "/" or the folder is longer than
// 1000 characters.
std::optional<std::string> HelpPageAddress(const std::string& helpFilePath);

// Opens HelpPageAddress(helpFilePath) with OpenInBrowser, whose answer is not
// reported; without an address nothing happens.
void ShowHelpPage(const std::string& helpFilePath);

} // namespace ospreon::web

#pragma once
// Record values as text: every value of a record is stored as a string, and a
// value of another type reads as OLE Automation's text of it.

#include <string>
#include <string_view>

#include "interfaces/user.h"

// `key`'s value of `record` as text; the failing HRESULT of the read (for a key the
// record lacks, what the record answers) or of the conversion.
[[nodiscard]] HRESULT ReadInfoText(IUser* record, std::string_view key, std::string& text);

// Puts `value` under `key` as a string: one committed write to a live record.
[[nodiscard]] HRESULT WriteInfoText(IUser* record, std::string_view key, std::string_view value);

// The record's UserName and ServiceType as text.
[[nodiscard]] HRESULT ReadUserName(IUser* record, std::string& name);
[[nodiscard]] HRESULT ReadServiceType(IUser* record, std::string& type);

// The file the monitor's plug-in writes its log lines to today: its
// "Monitor_LogFile" with the date patterns expanded, else the plug-in frame's
// default $OSPREON_HOME/log/<type>.log. Empty when neither can be read.
[[nodiscard]] std::string MonitorLogFile(IUser* record);

/*
 * Formats record data for standard output. SummaryLine and ParameterLines build line text with
 * each value escaped by EscapeField, while SummaryJson and RecordJson build ordered JSON with the
 * values unescaped. CheckTime turns the daemon's millisecond timestamps into the local-time text
 * that both forms show.
 */
#include "service/ctl/output_format.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/base/terminal_text.h"

namespace ospreon::ctl {

namespace {

// Keys keep the order in which they are written.
using json = nlohmann::ordered_json;

// Pretty-printed, and never throwing on text that is not UTF-8 (BSTR conversion
// already replaces broken sequences; this is the second line of defence).
std::string Dump(const json& value)
{
    // The arguments mean: indent by 2 spaces; ensure_ascii false, so non-ASCII stays UTF-8;
    // invalid UTF-8 becomes U+FFFD instead of a thrown type_error.
    return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

std::string EscapeField(const std::string& text)
{
    return ForTerminal(text, TerminalText::Field);
}

std::string CheckTime(std::int64_t epochMs)
{
    // Zero or a negative time means the record was never checked, shown as empty.
    if (epochMs <= 0)
        return "";
    // Milliseconds are truncated to whole seconds: 1500 becomes 1.
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    // localtime_r fills the caller's struct, so no shared static buffer is used. If the conversion
    // fails, the result is empty.
    if (!::localtime_r(&seconds, &local))
        return "";
    char text[32];
    // strftime returns 0 when the text does not fit; the 19 characters of this format fit in 32.
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) ? text : "";
}

std::string SummaryLine(const RecordSummary& record)
{
    // lastCheck is not escaped: CheckTime yields only digits, dashes, colons and one space.
    return EscapeField(record.name) + '\t' + EscapeField(record.type) + '\t' +
           EscapeField(record.status) + '\t' + EscapeField(record.result) + '\t' +
           EscapeField(record.parameter) + '\t' + EscapeField(record.interval) + '\t' +
           record.lastCheck + '\t' + std::to_string(record.failures) + '\t' +
           EscapeField(record.reason) + '\n';
}

std::string SummaryJson(const std::vector<RecordSummary>& records)
{
    json list = json::array();
    for (const RecordSummary& record : records) {
        list.push_back({{"name", record.name},
                        {"type", record.type},
                        {"status", record.status},
                        {"result", record.result},
                        {"parameter", record.parameter},
                        {"interval", record.interval},
                        {"lastCheck", record.lastCheck},
                        {"failures", record.failures},
                        {"reason", record.reason}});
    }
    return Dump(list);
}

std::string ParameterLines(const std::vector<Parameter>& parameters, const CheckSummary& checks)
{
    std::string lines;
    for (const auto& [key, value] : parameters)
        lines += EscapeField(key) + " = " + EscapeField(value) + '\n';
    // An empty lastCheck, from CheckTime's empty result, is shown as "never".
    lines += "last check: " + (checks.lastCheck.empty() ? "never" : checks.lastCheck) + '\n';
    lines += "failures: " + std::to_string(checks.failures) + '\n';
    if (!checks.reason.empty())
        lines += "reason: " + EscapeField(checks.reason) + '\n';
    return lines;
}

std::string RecordJson(const std::string& name, const std::string& type,
                       const std::vector<Parameter>& parameters, const CheckSummary& checks)
{
    json pairs = json::array();
    // Each parameter becomes a two-element array, which keeps the order and any equal keys; an
    // object would keep only one of two equal keys.
    for (const auto& [key, value] : parameters)
        pairs.push_back(json::array({key, value}));
    return Dump({{"name", name},
                 {"type", type},
                 {"parameters", pairs},
                 {"lastCheck", checks.lastCheck},
                 {"failures", checks.failures},
                 {"reason", checks.reason}});
}

} // namespace ospreon::ctl

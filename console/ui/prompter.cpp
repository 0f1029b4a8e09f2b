/*
 * Keeps the current prompter, routes message boxes through it, and turns the framework's filter
 * strings into Qt's. ScopedPrompter swaps the global pointer and puts the previous one back on
 * destruction, so guards must end in the reverse order of their creation. CurrentPrompter falls
 * back to one WidgetPrompter.
 */
#include "console/ui/prompter.h"

#include <QStringList>

namespace ospreon::ui {

namespace {

// The installed prompter; null means the on-screen one. Only the GUI thread asks.
Prompter* g_installed = nullptr;

} // namespace

Prompter& CurrentPrompter()
{
    if (g_installed) {
        return *g_installed;
    }
    // Created on first use and kept for the rest of the program.
    static WidgetPrompter onScreen;
    return onScreen;
}

ScopedPrompter::ScopedPrompter(Prompter& prompter) : m_previous(g_installed)
{
    g_installed = &prompter;
}

ScopedPrompter::~ScopedPrompter()
{
    g_installed = m_previous;
}

Answer MessageBox(const QString& text, MessageIcon icon, MessageButtons buttons,
                  const QString& caption)
{
    MessageRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = buttons;
    return CurrentPrompter().message(request);
}

Answer MessageBoxWithDetails(const QString& text, const QString& informative, MessageIcon icon)
{
    MessageRequest request;
    request.text = text;
    request.informative = informative;
    request.icon = icon;
    return CurrentPrompter().message(request);
}

QString QtFilterFromFramework(const QString& filter)
{
    // Pairs of description and patterns; the list ends with "|" (an empty field).
    const QStringList fields = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Fields are taken in pairs; the empty field after the final "|" has no partner and is
    // dropped.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString description = fields[i].trimmed();
        const QString patterns = fields[i + 1].trimmed();
        // A pair without patterns adds no entry.
        if (patterns.isEmpty()) {
            continue;
        }
        // Several patterns are separated by ";" here, by blanks in Qt's filters.
        const QString qtPatterns = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)
                                       .replaceInStrings(QStringLiteral(" "), QString())
                                       .join(QLatin1Char(' '));
        const QString shown = QLatin1Char('(') + qtPatterns + QLatin1Char(')');
        // Example: "Logs (*.log;*.txt)|*.log;*.txt|" gives shown "(*.log *.txt)". The description
        // ends with the raw patterns, so its tail is replaced, giving "Logs (*.log *.txt)".
        if (description.endsWith(shown) ||
            description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))) {
            entries << description.left(description.lastIndexOf(QLatin1Char('('))) + shown;
        } else if (description.isEmpty()) {
            entries << shown;
        } else {
            entries << description + QLatin1Char(' ') + shown;
        }
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace ospreon::ui

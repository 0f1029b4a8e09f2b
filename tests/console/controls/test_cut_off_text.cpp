/*
 * Checks how CutOffText shortens a string to fit a pixel width less a margin and ends it in three
 * dots. Each expected width is built from the application font's own advances, so the function and
 * the test measure with the same numbers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "console/controls/list_view_ex.h"

using ospreon::controls::CutOffText;

TEST(CutOffText, KeepsWhatFitsAndCutsTheRestWithDots)
{
    const QFontMetrics fm(QApplication::font());
    const auto w = [&](const char* s) { return fm.horizontalAdvance(QString::fromUtf8(s)); };
    // A zero advance would make every width equal, and the cases below would prove nothing.
    ASSERT_GT(w("a"), 0) << "no usable font";
    const QString text = "abcdefghij";
    struct Case
    {
        const char* name;
        QString text;
        int width;
        int margin;
        QString expected;
    };
    // Worked case: with margin 12, a width of w("abcde") + w("...") + 12 leaves room for exactly
    // five characters and the dots, and one pixel less leaves room for four.
    const Case cases[] = {
        {"fits with its margin", text, w("abcdefghij") + 4, 4, text},
        {"empty text", "", 0, 12, ""},
        {"head, dots and margin fill the width", text, w("abcde") + w("...") + 12, 12, "abcde..."},
        {"one pixel less keeps one character less", text, w("abcde") + w("...") + 11, 12,
         "abcd..."},
        {"room for the dots only", text, w("...") + 4, 4, "..."},
        {"not even the dots", text, w("...") + 3, 4, ""},
        {"tiny width", text, 2, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutOffText(c.text, c.width, c.margin, fm).toStdString(),
                  c.expected.toStdString());
    }
    // One pixel short of the whole text plus its margin, the text must be cut: the result is a
    // prefix of the text followed by the dots.
    const QString cut = CutOffText(text, w("abcdefghij") + 3, 4, fm);
    EXPECT_TRUE(cut.endsWith("...") && text.startsWith(cut.chopped(3))) << cut.toStdString();
}

TEST(CutOffText, KeepsSurrogatePairsWhole)
{
    const QFontMetrics fm(QApplication::font());
    const QString text = QString::fromUtf8("ab\U0001F600\U0001F600\U0001F600cd");
    // Every width below the full advance forces a cut. Dropping up to three trailing characters
    // removes the dots, or empties a short result, so a split emoji would show up as a trailing
    // high surrogate.
    for (int width = 0; width < fm.horizontalAdvance(text); ++width) {
        const QString cut = CutOffText(text, width, 4, fm);
        const QString head = cut.chopped(std::min<qsizetype>(cut.size(), 3));
        ASSERT_TRUE(head.isEmpty() || !head.back().isHighSurrogate()) << "width " << width;
    }
}

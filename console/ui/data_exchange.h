#pragma once
// Data exchange between a page's fields and its values, as pages are written
// against the framework: one DoDataExchange that either fills the fields
// (loading) or reads and validates them (saving). A value that fails validation
// shows the framework's message through the prompter, puts the focus on its
// field, and marks the exchange failed; later calls of the same exchange do nothing.

#include <initializer_list>

#include <QString>

class QWidget;
class QLineEdit;
class QCheckBox;
class QComboBox;
class QAbstractButton;
class QPlainTextEdit;

namespace ospreon::ui {

class DataExchange
{
public:
    explicit DataExchange(bool saveAndValidate) : m_save(saveAndValidate) {}
    bool saving() const { return m_save; }
    bool failed() const { return m_failed; }
    // Shows `message` (exclamation icon), focuses `field`, marks the exchange failed.
    void Fail(QWidget* field, const QString& message);

private:
    bool m_save;
    bool m_failed = false;
};

// Text fields. Integers: blanks, an optional sign, digits, blanks; anything else
// (and a number the type cannot hold) fails with "Please enter an integer.". An
// unsigned field refuses a negative number with "Please enter a positive integer.".
void DDX_Text(DataExchange& dx, QLineEdit* field, QString& value);
void DDX_Text(DataExchange& dx, QLineEdit* field, int& value);
void DDX_Text(DataExchange& dx, QLineEdit* field, unsigned& value);
// "Please enter an integer between %1 and %2."
void DDV_MinMaxInt(DataExchange& dx, QLineEdit* field, int value, int min, int max);
// "Please enter no more than %1 characters."; also limits the field's length.
void DDV_MaxChars(DataExchange& dx, QLineEdit* field, const QString& value, int count);
void DDX_Check(DataExchange& dx, QAbstractButton* box, bool& value);
// Several lines of text.
void DDX_Text(DataExchange& dx, QPlainTextEdit* field, QString& value);
// A group of radio buttons: the index of the checked one (-1 for none) in `buttons`.
void DDX_Radio(DataExchange& dx, std::initializer_list<QAbstractButton*> buttons, int& index);
// The index of the chosen entry, -1 for none.
void DDX_CBIndex(DataExchange& dx, QComboBox* box, int& index);
// The text of an editable combo box.
void DDX_CBString(DataExchange& dx, QComboBox* box, QString& value);

} // namespace ospreon::ui

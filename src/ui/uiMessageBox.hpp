#pragma once

#include <string>
#include <vector>

class QString;
class QWidget;
struct mcPostDefinitionError;
struct utMessage;

// The rich text a message box shows for a message with a heading: the heading in maroon over a rule,
// then the body's lines, its marked phrases in bold or red, with no more than one empty line in a row
// and none at either end.
QString uiMessageText(const utMessage& message);

// The application's message box, under the caption "Lumora" with an OK button: a message with a
// heading as a warning in rich text (uiMessageText), one of lines alone as plain text. A blank
// message shows nothing.
void uiShowMessage(QWidget* parent, const utMessage& message);
// A message of lines alone.
void uiShowMessage(QWidget* parent, const std::string& text);

// The definitions that failed to load, in one message: a single one as its report, several as a list
// of their files with every report under the box's details.
void uiShowDefinitionErrors(QWidget* parent, const std::vector<mcPostDefinitionError>& errors);

// The question asked when an output is a read-only file: the refusal's text and "Replace it anyway?"
// with Yes and No; true for Yes.
bool uiAskToReplaceReadOnly(QWidget* parent, const std::string& refusal);

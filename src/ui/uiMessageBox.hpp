#pragma once

#include <string>
#include <vector>

class QString;
class QWidget;
struct mcPostDefinitionError;

// The text a message box shows for a message: HTML messages with their line ends as breaks, without
// the empty lines that breaks beside a heading or a rule would add; plain messages as they are.
QString uiMessageText(const QString& message);

// The application's message box: the text shown as rich text when it is HTML (the carving checks'
// messages start with a heading), as plain lines otherwise, under the caption "Lumora" with an OK
// button. A blank or empty text shows nothing.
void uiShowMessage(QWidget* parent, const std::string& text);

// The definitions that failed to load, in one message: a single one as its report, several as a list
// of their files with every report under the box's details.
void uiShowDefinitionErrors(QWidget* parent, const std::vector<mcPostDefinitionError>& errors);

// The question asked when an output is a read-only file: the refusal's text and "Replace it anyway?"
// with Yes and No; true for Yes.
bool uiAskToReplaceReadOnly(QWidget* parent, const std::string& refusal);

/*
 * Builds and shows the application's message boxes. uiMessageText makes rich text from a message:
 * it escapes the body, wraps the marked phrases in bold or red, and trims the empty lines.
 * uiShowMessage picks rich or plain text depending on whether the message has a heading.
 * Definition errors become either one message or a list with the details underneath. The replace
 * question answers Yes or No, with No as the default.
 */
#include "ui/uiMessageBox.hpp"

#include "post/mcPostProcessorList.hpp"
#include "util/utMessage.hpp"

#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The body's text as HTML, each marked phrase set apart where it occurs (the longest first where two
// start at one place).
QString MarkedBodyHtml(const utMessage& message)
{
    // Removing carriage returns first means a CRLF line break turns into exactly one line break
    // later.
    const QString body = QString::fromStdString(message.body).remove('\r');
    std::vector<std::pair<QString, utMessage::Mark>> phrases;
    // Empty phrases are left out: they would match at every position without moving the scan
    // forward.
    for (const utMessage::MarkedPhrase& marked : message.marked)
        if (!marked.phrase.empty())
            phrases.emplace_back(QString::fromStdString(marked.phrase), marked.mark);
    // Longest phrases come first, and stable_sort keeps equal lengths in their given order. At
    // text "tool path", the phrase "tool path" wins over "tool".
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QString html;
    // The scan is greedy from left to right. A matched phrase is consumed whole, so marks never
    // overlap or nest.
    for (qsizetype at = 0; at < body.size();) {
        const auto found = std::find_if(phrases.begin(), phrases.end(), [&](const auto& phrase) {
            return QStringView(body).mid(at).startsWith(phrase.first);
        });
        if (found == phrases.end()) {
            // Each character outside a phrase is escaped on its own, so HTML in the body always
            // shows as text.
            html += QString(body[at]).toHtmlEscaped();
            ++at;
            continue;
        }
        const QString text = found->first.toHtmlEscaped();
        html += found->second == utMessage::Mark::Strong ? QStringLiteral("<b>%1</b>").arg(text)
                                                          : QStringLiteral("<font color='red'>%1</font>").arg(text);
        at += found->first.size();
    }
    return html;
}

} // namespace

QString uiMessageText(const utMessage& message)
{
    // Newlines become breaks only after escaping, so the inserted <br> tags are never escaped.
    QString body = MarkedBodyHtml(message).replace('\n', QStringLiteral("<br>"));
    // The heading and the rule keep their own margins; more than one empty line reads as a gap.
    static const QRegularExpression atStart(QStringLiteral("^(\\s*<br>)+"));
    // Three or more breaks, that is two or more empty lines, shrink to two. For example,
    // "a\n\n\n\nb" becomes "a<br><br>b".
    static const QRegularExpression emptyLines(QStringLiteral("<br>(\\s*<br>){2,}"));
    static const QRegularExpression atEnd(QStringLiteral("(\\s*<br>)+\\s*$"));
    // Leading breaks are removed, then runs are collapsed, then trailing breaks are removed.
    body.remove(atStart).replace(emptyLines, QStringLiteral("<br><br>")).remove(atEnd);
    return QStringLiteral("<h2><font color='maroon'>%1</font></h2><hr>")
               .arg(QString::fromStdString(message.heading).toHtmlEscaped())
           + body;
}

void uiShowMessage(QWidget* parent, const utMessage& message)
{
    if (message.Empty())
        return;
    // Only a heading makes the message rich. Its marks are ignored without a heading, because the
    // plain text is just the trimmed body.
    const bool rich = !message.heading.empty();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Lumora"));
    box.setIcon(rich ? QMessageBox::Warning : QMessageBox::Information);
    box.setTextFormat(rich ? Qt::RichText : Qt::PlainText);
    box.setText(rich ? uiMessageText(message) : QString::fromStdString(message.body).trimmed());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void uiShowMessage(QWidget* parent, const std::string& text)
{
    // The text becomes the body of a message with nothing else, so it shows as plain information.
    uiShowMessage(parent, utMessage{{}, text, {}});
}

void uiShowDefinitionErrors(QWidget* parent, const std::vector<mcPostDefinitionError>& errors)
{
    // A single error shows just its own report.
    if (errors.size() == 1)
        uiShowMessage(parent, errors.front().report);
    // No errors show nothing.
    if (errors.size() <= 1)
        return;
    // The names stay few enough for the box to fit on the screen; the details scroll.
    constexpr std::size_t kNamesShown = 10;
    // With 13 errors, the text lists 10 file names and then "and 3 more".
    QStringList lines{QStringLiteral("%1 post-processor definitions have errors and are not offered for saving:")
                          .arg(errors.size())};
    QStringList reports;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i < kNamesShown)
            lines << QStringLiteral("    ") + QString::fromStdU16String(errors[i].path.filename().u16string());
        // Every report goes into the details, even for names beyond the first ten, separated by a
        // blank line.
        reports << QString::fromStdString(errors[i].report);
    }
    if (errors.size() > kNamesShown)
        lines << QStringLiteral("    and %1 more").arg(errors.size() - kNamesShown);
    lines << QStringLiteral("Show Details tells what is wrong with each.");
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Lumora"));
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(lines.join('\n'));
    box.setDetailedText(reports.join(QStringLiteral("\n\n")));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool uiAskToReplaceReadOnly(QWidget* parent, const std::string& refusal)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Lumora"));
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(refusal) + QStringLiteral("\nReplace it anyway?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter without choosing keeps the read-only file.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

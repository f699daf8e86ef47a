#include "ui/uiMessageBox.hpp"

#include "post/mcPostProcessorList.hpp"

#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

QString uiMessageText(const QString& message)
{
    if (!message.startsWith('<'))
        return message;
    QString html = message;
    html.remove('\r').replace('\n', QStringLiteral("<br>"));
    // A heading and a rule keep their own margins; more than one empty line reads as a gap.
    static const QRegularExpression aroundRule(QStringLiteral("(<br>\\s*)*<hr>(\\s*<br>)*"));
    static const QRegularExpression afterHeading(QStringLiteral("(</h\\d>)(\\s*<br>)+"));
    static const QRegularExpression emptyLines(QStringLiteral("<br>(\\s*<br>){2,}"));
    static const QRegularExpression atEnd(QStringLiteral("(\\s*<br>)+\\s*$"));
    html.replace(aroundRule, QStringLiteral("<hr>"))
        .replace(afterHeading, QStringLiteral("\\1"))
        .replace(emptyLines, QStringLiteral("<br><br>"))
        .remove(atEnd);
    return html;
}

void uiShowMessage(QWidget* parent, const std::string& text)
{
    const QString message = QString::fromStdString(text).trimmed();
    if (message.isEmpty())
        return;
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Lumora"));
    box.setIcon(message.startsWith('<') ? QMessageBox::Warning : QMessageBox::Information);
    box.setTextFormat(message.startsWith('<') ? Qt::RichText : Qt::PlainText);
    box.setText(uiMessageText(message));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void uiShowDefinitionErrors(QWidget* parent, const std::vector<mcPostDefinitionError>& errors)
{
    if (errors.size() == 1)
        uiShowMessage(parent, errors.front().report);
    if (errors.size() <= 1)
        return;
    // The names stay few enough for the box to fit on the screen; the details scroll.
    constexpr std::size_t kNamesShown = 10;
    QStringList lines{QStringLiteral("%1 post-processor definitions have errors and are not offered for saving:")
                          .arg(errors.size())};
    QStringList reports;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i < kNamesShown)
            lines << QStringLiteral("    ") + QString::fromStdU16String(errors[i].path.filename().u16string());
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
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

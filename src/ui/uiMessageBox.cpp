#include "ui/uiMessageBox.hpp"

#include "post/mcPostProcessorList.hpp"

#include <QMessageBox>
#include <QStringList>

void uiShowMessage(QWidget* parent, const std::string& text)
{
    const QString message = QString::fromStdString(text).trimmed();
    if (message.isEmpty())
        return;
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Lumora"));
    box.setIcon(message.startsWith('<') ? QMessageBox::Warning : QMessageBox::Information);
    box.setTextFormat(message.startsWith('<') ? Qt::RichText : Qt::PlainText);
    // The HTML texts break their lines with newlines inside the markup.
    box.setText(message.startsWith('<') ? QString(message).replace('\n', QStringLiteral("<br>")) : message);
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

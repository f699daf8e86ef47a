#include "ui/uiMessageBox.hpp"

#include <QMessageBox>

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

/*
 * Builds the final step's panel and runs saving. The constructor fills the post-processor list
 * from the application, shows the current estimate and checks whether saving is possible. Each
 * edit of the estimate fields, and each post-processor the user picks, is written into the
 * application; the time text is then redrawn and Validate runs again. OnSave asks m_chooseFile for
 * a path and starts the write through the application. It then hands the started job to m_saveEnd,
 * whose callback reports the outcome when the job ends.
 */
#include "ui/ToolpathSaveForm.hpp"

#include "app/LumoraApp.hpp"
#include "machining/mcToolpath.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiEstimateFields.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiPreviewMaterialFields.hpp"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* AddHeading(QWidget& panel, QGridLayout& grid, int row, const QString& text)
{
    auto* heading = new QLabel(text, &panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid.addWidget(heading, row, 0, 1, 3);
    return heading;
}

// A plain function with the FileChooser signature; the constructor stores it in m_chooseFile, so
// tests can swap it through SetFileChooser.
QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

} // namespace

ToolpathSaveForm::ToolpathSaveForm(LumoraApp& app, TaskPanelHost& host, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_host(host)
    , m_chooseFile(SaveFileName)
    , m_saveEnd(app.Runner(), *this)
{
    BuildControls();

    for (const mcPostProcessorEntry& post : app.PostProcessors())
        m_posts->addItem(QString::fromStdString(post.name));
    // The list was filled in PostProcessors() order, so the application's remembered index selects
    // the same entry here.
    m_posts->setCurrentIndex(app.SelectedPostIndex());

    m_estimate->Show(app.Estimate());
    // Validate must come after ShowTimeText: when saving is not possible, its reason replaces the
    // time text instead of being overwritten by it.
    ShowTimeText();
    Validate();

    // Preview edits only ask the host to redraw; nothing is read back into the application here.
    connect(m_preview, &uiPreviewMaterialFields::Changed, this, [this] { m_host.RefreshViews(); });
    connect(m_estimate, &uiEstimateFields::Changed, this, &ToolpathSaveForm::OnEstimateChanged);
    // activated fires only on a user's choice, so the setCurrentIndex call above does not reach
    // SelectPostProcessor.
    connect(m_posts, &QComboBox::activated, this, &ToolpathSaveForm::OnPostProcessorChosen);
    connect(m_save, &QPushButton::clicked, this, &ToolpathSaveForm::OnSave);
}

void ToolpathSaveForm::BuildControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    int row = 0;

    AddHeading(*this, *grid, row++, QStringLiteral("Preview "));
    m_preview = new uiPreviewMaterialFields(m_app, *this, *grid, row);

    // An empty row at least 6 pixels high separates the sections; row moves past it.
    grid->setRowMinimumHeight(row++, 6);
    AddHeading(*this, *grid, row++, QStringLiteral("Estimated machining time ..."));
    m_timeText = new QLabel(QStringLiteral(" "), this);
    m_timeText->setWordWrap(true);
    m_timeText->setAccessibleDescription(QStringLiteral("Estimated machining time"));
    grid->addWidget(m_timeText, row++, 0, 1, 3);
    // uiEstimateFields adds its two rows itself and advances row past them.
    m_estimate = new uiEstimateFields(*this, *grid, row);

    grid->setRowMinimumHeight(row++, 6);
    AddHeading(*this, *grid, row++, QStringLiteral("Post Processor"));
    m_posts = new QComboBox(this);
    m_posts->setAccessibleName(QStringLiteral("Post Processor"));
    m_posts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_posts->setMinimumContentsLength(8);
    grid->addWidget(m_posts, row++, 0, 1, 3);
    m_save = new QPushButton(QStringLiteral("Save Toolpath"), this);
    grid->addWidget(m_save, row++, 0, 1, 3);
    // The stretch goes on the row after the button, which keeps every control packed at the top.
    grid->setRowStretch(row, 1);
}

void ToolpathSaveForm::ShowTimeText()
{
    m_timeText->setText(QString::fromStdString(m_app.MachiningTimeText()));
}

void ToolpathSaveForm::Validate()
{
    // With no fault, the time text written by ShowTimeText stays; with one, the fault message
    // takes its place and the button is disabled.
    const std::optional<std::string> fault = m_app.CheckToolpathCanBeSaved();
    if (fault)
        m_timeText->setText(QString::fromStdString(*fault));
    m_save->setEnabled(!fault);
}

void ToolpathSaveForm::OnEstimateChanged()
{
    // Copies the typed rate, units and scale into the application's estimate before the time text
    // is recomputed from them.
    m_estimate->Read(m_app.Estimate());
    ShowTimeText();
    Validate();
}

void ToolpathSaveForm::OnPostProcessorChosen(int index)
{
    m_app.SelectPostProcessor(index);
    ShowTimeText();
    Validate();
}

void ToolpathSaveForm::OnSave()
{
    // The typed estimate and the toolpath settings are stored before any check, so they are kept
    // even when the save stops below.
    m_estimate->Read(m_app.Estimate());
    m_app.SaveToolpathSettings();
    const std::vector<mcPostProcessorEntry>& posts = m_app.PostProcessors();
    const int index = m_app.SelectedPostIndex();
    const LumoraDoc* doc = m_app.Document();
    const mcToolpath* toolpath = doc ? doc->Toolpath() : nullptr;
    // Without a valid post-processor index or a toolpath, OnSave stops silently.
    if (index < 0 || index >= static_cast<int>(posts.size()) || !toolpath)
        return;
    const mcPostProcessorEntry& post = posts[static_cast<std::size_t>(index)];
    const QString extension = QString::fromStdString(post.extension);
    const std::filesystem::path suggested = m_app.SuggestedToolpathPath(post);
    // The filter names the post and its extension: a post "G-code" with extension "nc" gives
    // "G-code (*.nc)".
    QString path = m_chooseFile(this, QStringLiteral("Save Toolpath"), QString::fromStdString(suggested.string()),
                                QStringLiteral("%1 (*.%2)").arg(QString::fromStdString(post.name), extension));
    if (path.isEmpty())
        return;
    // A name with no suffix gets the post's extension, so "part" becomes "part.nc". A name with
    // any suffix, even a different one, is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + extension;
    const std::filesystem::path output = path.toStdString();
    LumoraResult started = m_app.StartSaveToolpath(post.path, output);
    // A ReadOnly refusal asks whether to replace the file. Yes restarts with the third argument
    // true; no leaves the ReadOnly result for m_saveEnd.
    if (started.status == LumoraStatus::ReadOnly && uiAskToReplaceReadOnly(this, started.message))
        started = m_app.StartSaveToolpath(post.path, output, true);
    // Runs when the job ends; output is captured by value because OnSave has returned by then.
    m_saveEnd.Then(started, [this, output](const LumoraResult& saved) {
        if (saved)
            m_app.RememberToolpathFolder(output);
        // A ReadOnly outcome gets no message box here; every other outcome, success or failure,
        // shows its message.
        if (saved.status != LumoraStatus::ReadOnly)
            uiShowMessage(this, saved.message);
    });
}
